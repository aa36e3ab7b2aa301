// The Linux notice tools; macOS always uses its own osascript.
#ifndef __APPLE__
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "host.h"
#include "test_support_posix.h"

namespace vellomir {
namespace {

using testing::captureStderr;
using testing::exists;
using testing::readFile;
using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::splitRecord;
using testing::TempDir;
using testing::writeFile;
using testing::installRecorder;

// The text mixes what a shell, a markup parser or an option parser could alter: non-ASCII letters,
// a line feed inside and at the end, tags, an ampersand, quotes and a word that looks like an
// option. It has to reach the tool byte for byte.
const std::string kText = "第一行\n<b>not bold</b> & \"quoted\" --title=x\n";

struct toolCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> tools;  ///< folder, tool
  const char* path;                                        ///< folders, in order
  const char* ran;                                         ///< folder/tool
};

// Each case lays out recorder scripts under a fresh folder, points PATH at some of those folders
// and checks which one ran and with what words. The search goes folder by folder and tries both
// tool names in each, so "a:b" with kdialog in a and zenity in b runs kdialog.
TEST(Alert, ShowsTheTextThroughTheFirstToolOnPath) {
  const toolCase cases[] = {
      {"zenity", {{"a", "zenity"}}, "a", "a/zenity"},
      {"kdialog", {{"a", "kdialog"}}, "a", "a/kdialog"},
      {"earlier folder wins", {{"a", "kdialog"}, {"b", "zenity"}}, "a:b", "a/kdialog"},
      {"zenity before kdialog", {{"a", "zenity"}, {"a", "kdialog"}}, "a", "a/zenity"},
      {"missing folders skipped", {{"b", "zenity"}}, "a:b", "b/zenity"},
  };
  // zenity takes title and text joined to their options, while kdialog takes each as a separate
  // word, so the expected words are keyed by tool name.
  const std::map<std::string, std::vector<std::string>> argsOf{
      {"zenity", {"--info", "--title=Vellomir", "--no-markup", "--text=" + kText}},
      {"kdialog", {"--title", "Vellomir", "--msgbox", kText}},
  };
  for (const toolCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [folder, tool] : c.tools) {
      const std::string at = dir / (std::string(folder) + "/" + tool);
      installRecorder(at);
    }
    std::string path;
    for (std::string_view folders = c.path; !folders.empty();) {
      // The last folder has no colon after it, so the npos from find is clamped to the length. For
      // "a:b" the first pass takes "a" and drops two characters; the second takes "b" and drops
      // one, which empties the view and ends the loop.
      const std::size_t colon = std::min(folders.find(':'), folders.size());
      if (!path.empty()) path += ':';
      path += dir / std::string(folders.substr(0, colon));
      folders.remove_prefix(std::min(colon + 1, folders.size()));
    }
    ScopedEnv env("PATH", path);

    const std::string err = captureStderr([] { alert(kText); });
    // The line on standard error is only for a failed notice, so a tool that exits with 0 must
    // leave it empty.
    EXPECT_EQ(err, "");
    // alert waits for the tool, so its record is complete on return.
    const std::string ran = dir / c.ran;
    const std::optional<std::string> record = readFile(ran + ".args");
    ASSERT_TRUE(record);
    EXPECT_EQ(splitRecord(*record), argsOf.at(ran.substr(ran.rfind('/') + 1)));
    // Starting a second tool after a success would show the notice twice, so no other recorder may
    // have left a record.
    for (const auto& [folder, tool] : c.tools) {
      const std::string other = dir / (std::string(folder) + "/" + tool);
      if (other != ran) {
        EXPECT_FALSE(exists(other + ".args")) << other << " ran too";
      }
    }
  }
}

TEST(Alert, FallsBackToOneLineOnStandardError) {
  // Both line feeds of the text turn into spaces, the final one included, which is why a space
  // stands before the closing line feed.
  const std::string line = "Vellomir: 第一行 <b>not bold</b> & \"quoted\" --title=x \n";
  TempDir dir;
  installRecorder(dir / "failing/zenity", 1);
  // A crash: the tool ends by a signal, with no exit status at all.
  writeFile(dir / "killed/kdialog", "#!/bin/sh\n: > '" + (dir / "killed.ran") + "'\nkill -KILL $$\n",
            0755);
  // Mode 0644 leaves out the execute bit, so the marker file would appear only if the script were
  // run regardless.
  writeFile(dir / "plain/zenity", "#!/bin/sh\n: > '" + (dir / "plain.ran") + "'\n", 0644);
  installRecorder(dir / "cwd/zenity");
  installRecorder(dir / "cwd/rel/kdialog");

  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"no tool", dir / "empty"},
      {"empty PATH", ""},
      {"no PATH", std::nullopt},
      {"tool fails", dir / "failing"},
      {"tool killed by a signal", dir / "killed"},
      {"tool not executable", dir / "plain"},
      {"tools only relative to the current folder", ".::rel"},
  };
  // The current folder really holds a zenity and a rel/kdialog, so the PATH ".::rel" would reach
  // them if relative or empty entries were followed.
  ScopedCwd cwd(dir / "cwd");
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    ScopedEnv env("PATH", path);
    EXPECT_EQ(captureStderr([] { alert(kText); }), line);
  }
  // The first two checks prove that those tools were started, so their fallback came from a failed
  // run and not from a failed lookup. The other three prove that the skipped tools never ran.
  EXPECT_TRUE(exists(dir / "failing/zenity.args"));
  EXPECT_TRUE(exists(dir / "killed.ran"));
  EXPECT_FALSE(exists(dir / "plain.ran"));
  EXPECT_FALSE(exists(dir / "cwd/zenity.args"));
  EXPECT_FALSE(exists(dir / "cwd/rel/kdialog.args"));
}

}  // namespace
}  // namespace vellomir
#endif
