/*
 * Turns a host description and a site address into launch plans, most wanted first, and renders a
 * plan as text for people. plans() picks the builder by host.os; the Windows and macOS builders
 * search their browser table through host.isFile, put a found browser first and then add a plan
 * that hands the address to the system's own opener. The host is reached only through the
 * callbacks in the record, so the result depends on nothing else.
 */
#include "browser.h"

namespace vellomir {

namespace {

std::string concatenate(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

/// Quotes a word for people to read. Backslashes stay single: this is a
/// display form, not the Windows command-line form.
void appendDisplayWord(std::string& out, std::string_view word) {
  // An empty word is quoted too, since it would otherwise leave no trace in the line. Only a
  // space, a tab or a quote calls for quotes; a line feed does not.
  if (!word.empty() && word.find_first_of(" \t\"") == std::string_view::npos) {
    out += word;
    return;
  }
  out += '"';
  for (char c : word) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string String(const plan& p) {
  std::string out;
  appendDisplayWord(out, p.path);
  for (const std::string& a : p.args) {
    out += ' ';
    appendDisplayWord(out, a);
  }
  return out;
}

windowsFound windowsBrowser(const system& host) {
  // Table order outranks folder order.
  for (const browserEntry& row : windowsBrowsers) {
    for (const std::string& dir : host.dirs.installDirs) {
      std::string candidate = concatenate({dir, "\\", row.windowsExe});
      if (host.isFile(candidate)) return {row, std::move(candidate), true};
    }
  }
  // The empty result has found set to false, which callers must test before using the entry or the
  // path.
  return {};
}

std::vector<plan> windowsPlans(const system& host, std::string_view site) {
  std::vector<plan> out;
  if (windowsFound b = windowsBrowser(host); b.found) {
    out.push_back({std::string(b.entry.name), std::move(b.exe), {concatenate({"--app=", site})}});
  }
  const std::string& sys = host.dirs.systemDir;
  // Without a system folder there is no handler plan, so the list is empty when no browser was
  // found either.
  if (!sys.empty()) {
    out.push_back({"", concatenate({sys, "\\rundll32.exe"}),
                   {concatenate({sys, "\\url.dll,FileProtocolHandler"}), std::string(site)}});
  }
  return out;
}

macFound macBrowser(const system& host) {
  // /Applications comes before the home folder, but the table row is the outer loop, so a wanted
  // browser below home beats a less wanted one in /Applications.
  std::vector<std::string> roots{"/Applications"};
  if (!host.home.empty()) roots.push_back(host.home + "/Applications");
  for (const browserEntry& row : macBrowsers) {
    for (const std::string& root : roots) {
      std::string bundle = concatenate({root, "/", row.macApp, ".app"});
      std::string exe = concatenate({bundle, "/Contents/MacOS/", row.macApp});
      if (host.isFile(exe)) return {row, std::move(bundle), std::move(exe), true};
    }
  }
  return {};
}

std::vector<plan> macPlans(const system& host, std::string_view site) {
  std::vector<plan> out;
  if (macFound b = macBrowser(host); b.found) {
    const std::string app = concatenate({"--app=", site});
    const std::string lock = concatenate(
        {host.home, "/Library/Application Support/", b.entry.macProfile, "/SingletonLock"});
    // The order of the tests matters: without a home the lock path would start at /Library, and
    // calling an empty std::function throws.
    const bool running = !host.home.empty() && host.running &&
                         host.running(lock, std::string(b.entry.macApp));
    if (running) {
      // A browser already holding its profile takes the new window itself.
      out.push_back({std::string(b.entry.name), std::move(b.exe), {app}});
    } else {
      // With -n, open starts a new instance, and everything after --args goes to the browser
      // itself.
      out.push_back({std::string(b.entry.name), "/usr/bin/open",
                     {"-n", "-a", std::move(b.bundle), "--args", app}});
    }
  }
  out.push_back({"", "/usr/bin/open", {std::string(site)}});
  return out;
}

std::vector<plan> plans(const system& host, std::string_view site) {
  // The names are compared exactly, so "Darwin" or "Windows" falls through to the xdg-open plan.
  if (host.os == "darwin") return macPlans(host, site);
  if (host.os == "windows") return windowsPlans(host, site);
  return {{"", "xdg-open", {std::string(site)}}};
}

}  // namespace vellomir
