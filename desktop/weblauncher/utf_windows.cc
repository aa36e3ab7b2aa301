/*
 * Converts text between UTF-8 and UTF-16 by calling Windows twice on the same input, first for the
 * length, then to fill a string of that size.
 */
#include "utf_windows.h"

#include <windows.h>

namespace vellomir {

std::optional<std::wstring> toWide(std::string_view utf8, badBytes bad) {
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  // Windows fails a zero length, which would turn empty text into none.
  if (utf8.empty()) return std::wstring();
  const DWORD flags = bad == badBytes::refuse ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, out.data(), n);
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // With an explicit size, n counts no terminator: the one unit of U+20AC gives 3.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace vellomir
