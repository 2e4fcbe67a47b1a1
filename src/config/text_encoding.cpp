// The encoding test. Windows-1251 text with Russian letters is almost never valid
// UTF-8: its capitals are UTF-8 lead bytes, its small letters are not continuation
// bytes. And it has no zero bytes, where UTF-16 has one in every ASCII character.
#include "config/text_encoding.h"

#include <algorithm>
#include <cstddef>

#include "platform/cp1251.h"

namespace {

constexpr char kEndOfInputByte = 0x1A;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsNonAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// The bytes without a UTF-8 sequence that begins in their last three and would run past
// their end.
std::string_view WithoutCutCharacter(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80)
      continue;  // a continuation byte: its lead byte is further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
  }
  return bytes;
}

}  // namespace

TextEncoding DetectTextEncoding(std::string_view bytes, bool opening) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
      bytes.find('\0') != std::string_view::npos)
    return TextEncoding::kUtf16;
  const std::size_t end = bytes.find(kEndOfInputByte);
  std::string_view text = bytes.substr(0, end);
  if (opening && end == std::string_view::npos)
    text = WithoutCutCharacter(text);
  if (text.starts_with(kUtf8Mark))
    text.remove_prefix(kUtf8Mark.size());
  const bool utf8 =
      std::any_of(text.begin(), text.end(), IsNonAscii) && Cp1251FromUtf8(text).has_value();
  return utf8 ? TextEncoding::kUtf8 : TextEncoding::kWindows1251;
}
