// Helpers for the Windows host tests (on a real Windows API, Wine in CI):
// temporary folders, files, the test programs' folder.
#ifndef VELLOMIR_TEST_SUPPORT_WINDOWS_H_
#define VELLOMIR_TEST_SUPPORT_WINDOWS_H_

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "utf_windows.h"

namespace vellomir::testing {

inline std::wstring wide(std::string_view s) { return toWide(s).value(); }

/// A fresh, empty folder below the temporary folder, removed afterwards. A
/// name already taken (by what an earlier run left, under a process id Wine
/// has since reused) is passed over; any other failure ends the test.
struct tempDir {
  std::string path;
  tempDir() {
    for (;;) {
      path = candidate(counter()++);
      if (CreateDirectoryW(wide(path).c_str(), nullptr)) return;
      const DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot make the folder " + path + ": error " +
                                 std::to_string(code));
    }
  }
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;
  ~tempDir() {
    std::wstring from = wide(path) + L'\0';  // double NUL for SHFileOperation
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
  /// The name the n-th folder of this process gets if it is free.
  static std::string candidate(int n) {
    wchar_t base[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, base);
    if (length == 0 || length >= MAX_PATH)
      throw std::runtime_error("no temporary folder: error " + std::to_string(GetLastError()));
    return toUtf8(std::wstring_view(base, length)) + "vellomir-test-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
  }
  std::string operator/(std::string_view name) const { return path + "\\" + std::string(name); }
};

inline void writeFile(const std::string& path, std::string_view text = "x") {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD n = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(h);
}

inline std::string readFile(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out(1 << 16, '\0');
  DWORD n = 0;
  ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
  CloseHandle(h);
  out.resize(n);
  return out;
}

inline bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// Waits up to 30 s for a file another process writes.
inline bool waitFor(const std::string& path) {
  for (int i = 0; i < 300; ++i, Sleep(100))
    if (exists(path)) return true;
  return false;
}

inline std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

/// The test programs' folder: a Unix path from CTest, seen through Wine's Z: drive.
inline std::string testBin() {
  std::string bin = variable("VELLOMIR_TEST_BIN");
  if (!bin.empty() && bin[0] == '/') {
    for (char& c : bin)
      if (c == '/') c = '\\';
    bin = "Z:" + bin;
  }
  return bin;
}

inline bool sameFile(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(wide(a).c_str(), -1, wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace vellomir::testing

#endif  // VELLOMIR_TEST_SUPPORT_WINDOWS_H_
