// The folders below which browsers are installed, and the system folder.
#include <windows.h>

#include "dirs_windows.h"

#include "dll_windows.h"
#include "host.h"
#include "utf_windows.h"

namespace vellomir {

namespace {

/// Shell folder ids, in search order: 32-bit Program Files, Program Files,
/// the user's local application data.
constexpr int kFolderIds[] = {0x2A, 0x26, 0x1C};
constexpr UINT kSystemDirUnits = 32768;
constexpr size_t kFolderUnits = 260;  // MAX_PATH, as SHGetFolderPathW requires

getSystemDirectoryW_t getSystemDirectoryW() {
  static const auto fn =
      lookUp<getSystemDirectoryW_t>(loadSystemLibrary(L"kernel32.dll"), "GetSystemDirectoryW");
  return fn;
}

/// shell32.dll only ever from the system folder, never from the search path.
shGetFolderPathW_t shGetFolderPathW(const std::wstring& systemDir) {
  static const auto fn = lookUp<shGetFolderPathW_t>(
      loadSystemLibrary((systemDir + L"\\shell32.dll").c_str()), "SHGetFolderPathW");
  return fn;
}

}  // namespace

hostDirs queryFolders(const folderCalls& calls) {
  hostDirs dirs;
  const getSystemDirectoryW_t getSystemDir = calls.systemDirectory();
  if (getSystemDir == nullptr) return dirs;
  std::wstring buffer(kSystemDirUnits, L'\0');
  const UINT n = getSystemDir(buffer.data(), kSystemDirUnits);
  // Without the system folder shell32.dll cannot be named, so nothing more is asked.
  if (n == 0 || n >= kSystemDirUnits) return dirs;
  buffer.resize(wcsnlen(buffer.c_str(), n));
  dirs.systemDir = toUtf8(buffer);

  if (const shGetFolderPathW_t getFolder = calls.shellFolder(buffer)) {
    for (int id : kFolderIds) {
      wchar_t folder[kFolderUnits] = {};
      if (getFolder(nullptr, id, nullptr, 0, folder) == S_OK && folder[0] != L'\0') {
        const size_t length = wcsnlen(folder, kFolderUnits);
        dirs.installDirs.push_back(toUtf8(std::wstring_view(folder, length)));
      }
    }
  }
  return dirs;
}

std::pair<hostDirs, std::string> installedDirectories() {
  return {queryFolders({getSystemDirectoryW, shGetFolderPathW}), ""};
}

}  // namespace vellomir
