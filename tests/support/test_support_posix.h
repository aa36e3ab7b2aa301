// Helpers for the POSIX host tests: temporary folders, files, scripts,
// environment changes undone on scope exit, and the test_child report.
#ifndef VELLOMIR_TEST_SUPPORT_POSIX_H_
#define VELLOMIR_TEST_SUPPORT_POSIX_H_

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// glibc declares environ only under _GNU_SOURCE, and macOS not at all.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace vellomir::testing {

inline std::string testBin(const std::string& name) {
  const char* dir = ::getenv("VELLOMIR_TEST_BIN");
  return std::string(dir ? dir : ".") + "/" + name;
}

class TempDir {
 public:
  TempDir() {
    const char* base = ::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base != '\0' ? base : "/tmp") + "/vellomir-test.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::chmod(path.c_str(), mode);
}

inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

/// Waits for a file a child writes. The bound only keeps a broken test from
/// hanging; nothing is measured.
inline bool waitForFile(const std::string& path) {
  for (int i = 0; i < 6000; ++i) {
    if (exists(path)) return true;
    const timespec pause{0, 10L * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

/// Puts the argument-recording stand-in (tests/support/recorder) at `path`:
/// run, it records its arguments, each ended by a NUL, to `path`.args, creates
/// `path`.args.done and exits with `status`.
inline void installRecorder(const std::string& path, int status = 0) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(VELLOMIR_TEST_SUPPORT_DIR "/recorder", path,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
  if (status != 0) writeFile(path + ".status", std::to_string(status) + "\n");
}

inline std::vector<std::string> splitRecord(const std::string& bytes) {
  std::vector<std::string> out;
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = bytes.find('\0', begin)) != std::string::npos;
       begin = end + 1)
    out.push_back(bytes.substr(begin, end - begin));
  return out;
}

/// Sets an environment variable for one scope; unset stays unset afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

/// Runs `body` with descriptor 2 sent to a file and answers what arrived there.
inline std::string captureStderr(const std::function<void()>& body) {
  TempDir dir;
  const std::string path = dir / "stderr";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = ::dup(2);
  ::dup2(file, 2);
  body();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  return readFile(path).value_or("");
}

/// Puts one pipe on descriptors 0 (its reading end), 1 and 2 (its writing
/// end) for one scope. A child that should get /dev/null but inherits these
/// instead then shows it, even when the test itself was started with
/// /dev/null as its streams, as CI often does. Keep the scope short: what the
/// test prints inside it goes into the pipe.
class ScopedPipeStreams {
 public:
  ScopedPipeStreams() {
    if (::pipe(pipe_) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    for (int fd = 0; fd <= 2; ++fd) {
      saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // -1: was closed
      ::dup2(fd == 0 ? pipe_[0] : pipe_[1], fd);
    }
  }
  ~ScopedPipeStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
      if (saved_[fd] >= 0) {
        ::dup2(saved_[fd], fd);
        ::close(saved_[fd]);
      } else {
        ::close(fd);
      }
    }
    for (int end : pipe_)
      if (end >= 0) ::close(end);
  }
  ScopedPipeStreams(const ScopedPipeStreams&) = delete;
  ScopedPipeStreams& operator=(const ScopedPipeStreams&) = delete;

 private:
  int pipe_[2] = {-1, -1};
  int saved_[3] = {-1, -1, -1};
};

/// Starts a program directly, for tests that need a live process of their own.
inline pid_t spawnDirect(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return -1;
  return pid;
}

inline int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Whether this process has any child left, running or not yet reaped.
inline bool hasChildren() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

/// What test_child wrote about itself.
struct childReport {
  pid_t pid = -1;
  std::vector<std::string> args;
  std::vector<std::string> standard;  ///< fd0, fd1, fd2 as "null r" and the like.
  std::string others;                 ///< The other descriptors, space separated.
};

inline std::optional<childReport> parseReport(const std::string& text) {
  childReport r;
  std::string::size_type at = 0;
  auto line = [&]() -> std::optional<std::string> {
    const auto end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    std::string l = text.substr(at, end - at);
    at = end + 1;
    return l;
  };
  std::optional<std::string> l = line();
  if (!l || l->rfind("pid ", 0) != 0) return std::nullopt;
  r.pid = static_cast<pid_t>(std::stol(l->substr(4)));
  while (text.compare(at, 4, "arg ") == 0) {
    at += 4;
    const auto space = text.find(' ', at);
    const std::size_t len = std::stoul(text.substr(at, space - at));
    r.args.push_back(text.substr(space + 1, len));
    at = space + 1 + len + 1;
  }
  for (int fd = 0; fd <= 2; ++fd) {
    l = line();
    const std::string prefix = "fd" + std::to_string(fd) + " ";
    if (!l || l->rfind(prefix, 0) != 0) return std::nullopt;
    r.standard.push_back(l->substr(prefix.size()));
  }
  l = line();
  if (!l || l->rfind("fds", 0) != 0) return std::nullopt;
  r.others = l->size() > 3 ? l->substr(4) : "";
  return r;
}

inline std::optional<childReport> awaitReport(const std::string& path) {
  if (!waitForFile(path)) return std::nullopt;
  std::optional<std::string> text = readFile(path);
  return text ? parseReport(*text) : std::nullopt;
}

}  // namespace vellomir::testing

#endif  // VELLOMIR_TEST_SUPPORT_POSIX_H_
