// The entry: describe the host, run one pass, exit with its status.
#include <string>
#include <vector>

#include "host.h"
#include "launcher.h"

namespace {

int launch(const std::vector<std::string>& args) {
  // The host is described before any flag is looked at.
  const vellomir::system host = vellomir::hostSystem();
  return vellomir::run(args, vellomir::standardOutput(), vellomir::standardError(), host,
                       vellomir::start, vellomir::alert);
}

}  // namespace

#ifdef _WIN32
#include <cstdlib>

#include "utf_windows.h"

/// The default handler demangles the exception's type name for a console this
/// GUI program does not have; replacing it keeps the demangler (~45 KB) out.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// wmain: the C runtime splits the UTF-16 command line, so no ANSI code page is involved.
int wmain(int argc, wchar_t** argv) {
  vellomir::settleProcess();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(vellomir::toUtf8(argv[i]));
  return launch(args);
}
#else
int main(int argc, char** argv) {
  vellomir::settleProcess();
  return launch(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
