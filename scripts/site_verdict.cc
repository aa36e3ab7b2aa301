// The launcher's own verdict on a site, for scripts/release, which compiles
// this with site.cc before it builds anything:
//
//   site_verdict ADDRESS
//
// Accepted: status 0 and three lines, the scheme, the host (without the
// brackets of an IPv6 literal) and the port's digits (maybe none), each as
// written in the address. Refused: status 1 and the launcher's message.
#include <cstdio>
#include <string>
#include <string_view>

#include "site.h"

namespace {

void line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: site_verdict ADDRESS\n", stderr);
    return 2;
  }
  std::string_view address = argv[1];
  if (vellomir::maybeError refusal = vellomir::validSite(address)) {
    line(refusal->message);
    return 1;
  }
  std::optional<vellomir::siteParts> parts = vellomir::splitSite(address);
  if (!parts) return 2;  // Cannot happen: the two read an address alike.
  line(parts->scheme);
  line(parts->host);
  line(parts->port);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
