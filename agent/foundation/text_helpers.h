// Text and file helpers used across the agent. Texts are byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovalo {

// Splits `str` at every `chr`; n separators give n + 1 pieces, empty ones
// kept; an empty separator is never found.
std::vector<std::string> EXPLODE(std::string_view chr, std::string_view str);
std::vector<std::string> SPLIT(std::string_view txt, std::string_view such);
std::string STRING_REPL(std::string_view alt, std::string_view txt, std::string_view neu);
// `zeile` without every character that occurs in `chr`.
std::string StrChRem(std::string_view zeile, std::string_view chr);
// The whole file less leading and trailing blanks; "" when missing.
std::string MyReadFile(const std::string& cFile);
// Replaces the file as a whole (temporary file, then rename); reports
// nothing. Returns whether it worked, for callers that care.
bool MyWriteFile(const std::string& cFile, const std::string& cWriteBuffer);

// Deletes a file, trying again for a few seconds while something (a virus
// scanner, an indexer) holds it for a moment. True when it is gone (also when
// it was gone before).
bool EraseFileWithRetry(const std::string& path);

// Blanks (spaces only) off both ends.
std::string AllTrim(std::string_view text);

// CharRem, CharOne, CharRepl of the platform's text functions, byte-wise:
// CharRem drops every byte listed in `chars`; CharOne reduces each run of one
// repeated listed byte to a single one; CharRepl turns the n-th byte of
// `search` into the n-th byte of `repl` (the last one when `repl` is shorter,
// nothing when it is empty), each byte of `text` at most once.
std::string CharRem(std::string_view chars, std::string_view text);
std::string CharOne(std::string_view chars, std::string_view text);
std::string CharRepl(std::string_view search, std::string_view text, std::string_view repl);

}  // namespace kovalo
