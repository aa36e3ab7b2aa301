// UTF-8 and UTF-16 conversion, as the Windows calls get it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "utf_windows.h"

namespace vellomir {
namespace {

TEST(Utf, ConversionAtTheWindowsCalls) {
  EXPECT_EQ(toWide("中文 é"), std::wstring(L"\u4e2d\u6587 \u00e9"));
  EXPECT_EQ(toUtf8(L"\u4e2d\u6587 \u00e9"), "中文 é");
  EXPECT_EQ(toWide(""), std::wstring());
  EXPECT_EQ(toWide(std::string("a\0b", 3)), std::nullopt);
  EXPECT_EQ(toWide(std::string("a\0b", 3), badBytes::replace), std::nullopt);
  EXPECT_EQ(toWide("a\xff"), std::nullopt);
  EXPECT_EQ(toWide("a\xff", badBytes::replace), std::wstring(L"a\ufffd"));
}

}  // namespace
}  // namespace vellomir
