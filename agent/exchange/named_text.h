// A text of the agent's own with local names in it, kept in both forms: the
// service's code page for the notification box and the request logs, UTF-8
// for the journal, which holds a folder in any script whole.
#pragma once

#include <string>

#include "platform/codepage.h"

namespace kovalo {

struct NamedText {
  std::string ansi;
  std::string local;

  // Words of the agent's own, in the service's code page.
  NamedText& Say(const std::string& ansi_words) {
    ansi += ansi_words;
    local += platform::AnsiToLocal(ansi_words);
    return *this;
  }
  // A local name (a path), in brackets as the logs show names.
  NamedText& Name(const std::string& local_name) {
    ansi += "[" + platform::LocalToAnsi(local_name) + "]";
    local += "[" + local_name + "]";
    return *this;
  }
  bool empty() const { return ansi.empty(); }
};

}  // namespace kovalo
