// Reads addresses, one a line, and prints the launcher's verdict on each:
// "ok" or the check's message. The other reading of the same check
// (scripts/site_check.py) must print the same lines.
#include <iostream>
#include <string>

#include "site.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    vellomir::maybeError bad = vellomir::validSite(line);
    std::cout << (bad ? bad->message : std::string("ok")) << '\n';
  }
  return 0;
}
