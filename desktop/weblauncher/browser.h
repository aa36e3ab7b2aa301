// Launch plans, the host description, plan selection and the browser tables.
// Nothing here touches the host: every host fact arrives through a `system`
// record.
#ifndef VELLOMIR_BROWSER_H_
#define VELLOMIR_BROWSER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vellomir {

/// One way of opening the site: a program and its arguments. `browser` is a
/// display name only; nothing starts or renders it.
struct plan {
  std::string browser;
  std::string path;
  std::vector<std::string> args;

  bool operator==(const plan&) const = default;
};

/// The plan as one command line for people (dry run and failure lines).
std::string String(const plan& p);

struct hostDirs {
  std::vector<std::string> installDirs;  ///< Browser installation roots, in search order.
  std::string systemDir;                 ///< Windows system folder; empty when unknown.
};

using isFileFn = std::function<bool(const std::string& path)>;
using runningFn = std::function<bool(const std::string& lockPath, const std::string& processName)>;

/// The host description. Built once at start and never changed afterwards.
struct system {
  std::string os;  ///< "windows", "darwin", or anything else for the default plan.
  hostDirs dirs;
  std::string home;  ///< Home folder; empty when there is none to use.
  isFileFn isFile;   ///< Always present.
  runningFn running; ///< May be empty.
};

/// A row of a browser table; each table fills only the fields it needs.
struct browserEntry {
  std::string_view name{};
  std::string_view windowsExe{};
  std::string_view macApp{};
  std::string_view macProfile{};

  bool operator==(const browserEntry&) const = default;
};

/// Windows browsers, most wanted first; `windowsExe` is below an installation folder.
inline constexpr browserEntry windowsBrowsers[] = {
    {.name = "Microsoft Edge", .windowsExe = "Microsoft\\Edge\\Application\\msedge.exe"},
    {.name = "Google Chrome", .windowsExe = "Google\\Chrome\\Application\\chrome.exe"},
};

/// macOS browsers, most wanted first. `macApp` names the bundle, the executable
/// in it and the process; `macProfile` is below "Library/Application Support".
inline constexpr browserEntry macBrowsers[] = {
    {.name = "Google Chrome", .macApp = "Google Chrome", .macProfile = "Google/Chrome"},
    {.name = "Microsoft Edge", .macApp = "Microsoft Edge", .macProfile = "Microsoft Edge"},
    {.name = "Brave", .macApp = "Brave Browser", .macProfile = "BraveSoftware/Brave-Browser"},
    {.name = "Chromium", .macApp = "Chromium", .macProfile = "Chromium"},
};

struct windowsFound {
  browserEntry entry;
  std::string exe;
  bool found = false;
};
struct macFound {
  browserEntry entry;
  std::string bundle;
  std::string exe;
  bool found = false;
};

windowsFound windowsBrowser(const system& host);
std::vector<plan> windowsPlans(const system& host, std::string_view site);

macFound macBrowser(const system& host);
std::vector<plan> macPlans(const system& host, std::string_view site);

/// The ordered plan list for the host, most wanted first.
std::vector<plan> plans(const system& host, std::string_view site);

}  // namespace vellomir

#endif  // VELLOMIR_BROWSER_H_
