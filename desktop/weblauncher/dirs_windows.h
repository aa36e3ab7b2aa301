// The Windows folder query, with its two system calls as a seam for tests.
#ifndef VELLOMIR_DIRS_WINDOWS_H_
#define VELLOMIR_DIRS_WINDOWS_H_

#include <windows.h>

#include <string>

#include "browser.h"

namespace vellomir {

using getSystemDirectoryW_t = UINT(WINAPI*)(LPWSTR, UINT);
using shGetFolderPathW_t = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

/// Where the query finds GetSystemDirectoryW, and SHGetFolderPathW given the
/// system folder; either may answer null.
struct folderCalls {
  getSystemDirectoryW_t (*systemDirectory)();
  shGetFolderPathW_t (*shellFolder)(const std::wstring& systemDir);
};

/// The system folder and the browser installation folders, in search order.
hostDirs queryFolders(const folderCalls& calls);

}  // namespace vellomir

#endif  // VELLOMIR_DIRS_WINDOWS_H_
