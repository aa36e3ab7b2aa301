// The Windows host description, its file test and the output streams.
#include <windows.h>

#include "dll_windows.h"
#include "host.h"
#include "utf_windows.h"

namespace vellomir {

void settleProcess() { restrictDllSearch(); }

system hostSystem() {
  auto [dirs, home] = installedDirectories();
  return {"windows", std::move(dirs), std::move(home), isRegularFile, browserRunning};
}

bool isRegularFile(const std::string& path) {
  const std::optional<std::wstring> wide = toWide(path);
  if (!wide || wide->empty()) return false;
  // Opening the path (without FILE_FLAG_OPEN_REPARSE_POINT) follows links to
  // their target; a folder cannot be opened this way at all.
  HANDLE h = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(h);
  return regular;
}

namespace {

/// Bytes go out unchanged: no CRLF translation, no code page conversion.
void writeAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
    if (!WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

textSink standardOutput() {
  return [](std::string_view t) { writeAll(STD_OUTPUT_HANDLE, t); };
}
textSink standardError() {
  return [](std::string_view t) { writeAll(STD_ERROR_HANDLE, t); };
}

}  // namespace vellomir
