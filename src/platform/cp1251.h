// Windows-1251, the system's code page, and UTF-8, the code page of POSIX terminals and
// of some programs' messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every byte has a character (0x98, which has none, becomes U+FFFD).
std::string Utf8FromCp1251(std::string_view cp1251);

// nullopt when the text is not valid UTF-8; a character without a Windows-1251 form
// becomes '?'.
std::optional<std::string> Cp1251FromUtf8(std::string_view utf8);
