// The least a real launch can cost: one CreateProcessW of the same browser
// with the same command line, nothing looked up and nothing waited for.
#include <windows.h>

int wmain() {
  wchar_t commandLine[] =
      L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
      L"--app=https://vellomir.app/";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                      commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return 1;
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return 0;
}
