// The notice: a dialog from the desktop's own tool, or a line on standard
// error when none can be shown.
#include <unistd.h>

#include <array>

#include "host.h"
#include "product.h"
#include "start_posix.h"
#include "write_all_posix.h"

namespace vellomir {

namespace {

/// The notice program and its arguments; the text always travels as an
/// argument of its own, never inside a script or markup.
struct noticeCommand {
  // cppcheck-suppress unusedStructMember ; read by alert() through std::optional
  std::string program;
  // cppcheck-suppress unusedStructMember ; read by alert() through std::optional
  std::vector<std::string> args;
};

std::optional<noticeCommand> noticeFor(const std::string& text) {
#ifdef __APPLE__
  return noticeCommand{"/usr/bin/osascript",
                       {"-e", "on run argv", "-e",
                        "display dialog (item 1 of argv) with title (item 2 of argv) buttons "
                        "{\"OK\"} default button 1 with icon note",
                        "-e", "end run", text, std::string(kProductName)}};
#else
  static constexpr std::array<std::string_view, 2> tools{"zenity", "kdialog"};
  pathMatch found = lookPath(tools, currentPath());
  if (found.failure != lookFailure::none) return std::nullopt;
  if (found.name == 0) {
    return noticeCommand{
        std::move(found.path),
        {"--info", "--title=" + std::string(kProductName), "--no-markup", "--text=" + text}};
  }
  return noticeCommand{std::move(found.path), {"--title", std::string(kProductName), "--msgbox", text}};
#endif
}

}  // namespace

void alert(const std::string& text) {
  if (std::optional<noticeCommand> cmd = noticeFor(text)) {
    const childResult r = runChild(cmd->program, cmd->args, childMode::wait);
    if (!r.failed && r.exitCode == 0) return;
  }
  std::string line = std::string(kProductName) + ": " + text;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

}  // namespace vellomir
