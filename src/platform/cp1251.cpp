// Windows-1251 and UTF-8, both ways.
#include "platform/cp1251.h"

namespace {

// The code points of 0x80-0xBF in Windows-1251 (0xC0-0xFF are U+0410-U+044F); 0x98 has
// no character and stands as U+FFFD.
constexpr char32_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Three bytes are the longest form needed: the codes passed in come from kUpperHalf or
// U+0410-U+044F, all below 0x10000. A larger code would be encoded wrongly.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reverses the mapping of Utf8FromCp1251: ASCII and U+0410-U+044F by arithmetic, the rest by a
// search of kUpperHalf, whose index plus 0x80 is the byte.
char Cp1251Byte(char32_t code) {
  if (code < 0x80)
    return static_cast<char>(code);
  if (code >= 0x0410 && code <= 0x044F)
    return static_cast<char>(0xC0 + (code - 0x0410));
  for (int i = 0; i < 64; ++i) {
    // U+FFFD is kept from matching the table's filler entry, so it yields '?' and not byte 0x98.
    if (kUpperHalf[i] == code && code != 0xFFFD)
      return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The length of the UTF-8 sequence that starts with lead, or 0 when no sequence does.
int SequenceLength(unsigned char lead) {
  // Leads that give 0 are the continuation bytes 0x80-0xBF, 0xC0 and 0xC1, which could only start
  // overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

}  // namespace

std::string Utf8FromCp1251(std::string_view cp1251) {
  std::string out;
  // Two bytes suit the Cyrillic letters; characters such as the euro sign take three, and the
  // string then grows by itself.
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else if (byte < 0xC0)
      AppendUtf8(out, kUpperHalf[byte - 0x80]);
    else
      AppendUtf8(out, 0x0410 + (byte - 0xC0));
  }
  return out;
}

std::optional<std::string> Cp1251FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int length = SequenceLength(lead);
    // Must come before the inner loop, which reads up to length - 1 bytes past i without a check
    // of its own.
    if (length == 0 || i + length > utf8.size())
      return std::nullopt;
    // The shift leaves just the lead's payload bits: for 0xD0 0x81 the mask is 0x1F, giving 0x10,
    // and the next byte makes it 0x401, which Cp1251Byte finds at index 40 and returns as 0xA8.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80)
        return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return std::nullopt;
    out += Cp1251Byte(code);
    i += static_cast<std::size_t>(length);
  }
  return out;
}
