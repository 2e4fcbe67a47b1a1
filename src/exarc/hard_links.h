// Where each regular file of an archive was written, so that every name of a
// hard-linked file gets a copy of its bytes, whichever of its entries carries them
// (GNU tar puts them on the first, newc cpio on the last).
//
// Invariants: a path names at most one group (its latest entry's). The places of a group
// from `fresh` on were written with the group's latest bytes (by the entry that carried
// them, or as copies of them); those before `fresh` hold older bytes and get a copy
// once the archive has been read, so that a file whose names all carry data costs one
// copy per name, not one per name and entry. A place in the work directory stops being
// current once another entry writes the same name there, and never is again; a place
// among the deferred files is always current. No place in [fresh, cursor) is current.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exarc/entry_data.h"

namespace exarc {

// One entry's file: its directory (descriptor, not owned), its name there, and what its
// header said.
struct FilePlace {
  int directory;
  std::string name;
  size_t index;  // of the entry's header
  EntryFacts facts;
};

// The names of one file.
struct LinkGroup {
  std::vector<FilePlace> places;
  size_t fresh = 0;
  size_t cursor = 0;
};

struct HardLinks {
  int work_directory;                                // descriptor, not owned
  std::vector<LinkGroup> groups;                     // regular files
  std::unordered_map<std::string, size_t> group_of;  // archive path -> group
  std::unordered_set<std::string> not_a_file;        // paths of the other entries
  std::unordered_map<std::string, size_t> owner;     // work directory name -> entry index
};

// An entry's path, or its link target, as a key: the bytes libarchive gives, else the
// wide form.
std::string PathKey(const char* bytes, const wchar_t* wide);

// The group that `path` names; nullopt when no regular file of that path came before.
std::optional<size_t> GroupOf(const HardLinks& links, const std::string& path);

bool NamesOtherEntry(const HardLinks& links, const std::string& path);

// Records an entry that is no regular file: a hard link to it is no file either.
void RecordOtherEntry(HardLinks& links, const std::string& path);

// Records that `place` was just written for the entry of `path` as a name of `group` (a
// new group when nullopt): with bytes the entry carried (`carried`), or as a copy of
// FreshPlace's.
void RecordFile(HardLinks& links, const std::string& path, std::optional<size_t> group,
                FilePlace place, bool carried);

// Whether `place` still holds what was written there for its entry.
bool IsCurrent(const HardLinks& links, const FilePlace& place);

// A place of `group` that still holds the group's latest bytes; null when none does.
const FilePlace* FreshPlace(HardLinks& links, size_t group);

}  // namespace exarc
