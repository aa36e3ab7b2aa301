// The notice box.
#include <windows.h>

#include "dll_windows.h"
#include "host.h"
#include "product.h"
#include "utf_windows.h"

namespace vellomir {

void alert(const std::string& text) {
  // Convert first, so that nothing of user32 is touched for a text that
  // cannot be shown: one holding a NUL. A stray byte is better shown as
  // U+FFFD than the notice not at all.
  const std::optional<std::wstring> wide = toWide(text, badBytes::replace);
  const std::optional<std::wstring> caption = toWide(kProductName);
  if (!wide || !caption) return;
  using messageBoxW_t = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto messageBox = lookUp<messageBoxW_t>(loadSystemLibrary(L"user32.dll"), "MessageBoxW");
  if (messageBox == nullptr) return;
  messageBox(nullptr, wide->c_str(), caption->c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace vellomir
