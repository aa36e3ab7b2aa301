// One CreateProcessW of the stand-in browser with the launcher's command line,
// nothing looked up and nothing waited for: the reference programs' launch.
#ifndef VELLOMIR_BENCH_STAND_IN_H_
#define VELLOMIR_BENCH_STAND_IN_H_

#include <windows.h>

inline bool launchStandIn() {
  wchar_t commandLine[] =
      L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
      L"--app=https://vellomir.app/";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                      commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &child)) {
    return false;
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return true;
}

#endif  // VELLOMIR_BENCH_STAND_IN_H_
