/*
 * Checks the POSIX host services against the real system: the host description, the regular-file
 * test, the program search along a PATH-style list, and the two output sinks. The tests build
 * small folder trees or redirect real descriptors, then compare what the service answers with a
 * table or with the bytes written. Process-wide state such as HOME, the current folder and
 * descriptors 1 and 2 is changed along the way, so these tests must not run concurrently in one
 * process.
 */
#include <unistd.h>

#include <array>

#include <gtest/gtest.h>

#include "host.h"
#include "start_posix.h"
#include "test_support_posix.h"

namespace vellomir {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

TEST(HostSystem, DescribesThisHost) {
  // The empty optional stands for an unset HOME, which must come out as an empty home folder
  // rather than a null string.
  for (const std::optional<std::string>& home :
       {std::optional<std::string>("/home/some one"), std::optional<std::string>()}) {
    ScopedEnv env("HOME", home);
    const system host = hostSystem();
#ifdef __APPLE__
    EXPECT_EQ(host.os, "darwin");
#else
    EXPECT_EQ(host.os, "linux");
#endif
    EXPECT_EQ(host.home, home.value_or(""));
    EXPECT_TRUE(host.dirs.installDirs.empty());
    EXPECT_EQ(host.dirs.systemDir, "");
    ASSERT_TRUE(host.isFile);
    ASSERT_TRUE(host.running);
    EXPECT_TRUE(host.isFile("/bin/sh"));
    // The empty process name is contained in any command, so only the missing lock can make this
    // false.
    EXPECT_FALSE(host.running("/nonexistent/SingletonLock", ""));
  }
}

TEST(IsRegularFile, TrueOnlyForRegularFilesAfterLinks) {
  TempDir dir;
  writeFile(dir / "file", "x");
  std::filesystem::create_directories(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "to-file");
  std::filesystem::create_symlink(dir / "to-file", dir / "to-to-file");
  std::filesystem::create_symlink(dir / "folder", dir / "to-folder");
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  // stat follows the whole link chain, so to-to-file counts as a file, while dangling fails like a
  // missing path. /dev/null exists but is a character device.
  const std::pair<std::string, bool> cases[] = {
      {dir / "file", true},     {dir / "to-file", true},    {dir / "to-to-file", true},
      {dir / "folder", false},  {dir / "to-folder", false}, {dir / "dangling", false},
      {dir / "missing", false}, {"/dev/null", false},       {"", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(isRegularFile(path), want) << path;
}

// One search: the folder list to try and the match or failure expected, where `which` indexes the
// names searched for and stays 0 on failure.
struct lookCase {
  const char* name;
  std::string path;  ///< With @ for the test folder.
  lookFailure failure;
  std::string found;  ///< Relative to the test folder.
  std::size_t which;
};

TEST(LookPath, SearchesFoldersInOrderAndOnlyAbsoluteOnes) {
  TempDir dir;
  writeFile(dir / "a/tool", "", 0755);
  writeFile(dir / "b/tool", "", 0755);
  writeFile(dir / "b/other", "", 0755);
  writeFile(dir / "c/tool", "", 0644);
  std::filesystem::create_directories(dir / "d/tool");
  writeFile(dir / "e/other", "", 0755);
  std::filesystem::create_directories(dir / "empty");
  // Folder order outranks name order: in "@/e:@/b", e holds only "other", so index 1 wins although
  // b has "tool".
  const lookCase cases[] = {
      {"first folder", "@/a:@/b", lookFailure::none, "a/tool", 0},
      {"first folder wins over name order", "@/e:@/b", lookFailure::none, "e/other", 1},
      {"name order within a folder", "@/b", lookFailure::none, "b/tool", 0},
      {"trailing slash", "@/a/", lookFailure::none, "a/tool", 0},
      {"not executable skipped", "@/c:@/b", lookFailure::none, "b/tool", 0},
      {"folder skipped", "@/d:@/a", lookFailure::none, "a/tool", 0},
      {"relative skipped", "a:@/b", lookFailure::none, "b/tool", 0},
      {"only relative", "a:.:", lookFailure::onlyRelative, "", 0},
      {"not executable only", "@/c:@/empty", lookFailure::notExecutable, "", 0},
      {"folder only", "@/d", lookFailure::notExecutable, "", 0},
      {"nothing", "@/nonexistent:@/empty", lookFailure::notFound, "", 0},
      {"empty", "", lookFailure::notFound, "", 0},
  };
  const std::array<std::string_view, 2> names{"tool", "other"};
  // From here the relative entry "a" really leads to a/tool, so skipping it is a choice and not a
  // failed lookup.
  testing::ScopedCwd cwd(dir.path());
  for (const lookCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    for (std::size_t at; (at = path.find('@')) != std::string::npos;)
      path.replace(at, 1, dir.path());
    const pathMatch got = lookPath(names, path);
    EXPECT_EQ(got.failure, c.failure);
    EXPECT_EQ(got.path, c.found.empty() ? "" : dir / c.found);
    EXPECT_EQ(got.name, c.which);
  }
}

TEST(StandardStreams, WriteBytesUnchanged) {
  std::string bytes = "line\r\n\xff\xfe 中文";
  // Appended separately because a NUL inside the literal would end the string there.
  bytes += '\0';
  bytes += std::string(200000, 'z');  // more than one pipe or page buffer
  const std::pair<int, textSink> sinks[] = {{1, standardOutput()}, {2, standardError()}};
  for (const auto& [fd, sink] : sinks) {
    SCOPED_TRACE(fd);
    TempDir dir;
    const int file = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Keeps the real stream so it can be put back before the comparison, letting a failure message
    // reach the terminal instead of the file.
    const int saved = ::dup(fd);
    ::dup2(file, fd);
    sink(bytes);
    sink("");
    ::dup2(saved, fd);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(readFile(dir / "out"), bytes);
  }
}

}  // namespace
}  // namespace vellomir
