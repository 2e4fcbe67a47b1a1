// Entry names: bare names, and the conversions between the forms archives store names
// in and the Windows-1251 bytes that name files on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exarc {

// The part of an archive path after its last '/' or '\\'.
std::wstring_view BareName(std::wstring_view path);
std::string_view BareName(std::string_view path);

// True for the names that never name a file of their own: "", "." and "..".
bool IsPlaceholderName(std::string_view bare_name);

// `text` converted between two iconv encodings; nullopt when a character has no form
// in the target encoding (or `text` is not valid in its own).
std::optional<std::string> ConvertText(const char* to, const char* from, std::string_view text);

// The Windows-1251 form of a Unicode name; nullopt when a character has none.
std::optional<std::string> Cp1251FromUnicode(std::wstring_view name);

// The UTF-8 form of a Windows-1251 name; nullopt for a byte that Windows-1251 leaves
// undefined.
std::optional<std::string> Utf8FromCp1251(std::string_view name);

// A name for a message on one line: UTF-8 as it stands when `is_utf8`, other bytes
// outside printable ASCII as \xNN.
std::string PrintableName(std::string_view name, bool is_utf8);

}  // namespace exarc
