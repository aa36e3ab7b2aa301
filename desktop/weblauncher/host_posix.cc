// The POSIX process settings, host description, file test and output streams.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host.h"
#include "write_all_posix.h"

namespace vellomir {

void settleProcess() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // A write to a pipe nobody reads must fail like any other write (and be
  // dropped), not end the launcher before its status or notice.
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
  // Inherited as ignored, SIGCHLD makes children reap themselves: the lock
  // probe and the notice tool could then never be waited for.
  action.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &action, nullptr);
}

textSink standardOutput() {
  return [](std::string_view text) { writeAll(STDOUT_FILENO, text); };
}

textSink standardError() {
  return [](std::string_view text) { writeAll(STDERR_FILENO, text); };
}

std::pair<hostDirs, std::string> installedDirectories() {
  const char* home = ::getenv("HOME");
  return {hostDirs{}, home ? std::string(home) : std::string()};
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

system hostSystem() {
  auto [dirs, home] = installedDirectories();
#ifdef __APPLE__
  std::string os = "darwin";
#else
  std::string os = "linux";
#endif
  return {std::move(os), std::move(dirs), std::move(home), isRegularFile, browserRunning};
}

}  // namespace vellomir
