// A Windows command-line splitter for the fuzz targets, written from the
// documented rules that CommandLineToArgvW and the C runtime share, and kept
// apart from the product's encoder so that each checks the other.
//
// Program name (first word, when asked for): the word runs to the first space
// or tab outside quotes; quotes only open and close, and backslashes are plain
// characters there.
//
// Every other word: spaces and tabs outside quotes separate words; a quote
// toggles quoting; 2n backslashes before a quote give n backslashes and the
// quote toggles; 2n+1 backslashes before a quote give n backslashes and a
// literal quote; backslashes before anything else stay as they are.
//
// Runtimes read "" inside quotes differently, and a quote left open means the
// encoder lost track of its quoting: neither may appear in an encoder's
// output, and both make the split fail.
#ifndef VELLOMIR_FUZZ_WINDOWS_SPLIT_H_
#define VELLOMIR_FUZZ_WINDOWS_SPLIT_H_

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellomir::fuzz {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The program name at `at`: up to a blank outside quotes, each quote only
/// opening or closing. Nothing when a quote is never closed.
inline std::optional<std::string> programWord(std::string_view line, std::size_t& at) {
  std::string word;
  bool quoted = false;
  for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
    if (line[at] == '"')
      quoted = !quoted;
    else
      word += line[at];
  }
  if (quoted) return std::nullopt;
  return word;
}

/// A run of backslashes at `at`, and the quote after it when it escapes one.
inline void backslashRun(std::string_view line, std::size_t& at, std::string& word) {
  const std::size_t end = std::min(line.find_first_not_of('\\', at), line.size());
  const std::size_t run = end - at;
  at = end;
  if (at == line.size() || line[at] != '"') {
    word.append(run, '\\');
    return;
  }
  word.append(run / 2, '\\');
  // An odd run escapes the quote; an even one leaves it to toggle quoting.
  if (run % 2 == 1) {
    word += '"';
    ++at;
  }
}

/// An argument starting at `at` (not a blank). Nothing for the forms the
/// runtimes read differently.
inline std::optional<std::string> argumentWord(std::string_view line, std::size_t& at) {
  std::string word;
  bool quoted = false;
  while (at < line.size() && (quoted || !isBlank(line[at]))) {
    if (line[at] == '\\') {
      backslashRun(line, at, word);
    } else if (line[at] == '"') {
      if (quoted && at + 1 < line.size() && line[at + 1] == '"') return std::nullopt;
      quoted = !quoted;
      ++at;
    } else {
      word += line[at++];
    }
  }
  if (quoted) return std::nullopt;
  return word;
}

/// The words of `line`; the first by the program-name rule when `programName`.
inline std::optional<std::vector<std::string>> splitWindows(std::string_view line,
                                                            bool programName) {
  std::vector<std::string> words;
  std::size_t at = 0;
  if (programName) {
    std::optional<std::string> word = programWord(line, at);
    if (!word) return std::nullopt;
    words.push_back(std::move(*word));
  }
  for (;;) {
    at = std::min(line.find_first_not_of(" \t", at), line.size());
    if (at == line.size()) return words;
    std::optional<std::string> word = argumentWord(line, at);
    if (!word) return std::nullopt;
    words.push_back(std::move(*word));
  }
}

}  // namespace vellomir::fuzz

#endif  // VELLOMIR_FUZZ_WINDOWS_SPLIT_H_
