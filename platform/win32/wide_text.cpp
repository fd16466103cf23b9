#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

namespace {

UINT WindowsCodePage(CodePage code_page) {
  switch (code_page) {
    case CodePage::Ansi:
      return 1252;
    case CodePage::Oem:
      return 850;
    default:
      return CP_UTF8;
  }
}

int Length(std::size_t size) {
  return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

std::wstring ToWide(std::string_view text, CodePage code_page) {
  if (text.empty()) return {};
  const UINT cp = WindowsCodePage(code_page);
  const int in = Length(text.size());
  const int n = MultiByteToWideChar(cp, 0, text.data(), in, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, text.data(), in, wide.data(), n);
  return wide;
}

std::string FromWide(std::wstring_view text, CodePage code_page) {
  if (text.empty()) return {};
  const UINT cp = WindowsCodePage(code_page);
  const int in = Length(text.size());
  // No best fit: a letter the page lacks must not turn into a look-alike.
  const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = cp == CP_UTF8 ? nullptr : "?";
  const int n = WideCharToMultiByte(cp, flags, text.data(), in, nullptr, 0, fallback, nullptr);
  if (n <= 0) return {};
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, flags, text.data(), in, bytes.data(), n, fallback, nullptr);
  return bytes;
}

}  // namespace platform::win32
