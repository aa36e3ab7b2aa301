// A child for the Windows host tests: reports what it was started with, then
// waits if asked.
//
//   test_child REPORT WAITFILE [ARGS...]
//
// REPORT (UTF-8) receives, written aside and then renamed:
//   cmdline <the raw command line>
//   image <the path of the program file Windows started>
//   arg <text>              one line per word CommandLineToArgvW gives back
//   show <unset|N>          the window show state it was given (STARTUPINFO
//                           wShowWindow), if STARTF_USESHOWWINDOW is set
//   std0 <null|console|file|pipe|none>, and std1, std2
//   read0 <ok N|error E>    one read of up to 16 bytes from standard input
//   write1 <ok N|error E>   one write of 2 bytes to standard output, and write2
//                           to standard error
//   probe <path|none>       the file behind the handle value named by
//                           VELLOMIR_PROBE_HANDLE, if this process holds it
//   console <none|own|shared>  whether it has a console, and if so whether
//                           other processes are attached to it too
//   env NAME=<value|(unset)>  for SYSTEMROOT and VELLOMIR_CHILD_ECHO
//   path <entry>            every entry of its environment block whose name is
//                           PATH in any case, in the block's order
// Then, unless WAITFILE is "-", it waits until WAITFILE exists, and writes
// WAITFILE.done before it ends.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* w, int n = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  if (n == -1 && !out.empty()) out.pop_back();
  return out;
}

std::string describe(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
  DWORD mode = 0;
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return GetConsoleMode(h, &mode) ? "console" : "null";
    case FILE_TYPE_DISK:
      return "file";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "none";
  }
}

std::string showState() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if ((info.dwFlags & STARTF_USESHOWWINDOW) == 0) return "unset";
  return std::to_string(info.wShowWindow);
}

std::string outcome(BOOL ok, DWORD bytes) {
  return ok ? "ok " + std::to_string(bytes) : "error " + std::to_string(GetLastError());
}

std::string readInput() {
  char buffer[16];
  DWORD n = 0;
  const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr);
  return outcome(ok, n);
}

std::string writeOutput(DWORD which) {
  DWORD n = 0;
  const BOOL ok = WriteFile(GetStdHandle(which), "x\n", 2, &n, nullptr);
  return outcome(ok, n);
}

std::string image() {
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  return n == 0 || n >= 32768 ? "unknown" : utf8(path, static_cast<int>(n));
}

std::string probe() {
  const char* value = std::getenv("VELLOMIR_PROBE_HANDLE");
  if (value == nullptr) return "none";
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(value, nullptr, 16)));
  DWORD flags = 0;
  if (!GetHandleInformation(h, &flags) || GetFileType(h) != FILE_TYPE_DISK) return "none";
  wchar_t path[1024];
  const DWORD n = GetFinalPathNameByHandleW(h, path, 1024, 0);
  return n == 0 || n >= 1024 ? "unnamed" : utf8(path, static_cast<int>(n));
}

std::string console() {
  DWORD processes[8];
  switch (GetConsoleProcessList(processes, 8)) {
    case 0:
      return "none";
    case 1:
      return "own";
    default:
      return "shared";
  }
}

/// The raw entries, not GetEnvironmentVariableW's pick: a block may hold the
/// same name twice.
std::string pathEntries() {
  std::string out;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1) {
    if (wcslen(e) >= 5 && CompareStringOrdinal(e, 5, L"PATH=", 5, TRUE) == CSTR_EQUAL)
      out += "path " + utf8(e) + "\n";
  }
  FreeEnvironmentStringsW(block);
  return out;
}

void writeFile(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

int main() {
  const wchar_t* line = GetCommandLineW();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line, &argc);
  if (argv == nullptr || argc < 3) return 2;
  std::string report = "cmdline " + utf8(line) + "\nimage " + image() + "\n";
  for (int i = 0; i < argc; ++i) report += "arg " + utf8(argv[i]) + "\n";
  report += "show " + showState() + "\n";
  report += "std0 " + describe(STD_INPUT_HANDLE) + "\nstd1 " + describe(STD_OUTPUT_HANDLE) +
            "\nstd2 " + describe(STD_ERROR_HANDLE) + "\n";
  report += "read0 " + readInput() + "\nwrite1 " + writeOutput(STD_OUTPUT_HANDLE) + "\nwrite2 " +
            writeOutput(STD_ERROR_HANDLE) + "\nprobe " + probe() + "\n";
  report += "console " + console() + "\n";
  for (const wchar_t* name : {L"SYSTEMROOT", L"VELLOMIR_CHILD_ECHO"}) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    report += "env " + utf8(name) + "=" + (n > 0 && n < 1024 ? utf8(value) : "(unset)") + "\n";
  }
  report += pathEntries();
  const std::wstring target = argv[1];
  writeFile(target + L".part", report);
  MoveFileExW((target + L".part").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);

  const std::wstring wait = argv[2];
  if (wait != L"-") {
    for (int i = 0; i < 600 && GetFileAttributesW(wait.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(100);
    writeFile(wait + L".done", "done\n");
  }
  return 0;
}
