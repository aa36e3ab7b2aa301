// Loading system DLLs and looking up their functions by name.
#ifndef VELLOMIR_DLL_WINDOWS_H_
#define VELLOMIR_DLL_WINDOWS_H_

#include <windows.h>

namespace vellomir {

/// Limits the search for every DLL this process loads later, Windows' own
/// components included, to the system folder.
void restrictDllSearch();

/// Loads a DLL by name or full path; it and everything it depends on come
/// from the system folder only, never from the launcher's own folder (which
/// is often the user's Downloads folder, where anyone may have left a DLL).
HMODULE loadSystemLibrary(const wchar_t* nameOrPath);

/// The named function of `module`, or null.
template <typename T>
T lookUp(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void* because GCC warns on a direct cast between function types.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace vellomir

#endif  // VELLOMIR_DLL_WINDOWS_H_
