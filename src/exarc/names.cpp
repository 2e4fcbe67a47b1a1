// Entry names: bare names and the conversions between name forms.
#include "exarc/names.h"

#include <iconv.h>

#include <vector>

namespace exarc {

std::wstring_view BareName(std::wstring_view path) {
  size_t separator = path.find_last_of(L"/\\");
  // For "dir/" the separator is the last character, so `separator + 1` equals the size; substr
  // accepts that and gives an empty view. The result points into the caller's text and must not
  // outlive it.
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

std::string_view BareName(std::string_view path) {
  size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Compares the whole string, so a path has to go through BareName first: "dir/.." matches only
// once it is cut to "..".
bool IsPlaceholderName(std::string_view bare_name) {
  return bare_name.empty() || bare_name == "." || bare_name == "..";
}

std::optional<std::string> ConvertText(const char* to, const char* from, std::string_view text) {
  iconv_t converter = iconv_open(to, from);
  // An encoding name that iconv does not know ends in the same nullopt as text that cannot be
  // converted.
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  // No character of these encodings takes more than four bytes in the next.
  std::vector<char> output(text.size() * 4 + 4);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out = output.data();
  size_t out_left = output.size();
  // The second call, without input, writes out any shift state the converter still holds; it runs
  // only if the first succeeded.
  bool converted = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                   iconv(converter, nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!converted || in_left != 0)
    return std::nullopt;
  // iconv has moved `out` past the last byte written, so the spare room is left out.
  return std::string(output.data(), out);
}

std::optional<std::string> Cp1251FromUnicode(std::wstring_view name) {
  return ConvertText(
      "CP1251", "WCHAR_T",
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t)));
}

std::optional<std::string> Utf8FromCp1251(std::string_view name) {
  return ConvertText("UTF-8", "CP1251", name);
}

std::string PrintableName(std::string_view name, bool is_utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string printable;
  // Unsigned, because a negative char would fail the range tests and index outside kHex.
  for (unsigned char byte : name) {
    bool plain = byte >= 0x20 && byte != 0x7F && (byte < 0x80 || is_utf8);
    if (plain) {
      printable.push_back(static_cast<char>(byte));
    } else {
      printable += "\\x";
      printable.push_back(kHex[byte >> 4]);
      printable.push_back(kHex[byte & 0xF]);
    }
  }
  return printable;
}

}  // namespace exarc
