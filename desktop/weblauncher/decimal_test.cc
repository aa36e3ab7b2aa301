/*
 * Checks the signed decimal parser with accepted forms, the two ends of the 64-bit range and
 * malformed text, where a refusal is an empty optional.
 */
#include "decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vellomir {
namespace {

struct parseCase {
  const char* text;
  std::optional<std::int64_t> want;
};

// One past the positive end, 9223372036854775808, still fits while the digits are gathered as a
// negative number and is refused only for its missing minus sign. One past the negative end is
// refused at its last digit.
TEST(ParseInt64, AcceptsOnlyASignAndDecimalDigits) {
  const parseCase cases[] = {
      {"0", 0},
      {"12345", 12345},
      {"+12", 12},
      {"-5", -5},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"+0009223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"++1", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1\n", std::nullopt},
      {"1_000", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12a", std::nullopt},
      {"\xef\xbc\x91", std::nullopt},  // a full-width digit one
  };
  for (const parseCase& c : cases) {
    // The quotes around the text make a leading or trailing blank visible in a failure message.
    EXPECT_EQ(parseInt64(c.text), c.want) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace vellomir
