// Replaced by the inquiry call.
