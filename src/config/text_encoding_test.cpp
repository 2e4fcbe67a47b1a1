// The encoding test, on whole texts and on the opening bytes of a longer one.
#include "config/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using E = TextEncoding;

TEST(DetectTextEncoding, TellsWindows1251FromUtf8AndUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    bool opening;
    TextEncoding expected;
  };
  const std::string utf8 = "{\"\xD0\xA1\xD0\xB5\xD0\xB2\xD0\xB5\xD1\x80\"}";  // "Север"
  const std::string cp1251 = "{\"\xD1\xE5\xE2\xE5\xF0\"}";                    // "Север"
  const std::vector<Case> cases = {
      {"plain ASCII", "{\"HDR\"}", false, E::kWindows1251},
      {"Russian letters in Windows-1251", cp1251, false, E::kWindows1251},
      {"Russian letters in UTF-8", utf8, false, E::kUtf8},
      {"UTF-8 after its byte-order mark", "\xEF\xBB\xBF" + utf8, false, E::kUtf8},
      {"a byte-order mark alone is not a letter", "\xEF\xBB\xBF{}", false, E::kWindows1251},
      {"Windows-1251 after a byte 0x1A does not count", utf8 + "\x1A" + cp1251, false, E::kUtf8},
      {"nor UTF-8 after it", "{}\x1A" + utf8, false, E::kWindows1251},
      {"UTF-16 little-endian mark", "\xFF\xFE{\0", false, E::kUtf16},
      {"UTF-16 big-endian mark", "\xFE\xFF\0{", false, E::kUtf16},
      {"a zero byte", std::string("{\0}", 3), false, E::kUtf16},
      // An opening that ends inside a character: the whole text would be UTF-8.
      {"UTF-8 cut inside its last letter", utf8.substr(0, 5), true, E::kUtf8},
      {"UTF-8 cut inside a three-byte character", utf8 + "\xE2\x80", true, E::kUtf8},
      // A whole text that ends so is not UTF-8; nor is an opening whose lead byte has
      // already had its continuation bytes.
      {"a whole text with a lone lead byte at its end", utf8.substr(0, 5), false, E::kWindows1251},
      {"Windows-1251 ending in a capital", "{\"\xD1", false, E::kWindows1251},
      {"an opening of Windows-1251", cp1251, true, E::kWindows1251},
      {"an opening whose last letter is the only one outside ASCII", "{\"\xD0", true,
       E::kWindows1251},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectTextEncoding(c.bytes, c.opening), c.expected) << c.name;
}

}  // namespace
