#include "dll_windows.h"

namespace vellomir {

void restrictDllSearch() {
  // The folder the launcher sits in is often Downloads, where a web page can
  // leave a DLL named like one that Windows' own components load later (the
  // notice box alone pulls in several).
  using setDefaultDllDirectories_t = BOOL(WINAPI*)(DWORD);
  const auto restrict = lookUp<setDefaultDllDirectories_t>(GetModuleHandleW(L"kernel32.dll"),
                                                           "SetDefaultDllDirectories");
  if (restrict != nullptr && restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Windows 7 without the search-flags update: at least not the current folder.
  SetDllDirectoryW(L"");
}

HMODULE loadSystemLibrary(const wchar_t* nameOrPath) {
  if (HMODULE m = LoadLibraryExW(nameOrPath, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return m;
  // Windows 7 without the search-flags update refuses the flag; the plain
  // load is the best it offers.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  return LoadLibraryW(nameOrPath);
}

}  // namespace vellomir
