// The names of one archive's entries, decided over the whole archive.
//
// Which names mean what:
//  1. A name the format marks as Unicode (ZIP's UTF-8 flag or Unicode path field, a pax
//     path record, 7z, RAR 5, RAR 4's Unicode names) is Unicode, whatever its characters
//     ("§1.txt" is U+00A7 followed by "1.txt").
//  2. Unmarked bytes that are valid UTF-8 holding a multi-byte sequence are UTF-8, always:
//     Info-ZIP zip and GNU tar on Linux store names so.
//  3. Other unmarked bytes (also a pax path record that is not UTF-8, as GNU tar writes
//     a name it cannot convert) are stored bytes of CP866, Windows-1251 or KOI8-R, one
//     page for all the stored names of the archive: the one whose reading of them all is
//     the likeliest Russian text (name_pages.h). A tie goes to CP866 in ZIP, whose
//     flagless names are the DOS page by convention, and to Windows-1251 elsewhere.
//  4. A stored name that reads as Russian in none of the three pages (CP932, EUC-JP)
//     fails the unpacking, naming the entry; its bytes are never split into directory
//     parts, as a byte 0x5C inside a CP932 character would be.
//  5. A name with no Windows-1251 form fails the unpacking, naming the entry. Every
//     name that unpacking gives is Windows-1251 text that packing takes.
//
// How they are told apart: the archive is read with libarchive in the C.UTF-8 locale
// and no header charset. There names of rules 1 and 2 come as Unicode, and stored bytes
// that are not UTF-8 as themselves. Entries with stored names are deferred: written
// under stand-in names (deferred_files.h) while their paths are read in each page, and
// moved to their names once the last header has shown which page they are in.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "exarc/name_pages.h"

namespace exarc {

// One entry's path as the reading gives it: libarchive's wide form, nullptr when it
// could not decode the path, and its bytes, nullptr when it has none.
struct NameReading {
  const wchar_t* wide;
  const char* bytes;
};

// An entry whose name waits for the archive's code page.
struct DeferredEntry {
  size_t index;           // of its header, counting every header of the archive
  std::string path;       // the stored bytes of its whole path
  std::string disk_name;  // elected once the reading is done; empty for "", ".", ".."
  bool write = false;     // false when a later entry takes the same disk name, or none
};

struct ArchiveNames {
  CodePage tie = CodePage::kCp1251;
  PageTally tally;
  std::vector<DeferredEntry> deferred;
  std::unordered_map<std::string, size_t> last_writer;  // disk name -> index of its entry
};

enum class NameAction { kWrite, kDefer, kSkip, kFail };

struct NameVerdict {
  NameAction action;
  std::string disk_name;  // kWrite: the Windows-1251 file name
  std::string problem;    // kFail: "ENTRY: reason", for the error line
};

// The verdict on the regular file of header `index`: write it now under `disk_name`,
// defer it, skip it (a placeholder name such as ".."), or fail.
NameVerdict NameEntry(ArchiveNames& names, size_t index, NameReading reading);

// Names the deferred entries in the elected page once every header has been read.
void NameDeferredEntries(ArchiveNames& names);

}  // namespace exarc
