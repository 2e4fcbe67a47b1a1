// The files of an archive's entries in their places (hard_links.h): a regular file's
// own data, and for every name of a hard-linked file a copy of its bytes, whichever of
// its entries carries them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "exarc/entry_data.h"
#include "exarc/hard_links.h"
#include "exarc/write_bounds.h"

struct archive;

namespace exarc {

// The current entry, a regular file or a hard link that carries the data of its file
// (newc cpio's last link, in `group`): its data (`blocks`) goes to `place` (read through and
// checked only, when the entry has no place), and the names of the file written before
// get a copy once the archive has been read (CopyToEarlierNames). `key` is the entry's
// path (PathKey). What is written is counted in `bounds`. False, the failure reported
// under `subject`, on any fault or a bound passed.
bool ExtractData(DataBlocks& blocks, std::optional<FilePlace> place, std::optional<size_t> group,
                 const std::string& key, const EntryFacts& facts, const std::string& subject,
                 HardLinks& links, WriteBounds& bounds);

// The current entry, a hard link without data: `place` gets a copy of the file of
// `group` as its names hold it by now.
bool ExtractLink(archive* a, std::optional<FilePlace> place, size_t group, const std::string& key,
                 const EntryFacts& facts, const std::string& subject, HardLinks& links,
                 WriteBounds& bounds);

// Once the archive has been read: the names of each file written before its data came
// get a copy of it.
bool CopyToEarlierNames(HardLinks& links, WriteBounds& bounds, const std::string& archive_path);

}  // namespace exarc
