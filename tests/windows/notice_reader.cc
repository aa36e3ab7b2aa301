// Reads a notice box from the Windows side, for the Wine end-to-end tests: a
// screenshot shows whether the text is legible, this shows what it says.
//
//   notice_reader CAPTION REPORT
//
// Finds the visible top-level dialog titled CAPTION and writes REPORT (UTF-8):
//
//   owner <image path of the process that owns the box>
//   control <class> <id> <text>   one line per visible child, in Z order
//
// Backslash, CR and LF in texts are written as \\, \r and \n.
// Status 1 when no such window is open.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& w) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string escaped(const std::wstring& w) {
  std::string out;
  for (char c : utf8(w)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::wstring windowText(HWND h) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring className(HWND h) {
  wchar_t name[256];
  const int n = GetClassNameW(h, name, 256);
  return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring ownerImage(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return L"?";
  wchar_t path[32768];
  DWORD size = 32768;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  return ok ? std::wstring(path, size) : L"?";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  // The dialog class: a notice box is a standard dialog.
  HWND box = nullptr;
  for (HWND h = nullptr; (h = FindWindowExW(nullptr, h, L"#32770", argv[1])) != nullptr;) {
    if (IsWindowVisible(h)) {
      box = h;
      break;
    }
  }
  if (box == nullptr) return 1;

  std::string report = "owner " + escaped(ownerImage(box)) + "\n";
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    report += "control " + escaped(className(child)) + " " +
              std::to_string(GetDlgCtrlID(child)) + " " + escaped(windowText(child)) + "\n";
  }

  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = WriteFile(out, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(out);
  return ok && written == report.size() ? 0 : 3;
}
