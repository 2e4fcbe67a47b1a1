// Entry names: from the forms archives store them in to the Windows-1251 bytes that
// name files on disk, and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exarc {

// How the stored bytes of the legacy (non-Unicode) names of one archive look so far:
// Windows-1251, or the DOS page 866 that Windows' own zippers often use.
struct CodePageVotes {
  long cp1251 = 0;
  long cp866 = 0;
};

// The part of an archive path after its last '/' or '\\'.
std::wstring_view BareName(std::wstring_view path);

// True for the names that never name a file of their own: "", "." and "..".
bool IsPlaceholderName(std::wstring_view bare_name);

// The Windows-1251 file name for a bare entry name as libarchive reports it with
// hdrcharset=ISO-8859-1. A code point above U+00FF marks a real Unicode name, converted
// as a whole; otherwise the code points are the bytes the archive stores, read as
// Windows-1251 or as page 866 by the votes of all legacy names seen so far (this one
// included, and added to `votes`). nullopt when the name has no Windows-1251 form.
std::optional<std::string> DiskName(std::wstring_view bare_name, CodePageVotes& votes);

// The Windows-1251 file name for a bare entry name of a format that stores every name
// as Unicode (7z, RAR 5), where a name of code points up to U+00FF only ("§1.txt") is
// Unicode all the same; nullopt when it has no Windows-1251 form.
std::optional<std::string> UnicodeDiskName(std::wstring_view bare_name);

// The UTF-8 form of a Windows-1251 name; nullopt for a byte that Windows-1251 leaves
// undefined.
std::optional<std::string> Utf8FromCp1251(std::string_view name);

}  // namespace exarc
