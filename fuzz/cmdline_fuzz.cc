// Fuzzes windowsCommandLine: every list of words (NUL-free, as Windows needs)
// must come back unchanged from an independent split by the Windows rules.
//
// Input: the words, separated by NUL bytes; an empty input is no words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline.h"
#include "windows_split.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::string> decode(std::string_view data) {
  std::vector<std::string> words;
  if (data.empty()) return words;
  for (std::size_t begin = 0;;) {
    const std::size_t end = data.find('\0', begin);
    words.emplace_back(data.substr(begin, end - begin));
    if (end == std::string_view::npos) return words;
    begin = end + 1;
  }
}

/// Whether the first word survives the program-name rule, where backslashes
/// are plain and a quote only opens or closes. The launcher's first word is
/// an executable's path, which has no quote and, when quoted for a blank,
/// no trailing backslash to be doubled before the closing quote.
bool fitsProgramNameRule(std::string_view word) {
  if (word.find('"') != std::string_view::npos) return false;
  const bool blank = word.find_first_of(" \t") != std::string_view::npos;
  return !(blank && word.ends_with('\\'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words =
      decode(std::string_view(reinterpret_cast<const char*>(data), size));

  // As arguments after a fixed program name.
  std::vector<std::string> withProgram{"prog.exe"};
  withProgram.insert(withProgram.end(), words.begin(), words.end());
  const std::string line = vellomir::windowsCommandLine(withProgram);
  check(line.find('\0') == std::string::npos);
  const auto split = vellomir::fuzz::splitWindows(line, true);
  check(split.has_value() && *split == withProgram);

  // The same line less the program name, split by the argument rules alone.
  const auto argsOnly = vellomir::fuzz::splitWindows(vellomir::windowsCommandLine(words), false);
  check(argsOnly.has_value() && *argsOnly == words);

  // With the first word itself as the program name, where it can be one.
  if (!words.empty() && fitsProgramNameRule(words.front())) {
    const auto asProgram = vellomir::fuzz::splitWindows(vellomir::windowsCommandLine(words), true);
    check(asProgram.has_value() && *asProgram == words);
  }

  // Appending one word extends the line by a space and that word's form.
  if (!words.empty()) {
    std::string one;
    vellomir::appendWindowsWord(one, words.back());
    std::vector<std::string> head(words.begin(), words.end() - 1);
    std::string joined = vellomir::windowsCommandLine(head);
    if (!head.empty()) joined += ' ';
    check(joined + one == vellomir::windowsCommandLine(words));
  }
  return 0;
}
