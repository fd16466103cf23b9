// Replaced by the libcurl transfer.
