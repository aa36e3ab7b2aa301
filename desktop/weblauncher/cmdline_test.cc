/*
 * Checks the Windows quoting of single words and the joining of words into one line. The expected
 * strings are written out by hand rather than split again by a Windows routine, so the test runs
 * on any host.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

namespace vellomir {
namespace {

TEST(WindowsCommandLine, WordForms) {
  struct row {
    const char* word;
    const char* want;
  } const rows[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"C:\\Windows\\System32\\url.dll,FileProtocolHandler",
       "C:\\Windows\\System32\\url.dll,FileProtocolHandler"},
      {"two words", R"("two words")"},
      {"tab\tword", "\"tab\tword\""},
      {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
       R"("C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe")"},
      {R"(say"hi)", R"(say\"hi)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(ends\)", R"(ends\)"},
      {R"(with space\)", R"("with space\\")"},
      {R"(with space\\)", R"("with space\\\\")"},
      {R"(a \b\ "c")", R"("a \b\ \"c\"")"},
      {"中文 路径\\", "\"中文 路径\\\\\""},
      {"line\nfeed", "line\nfeed"},
  };
  for (const row& r : rows) {
    std::string out;
    appendWindowsWord(out, r.word);
    EXPECT_EQ(out, r.want) << r.word;
  }
}

TEST(WindowsCommandLine, JoinsWordsWithSingleSpaces) {
  EXPECT_EQ(windowsCommandLine({}), "");
  EXPECT_EQ(windowsCommandLine({""}), R"("")");
  // Empty words must stay visible as pairs of quotes, or the later words would move up a place.
  EXPECT_EQ(windowsCommandLine({"", "", "x"}), R"("" "" x)");
  EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\b.exe", "--app=https://vellomir.app/"}),
            R"("C:\Program Files\b.exe" --app=https://vellomir.app/)");
}

}  // namespace
}  // namespace vellomir
