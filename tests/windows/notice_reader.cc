// Reads a notice box from the Windows side, for the Wine end-to-end tests: a
// screenshot shows whether the text is legible, this shows what it says.
//
//   notice_reader CAPTION REPORT
//
// Finds the visible top-level dialog titled CAPTION (Windows compares titles
// without case) and writes REPORT (UTF-8):
//
//   caption <the box's title exactly as it is>
//   owner <image path of the process that owns the box>
//   icon <information|warning|error|question|application|none|unknown ...>
//   control <class> <id> <text>   one line per visible child, in Z order
//
// Backslash, CR and LF in texts are written as \\, \r and \n.
// Status 1 when no such window is open.
//
// The icon: the box's icon handle belongs to the box's process (under Wine
// it cannot even be queried from here), so which icon it is is told by its
// pixels. The visible icon control is read back from the screen and compared
// with each standard icon as this process loads it, over the icon's opaque
// pixels only (whatever background shows through the rest). The box may not
// have painted yet when it is first seen, so the reading is repeated for a
// while until one icon matches.
#include <windows.h>

#include <string>
#include <vector>

#include "window_text.h"

namespace {

using windowtext::className;
using windowtext::escaped;
using windowtext::windowText;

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

/// 32-bit top-down pixels of a bitmap, or empty.
std::vector<DWORD> pixels(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) !=
      height)
    out.clear();
  return out;
}

/// A standard icon as colours plus a mask of the pixels it covers fully.
struct standardIcon {
  const char* name = "";
  int width = 0, height = 0;
  std::vector<DWORD> colour;
  std::vector<bool> opaque;
};

standardIcon loadStandard(const char* name, const wchar_t* id) {
  standardIcon icon;
  icon.name = name;
  HICON h = LoadIconW(nullptr, id);
  ICONINFO info{};
  if (h == nullptr || !GetIconInfo(h, &info)) return icon;
  BITMAP bm{};
  HDC dc = GetDC(nullptr);
  if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bm, &bm) != 0) {
    icon.width = bm.bmWidth;
    icon.height = bm.bmHeight;
    icon.colour = pixels(dc, info.hbmColor, icon.width, icon.height);
    // The AND mask: black where the icon covers the background.
    const std::vector<DWORD> mask = pixels(dc, info.hbmMask, icon.width, icon.height);
    bool alpha = false;
    for (DWORD c : icon.colour) alpha = alpha || (c >> 24) != 0;
    for (size_t i = 0; i < icon.colour.size() && i < mask.size(); ++i)
      icon.opaque.push_back(alpha ? (icon.colour[i] >> 24) == 0xFF : (mask[i] & 0xFFFFFF) == 0);
  }
  ReleaseDC(nullptr, dc);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (icon.colour.size() != icon.opaque.size()) icon.colour.clear();
  return icon;
}

/// What the screen shows at `area`, as 32-bit top-down pixels.
std::vector<DWORD> screen(const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC source = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
  HGDIOBJ old = SelectObject(copy, bitmap);
  const BOOL ok = BitBlt(copy, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
  SelectObject(copy, old);
  std::vector<DWORD> out = ok ? pixels(copy, bitmap, width, height) : std::vector<DWORD>{};
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, source);
  return out;
}

/// Share of the icon's opaque pixels the screen shows in exactly its colour.
double match(const standardIcon& icon, const std::vector<DWORD>& shown, int width) {
  size_t covered = 0, same = 0;
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width && x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(icon.width) +
                       static_cast<size_t>(x);
      const size_t j = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      if (!icon.opaque[i] || j >= shown.size()) continue;
      ++covered;
      if ((icon.colour[i] & 0xFFFFFF) == (shown[j] & 0xFFFFFF)) ++same;
    }
  }
  return covered == 0 ? 0 : static_cast<double>(same) / static_cast<double>(covered);
}

/// Which standard icon the box shows, told by its pixels.
std::string iconOf(HWND box) {
  HWND control = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr && control == nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    if (IsWindowVisible(child) && className(child) == L"Static" &&
        (style & SS_TYPEMASK) == SS_ICON)
      control = child;
  }
  // The handle's value is no use here, but whether there is one is.
  if (control == nullptr || SendMessageW(control, STM_GETICON, 0, 0) == 0) return "none";

  const standardIcon icons[] = {
      loadStandard("information", IDI_INFORMATION), loadStandard("warning", IDI_WARNING),
      loadStandard("error", IDI_ERROR),             loadStandard("question", IDI_QUESTION),
      loadStandard("application", IDI_APPLICATION),
  };
  RECT area{};
  GetClientRect(control, &area);
  MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&area), 2);
  const int width = area.right - area.left;
  std::string scores;
  for (int attempt = 0; attempt < 100; ++attempt, Sleep(100)) {
    // Information and question share their disc: about four fifths of
    // either's opaque pixels match the other; the icon shown matches fully.
    const std::vector<DWORD> shown = screen(area);
    const char* matched = nullptr;
    int matches = 0;
    scores.clear();
    for (const standardIcon& icon : icons) {
      if (icon.colour.empty()) continue;
      const double score = match(icon, shown, width);
      scores += " " + std::string(icon.name) + "=" + std::to_string(score);
      if (score >= 0.95) {
        matched = icon.name;
        ++matches;
      }
    }
    if (matches == 1) return matched;
  }
  return "unknown" + scores;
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

  std::string report = "caption " + escaped(windowText(box)) + "\nowner " +
                       escaped(ownerImage(box)) + "\nicon " + iconOf(box) + "\n";
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    report += "control " + escaped(className(child)) + " " +
              std::to_string(GetDlgCtrlID(child)) + " " + escaped(windowText(child)) + "\n";
  }
  return windowtext::writeReport(argv[2], report) ? 0 : 3;
}
