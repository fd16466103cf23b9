// Replaced by the Qt backend.
