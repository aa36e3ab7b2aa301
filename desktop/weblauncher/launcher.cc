#include "launcher.h"

namespace vellomir {

namespace {

constexpr std::string_view kBadSetupNotice =
    "这个 Vellomir 桌面版没有装好（网址设置有误）。请重新下载。";
constexpr std::string_view kNothingStartedNotice = "没能打开浏览器。请自己在浏览器里打开：\n";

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

  if (maybeError bad = validSite(built.site)) {
    stderr_("Vellomir: " + bad->message + "\n");
    if (!dryRun && !version) alert(std::string(kBadSetupNotice));
    return 2;
  }

  if (version) {
    stdout_("Vellomir " + std::string(built.version) + "\n" + std::string(built.site) + "\n");
    return 0;
  }

  const std::vector<plan> list = plans(host, built.site);

  if (dryRun) {
    if (list.empty()) {
      stderr_("Vellomir: no system browser handler found\n");
      return 1;
    }
    stdout_(String(list.front()) + "\n");
    return 0;
  }

  for (const plan& p : list) {
    maybeError failed = start(p);
    if (!failed) return 0;
    stderr_("Vellomir: " + String(p) + ": " + failed->message + "\n");
  }
  alert(std::string(kNothingStartedNotice) + std::string(built.site));
  return 1;
}

}  // namespace vellomir
