/*
 * Checks plan selection and the display form of plans against a made-up host, so no browser or
 * real folder is needed. Each test fills a fakeDisk with the paths that exist, wraps it in an
 * isFile callback inside a system record and compares whole plan lists. Because the disk also logs
 * its questions, some tests check the order of the search and that nothing needless was asked. The
 * macOS tests pass a second callback that plays the running-browser probe and, where it matters,
 * logs the lock path and process name it gets.
 */
#include "browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace vellomir {
namespace {

constexpr std::string_view kSite = "https://vellomir.app/";

/// `isFile` that knows exactly these paths and records every question.
struct fakeDisk {
  std::set<std::string> files;
  // Kept in the order asked and with repeats, so that a test can compare the whole search
  // sequence.
  std::vector<std::string> asked;
};
// The callback holds a reference to the disk, so the disk must outlive each system record built
// from it. In return, later changes to the files show up in the next question.
isFileFn lookIn(fakeDisk& disk) {
  return [&disk](const std::string& p) {
    disk.asked.push_back(p);
    return disk.files.contains(p);
  };
}

TEST(PlanString, QuotesOnlyWhatNeedsItAndNeverDoublesBackslashes) {
  struct row {
    plan p;
    std::string want;
  } const rows[] = {
      {{"", "xdg-open", {}}, "xdg-open"},
      {{"", "", {""}}, "\"\" \"\""},
      {{"", "a", {"tab\there"}}, "a \"tab\there\""},
      {{"", "a", {"say \"hi\"\\"}}, "a \"say \\\"hi\\\"\\\""},
      {{"", "a", {"q\"uote"}}, "a \"q\\\"uote\""},
      {{"", "a", {"dir with space\\"}}, "a \"dir with space\\\""},
      {{"", "a", {"line\nfeed", "cr\r", "it's", "C:\\x\\y"}}, "a line\nfeed cr\r it's C:\\x\\y"},
      {{"Brave", "/Apps/My Browser", {"--app=x"}}, "\"/Apps/My Browser\" --app=x"},
      {{"",
        "/usr/bin/open",
        {"-n", "-a", "/Applications/Google Chrome.app", "--args", "--app=https://vellomir.app/"}},
       "/usr/bin/open -n -a \"/Applications/Google Chrome.app\" --args "
       "--app=https://vellomir.app/"},
  };
  for (const row& r : rows) EXPECT_EQ(String(r.p), r.want);
}

TEST(Plans, AnyOtherOsGetsExactlyTheXdgOpenPlan) {
  // The disk holds an Edge just where a Windows search would look, so a wrongly chosen builder
  // would yield a browser plan instead of passing unnoticed.
  fakeDisk disk{{"C:\\a\\Microsoft\\Edge\\Application\\msedge.exe"}, {}};
  // "Windows" and "Darwin" are here because the match is on the exact lower-case name.
  for (const char* os : {"linux", "Windows", "Darwin", "", "freebsd"}) {
    const system host{os, {{"C:\\a"}, "C:\\windows\\system32"}, "/home/u", lookIn(disk), nullptr};
    EXPECT_EQ(plans(host, kSite),
              (std::vector<plan>{{"", "xdg-open", {"https://vellomir.app/"}}}))
        << os;
  }
  // The default plan needs no host facts, so not one file may have been asked about.
  EXPECT_TRUE(disk.asked.empty());
}

const std::string kEdgeIn3 = "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kChromeIn1 = "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe";
const std::vector<std::string> kWinDirs = {"C:\\Program Files (x86)", "C:\\Program Files",
                                           "C:\\Users\\u\\AppData\\Local"};
// The handler plan expected last whenever the system folder is C:\windows\system32. Its browser
// name is empty because no table row stands behind it.
const plan kRundll{"",
                   "C:\\windows\\system32\\rundll32.exe",
                   {"C:\\windows\\system32\\url.dll,FileProtocolHandler", "https://vellomir.app/"}};

// Edge sits only in the third folder and Chrome in the first, so a search that went folder by
// folder would pick Chrome and fail here.
TEST(WindowsPlans, TableOrderOutranksFolderOrder) {
  fakeDisk disk{{kEdgeIn3, kChromeIn1}, {}};
  const system host{"windows", {kWinDirs, "C:\\windows\\system32"}, "", lookIn(disk), nullptr};
  EXPECT_EQ(plans(host, kSite),
            (std::vector<plan>{{"Microsoft Edge", kEdgeIn3, {"--app=https://vellomir.app/"}},
                               kRundll}));
  // Edge is looked for in every folder before Chrome is looked for at all.
  EXPECT_EQ(disk.asked, (std::vector<std::string>{
                            "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                            "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                            kEdgeIn3}));
}

// One row has no folders but a disk path that begins with a backslash. That is the path an empty
// folder name would produce, so the row fails if an empty list were searched as one empty name.
TEST(WindowsPlans, ChromeAloneAndTheFallbackCases) {
  struct row {
    std::set<std::string> files;
    std::vector<std::string> dirs;
    std::string systemDir;
    std::vector<plan> want;
  } const rows[] = {
      // Chrome only, no system folder: the browser's plan alone.
      {{kChromeIn1}, kWinDirs, "", {{"Google Chrome", kChromeIn1, {"--app=https://vellomir.app/"}}}},
      // No browser: the URL handler alone.
      {{}, kWinDirs, "C:\\windows\\system32", {kRundll}},
      // No folders: no browser plan whatever the disk holds.
      {{kChromeIn1, "\\Google\\Chrome\\Application\\chrome.exe"}, {}, "C:\\windows\\system32", {kRundll}},
      // Nothing at all.
      {{}, kWinDirs, "", {}},
      // A folder listed twice changes nothing.
      {{kChromeIn1},
       {"C:\\Program Files (x86)", "C:\\Program Files (x86)"},
       "",
       {{"Google Chrome", kChromeIn1, {"--app=https://vellomir.app/"}}}},
  };
  // A new disk and host for each row keep the files of one row out of the next.
  for (const row& r : rows) {
    fakeDisk disk{r.files, {}};
    const system host{"windows", {r.dirs, r.systemDir}, "", lookIn(disk), nullptr};
    EXPECT_EQ(windowsPlans(host, kSite), r.want);
  }
}

TEST(WindowsBrowser, ReportsTheRowAndTheCandidate) {
  fakeDisk disk{{kChromeIn1}, {}};
  const system host{"windows", {kWinDirs, ""}, "", lookIn(disk), nullptr};
  const windowsFound found = windowsBrowser(host);
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.entry.name, "Google Chrome");
  EXPECT_EQ(found.exe, kChromeIn1);

  // The host still points at this disk, so emptying it makes the same host answer as one without
  // browsers.
  disk.files.clear();
  const windowsFound none = windowsBrowser(host);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.exe, "");
  // A failed search must leave a blank entry, not the last row it tried.
  EXPECT_EQ(none.entry, browserEntry{});
}

constexpr const char* kChromeExe = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
constexpr const char* kHomeBrave = "/Users/u/Applications/Brave Browser.app/Contents/MacOS/Brave Browser";
const plan kOpenSite{"", "/usr/bin/open", {"https://vellomir.app/"}};

// The rows cover the order of browsers before folders, a home with a trailing slash, and no home
// at all. No probe is given, so a browser that is found is always expected through open, with the
// plain site plan after it.
TEST(MacPlans, SearchOrderAndPlans) {
  struct row {
    std::string home;
    std::set<std::string> files;
    std::vector<plan> want;
  } const rows[] = {
      {"/Users/u", {}, {kOpenSite}},
      // Chrome below the home folder still beats Edge below /Applications.
      {"/Users/u",
       {"/Users/u/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
        "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge"},
       {{"Google Chrome",
         "/usr/bin/open",
         {"-n", "-a", "/Users/u/Applications/Google Chrome.app", "--args",
          "--app=https://vellomir.app/"}},
        kOpenSite}},
      // A home ending in "/" is searched as written.
      {"/Users/u/",
       {"/Users/u//Applications/Chromium.app/Contents/MacOS/Chromium"},
       {{"Chromium",
         "/usr/bin/open",
         {"-n", "-a", "/Users/u//Applications/Chromium.app", "--args", "--app=https://vellomir.app/"}},
        kOpenSite}},
      // Without a home only /Applications is searched.
      {"", {kHomeBrave}, {kOpenSite}},
      {"",
       {kChromeExe, "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser"},
       {{"Google Chrome",
         "/usr/bin/open",
         {"-n", "-a", "/Applications/Google Chrome.app", "--args", "--app=https://vellomir.app/"}},
        kOpenSite}},
  };
  for (const row& r : rows) {
    fakeDisk disk{r.files, {}};
    const system host{"darwin", {}, r.home, lookIn(disk), nullptr};
    EXPECT_EQ(plans(host, kSite), r.want) << r.home;
  }
}

// With an empty disk the search runs to its end, so every candidate is asked about: four table
// rows times two folders gives eight questions. All of them name the executable, never the bundle
// folder alone.
TEST(MacBrowser, AsksTwoQuestionsPerRowAboutExecutablesOnly) {
  fakeDisk disk;
  const system host{"darwin", {}, "/Users/u", lookIn(disk), nullptr};
  EXPECT_FALSE(macBrowser(host).found);
  ASSERT_EQ(disk.asked.size(), 2 * std::size(macBrowsers));
  EXPECT_EQ(disk.asked[0], kChromeExe);
  EXPECT_EQ(disk.asked[1], "/Users/u/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  // Taken from the end of the table, so that this check holds when rows are added or reordered.
  const std::string last(std::end(macBrowsers)[-1].macApp);
  EXPECT_EQ(disk.asked.back(), "/Users/u/Applications/" + last + ".app/Contents/MacOS/" + last);
}

// Each browser alone, running and not: its plan, and the lock and process
// name the probe is asked about.
TEST(MacPlans, EveryRowOfTheTable) {
  struct row {
    const char* name;
    const char* app;
    const char* profile;
  } const rows[] = {
      {"Google Chrome", "Google Chrome", "Google/Chrome"},
      {"Microsoft Edge", "Microsoft Edge", "Microsoft Edge"},
      {"Brave", "Brave Browser", "BraveSoftware/Brave-Browser"},
      {"Chromium", "Chromium", "Chromium"},
  };
  // A row added to the browser table without a case here stops the test at once.
  ASSERT_EQ(std::size(rows), std::size(macBrowsers));
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string bundle = "/Applications/" + std::string(r.app) + ".app";
    const std::string exe = bundle + "/Contents/MacOS/" + r.app;
    for (const bool running : {true, false}) {
      fakeDisk disk{{exe}, {}};
      std::vector<std::pair<std::string, std::string>> asked;
      const system host{"darwin", {}, "/Users/u", lookIn(disk),
                        [&](const std::string& lock, const std::string& name) {
                          // Logs what the probe was asked, since the lock path comes from the
                          // profile field and the process name from the app field, and for Brave
                          // these differ from the display name.
                          asked.emplace_back(lock, name);
                          return running;
                        }};
      // A running browser is started by its own executable with the address alone; otherwise open
      // gets the bundle and passes the address on after --args.
      const plan first = running ? plan{r.name, exe, {"--app=https://vellomir.app/"}}
                                 : plan{r.name,
                                        "/usr/bin/open",
                                        {"-n", "-a", bundle, "--args", "--app=https://vellomir.app/"}};
      EXPECT_EQ(plans(host, kSite), (std::vector<plan>{first, kOpenSite}));
      // Comparing the whole list also proves that the probe is asked exactly once for each plan
      // list.
      EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                           {"/Users/u/Library/Application Support/" + std::string(r.profile) +
                                "/SingletonLock",
                            r.app}}));
    }
  }
}

// The browser lies below the home folder here, so the direct start must use that path and not one
// in /Applications. The probe gets "Brave Browser", the process name, while the plan shows
// "Brave".
TEST(MacPlans, ARunningBrowserIsStartedDirectly) {
  fakeDisk disk{{kHomeBrave}, {}};
  std::vector<std::pair<std::string, std::string>> probes;
  const system host{"darwin", {}, "/Users/u", lookIn(disk),
                    [&](const std::string& lock, const std::string& name) {
                      probes.emplace_back(lock, name);
                      return true;
                    }};
  EXPECT_EQ(plans(host, kSite),
            (std::vector<plan>{{"Brave", kHomeBrave, {"--app=https://vellomir.app/"}}, kOpenSite}));
  EXPECT_EQ(probes, (std::vector<std::pair<std::string, std::string>>{
                        {"/Users/u/Library/Application Support/BraveSoftware/Brave-Browser/"
                         "SingletonLock",
                         "Brave Browser"}}));
}

TEST(MacPlans, TheProbeIsSkippedWithoutHomeOrPredicate) {
  int calls = 0;
  // This probe would say yes, so if it were asked for the host without a home, the plan would
  // become a direct start and the count would rise above zero.
  const runningFn yes = [&](const std::string&, const std::string&) { return ++calls > 0; };
  fakeDisk disk{{kChromeExe}, {}};
  const plan viaOpen{"Google Chrome",
                     "/usr/bin/open",
                     {"-n", "-a", "/Applications/Google Chrome.app", "--args",
                      "--app=https://vellomir.app/"}};
  const system noHome{"darwin", {}, "", lookIn(disk), yes};
  const system noProbe{"darwin", {}, "/Users/u", lookIn(disk), nullptr};
  const system notRunning{"darwin", {}, "/Users/u", lookIn(disk),
                          [](const std::string&, const std::string&) { return false; }};
  // Three different reasons lead to the same plan: no home, no probe, and a probe that says no.
  for (const system* host : {&noHome, &noProbe, &notRunning})
    EXPECT_EQ(macPlans(*host, kSite), (std::vector<plan>{viaOpen, kOpenSite}));
  // Only the host without a home carries the counting probe, so zero shows that the missing home
  // alone kept it from being asked.
  EXPECT_EQ(calls, 0);
  // The bundle path is the only word with a space, so it alone is quoted.
  EXPECT_EQ(String(viaOpen),
            "/usr/bin/open -n -a \"/Applications/Google Chrome.app\" --args "
            "--app=https://vellomir.app/");
}

}  // namespace
}  // namespace vellomir
