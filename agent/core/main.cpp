// kovalo_agent: the desktop exchange agent.
#include <optional>
#include <string>

#include "agent/core/app.h"
#include "platform/codepage.h"
#include "platform/gui/application.h"

// Without an argument `pa` stays empty. Main never returns, so no exit status is given here.
int main(int argc, char** argv) {
  platform::gui::Initialize(argc, argv);
  std::optional<std::string> pa;
  if (argc > 1) pa = platform::FromSystem(argv[1]);
  kovalo::Main(pa);
}
