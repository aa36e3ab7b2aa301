// Launch plans, the host description, plan selection, the browser tables and
// the check of the built-in site address. Nothing here touches the host: every
// host fact arrives through a `system` record.
#ifndef VELLOMIR_BROWSER_H_
#define VELLOMIR_BROWSER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomir {

/// A failure carried as a value; "no error" is an empty optional.
struct error {
  std::string message;
};
using maybeError = std::optional<error>;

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
  std::string_view name;
  std::string_view windowsExe;
  std::string_view macApp;
  std::string_view macProfile;

  bool operator==(const browserEntry&) const = default;
};


extern const browserEntry windowsBrowsers[2];
extern const browserEntry macBrowsers[4];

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

/// Whether `address` is fit to be handed to a browser as one argument.
/// The message of a failure is one of four fixed texts.
maybeError validSite(std::string_view address);

}  // namespace vellomir

#endif  // VELLOMIR_BROWSER_H_
