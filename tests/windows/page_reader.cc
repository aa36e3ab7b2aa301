// Reads a wizard's page from the Windows side, for the setup program's
// checks: a screenshot shows the page, this shows what it says.
//
//   page_reader REPORT
//
// Writes REPORT (UTF-8) for each visible top-level dialog (a setup program
// shows one at a time):
//
//   caption <the window's title exactly as it is>
//   control <class> <id> <text>   one line per visible window inside it,
//                                 each followed by those inside it: the
//                                 page's own controls sit in a dialog of
//                                 their own within the wizard's; a
//                                 picture's text is left empty
//
// Texts are written as notice_reader writes them (window_text.h). It takes
// no title to look for: Wine reads a program's arguments in the locale's
// character set, which may not hold the page's language.
// Status 1 when no dialog is shown.
#include <windows.h>

#include <string>

#include "window_text.h"

namespace {

/// Whether a window is a picture: its text names the picture's resource
/// (an ordinal under Wine), not words on the page.
bool picture(HWND h) {
  const auto type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK;
  return windowtext::className(h) == L"Static" &&
         (type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE);
}

BOOL CALLBACK addControl(HWND child, LPARAM report) {
  if (IsWindowVisible(child)) {
    *reinterpret_cast<std::string*>(report) +=
        "control " + windowtext::escaped(windowtext::className(child)) + " " +
        std::to_string(GetDlgCtrlID(child)) + " " +
        (picture(child) ? "" : windowtext::escaped(windowtext::windowText(child))) + "\n";
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::string report;
  for (HWND h = nullptr; (h = FindWindowExW(nullptr, h, L"#32770", nullptr)) != nullptr;) {
    if (!IsWindowVisible(h)) continue;
    report += "caption " + windowtext::escaped(windowtext::windowText(h)) + "\n";
    // Every window inside, however deep.
    EnumChildWindows(h, addControl, reinterpret_cast<LPARAM>(&report));
  }
  if (report.empty()) return 1;
  return windowtext::writeReport(argv[1], report) ? 0 : 3;
}
