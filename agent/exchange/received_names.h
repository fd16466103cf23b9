// The names under which received files are stored. The service may name a
// file in a way the system cannot hold as it stands; such a file is stored
// under a safe name of its own rather than lost or merged with another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovalo {

// A received name (service text, Windows-1252) as a name inside one folder,
// on every system:
//   - each of / \ : and each control character (NUL to 31, and 127)
//     becomes "_", so that no name reaches another folder or a stream;
//   - a name of only dots ("." or "..") becomes as many "_";
//   - the empty name becomes "unbenannt";
//   - a name longer than kLongestPlainName is cut to that length, its
//     extension kept: every system can hold it, even when each of its
//     letters takes three bytes there.
// A name that needs none of this comes back as it stands.
// The name of a received file that came without one: "unbenannt-" and
// eight hexadecimal digits of its content's 32-bit FNV-1a digest, so that
// two such files never meet in one, in one answer or in two.
std::string UnnamedName(std::string_view content);

inline constexpr std::size_t kLongestPlainName = 80;
std::string PlainName(const std::string& name);

// A plain name (PlainName) as Windows can hold it:
//   - each of < > " | ? * and each control character (1 to 31) becomes "_";
//   - each dot or space at the end becomes "_" ("a.txt." is "a.txt_", never
//     "a.txt", which Windows would make of it);
//   - a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, and COM
//     or LPT with a superscript 1, 2 or 3), in any case, before the first dot
//     or alone, with spaces before that dot or not, gets "_" in front
//     ("con.txt" is "_con.txt").
// A name that needs none of this comes back as it stands.
std::string WindowsSafeName(const std::string& name);

// The names for the received names of one answer, in answer order, such that
// two different received names never land on the same file: with
// `windows_rules` each is made safe (WindowsSafeName) and names are told
// apart without regard to case, as Windows does. A name that would meet
// another's file gets " (2)", " (3)", ... before its extension; names that
// needed no change keep theirs first. The same received name twice gets the
// same stored name, so the later file replaces the earlier as before. A name
// of the agent's own temporary files (which the sweep would remove) gets "_"
// at the end, on every system.
std::vector<std::string> StoredNames(const std::vector<std::string>& received, bool windows_rules);

}  // namespace kovalo
