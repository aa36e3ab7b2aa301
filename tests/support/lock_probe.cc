// Asks the product's running-browser probe about one lock, so a script can
// point it at a lock a real browser wrote.
//
//   lock_probe LOCK_PATH PROCESS_NAME
//
// Prints "running" or "not running" and exits 0; 2 on a usage error.
#include <cstdio>

#include "host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: lock_probe LOCK_PATH PROCESS_NAME\n", stderr);
    return 2;
  }
  std::puts(vellomir::browserRunning(argv[1], argv[2]) ? "running" : "not running");
  return 0;
}
