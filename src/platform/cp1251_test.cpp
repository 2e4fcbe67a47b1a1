// The Windows-1251 table: every byte there and back, and the letters a report shows.
#include "platform/cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1251, EveryByteThereAndBack) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != 0x98)  // the one byte without a character
      all += static_cast<char>(byte);
  }
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
  std::u16string wide = Cp1251ToUtf16(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9"), "АяЁё№");
  EXPECT_EQ(wide[all.find('\xC0')], u'А');
  EXPECT_EQ(Cp1251CodePoint(0x98), U'\uFFFD');
}

TEST(Cp1251, CharactersWithoutAFormAndBrokenUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                         "b"),
            "a?b");                        // a CJK character
  EXPECT_EQ(Utf8ToCp1251("a\xD0"), "a?");  // cut short
  EXPECT_EQ(Utf8ToCp1251("\xBF"
                         "x"),
            "?x");  // a lone continuation byte
  EXPECT_EQ(Utf8ToCp1251("\xD0"
                         "x"),
            "?x");                               // a lead without its follower
  EXPECT_EQ(Utf8ToCp1251("\xEF\xBF\xBD"), "?");  // U+FFFD is not 0x98
}

}  // namespace
