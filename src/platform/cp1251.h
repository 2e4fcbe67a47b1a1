// Windows-1251, the code page of every text of the system, and Unicode: what the
// reports need to reach a terminal that shows UTF-8 or UTF-16.
#pragma once

#include <string>
#include <string_view>

// The Unicode code point of one Windows-1251 byte; U+FFFD for 0x98, which has none.
char32_t Cp1251CodePoint(unsigned char byte);

// The text in UTF-8.
std::string Cp1251ToUtf8(std::string_view text);

// The text in UTF-16.
std::u16string Cp1251ToUtf16(std::string_view text);

// UTF-8 text in Windows-1251; a character without a Windows-1251 form, or a malformed
// sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view text);
