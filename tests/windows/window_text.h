// What the Windows-side readers of the end-to-end checks share: a window's
// title and class, and the UTF-8 form their reports write texts in
// (backslash, CR and LF as \\, \r and \n, so that each text is one line).
#pragma once

#include <windows.h>

#include <string>

namespace windowtext {

inline std::string utf8(const std::wstring& w) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

inline std::string escaped(const std::wstring& w) {
  std::string out;
  for (char c : utf8(w)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

inline std::wstring windowText(HWND h) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring className(HWND h) {
  wchar_t name[256];
  const int n = GetClassNameW(h, name, 256);
  return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

/// Writes `report` to `path`; false if it could not be written whole.
inline bool writeReport(const wchar_t* path, const std::string& report) {
  HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(out);
  return ok && written == report.size();
}

}  // namespace windowtext
