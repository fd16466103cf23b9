#include "platform/codepage.h"

namespace platform {

std::string AnsiToOem(std::string_view text) { return std::string(text); }
std::string OemToAnsi(std::string_view text) { return std::string(text); }
std::string ToSystem(std::string_view text, CodePage) { return std::string(text); }
std::string FromSystem(std::string_view text, CodePage) { return std::string(text); }

}  // namespace platform
