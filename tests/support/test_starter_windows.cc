// Starts one program the way the launcher starts a browser, so a test can
// run that start from a process whose environment and console it chose.
//
//   test_starter WAITFILE PROGRAM [ARGS...]
//
// Then, unless WAITFILE is "-", it stays until WAITFILE exists (the child's
// report, say), so that what it shares with the child outlives the child's
// look at it. Exits 0 when the program was started; else prints the error
// and exits 1.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "utf_windows.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  std::vector<std::string> args;
  for (int i = 3; i < argc; ++i) args.push_back(vellomir::toUtf8(argv[i]));
  const vellomir::maybeError failed = vellomir::start({"", vellomir::toUtf8(argv[2]), args});
  if (failed) {
    std::fprintf(stderr, "%s\n", failed->message.c_str());
    return 1;
  }
  const std::wstring wait = argv[1];
  // Bounded so that a failed test leaves nothing behind for long.
  if (wait != L"-") {
    for (int i = 0; i < 600 && GetFileAttributesW(wait.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(100);
  }
  return 0;
}
