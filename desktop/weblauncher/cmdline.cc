#include "cmdline.h"

namespace vellomir {

void appendWindowsWord(std::string& out, std::string_view word) {
  if (word.empty()) {
    out += "\"\"";
    return;
  }
  const bool blank = word.find_first_of(" \t") != std::string_view::npos;
  if (word.find_first_of("\"\\") == std::string_view::npos) {
    if (blank) out += '"';
    out += word;
    if (blank) out += '"';
    return;
  }
  if (blank) out += '"';
  size_t backslashes = 0;  // the run of backslashes just copied
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are escapes: double the run, then escape the quote.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  // A trailing run would escape the closing quote, so it is doubled too.
  if (blank) {
    out.append(backslashes, '\\');
    out += '"';
  }
}

std::string windowsCommandLine(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';  // a word is never written as nothing
    appendWindowsWord(out, w);
  }
  return out;
}

}  // namespace vellomir
