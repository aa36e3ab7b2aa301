// The Windows test helpers themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support_windows.h"

namespace vellomir {
namespace {

using testing::exists;
using testing::readFile;
using testing::tempDir;
using testing::wide;
using testing::writeFile;

TEST(TempDir, PassesOverANameAlreadyTaken) {
  // What an earlier run may have left under the next two names: a file, and
  // a folder holding a file (unless something is there already).
  const int next = tempDir::counter();
  const std::string file = tempDir::candidate(next), folder = tempDir::candidate(next + 1);
  const bool madeFile = !exists(file), madeFolder = !exists(folder);
  if (madeFile) writeFile(file);
  if (madeFolder) {
    ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
    writeFile(folder + "\\left.txt");
  }
  {
    const tempDir dir;
    EXPECT_NE(dir.path, file);
    EXPECT_NE(dir.path, folder);
    const DWORD attributes = GetFileAttributesW(wide(dir.path).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    writeFile(dir / "new.txt");
    EXPECT_EQ(readFile(dir / "new.txt"), "x");
  }
  if (madeFolder) {
    DeleteFileW(wide(folder + "\\left.txt").c_str());
    RemoveDirectoryW(wide(folder).c_str());
  }
  if (madeFile) DeleteFileW(wide(file).c_str());
}

}  // namespace
}  // namespace vellomir
