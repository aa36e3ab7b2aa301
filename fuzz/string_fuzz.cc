// Fuzzes String(plan), the command line shown to people, against a splitter
// of that display form written here independently: whenever no word has a
// backslash at its end or before a double quote (the one place the display
// form is ambiguous, since it never doubles backslashes), splitting the line
// gives back the plan's words, in order, each in double quotes exactly when
// it is empty or holds a space, tab or double quote. A plan of plain words (non-empty, no
// space, tab or double quote) renders as those words joined by spaces.
//
// Input: the path, then the arguments, separated by NUL bytes.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::string> decode(std::string_view data) {
  std::vector<std::string> words;
  for (std::size_t begin = 0;;) {
    const std::size_t end = data.find('\0', begin);
    words.emplace_back(data.substr(begin, end - begin));
    if (end == std::string_view::npos) return words;
    begin = end + 1;
  }
}

/// Reads the quoted word that opens at `line[i]`, moving `i` past its closing
/// quote; \" inside stands for a double quote. None when it is never closed.
std::optional<std::string> readQuoted(std::string_view line, std::size_t& i) {
  std::string word;
  for (++i; i < line.size(); ++i) {
    if (line[i] == '"') {
      ++i;
      return word;
    }
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
    word += line[i];
  }
  return std::nullopt;
}

/// One word read back, and whether it stood in double quotes.
struct shownWord {
  std::string text;
  bool quoted = false;
  bool operator==(const shownWord&) const = default;
};

/// Reads a display line back into words: words are separated by one space; a
/// word that opens with a double quote runs to the next double quote without a
/// backslash before it.
std::optional<std::vector<shownWord>> splitDisplay(std::string_view line) {
  std::vector<shownWord> words;
  std::size_t i = 0;
  for (;;) {
    if (i < line.size() && line[i] == '"') {
      std::optional<std::string> word = readQuoted(line, i);
      if (!word) return std::nullopt;
      words.push_back({std::move(*word), true});
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      if (end == i) return std::nullopt;  // an empty word is always quoted
      words.push_back({std::string(line.substr(i, end - i)), false});
      i = end;
    }
    if (i == line.size()) return words;
    if (line[i] != ' ') return std::nullopt;
    ++i;
  }
}

bool ambiguous(const std::string& word) {
  if (!word.empty() && word.back() == '\\') return true;
  return word.find("\\\"") != std::string::npos;
}

bool plain(const std::string& word) {
  return !word.empty() && word.find_first_of(" \t\"") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = decode(bytes);
  vellomir::plan p;
  // The display name is never part of the command line.
  p.browser = "Browser \"name\" " + std::string(bytes.substr(0, 16));
  p.path = words.front();
  p.args.assign(words.begin() + 1, words.end());
  const std::string line = vellomir::String(p);

  bool anyAmbiguous = false;
  bool allPlain = true;
  std::string joined;
  // Every word comes back, quoted exactly when it is not plain.
  std::vector<shownWord> expected;
  for (const std::string& w : words) {
    anyAmbiguous = anyAmbiguous || ambiguous(w);
    allPlain = allPlain && plain(w);
    joined += (joined.empty() ? "" : " ") + w;
    expected.push_back({w, !plain(w)});
  }
  if (!anyAmbiguous) check(splitDisplay(line) == expected);
  if (allPlain) check(line == joined);
  return 0;
}
