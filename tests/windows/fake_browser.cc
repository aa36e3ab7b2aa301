// A stand-in browser for the Wine end-to-end tests: copied to where a real
// browser would be installed, it appends what it was started with to
// "<its own path>.args.txt" (UTF-8) and ends at once:
//
//   start
//   program <its own path, as Windows reports it>
//   cmdline <the raw command line>
//   argc <n>
//   arg <word>        one line per word, as CommandLineToArgvW splits them
//   end
//
// Appending rather than overwriting lets a test see a second start.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* w) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

/// Line breaks inside a word would fake extra report lines.
std::string oneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

/// Another copy may be writing at the same moment: wait for the file, then
/// write the whole record in one go.
bool append(const std::wstring& path, const std::string& text) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      const BOOL ok =
          WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(h);
      return ok && written == text.size();
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    Sleep(100);
  }
  return false;
}

}  // namespace

int wmain(int, wchar_t**) {
  wchar_t self[32768];
  const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  if (n == 0 || n >= 32768) return 3;

  const wchar_t* line = GetCommandLineW();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line, &argc);
  if (argv == nullptr) return 3;

  std::string report = "start\nprogram " + oneLine(utf8(self)) + "\ncmdline " +
                       oneLine(utf8(line)) + "\nargc " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) report += "arg " + oneLine(utf8(argv[i])) + "\n";
  report += "end\n";
  LocalFree(argv);
  return append(std::wstring(self) + L".args.txt", report) ? 0 : 3;
}
