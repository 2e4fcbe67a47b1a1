// Entry names: from the forms archives store them in to the Windows-1251 bytes that
// name files on disk, and back.
#include "exarc/names.h"

#include <iconv.h>

#include <vector>

namespace exarc {

namespace {

// Converts `size` bytes at `input` between two iconv encodings; nullopt when a
// character has no form in the target encoding.
std::optional<std::string> Convert(const char* to, const char* from, const char* input,
                                   size_t size) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  // No character of these encodings takes more than four bytes in the next.
  std::vector<char> output(size * 4 + 4);
  char* in = const_cast<char*>(input);
  size_t in_left = size;
  char* out = output.data();
  size_t out_left = output.size();
  bool converted = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                   iconv(converter, nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!converted || in_left != 0)
    return std::nullopt;
  return std::string(output.data(), out);
}

// Box drawing in page 866, letters in Windows-1251.
bool VotesCp1251(unsigned char byte) {
  return (byte >= 0xB0 && byte <= 0xDF) || byte >= 0xF2;
}

// Letters in page 866, punctuation in Windows-1251 (but 0xA8, Windows-1251's Ё).
bool VotesCp866(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xAF && byte != 0xA8;
}

}  // namespace

std::wstring_view BareName(std::wstring_view path) {
  size_t separator = path.find_last_of(L"/\\");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

bool IsPlaceholderName(std::wstring_view bare_name) {
  return bare_name.empty() || bare_name == L"." || bare_name == L"..";
}

std::optional<std::string> UnicodeDiskName(std::wstring_view bare_name) {
  return Convert("CP1251", "WCHAR_T", reinterpret_cast<const char*>(bare_name.data()),
                 bare_name.size() * sizeof(wchar_t));
}

std::optional<std::string> DiskName(std::wstring_view bare_name, CodePageVotes& votes) {
  bool unicode = false;
  bool legacy = false;
  for (wchar_t c : bare_name) {
    unicode = unicode || static_cast<unsigned long>(c) > 0xFF;
    legacy = legacy || (c >= 0x80 && c <= 0xFF);
  }
  if (unicode)
    return UnicodeDiskName(bare_name);
  std::string stored(bare_name.begin(), bare_name.end());  // each code point is one byte
  if (!legacy)
    return stored;
  for (unsigned char byte : stored) {
    votes.cp1251 += VotesCp1251(byte);
    votes.cp866 += VotesCp866(byte);
  }
  if (votes.cp866 > votes.cp1251)
    return Convert("CP1251", "CP866", stored.data(), stored.size());
  return stored;
}

std::optional<std::string> Utf8FromCp1251(std::string_view name) {
  return Convert("UTF-8", "CP1251", name.data(), name.size());
}

}  // namespace exarc
