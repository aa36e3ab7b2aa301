#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "site.h"

namespace vellomir {
namespace {

using namespace std::literals;

constexpr std::string_view ok = "ok";
constexpr std::string_view badCharacter =
    "the site address has a character that does not belong in one";
constexpr std::string_view unparsed = "the site address does not parse";
constexpr std::string_view badScheme = "the site address must begin with https:// or http://";
constexpr std::string_view noHost =
    "the site address must name a host, with no user name before it";

struct siteCase {
  std::string_view address;
  std::string_view want;
};

std::string outcome(std::string_view address) {
  maybeError e = validSite(address);
  return e ? e->message : std::string(ok);
}

void expectAll(std::initializer_list<siteCase> cases) {
  for (const siteCase& c : cases) EXPECT_EQ(outcome(c.address), c.want) << "address: " << c.address;
}

TEST(SiteAccepts, OrdinaryAddresses) {
  expectAll({
      {"https://vellomir.app/", ok},
      {"http://vellomir.app", ok},
      {"HTTPS://vellomir.app/", ok},
      {"HtTp://vellomir.app/", ok},
      {"https://vellomir.app:8443/app/index.html", ok},
      {"https://vellomir.app:/", ok},
      {"https://vellomir.app:99999999999999999999/", ok},
      {"https://vellomir.app/a%20b?q=1&r=%zz#top%2F", ok},
      {"https://vellomir.app/{a}|^", ok},
      {"https://caf%C3%A9.example/", ok},
      {"https://a%25b.example/", ok},
      {"https://a]b.example/", ok},
      {"https://sub-1_x~y.example!$&()*+,;=<>/", ok},
      {"https://vellomir.app/path:with:colons", ok},
  });
}

TEST(SiteAccepts, BracketedIPv6Hosts) {
  expectAll({
      {"https://[::1]/", ok},
      {"https://[::1]:8443/", ok},
      {"https://[::1]:/", ok},
      {"https://[::]/", ok},
      {"https://[2001:db8:0:0:0:0:2:1]/", ok},
      {"https://[2001:DB8::2:1]/", ok},
      {"https://[1::]/", ok},
      {"https://[1:2:3:4:5:6::8]/", ok},
      {"https://[::ffff:192.0.2.128]/", ok},
      {"https://[1:2:3:4:5:6:10.0.0.1]/", ok},
      {"https://[fe80::1%25eth0]/", ok},
      {"https://[fe80::1%25en%300]:443/", ok},
  });
}

TEST(SiteRejects, CharactersFirst) {
  expectAll({
      {"https://exa mple.com/", badCharacter},
      {"https://example.com/a\\b", badCharacter},
      {"https://example.com/\"x\"", badCharacter},
      {"https://example.com/it's", badCharacter},
      {"https://example.com/`id`", badCharacter},
      {"https://example.com/\x7f", badCharacter},
      {"https://example.com/\t", badCharacter},
      {"https://example.com/\n", badCharacter},
      {"https://example.com/\x01", badCharacter},
      {"https://exa\0mple.com/"sv, badCharacter},
      {"https://caf\xc3\xa9.example/", badCharacter},
      {"https://\xe4\xb8\xad.example/", badCharacter},
      {"https://example.com/\xff", badCharacter},
      {"https://example.com/\xc3", badCharacter},
      {"https://example.com/\x80", badCharacter},
      {"https://example.com/\xed\xa0\x80", badCharacter},
  });
}

TEST(SiteRejects, MalformedPercentEscapes) {
  expectAll({
      {"https://example.com/a%2", unparsed},
      {"https://example.com/a%zz", unparsed},
      {"https://example.com/%", unparsed},
      {"https://ex%2.com/", unparsed},
      {"https://ex%g0.com/", unparsed},
      {"https://example.com/#%", unparsed},
      {"https://example.com/#a%4", unparsed},
      {"https://example.com/?%", ok},
      {"https://example.com/?%zz#ok", ok},
      {"https://u%2@example.com/", unparsed},
      {"https://[fe80::1%25eth%0]/", unparsed},
  });
}

TEST(SiteRejects, HostsThatDoNotParse) {
  expectAll({
      {"https://ex%41mple.com/", unparsed},
      {"https://ex%7Fmple.com/", unparsed},
      {"https://ex^ample.com/", unparsed},
      {"https://ex{ample.com/", unparsed},
      {"https://ex|ample.com/", unparsed},
      {"https://ex}ample.com/", unparsed},
      {"https://example.com:8a/", unparsed},
      {"https://example.com:-1/", unparsed},
      {"https://a:1:2/", unparsed},
      {"https://a::/", unparsed},
      {"https://exa[mple.com/", unparsed},
      {"https://[::1/", unparsed},
      {"https://[::1]x/", unparsed},
      {"https://[::1]:8a/", unparsed},
      {"https://[[::1]/", unparsed},
      {"https://[fe80::1%25a[b]/", unparsed},
      {"https://[]/", unparsed},
      {"https://[127.0.0.1]/", unparsed},
      {"https://[example.com]/", unparsed},
      {"https://[fe80::1%eth0]/", unparsed},
      {"https://[fe80::1%25]/", unparsed},
      {"https://[fe80::1%25eth0]:80]/", unparsed},
      {"https://[fe80::1%25a:b]/", unparsed},
      {"https://[fe80::1%25a{b}]/", unparsed},
  });
}

TEST(SiteRejects, MalformedIPv6Literals) {
  expectAll({
      {"https://[1:2:3:4:5:6:7]/", unparsed},
      {"https://[1:2:3:4:5:6:7:8:9]/", unparsed},
      {"https://[1:2:3:4:5:6:7::8]/", unparsed},
      {"https://[1::2::3]/", unparsed},
      {"https://[:::1]/", unparsed},
      {"https://[:1::2]/", unparsed},
      {"https://[1:]/", unparsed},
      {"https://[12345::]/", unparsed},
      {"https://[::g]/", unparsed},
      {"https://[::1.2.3]/", unparsed},
      {"https://[::1.2.3.256]/", unparsed},
      {"https://[::1.2.3.04]/", unparsed},
      {"https://[::1.2.3.4:5]/", unparsed},
      {"https://[1:2:3:4:5:6:7:1.2.3.4]/", unparsed},
  });
}

TEST(SiteRejects, SchemesAndColonsThatDoNotParse) {
  expectAll({
      {":", unparsed},
      {"://example.com/", unparsed},
      {"1a:b", unparsed},
      {"-x:/y", unparsed},
      {"ht_tp://example.com/", unparsed},
      {"a/b:%zz", unparsed},
      {"example.com/a%zz", unparsed},
  });
}

TEST(SiteRejects, SchemeOtherThanWeb) {
  expectAll({
      {"", badScheme},
      {"ftp://example.com/", badScheme},
      {"httpss://example.com/", badScheme},
      {"file:///etc/passwd", badScheme},
      {"javascript:alert(1)", badScheme},
      {"a:b", badScheme},
      {"host:80", badScheme},
      {"//example.com/path", badScheme},
      {"///example.com", badScheme},
      {"example.com", badScheme},
      {"/a:b", badScheme},
      {"a/b:c", badScheme},
      {"?x:y", badScheme},
      {"#frag", badScheme},
  });
}

TEST(SiteRejects, MissingHostOrUserName) {
  expectAll({
      {"https:", noHost},
      {"https:example.com", noHost},
      {"https:example.com/%zz", noHost},
      {"https:/example.com/", noHost},
      {"https://", noHost},
      {"https:///path", noHost},
      {"https://:443/", noHost},
      {"https://?q", noHost},
      {"https://#f", noHost},
      {"https://user@example.com/", noHost},
      {"https://user:pass@example.com/", noHost},
      {"https://@example.com/", noHost},
      {"https://a@b@example.com/", noHost},
      {"https://user@/", noHost},
  });
}

TEST(SiteRejects, EarlierStepDecides) {
  expectAll({
      {"ftp://exa mple.com/%zz", badCharacter},
      {"https://user@exa mple.com/", badCharacter},
      {"https://example.com/%zz\\", badCharacter},
      {"ftp://user@example.com/", badScheme},
      {"ftp:///path", badScheme},
      {"https://user@example.com/%zz", unparsed},
      {"https://user@ex^ample.com/", unparsed},
      {"https://us{er@example.com/", unparsed},
      {"ftp://example.com/%zz", unparsed},
      {"https://:8a/", unparsed},
  });
}

// The pieces a release judges further, as the address writes them.
TEST(SiteSplit, PiecesAsWritten) {
  struct splitCase {
    std::string_view address, scheme, host, port;
  };
  for (const splitCase& c : std::initializer_list<splitCase>{
           {"https://vellomir.app/", "https", "vellomir.app", ""},
           {"HTTPS://Example.ORG/App/", "HTTPS", "Example.ORG", ""},
           {"https://example.org:99999/x?a=b#c", "https", "example.org", "99999"},
           {"https://example.org:/", "https", "example.org", ""},
           {"https://[fe80::1%25eth0]:0443/", "https", "fe80::1%25eth0", "0443"},
           {"http://h?q:1", "http", "h", ""},
           {"https://h#f:2/", "https", "h", ""},
       }) {
    std::optional<siteParts> parts = splitSite(c.address);
    ASSERT_TRUE(parts) << c.address;
    EXPECT_EQ(parts->scheme, c.scheme) << c.address;
    EXPECT_EQ(parts->host, c.host) << c.address;
    EXPECT_EQ(parts->port, c.port) << c.address;
  }
  for (std::string_view refused : {"", "ftp://h/", "https://u@h/", "https://h:8x/", "https://a b/"}) {
    EXPECT_FALSE(splitSite(refused)) << refused;
  }
}

}  // namespace
}  // namespace vellomir
