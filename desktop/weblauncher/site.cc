// The check of the built-in site address: a hand-written reading of the
// address, strict enough that what passes can go to a browser as one argument.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "site.h"

namespace vellomir {

namespace {

using sv = std::string_view;
constexpr auto npos = sv::npos;

constexpr sv badCharacterMessage = "the site address has a character that does not belong in one";
constexpr sv unparsedMessage = "the site address does not parse";
constexpr sv schemeMessage = "the site address must begin with https:// or http://";
constexpr sv hostMessage = "the site address must name a host, with no user name before it";

/// Printable ASCII that no shell or Windows command line treats as quoting.
constexpr sv quotingCharacters = "\"'\\`";
constexpr sv userPunctuation = "!$%&'()*+,-.:;=@_~";
constexpr sv hostPunctuation = "-._~!$&()*+,;=:<>]";
constexpr sv schemePunctuation = "+-.";
constexpr sv zonePunctuation = "-._~%";
constexpr sv acceptedSchemes[] = {"https", "http"};

/// What the checks after parsing need to know.
struct parts {
  std::string scheme;  ///< Lower case; empty when there is none.
  sv schemeAsWritten;
  bool hasUser = false;
  sv hostName;  ///< Without port or brackets; empty without an authority.
  sv port;      ///< From the host's ':' on; empty without one.
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }
bool allDigits(sv s) { return std::all_of(s.begin(), s.end(), isDigit); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Any byte of 0x80 or above is either part of a non-ASCII character or not
/// UTF-8 at all, and both are refused, so bytes can be judged one by one.
bool fitCharacter(char c) {
  return c >= '\x21' && c <= '\x7e' && quotingCharacters.find(c) == npos;
}

/// True when every '%' starts an escape of two hexadecimal digits.
bool wellEscaped(sv s) {
  for (std::size_t i = s.find('%'); i != npos; i = s.find('%', i + 3)) {
    if (s.size() - i < 3 || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
  }
  return true;
}

bool isSchemeName(sv s) {
  return !s.empty() && isLetter(s[0]) && std::all_of(s.begin(), s.end(), [](char c) {
    return isAlnum(c) || schemePunctuation.find(c) != npos;
  });
}

bool hexGroup(sv s) { return !s.empty() && s.size() <= 4 && std::all_of(s.begin(), s.end(), isHex); }

bool decimalOctet(sv s) {
  if (s.empty() || s.size() > 3 || !allDigits(s) || (s.size() > 1 && s[0] == '0')) return false;
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value <= 255;
}

bool ipv4(sv s) {
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = s.find('.');
    if (dot == npos || !decimalOctet(s.substr(0, dot))) return false;
    s.remove_prefix(dot + 1);
  }
  return decimalOctet(s);
}

/// The number of 16-bit groups in a colon-separated run, or -1 when a group is
/// malformed. A dotted IPv4 tail, where allowed, counts as two.
int groupCount(sv run, bool ipv4Tail) {
  if (run.empty()) return 0;
  for (int n = 0;; ++n) {
    std::size_t colon = run.find(':');
    sv group = run.substr(0, colon);
    if (colon == npos) {
      if (ipv4Tail && group.find('.') != npos) return ipv4(group) ? n + 2 : -1;
      return hexGroup(group) ? n + 1 : -1;
    }
    if (!hexGroup(group)) return -1;
    run.remove_prefix(colon + 1);
  }
}

bool ipv6(sv s) {
  std::size_t gap = s.find("::");
  if (gap == npos) return groupCount(s, true) == 8;
  sv tail = s.substr(gap + 2);
  if (tail.find("::") != npos) return false;
  int head = groupCount(s.substr(0, gap), false);
  int rest = groupCount(tail, true);
  // The "::" stands for at least one group of zeros.
  return head >= 0 && rest >= 0 && head + rest <= 7;
}

/// The text between the brackets of an IP literal: IPv6, then an optional zone.
bool ipLiteral(sv inside) {
  std::size_t zone = inside.find("%25");
  if (zone != npos) {
    sv name = inside.substr(zone + 3);
    // A zone is unreserved characters and escapes only; anything else, a ']'
    // or ':' above all, would make the brackets mean something else.
    if (name.empty() || !wellEscaped(name) ||
        !std::all_of(name.begin(), name.end(),
                     [](char c) { return isAlnum(c) || zonePunctuation.find(c) != npos; }))
      return false;
  }
  return ipv6(inside.substr(0, zone));
}

/// Escapes in a host name may only stand for non-ASCII bytes, or for '%'.
bool plainHostName(sv s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (s.size() - i < 3 || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      // A first digit below 8 means an ASCII byte.
      if (s.substr(i, 3) != "%25" && s[i + 1] < '8') return false;
      i += 2;
    } else if (!isAlnum(s[i]) && hostPunctuation.find(s[i]) == npos) {
      return false;
    }
  }
  return true;
}

bool optionalPort(sv s) { return s.empty() || (s[0] == ':' && allDigits(s.substr(1))); }

bool parseHost(sv host, sv& name, sv& port) {
  if (host.find('[', 1) != npos) return false;
  if (host.starts_with('[')) {
    std::size_t close = host.rfind(']');
    if (close == npos) return false;
    name = host.substr(1, close - 1);
    port = host.substr(close + 1);
    if (!ipLiteral(name)) return false;
  } else {
    std::size_t colon = host.find(':');
    name = host.substr(0, colon);
    if (colon != npos) port = host.substr(colon);
    if (!plainHostName(name)) return false;
  }
  return optionalPort(port);
}

bool validUser(sv user) {
  return wellEscaped(user) && std::all_of(user.begin(), user.end(), [](char c) {
           return isAlnum(c) || userPunctuation.find(c) != npos;
         });
}

bool parseAuthority(sv authority, parts& p) {
  std::size_t at = authority.rfind('@');
  if (!parseHost(at == npos ? authority : authority.substr(at + 1), p.hostName, p.port)) {
    return false;
  }
  if (at == npos) return true;
  p.hasUser = true;
  return validUser(authority.substr(0, at));
}

std::optional<parts> parse(sv text) {
  std::size_t hash = text.find('#');
  if (hash != npos) {
    if (!wellEscaped(text.substr(hash + 1))) return std::nullopt;
    text = text.substr(0, hash);
  }
  text = text.substr(0, text.find('?'));  // The query is passed on unread.

  parts p;
  sv rest = text;
  std::size_t colon = text.find(':');
  bool hasScheme = colon != npos && isSchemeName(text.substr(0, colon));
  if (hasScheme) {
    p.schemeAsWritten = text.substr(0, colon);
    for (char c : p.schemeAsWritten) p.scheme += lower(c);
    rest = text.substr(colon + 1);
    if (!rest.starts_with('/')) return p;  // Opaque: no host, nothing to read.
  } else if (text.substr(0, text.find('/')).find(':') != npos) {
    return std::nullopt;  // Also refuses a text that begins with ':'.
  }

  // Without a scheme, "///x" is strictly a path, but reading it as an empty
  // authority and the path "/x" accepts and refuses exactly the same texts.
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), p)) return std::nullopt;
    rest = slash == npos ? sv() : rest.substr(slash);
  }
  if (!wellEscaped(rest)) return std::nullopt;
  return p;
}

error fail(sv message) { return error{std::string(message)}; }

/// The address's parts, or the message of the first check it fails.
std::optional<parts> check(sv address, maybeError& refusal) {
  if (!std::all_of(address.begin(), address.end(), fitCharacter)) {
    refusal = fail(badCharacterMessage);
    return std::nullopt;
  }
  std::optional<parts> p = parse(address);
  if (!p) {
    refusal = fail(unparsedMessage);
  } else if (std::find(std::begin(acceptedSchemes), std::end(acceptedSchemes), p->scheme) ==
             std::end(acceptedSchemes)) {
    refusal = fail(schemeMessage);
  } else if (p->hostName.empty() || p->hasUser) {
    refusal = fail(hostMessage);
  }
  return refusal ? std::nullopt : p;
}

}  // namespace

maybeError validSite(std::string_view address) {
  maybeError refusal;
  check(address, refusal);
  return refusal;
}

std::optional<siteParts> splitSite(std::string_view address) {
  maybeError refusal;
  std::optional<parts> p = check(address, refusal);
  if (!p) return std::nullopt;
  sv port = p->port.empty() ? sv() : p->port.substr(1);
  return siteParts{p->schemeAsWritten, p->hostName, port};
}

}  // namespace vellomir
