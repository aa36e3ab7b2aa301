// Starting child processes: the PATH search and the one way of starting a
// child, used by start, alert and the lock probe.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __APPLE__
#include <spawn.h>
#else
#include <dirent.h>
#endif

#include <array>
#include <limits>

#include "host.h"
#include "decimal.h"
#include "start_posix.h"

// glibc declares environ only under _GNU_SOURCE, and macOS not at all.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellomir {

namespace {

/// 0 when `path` can be executed, else the errno an exec would most likely give.
int whyNotExecutable(const std::string& path) {
  // The reason comes from access(), which resolves the path as exec does:
  // the stat() that programs built for glibc before 2.33 call through a
  // wrapper of the toolchain's may fail without setting errno.
  if (::access(path.c_str(), F_OK) != 0) return errno;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
    return EACCES;
  return 0;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string lookFailureText(lookFailure f) {
  switch (f) {
    case lookFailure::notExecutable:
      return ::strerror(EACCES);
    case lookFailure::onlyRelative:
      return "found only relative to the current folder; not run";
    default:
      return ::strerror(ENOENT);
  }
}

childResult notStarted(const std::string& program, const std::string& why) {
  childResult r;
  r.failed = error{"fork/exec " + program + ": " + why};
  return r;
}

#ifndef __APPLE__
/// The descriptors above 2 open right now. The launcher has one thread, so
/// the list cannot go stale before the spawn. Without /proc or /dev/fd only
/// the launcher's own descriptors, all close-on-exec, are kept from the child.
std::vector<int> openDescriptorsAbove2() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) dir = ::opendir("/dev/fd");
  if (!dir) return fds;
  const int own = ::dirfd(dir);
  // cppcheck-suppress readdirCalled ; readdir_r is deprecated, and this stream is ours alone
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<std::int64_t> n = parseInt64(entry->d_name);
    if (n && *n > 2 && *n != own && *n <= std::numeric_limits<int>::max())
      fds.push_back(static_cast<int>(*n));
  }
  ::closedir(dir);
  return fds;
}
#endif

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string readAll(int fd) {
  std::string out;
  std::array<char, 4096> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
}

int waitExitCode(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef __APPLE__
/// Starts `exe` with standard input, error and (without `outFd`) output on
/// /dev/null, `outFd` as standard output, no other descriptor, every signal
/// at its default and none blocked. 0, or why nothing runs. macOS's
/// posix_spawn is one system call: a failed exec is its own result.
int spawnChild(pid_t& pid, const std::string& exe, char* const argv[], int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  // The pipe goes in place first: should a standard descriptor of ours be
  // closed, the pipe may sit on 0-2 and the opens below would overwrite it.
  if (outFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd < 0) ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  // These two cannot be caught or ignored; some systems refuse to reset them.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_CLOEXEC_DEFAULT);
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return rc;
}
#else
/// `fd` moved above the standard descriptors, close-on-exec; -1 on failure.
int aboveStandard(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

/// /dev/null opened on its own as descriptor `target`; 0, or errno.
int nullOnto(int target, int flags) {
  const int fd = ::open("/dev/null", flags);
  if (fd < 0) return errno;
  // cppcheck-suppress resourceLeak ; opened onto the descriptor the child keeps
  if (fd == target) return 0;
  const int rc = ::dup2(fd, target) < 0 ? errno : 0;
  ::close(fd);
  return rc;
}

/// The child between vfork and exec: system calls only, no allocation, no
/// lock, and no return. Why it cannot run goes to `report` (close-on-exec,
/// so a program that runs closes it unwritten).
[[noreturn]] void becomeProgram(const char* exe, char* const argv[], int outFd, int report,
                                const std::vector<int>& inherited) {
  // Whatever the launcher inherited or set for itself (SIGPIPE ignored), a
  // started program begins with every signal at its default and none
  // blocked. Numbers the C library keeps for itself, and KILL and STOP,
  // refuse the reset.
  struct sigaction dflt {};
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dflt, nullptr);
  int why = 0;
  // The pipe goes in place first: should a standard descriptor of ours be
  // closed, the pipe may sit on 0-2 and the opens below would overwrite it.
  // Already on 1, it only loses its close-on-exec.
  if (outFd == 1) {
    if (::fcntl(1, F_SETFD, 0) < 0) why = errno;
  } else if (outFd >= 0 && ::dup2(outFd, 1) < 0) {
    why = errno;
  }
  // Error text of a probe is not looked at, and a browser's is nobody's business.
  if (why == 0) why = nullOnto(0, O_RDONLY);
  if (why == 0 && outFd < 0) why = nullOnto(1, O_WRONLY);
  if (why == 0) why = nullOnto(2, O_WRONLY);
  for (int fd : inherited) {
    if (fd != report) ::close(fd);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (why == 0) {
    ::execve(exe, argv, environ);
    why = errno;
  }
  // A short write leaves the launcher a partial report, which it takes as
  // a failure too.
  [[maybe_unused]] const ssize_t n = ::write(report, &why, sizeof why);
  ::_exit(127);
}

/// Starts `exe` with standard input, error and (without `outFd`) output on
/// /dev/null, `outFd` as standard output, no other descriptor, every signal
/// at its default and none blocked. 0, or why nothing runs. The child itself
/// says whether its exec failed: the C library's posix_spawn tells that
/// only from glibc 2.24 on, and the packages run on 2.17.
int spawnChild(pid_t& pid, const std::string& exe, char* const argv[], int outFd) {
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  // Below 3 the child's standard streams would overwrite the report.
  report[0] = aboveStandard(report[0]);
  report[1] = aboveStandard(report[1]);
  if (report[0] < 0 || report[1] < 0) {
    const int why = errno;
    closeQuietly(report[0]);
    closeQuietly(report[1]);
    return why;
  }
  const std::vector<int> inherited = openDescriptorsAbove2();

  // No handler of ours may run in the child before it resets them all.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &old);
  // vfork, as the C library's own posix_spawn starts a child: it borrows
  // this memory until its exec, so no page of the launcher is copied (fork
  // costs a quarter more per start). The child writes nothing of ours but
  // errno and its own stack, and reports through the pipe all the same.
  // cppcheck-suppress vforkCalled ; the reason is above
  const pid_t child = ::vfork();  // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  // becomeProgram keeps to what a vfork child may do, and never returns.
  if (child == 0) becomeProgram(exe.c_str(), argv, outFd, report[1], inherited);  // NOLINT(clang-analyzer-unix.Vfork)
  pid = child;
  const int forkErrno = errno;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return forkErrno;
  }

  int why = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&why);
  for (;;) {
    const ssize_t n = ::read(report[0], bytes + got, sizeof why - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == sizeof why) break;
  }
  ::close(report[0]);
  if (got == 0) return 0;
  if (got != sizeof why || why == 0) why = ECHILD;
  // The child has nothing left to do but end.
  waitExitCode(pid);
  return why;
}
#endif

}  // namespace

std::string_view currentPath() {
  const char* path = ::getenv("PATH");
  return path ? std::string_view(path) : std::string_view();
}

pathMatch lookPath(std::span<const std::string_view> names, std::string_view pathList) {
  bool relativeMatch = false;
  bool anyNotExecutable = false;
  // An unset or empty PATH has no folders at all.
  std::size_t begin = 0;
  while (!pathList.empty() && begin <= pathList.size()) {
    std::size_t end = pathList.find(':', begin);
    if (end == std::string_view::npos) end = pathList.size();
    const std::string_view dir = pathList.substr(begin, end - begin);
    begin = end + 1;
    const bool relative = dir.empty() || dir.front() != '/';
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string candidate = joinPath(dir.empty() ? "." : dir, names[i]);
      if (const int why = whyNotExecutable(candidate); why != 0) {
        anyNotExecutable = anyNotExecutable || (why == EACCES && !relative);
        continue;
      }
      // Running whatever sits in the current folder is how a planted file
      // gets started; such matches are never used.
      if (relative) {
        relativeMatch = true;
        continue;
      }
      return {std::move(candidate), i, lookFailure::none};
    }
  }
  if (relativeMatch) return {{}, 0, lookFailure::onlyRelative};
  return {{}, 0, anyNotExecutable ? lookFailure::notExecutable : lookFailure::notFound};
}

childResult runChild(const std::string& program, const std::vector<std::string>& args,
                     childMode mode) {
  std::string exe = program;
  if (program.find('/') == std::string::npos) {
    const std::array<std::string_view, 1> names{program};
    pathMatch found = lookPath(names, currentPath());
    if (found.failure != lookFailure::none)
      return notStarted(program, lookFailureText(found.failure));
    exe = std::move(found.path);
  } else if (const int why = whyNotExecutable(program); why != 0) {
    // The common causes are told before any process is made.
    return notStarted(program, ::strerror(why));
  }

  int out[2] = {-1, -1};
  if (mode == childMode::capture) {
    if (::pipe(out) != 0) return notStarted(program, ::strerror(errno));
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(out[1], F_SETFD, FD_CLOEXEC);
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int why = spawnChild(pid, exe, argv.data(), out[1]);
  closeQuietly(out[1]);
  if (why != 0) {
    closeQuietly(out[0]);
    return notStarted(program, ::strerror(why));
  }
  // A detached child is not reaped: the launcher exits right after starting
  // it, and the child then belongs to init.
  if (mode == childMode::detach) return childResult();

  childResult result;
  if (mode == childMode::capture) {
    result.output = readAll(out[0]);
    ::close(out[0]);
  }
  result.exitCode = waitExitCode(pid);
  return result;
}

maybeError start(const plan& p) {
  childResult r = runChild(p.path, p.args, childMode::detach);
  return std::move(r.failed);
}

}  // namespace vellomir
