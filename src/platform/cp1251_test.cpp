// Tests of the conversions between Windows-1251 and UTF-8.
#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp1251, EveryByteThereAndBack) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != 0x98)  // the one byte without a character
      all += static_cast<char>(byte);
  }
  std::optional<std::string> back = Cp1251FromUtf8(Utf8FromCp1251(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
  // "Ёж №1" in both forms.
  EXPECT_EQ(Utf8FromCp1251("\xA8\xE6 \xB9\x31"), "\xD0\x81\xD0\xB6 \xE2\x84\x96\x31");
}

TEST(Cp1251, Utf8ThatIsNotOrHasNoForm) {
  struct Case {
    std::string utf8;
    std::optional<std::string> cp1251;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\x88"},                  // the euro sign
      {"\xE4\xB8\xAD \xF0\x9F\x98\x80", "? ?"},  // no Windows-1251 form
      {"\xCF\xF0", std::nullopt},                // Windows-1251 bytes, not UTF-8
      {"\xC0\xAF", std::nullopt},                // an overlong form
      {"\xED\xA0\x80", std::nullopt},            // a surrogate
      {"\xD0", std::nullopt},                    // cut off
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp1251FromUtf8(c.utf8), c.cp1251) << c.utf8;
}

}  // namespace
