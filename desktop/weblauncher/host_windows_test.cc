// The Windows host description and file test, on a real Windows API (Wine
// in CI).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "test_support_windows.h"

namespace vellomir {
namespace {

using testing::tempDir;
using testing::wide;
using testing::writeFile;

TEST(HostSystem, DescribesThisWindowsHost) {
  const hostDirs dirs = installedDirectories().first;
  const system host = hostSystem();
  EXPECT_EQ(host.os, "windows");
  EXPECT_EQ(host.dirs.installDirs, dirs.installDirs);
  EXPECT_TRUE(host.isFile(dirs.systemDir + "\\rundll32.exe"));
  EXPECT_FALSE(host.isFile(dirs.systemDir));  // a folder: the real file test, not any
  EXPECT_FALSE(host.running(dirs.systemDir, "rundll32.exe"));
}

TEST(IsRegularFile, RegularFilesOnly) {
  tempDir dir;
  const std::string chinese = dir / "浏览器 目录";
  CreateDirectoryW(wide(chinese).c_str(), nullptr);
  writeFile(chinese + "\\中文.exe");
  writeFile(dir / "plain.exe");
  EXPECT_TRUE(isRegularFile(chinese + "\\中文.exe"));
  EXPECT_TRUE(isRegularFile(dir / "plain.exe"));
  EXPECT_FALSE(isRegularFile(chinese));
  EXPECT_FALSE(isRegularFile(dir / "missing.exe"));
  EXPECT_FALSE(isRegularFile("NUL"));
  EXPECT_FALSE(isRegularFile(""));
  EXPECT_FALSE(isRegularFile(dir / std::string("plain.exe\0junk", 14)));
  EXPECT_FALSE(isRegularFile(dir.path + "\\\xff.exe"));
}

}  // namespace
}  // namespace vellomir
