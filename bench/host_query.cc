// The floor of every start of this launcher's design: the host queries it
// makes before reading any flag (the system folder, shell32.dll by its full
// path, three shell folders), and with --launch also one CreateProcessW of
// the stand-in browser. Nothing else.
#include <windows.h>

#include <cwchar>
#include <initializer_list>

#include "stand_in.h"

int wmain(int argc, wchar_t** argv) {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 16) return 1;
  wchar_t shell32[MAX_PATH];
  std::swprintf(shell32, MAX_PATH, L"%ls\\shell32.dll", system);
  using getFolder_t = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  HMODULE module = LoadLibraryExW(shell32, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto getFolder = reinterpret_cast<getFolder_t>(
      reinterpret_cast<void*>(GetProcAddress(module, "SHGetFolderPathW")));
  if (getFolder == nullptr) return 1;
  for (int id : {0x2A, 0x26, 0x1C}) {
    wchar_t folder[MAX_PATH];
    getFolder(nullptr, id, nullptr, 0, folder);
  }
  if (argc < 2 || std::wcscmp(argv[1], L"--launch") != 0) return 0;
  return launchStandIn() ? 0 : 1;
}
