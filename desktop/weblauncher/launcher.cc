/*
 * Turns the command line into an exit status. Flags are read first, then the built-in site is
 * checked, so every later step works with a site that passed. From there run prints the version,
 * prints the first plan, or starts plans in order until one succeeds; console lines, starts and
 * notices go through the callables it is given.
 */
#include "launcher.h"

#include "site.h"

namespace vellomir {

namespace {

constexpr std::string_view kBadSetupNotice =
    "这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。";
constexpr std::string_view kNothingStartedNotice = "没能打开浏览器。请自己在浏览器里打开：\n";

/// A console line: the product's name, then the text.
std::string line(std::string_view text) {
  return std::string(kProductName) + ": " + std::string(text) + "\n";
}

bool isDryRunFlag(std::string_view a) { return a == "-dry-run" || a == "--dry-run"; }
bool isVersionFlag(std::string_view a) { return a == "-version" || a == "--version"; }

}  // namespace

int run(const std::vector<std::string>& args, const textSink& stdout_, const textSink& stderr_,
        const system& host, const startFn& start, const alertFn& alert, const settings& built) {
  bool dryRun = false;
  bool version = false;
  // Only exact matches count; everything else, even "--", is ignored silently.
  for (const std::string& a : args) {
    dryRun = dryRun || isDryRunFlag(a);
    version = version || isVersionFlag(a);
  }

  // A bad site outranks both flags: status 2, with a notice only on a plain start.
  if (maybeError bad = validSite(built.site)) {
    stderr_(line(bad->message));
    if (!dryRun && !version) alert(std::string(kBadSetupNotice));
    return 2;
  }

  if (version) {
    stdout_(std::string(kProductName) + " " + std::string(built.version) + "\n" +
            std::string(built.site) + "\n");
    return 0;
  }

  // Plans are computed after the version branch, so a version request asks the host nothing.
  const std::vector<plan> list = plans(host, built.site);

  if (dryRun) {
    if (list.empty()) {
      stderr_(line("no system browser handler found"));
      return 1;
    }
    stdout_(String(list.front()) + "\n");
    return 0;
  }

  for (const plan& p : list) {
    maybeError failed = start(p);
    if (!failed) return 0;
    stderr_(line(String(p) + ": " + failed->message));
  }
  // An empty list skips the loop and lands here too, with nothing on stderr.
  alert(std::string(kNothingStartedNotice) + std::string(built.site));
  return 1;
}

}  // namespace vellomir
