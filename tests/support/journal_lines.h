// The journal's lines as a test compares them: without their time stamps
// ("dd.mm.yyyy hh:mm:ss "), each line whole up to its CR LF.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kovalo::testing {

inline std::vector<std::string> JournalLinesWithoutStamps(const std::string& path) {
  const std::string text = ReadBytes(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(end - start > 20 ? text.substr(start + 20, end - start - 20) : "");
  return lines;
}

}  // namespace kovalo::testing
