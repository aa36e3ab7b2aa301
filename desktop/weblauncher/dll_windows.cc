#include "dll_windows.h"

namespace vellomir {

HMODULE loadSystemLibrary(const wchar_t* nameOrPath) {
  if (HMODULE m = LoadLibraryExW(nameOrPath, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return m;
  // Windows 7 without the search-flags update refuses the flag; the plain
  // load is the best it offers.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  return LoadLibraryW(nameOrPath);
}

}  // namespace vellomir
