// Fuzzes validSite: it must never crash, must answer with one of its four
// fixed messages, and whatever it accepts must really be a printable http or
// https address naming a host, with no user name and at most a numeric port.
// The host is worked out here in a deliberately simpler way than the
// product's parser, so that the two readings check each other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "site.h"

namespace {

using sv = std::string_view;

constexpr sv badCharacter = "the site address has a character that does not belong in one";
constexpr sv unparsed = "the site address does not parse";
constexpr sv badScheme = "the site address must begin with https:// or http://";
constexpr sv noHost = "the site address must name a host, with no user name before it";

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool printable(char c) { return c >= '\x21' && c <= '\x7e'; }

bool sameLetters(sv a, sv b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool allDigits(sv s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Checks the authority of an accepted address (the text after "//" up to the
/// path, query or fragment): no user name, then a host that is either a
/// bracketed IP literal or a name without ':' or '[', then at most a port of
/// digits. The host, without brackets or port, must not be empty.
void checkAuthority(sv afterSlashes) {
  const sv authority = afterSlashes.substr(0, afterSlashes.find_first_of("/?#"));
  check(authority.find('@') == sv::npos);
  sv host = authority;
  if (std::size_t colon = host.rfind(':'); colon != sv::npos && allDigits(host.substr(colon + 1)))
    host = host.substr(0, colon);
  if (host.starts_with('[')) {
    check(host.size() >= 2 && host.ends_with(']'));
    host = host.substr(1, host.size() - 2);
    check(host.find_first_of("[]") == sv::npos);
  } else {
    check(host.find_first_of(":[") == sv::npos);
  }
  check(!host.empty());
}

void checkAccepted(sv address) {
  for (char c : address) check(printable(c));
  const std::size_t colon = address.find(':');
  check(colon != sv::npos);
  const sv scheme = address.substr(0, colon);
  check(sameLetters(scheme, "http") || sameLetters(scheme, "https"));
  // A host can only follow "//"; "http:x" and "http:/x" name none.
  const sv rest = address.substr(colon + 1);
  check(rest.starts_with("//"));
  checkAuthority(rest.substr(2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const vellomir::maybeError answer = vellomir::validSite(text);
  if (!answer) {
    checkAccepted(text);
    return 0;
  }
  const sv message = answer->message;
  check(message == badCharacter || message == unparsed || message == badScheme ||
        message == noHost);
  // Anything outside printable ASCII is refused as a character before any reading.
  for (char c : text) {
    if (!printable(c)) check(message == badCharacter);
  }
  // The same text always gets the same answer.
  const vellomir::maybeError again = vellomir::validSite(text);
  check(again && again->message == message);
  return 0;
}
