// The Windows command-line form, read back by Windows' own parser.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cmdline.h"
#include "test_support_windows.h"
#include "utf_windows.h"

namespace vellomir {
namespace {

using testing::wide;

// Windows hands back all the words in one block, so each is copied out as UTF-8 before LocalFree
// releases it.
std::vector<std::string> splitByWindows(const std::string& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(wide(line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(toUtf8(argv[i]));
  LocalFree(argv);
  return out;
}

TEST(WindowsCommandLine, RoundTripsThroughCommandLineToArgvW) {
  // Quotes and single or double backslashes fall side by side at random, which builds the runs
  // before a quote or a closing quote that need doubling.
  const std::vector<std::string> pieces = {"a", "b", " ", "\t", "\"", "\\", "\\\\", "é", "中", "-"};
  // A fixed seed gives the same words on every run, so a failing round can be repeated.
  std::mt19937 random(20261216);
  for (int round = 0; round < 2000; ++round) {
    // CommandLineToArgvW reads the first word by simpler rules, without backslash escapes, so it
    // stays a plain path with a blank.
    std::vector<std::string> words = {"C:\\Program Files\\x.exe"};
    const size_t count = random() % 5;
    for (size_t w = 0; w < count; ++w) {
      std::string word;
      for (size_t len = random() % 9; len > 0; --len) word += pieces[random() % pieces.size()];
      words.push_back(word);
    }
    ASSERT_EQ(splitByWindows(windowsCommandLine(words)), words) << windowsCommandLine(words);
  }
}

}  // namespace
}  // namespace vellomir
