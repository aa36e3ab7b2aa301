#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host.h"
#include "start_posix.h"
#include "test_support_posix.h"

namespace vellomir {
namespace {

using testing::awaitReport;
using testing::childReport;
using testing::exists;
using testing::hasChildren;
using testing::reap;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::ScopedPipeStreams;
using testing::TempDir;
using testing::testBin;
using testing::waitForFile;
using testing::writeFile;
using testing::installRecorder;

TEST(Start, ArgumentsArriveExactlyAsGiven) {
  TempDir dir;
  const std::string report = dir / "report";
  const std::vector<std::string> extra{
      "plain",     "two words",   "",         "double \"quoted\"",
      "'single'",  "back\\slash", "$HOME",    "*",
      "new\nline", "tab\there",   "中文 é ✓", "--app=https://x/?a=1&b=2",
  };
  std::vector<std::string> args{report, "-"};
  args.insert(args.end(), extra.begin(), extra.end());
  const std::string child = testBin("test_child");

  ASSERT_EQ(start({"", child, args}), std::nullopt);
  const std::optional<childReport> got = awaitReport(report);
  ASSERT_TRUE(got);
  std::vector<std::string> want{child};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(got->args, want);
  EXPECT_EQ(reap(got->pid), 0);
}

TEST(Start, ChildGetsNullStreamsAndNoOtherDescriptor) {
  TempDir dir;
  const std::string report = dir / "report";
  // Descriptors of ours the child must not see, none of them close-on-exec.
  const int file = ::open((dir / "held").c_str(), O_RDWR | O_CREAT, 0600);
  // cppcheck-suppress resourceLeak ; a failed ASSERT ends the test, and its process soon after
  ASSERT_GE(file, 0);
  const int high = ::fcntl(file, F_DUPFD, 50);
  // cppcheck-suppress resourceLeak ; a failed ASSERT ends the test, and its process soon after
  ASSERT_GE(high, 50);
  int pipeFds[2];
  // cppcheck-suppress resourceLeak ; a failed ASSERT ends the test, and its process soon after
  ASSERT_EQ(::pipe(pipeFds), 0);

  maybeError failed;
  {
    // Streams of ours that are not /dev/null, whatever started this test.
    const ScopedPipeStreams streams;
    failed = start({"", testBin("test_child"), {report, "-"}});
  }
  // cppcheck-suppress resourceLeak ; a failed ASSERT ends the test, and its process soon after
  ASSERT_EQ(failed, std::nullopt);
  const std::optional<childReport> got = awaitReport(report);
  ::close(file);
  ::close(high);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->standard, (std::vector<std::string>{"null r", "null w", "null w"}));
  EXPECT_EQ(got->others, "");
  EXPECT_EQ(reap(got->pid), 0);
}

TEST(Start, ReturnsWhileTheChildStillRuns) {
  TempDir dir;
  const std::string report = dir / "report";
  const std::string release = dir / "release";

  ASSERT_EQ(start({"", testBin("test_child"), {report, release}}), std::nullopt);
  // The child cannot end before `release` exists, and that is made only now.
  const std::optional<childReport> got = awaitReport(report);
  ASSERT_TRUE(got);
  int status = 0;
  EXPECT_EQ(::waitpid(got->pid, &status, WNOHANG), 0);
  writeFile(release, "");
  EXPECT_EQ(reap(got->pid), 0);
}

struct failureCase {
  const char* name;
  std::string path;
  std::string message;
  std::optional<std::string> searchPath = std::nullopt;  ///< PATH for a bare name.
};

TEST(Start, ProgramThatCannotRunGivesAnErrorAndNoProcess) {
  TempDir dir;
  writeFile(dir / "plain", "#!/bin/sh\nexit 0\n", 0644);
  // These pass every check before the start; only the exec itself fails,
  // and only the child can tell.
  writeFile(dir / "no-interpreter", "#!/nonexistent/interpreter\nexit 0\n", 0755);
  writeFile(dir / "interpreter-not-executable", "#!" + (dir / "plain") + "\n", 0755);
  writeFile(dir / "no-format", "exit 0\n", 0755);
  std::filesystem::create_directories(dir / "folder/vellomir-folder");
  const std::string plainOnly = dir.path() + ":" + (dir / "empty");
  const failureCase cases[] = {
      {"missing", "/nope/x", "fork/exec /nope/x: No such file or directory"},
      {"missing in a real folder", dir / "absent",
       "fork/exec " + (dir / "absent") + ": No such file or directory"},
      {"not executable", dir / "plain", "fork/exec " + (dir / "plain") + ": Permission denied"},
      {"a folder", dir.path(), "fork/exec " + dir.path() + ": Permission denied"},
      {"a script whose interpreter is missing", dir / "no-interpreter",
       "fork/exec " + (dir / "no-interpreter") + ": No such file or directory"},
      {"a script whose interpreter cannot run", dir / "interpreter-not-executable",
       "fork/exec " + (dir / "interpreter-not-executable") + ": Permission denied"},
      {"a script without #!", dir / "no-format",
       "fork/exec " + (dir / "no-format") + ": Exec format error"},
      // A bare name: what PATH offers decides the reason given.
      {"bare name nowhere on PATH", "plain", "fork/exec plain: No such file or directory",
       dir / "empty"},
      {"bare name only match not executable", "plain", "fork/exec plain: Permission denied",
       plainOnly},
      {"bare name only match a folder", "vellomir-folder",
       "fork/exec vellomir-folder: Permission denied", dir / "folder"},
  };
  for (const failureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedEnv> path;
    if (c.searchPath) path.emplace("PATH", c.searchPath);
    const maybeError got = start({"", c.path, {"arg"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message, c.message);
    EXPECT_FALSE(hasChildren());
  }
}

TEST(Start, WorksWithOurStandardStreamsClosed) {
  TempDir dir;
  writeFile(dir / "no-interpreter", "#!/nonexistent/interpreter\n", 0755);
  // Closed, the standard descriptors are the first a pipe of ours gets.
  int saved[3];
  for (int fd = 0; fd <= 2; ++fd) {
    saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
  }
  const childResult captured = runChild("/bin/echo", {"captured"}, childMode::capture);
  const childResult failed = runChild(dir / "no-interpreter", {}, childMode::wait);
  for (int fd = 0; fd <= 2; ++fd) {
    if (saved[fd] < 0) continue;
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  EXPECT_EQ(captured.failed, std::nullopt);
  EXPECT_EQ(captured.output, "captured\n");
  EXPECT_EQ(captured.exitCode, 0);
  ASSERT_TRUE(failed.failed);
  EXPECT_EQ(failed.failed->message,
            "fork/exec " + (dir / "no-interpreter") + ": No such file or directory");
  EXPECT_FALSE(hasChildren());
}

TEST(Start, BareNameIsFoundOnPath) {
  TempDir dir;
  const std::string report = dir / "report";
  std::filesystem::create_directories(dir / "bin");
  ASSERT_EQ(::symlink(testBin("test_child").c_str(), (dir / "bin/vellomir-child").c_str()), 0);
  ScopedEnv path("PATH", "/nonexistent:" + (dir / "empty") + ":" + (dir / "bin"));

  ASSERT_EQ(start({"", "vellomir-child", {report, "-"}}), std::nullopt);
  const std::optional<childReport> got = awaitReport(report);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, (std::vector<std::string>{"vellomir-child", report, "-"}));
  EXPECT_EQ(reap(got->pid), 0);
}

struct pathCase {
  const char* path;     ///< PATH, with @ standing for the absolute folder.
  const char* message;  ///< Empty when the absolute folder's program runs.
};

TEST(Start, ProgramsRelativeToTheCurrentFolderAreNeverRun) {
  TempDir dir;
  // The same name planted in the current folder and in a folder below it.
  const std::string planted[] = {dir / "cwd/vellomir-plant", dir / "cwd/rel/vellomir-plant"};
  for (const std::string& p : planted) installRecorder(p);
  const std::string good = dir / "abs/vellomir-plant.args";
  installRecorder(dir / "abs/vellomir-plant");
  const std::string abs = dir / "abs";
  const std::string refused =
      "fork/exec vellomir-plant: found only relative to the current folder; not run";
  const std::string missing = "fork/exec vellomir-plant: No such file or directory";

  const pathCase cases[] = {
      {":", refused.c_str()},
      {".", refused.c_str()},
      {"rel", refused.c_str()},
      {"./rel", refused.c_str()},
      {"/nonexistent::/also-nonexistent", refused.c_str()},
      {"/nonexistent:", refused.c_str()},
      {"", missing.c_str()},
      {"/nonexistent", missing.c_str()},
      {".:@", ""},
      {"rel::@", ""},
  };
  ScopedCwd cwd(dir / "cwd");
  for (const pathCase& c : cases) {
    std::string path = c.path;
    if (const auto at = path.find('@'); at != std::string::npos) path.replace(at, 1, abs);
    SCOPED_TRACE("PATH=" + path);
    ScopedEnv env("PATH", path);

    const maybeError got = start({"", "vellomir-plant", {"x"}});
    if (*c.message == '\0') {
      EXPECT_EQ(got, std::nullopt);
      EXPECT_TRUE(waitForFile(good + ".done"));
      EXPECT_EQ(testing::readFile(good), std::string("x") + '\0');
      ::waitpid(-1, nullptr, 0);
      std::filesystem::remove(good + ".done");
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->message, c.message);
      EXPECT_FALSE(hasChildren());
    }
  }
  for (const std::string& p : planted) EXPECT_FALSE(exists(p + ".args")) << p << " ran";
}

}  // namespace
}  // namespace vellomir
