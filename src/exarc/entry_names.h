// The names of one archive's entries, decided over the whole archive.
//
// Which names mean what:
//  1. A name the format marks as Unicode (ZIP's UTF-8 flag, a pax path record, 7z,
//     RAR 5, RAR 4's Unicode names) is Unicode, whatever its characters ("§1.txt" is
//     U+00A7 followed by "1.txt").
//  2. Unmarked bytes that are valid UTF-8, each character of which has a Windows-1251
//     form, are UTF-8: Info-ZIP zip and GNU tar on Linux store names so.
//  3. Other unmarked bytes are stored bytes of page 866 or Windows-1251, elected by one
//     vote over all the stored names of the archive (name_vote.h); an even vote goes to
//     page 866 in ZIP, whose flagless names are the DOS page by convention, and to
//     Windows-1251 elsewhere. A pax path record that is not UTF-8 (GNU tar writes the
//     bytes of a name it cannot convert so) is stored bytes too.
//  4. A name with no Windows-1251 form fails the unpacking, naming the entry. Every
//     name that unpacking gives is Windows-1251 text that packing takes.
//
// How they are told apart: the archive is read with libarchive in the C.UTF-8 locale
// and no header charset. There marked names (and a ZIP name with Info-ZIP's Unicode
// path field) and unmarked valid UTF-8 come as Unicode, other unmarked bytes as
// themselves. Rules 1 and 2 then give the same name, except for a name without a
// Windows-1251 form: rule 1 fails it, rule 3 counts it. Entries whose names cannot be
// known yet are deferred: the stored names that come before the vote is settled (a
// page ruled out), and the Unicode names without a Windows-1251 form. This one reading
// writes every entry, the deferred ones under stand-in names (deferred_files.h), and
// counts the vote over all names. Only when a Unicode name without a Windows-1251 form
// was deferred are the headers read a second time, with hdrcharset=ISO-8859-1, up to
// the last such entry: there an unmarked name comes as its stored bytes again and a
// marked one does not, which confirms the name as stored bytes or fails it as marked.
// Then the deferred files are moved to their elected names.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "exarc/name_vote.h"

namespace exarc {

// One entry's path as a reading gives it: libarchive's wide form, nullptr when it could
// not decode the path, and its bytes, nullptr when it has none.
struct NameReading {
  const wchar_t* wide;
  const char* bytes;
};

// An entry whose name waits for the vote, or for the second reading to tell whether it
// was marked.
struct DeferredEntry {
  size_t index;           // of its header, counting every header of the archive
  std::string path;       // for messages, as the first reading gave it
  std::string stored;     // the bare name's bytes as the first reading gave them
  std::wstring unicode;   // the bare name as Unicode, when the first reading decoded it
  std::string disk_name;  // elected once the first reading is done
  bool write = false;     // false when a later entry takes the same disk name
};

struct ArchiveNames {
  CodePage tie = CodePage::kCp1251;
  bool all_unicode = false;  // the format stores every name as Unicode (7z, RAR 5)
  CodePageVote vote;
  std::vector<DeferredEntry> deferred;
  std::unordered_map<std::string, size_t> last_writer;  // disk name -> index of its entry
};

enum class NameAction { kWrite, kDefer, kSkip, kFail };

struct NameVerdict {
  NameAction action;
  std::string disk_name;  // kWrite: the Windows-1251 file name
  std::string problem;    // kFail: "ENTRY: reason", for the error line
};

// The first reading's verdict on the regular file of header `index`: write it now under
// `disk_name`, defer it, skip it (a placeholder name such as ".."), or fail.
NameVerdict NameAtFirstReading(ArchiveNames& names, size_t index, NameReading reading);

// Elects the deferred entries' names once the first reading has seen every header;
// false, with the problem, when no code page gives the stored names a Windows-1251
// form.
bool ElectDeferredNames(ArchiveNames& names, std::string& problem);

// Checks a deferred entry against its second reading (hdrcharset=ISO-8859-1): true when
// its name was unmarked bytes, as the vote took it; false, with the problem, when the
// format marked it as Unicode (it then has no Windows-1251 form).
bool ConfirmStoredName(const DeferredEntry& entry, NameReading second, std::string& problem);

}  // namespace exarc
