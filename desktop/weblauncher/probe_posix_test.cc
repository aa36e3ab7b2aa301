/*
 * Checks the lock probe against real symbolic links and real processes. The fixture starts one
 * child that stays alive and one that has ended, and lockTo builds links naming either. Two tests
 * go through browserRunning and the actual /bin/ps; the third swaps in a recorder to see which
 * arguments the lister receives.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host.h"
#include "probe_posix.h"
#include "test_support_posix.h"

namespace vellomir {
namespace {

using testing::installRecorder;
using testing::readFile;
using testing::reap;
using testing::splitRecord;
using testing::spawnDirect;
using testing::TempDir;
using testing::writeFile;

class BrowserRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = spawnDirect({"/bin/sleep", "300"});
    ASSERT_GT(live_, 1);
    const pid_t gone = spawnDirect({"/bin/sh", "-c", "exit 0"});
    ASSERT_GT(gone, 1);
    // An unreaped child stays in the process table as a zombie, where ps could still list it.
    reap(gone);
    dead_ = std::to_string(gone);
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp. With live_ at -1, kill would signal every
    // process this user may signal.
    if (live_ > 0) {
      ::kill(live_, SIGKILL);
      reap(live_);
    }
  }

  /// A lock link in a fresh folder pointing at `target`, with {pid} standing
  /// for the live process and {dead} for one that has ended.
  std::string lockTo(std::string target) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{pid}", std::to_string(live_)}, {"{dead}", dead_}}) {
      if (const auto at = target.find(mark); at != std::string::npos)
        target.replace(at, mark.size(), value);
    }
    // symlink fails on an existing name, so each lock gets its own number. The target needn't
    // exist; it is only text to read back.
    std::string lock = dir_ / ("lock" + std::to_string(++locks_));
    EXPECT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    return lock;
  }

  TempDir dir_;
  pid_t live_ = -1;
  std::string dead_;
  int locks_ = 0;
};

struct probeCase {
  std::string target;
  const char* processName;
  bool want;
};

TEST_F(BrowserRunning, AnswersFromTheLinkTargetAndTheProcessTable) {
  // The 300-character host overflows the probe's first 256-byte buffer and forces a second
  // readlink. Only the text after the last dash is read as the pid, so host--1 gives 1, not -1. An
  // empty process name matches any ps output, so a false there comes from the pid or from ps
  // failing.
  const probeCase cases[] = {
      {"myhost-{pid}", "sleep", true},
      {"my-host-name-{pid}", "sleep", true},
      {"{pid}", "sleep", true},
      {"host-+{pid}", "sleep", true},
      {"host-000{pid}", "sleep", true},
      {std::string(300, 'h') + "-{pid}", "sleep", true},
      {"myhost-{pid}", "lee", true},
      {"myhost-{pid}", "sleep\n", true},  // the output is not trimmed
      {"myhost-{pid}", "", true},
      {"myhost-{pid}", "SLEEP", false},
      {"myhost-{pid}", "Google Chrome", false},
      {"myhost-{pid}", " sleep", false},
      {"myhost-{dead}", "", false},
      {"{pid}-host", "sleep", false},
      {"host-{pid}x", "sleep", false},
      {"host- {pid}", "sleep", false},
      {"host-0x{pid}", "sleep", false},
      {"host-", "", false},
      {"host-abc", "", false},
      {"host-+", "", false},
      {"host-++5", "", false},
      {"host-5+", "", false},
      {"host-99999999999999999999", "", false},
      // 1 and below are never asked about, though ps would list process 1.
      {"host-1", "", false},
      {"host--1", "", false},
      {"-1", "", false},
      {"-0", "", false},
      {"host-0", "", false},
      {"host--9223372036854775808", "", false},
  };
  for (const probeCase& c : cases) {
    SCOPED_TRACE(c.target + " / \"" + c.processName + "\"");
    EXPECT_EQ(browserRunning(lockTo(c.target), c.processName), c.want);
  }
}

TEST_F(BrowserRunning, TheProcessListerGetsThePidAsAPlainNumber) {
  const std::string ps = dir_ / "ps";
  installRecorder(ps);
  const std::pair<const char*, const char*> cases[] = {
      {"host-+7", "7"}, {"host-0007", "7"}, {"host-+0042", "42"}, {"9223372036854775807", "9223372036854775807"}};
  for (const auto& [target, pid] : cases) {
    SCOPED_TRACE(target);
    // A leftover record would let a case pass on the previous one's arguments if ps was not run.
    std::filesystem::remove(ps + ".args");
    browserRunningWithLister(lockTo(target), "x", ps);
    EXPECT_EQ(splitRecord(readFile(ps + ".args").value_or("")),
              (std::vector<std::string>{"-p", pid, "-o", "comm="}));
  }
}

TEST_F(BrowserRunning, AnythingButALinkIsNotALock) {
  writeFile(dir_ / "plain", "host-" + std::to_string(live_));
  std::filesystem::create_directories(dir_ / "folder");
  for (const std::string& path : {dir_ / "plain", dir_ / "folder", dir_ / "missing"}) {
    SCOPED_TRACE(path);
    // The empty name would match any ps output, so false has to come from readlink refusing the
    // path.
    EXPECT_FALSE(browserRunning(path, ""));
  }
}

}  // namespace
}  // namespace vellomir
