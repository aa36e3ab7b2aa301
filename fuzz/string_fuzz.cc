// Fuzzes String(plan), the command line shown to people, against a splitter
// of that display form written here independently: whenever no word has a
// backslash at its end or before a double quote (the one place the display
// form is ambiguous, since it never doubles backslashes), splitting the line
// gives back the plan's words, in order. A plan of plain words (non-empty, no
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

/// Reads a display line back into words: words are separated by one space; a
/// word that opens with a double quote runs to the next double quote without a
/// backslash before it, and \" inside stands for a double quote.
std::optional<std::vector<std::string>> splitDisplay(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    std::string word;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size() && !closed) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
          word += '"';
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
        } else {
          word += line[i++];
        }
      }
      if (!closed) return std::nullopt;
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      if (end == i) return std::nullopt;  // an empty word is always quoted
      word = line.substr(i, end - i);
      i = end;
    }
    words.push_back(std::move(word));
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
  for (const std::string& w : words) {
    anyAmbiguous = anyAmbiguous || ambiguous(w);
    allPlain = allPlain && plain(w);
    joined += (joined.empty() ? "" : " ") + w;
  }
  if (!anyAmbiguous) check(splitDisplay(line) == words);
  if (allPlain) check(line == joined);
  return 0;
}
