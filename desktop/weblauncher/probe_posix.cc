// Whether a browser holds its profile: the lock is a link named after the
// host and the process id, "<host>-<pid>".
#include <unistd.h>


#include "host.h"
#include "decimal.h"
#include "probe_posix.h"
#include "start_posix.h"

namespace vellomir {

namespace {

std::optional<std::string> linkTarget(const std::string& path) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    // Possibly cut short: try again with more room.
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

bool browserRunning(const std::string& lockPath, const std::string& processName) {
  return browserRunningWithLister(lockPath, processName, "/bin/ps");
}

bool browserRunningWithLister(const std::string& lockPath, const std::string& processName,
                              const std::string& ps) {
  const std::optional<std::string> target = linkTarget(lockPath);
  if (!target) return false;
  const std::size_t dash = target->rfind('-');
  const std::string_view pidText = dash == std::string::npos
                                       ? std::string_view(*target)
                                       : std::string_view(*target).substr(dash + 1);
  const std::optional<std::int64_t> pid = parseInt64(pidText);
  // 0 and 1 are never a browser, and ps reads negative numbers as other things.
  if (!pid || *pid <= 1) return false;

  const childResult listed =
      runChild(ps, {"-p", std::to_string(*pid), "-o", "comm="}, childMode::capture);
  if (listed.failed || listed.exitCode != 0) return false;
  return listed.output.find(processName) != std::string::npos;
}

}  // namespace vellomir
