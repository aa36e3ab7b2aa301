/*
 * Drives run with fakes in place of the real host, process start and notice, and checks the exit
 * status together with what was written. Each test builds a host that decides which plans exist,
 * hands it to runPass, with scripted start results where failures are wanted, and reads the
 * returned record. Expected texts are spelled out in full, so a changed word, a missing line end
 * or an extra line fails the comparison.
 */
#include "launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vellomir {
namespace {

constexpr settings kGood{"https://vellomir.app/", "1.0.1"};
// The space fails the character check, which comes before any parsing, so kBadSiteLine is the
// message to expect.
constexpr settings kBad{"https://exa mple.com/", "1.0.1"};
const std::string kNothingStarted =
    "没能打开浏览器。请自己在浏览器里打开：\nhttps://vellomir.app/";
const std::string kBadSetup = "这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。";
const std::string kBadSiteLine =
    "Vellomir: the site address has a character that does not belong in one\n";

/// Records every effect of one pass; `startResults` scripts what `start` answers.
struct pass {
  std::string out, err;
  std::vector<plan> started;
  std::vector<std::string> alerts;
  std::vector<maybeError> startResults;
  std::vector<std::size_t> errSizeAtAlert;  ///< How much of `err` was written when each notice came.
  // run answers 0, 1 or 2, so -1 can't be mistaken for a real result.
  int status = -1;
};

/// A Windows host whose `isFile` finds exactly the listed paths.
system windowsHost(std::vector<std::string> files, std::string systemDir) {
  return {"windows",
          {{"C:\\Program Files (x86)", "C:\\Program Files"}, std::move(systemDir)},
          "",
          [files = std::move(files)](const std::string& p) {
            // Paths match as whole strings, so case and backslashes must be exactly what the plan
            // code asks for.
            return std::find(files.begin(), files.end(), p) != files.end();
          },
          nullptr};
}

/// A Windows host that would find Edge, counting every question it is asked.
system countingHost(int& asked) {
  // The lambda counts and answers true in one expression; it keeps a reference, so the caller's
  // int must outlive the host.
  return {"windows",
          {{"C:\\Program Files"}, "C:\\windows\\system32"},
          "",
          [&asked](const std::string&) { return ++asked > 0; },
          nullptr};
}

system linuxHost() {
  return {"linux", {}, "/home/u", [](const std::string&) { return false; }, nullptr};
}

pass runPass(const std::vector<std::string>& args, const system& host,
             std::vector<maybeError> startResults = {}, const settings& built = kGood) {
  pass p;
  p.startResults = std::move(startResults);
  p.status = run(
      args, [&](std::string_view t) { p.out += t; }, [&](std::string_view t) { p.err += t; },
      host,
      [&](const plan& pl) -> maybeError {
        // Read before push_back, so the first start takes entry 0. Starts beyond the script answer
        // nullopt, which run takes as success: with one error listed, the second plan starts.
        const size_t i = p.started.size();
        p.started.push_back(pl);
        return i < p.startResults.size() ? p.startResults[i] : std::nullopt;
      },
      [&](const std::string& text) {
        p.alerts.push_back(text);
        // run writes each failure line as it happens, so this size shows which lines came before
        // the notice.
        p.errSizeAtAlert.push_back(p.err.size());
      },
      built);
  return p;
}

TEST(RunFlags, VersionWinsOverDryRunInAnyFormAndOrder) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"},
           {"-version"},
           {"--dry-run", "--version"},
           {"-version", "-dry-run"},
           {"--", "--version"},
           {"--version", "--version", "extra"},
       }) {
    int asked = 0;
    pass p = runPass(args, countingHost(asked));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "Vellomir 1.0.1\nhttps://vellomir.app/\n");
    // A count of zero means no file was looked for, so the version was answered ahead of any
    // planning.
    EXPECT_EQ(asked, 0) << "a plan was computed";
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(p.started.empty());
    EXPECT_TRUE(p.alerts.empty());
  }
}

TEST(RunFlags, NearMissesAreIgnoredAndTheRunLaunches) {
  // Flags match by whole string, so a different case, a value after the equals sign or a third
  // dash leaves both switches off and the pass goes on to a launch.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--Version"},
           {"-v"},
           {"--dry-run=true"},
           {"---dry-run"},
           {"dry-run", "version", "--", ""},
       }) {
    pass p = runPass(args, linuxHost());
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0], (plan{"", "xdg-open", {"https://vellomir.app/"}}));
  }
}

TEST(RunSiteCheck, BadSiteWithAFlagWritesOneLineAndNoNotice) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--dry-run"}, {"-dry-run", "-version"}}) {
    int asked = 0;
    pass p = runPass(args, countingHost(asked), {}, kBad);
    EXPECT_EQ(asked, 0) << "a plan was computed";
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, kBadSiteLine);
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_TRUE(p.started.empty());
  }
}

TEST(RunSiteCheck, BadSiteOnAPlainStartShowsTheSetupNoticeWithoutTheReason) {
  int asked = 0;
  pass p = runPass({}, countingHost(asked), {}, kBad);
  EXPECT_EQ(asked, 0) << "a plan was computed";
  EXPECT_EQ(p.status, 2);
  EXPECT_EQ(p.err, kBadSiteLine);
  EXPECT_EQ(p.alerts, std::vector<std::string>{kBadSetup});
  EXPECT_TRUE(p.started.empty());
}

TEST(RunDryRun, PrintsOnlyTheFirstPlanAndStartsNothing) {
  const system host = windowsHost({"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"},
                                  "C:\\windows\\system32");
  pass p = runPass({"--dry-run"}, host);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out,
            "\"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe\" "
            "--app=https://vellomir.app/\n");
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.started.empty());
}

TEST(RunDryRun, NoPlanIsStatusOneWithTheHandlerLine) {
  // No browser file and no system folder leaves the plan list empty.
  pass p = runPass({"-dry-run"}, windowsHost({}, ""));
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "Vellomir: no system browser handler found\n");
  EXPECT_TRUE(p.alerts.empty());
}

TEST(RunLaunch, FailedPlansCostOneLineEachUntilOneStarts) {
  const system host = windowsHost({"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
                                  "C:\\windows\\system32");
  // One scripted error fails Chrome; the second start has no entry and succeeds, so the status is
  // 0 although err isn't empty.
  pass p = runPass({}, host, {error{"fork/exec chrome: access denied"}});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err,
            "Vellomir: \"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
            "--app=https://vellomir.app/: fork/exec chrome: access denied\n");
  ASSERT_EQ(p.started.size(), 2u);
  EXPECT_EQ(p.started[1].path, "C:\\windows\\system32\\rundll32.exe");
  EXPECT_TRUE(p.alerts.empty());
}

TEST(RunLaunch, TheFirstPlanThatStartsEndsTheLoop) {
  const system host = windowsHost({"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
                                  "C:\\windows\\system32");
  pass p = runPass({}, host);
  EXPECT_EQ(p.status, 0);
  // The rundll32 plan was also available on this host; a count of one shows run returned at the
  // first success.
  EXPECT_EQ(p.started.size(), 1u);
  EXPECT_EQ(p.err, "");
}

TEST(RunLaunch, EveryPlanFailingEndsInTheNoticeWithTheSite) {
  const system host = windowsHost({"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
                                  "C:\\windows\\system32");
  // Two errors match the two plans this host yields; a third plan would start and turn the status
  // to 0.
  pass p = runPass({}, host, {error{"first"}, error{"second"}});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  // One line per failure, in plan order, all written before the notice.
  EXPECT_EQ(p.err,
            "Vellomir: \"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
            "--app=https://vellomir.app/: first\n"
            "Vellomir: C:\\windows\\system32\\rundll32.exe "
            "C:\\windows\\system32\\url.dll,FileProtocolHandler https://vellomir.app/: second\n");
  EXPECT_EQ(p.started.size(), 2u);
  EXPECT_EQ(p.alerts, std::vector<std::string>{kNothingStarted});
  // The size recorded at the notice equals the final size, so both failure lines were already out
  // and nothing followed.
  EXPECT_EQ(p.errSizeAtAlert, std::vector<std::size_t>{p.err.size()});
}

TEST(RunLaunch, AnEmptyPlanListShowsTheNoticeAndWritesNothing) {
  pass p = runPass({}, windowsHost({}, ""));
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  // The no-handler line belongs to the dry run; here the notice alone reports it.
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.started.empty());
  EXPECT_EQ(p.alerts, std::vector<std::string>{kNothingStarted});
}

}  // namespace
}  // namespace vellomir
