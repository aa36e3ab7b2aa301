// Fuzzes String(plan), the command line shown to people: it must never crash,
// must leave every plain word (non-empty, no space, tab or double quote) as it
// is, and must quote every other word, escaping only its double quotes, with
// the words in plan order and single spaces between them.
//
// Input: the path, then the arguments, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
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

std::string expectedForm(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && c != ' ' && c != '\t' && c != '"';
  if (plain) return word;
  std::string out = "\"";
  for (char c : word) {
    if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = decode(bytes);
  vellomir::plan p;
  // The display name is never part of the command line.
  p.browser = "Browser \"name\" " + std::string(bytes.substr(0, 16));
  p.path = words.front();
  p.args.assign(words.begin() + 1, words.end());

  std::string want = expectedForm(p.path);
  for (const std::string& a : p.args) want += " " + expectedForm(a);
  check(vellomir::String(p) == want);
  return 0;
}
