// Whether an archive that libarchive read to its end really ended there: the formats
// with an end marker must have it, and an archive whose format promised entries must
// have yielded some. libarchive takes a tar, RAR or LHA archive cut off between two
// entries as complete, a lone part of a multi-volume RAR 5 archive as empty.
#pragma once

#include <cstddef>
#include <string>

struct archive;

namespace exarc {

// Called once libarchive reported the end of the archive on `a`, after `headers`
// headers; `on_the_file` when `a` reads the file at `archive_path` itself (through its
// own filters, if any), not a stream inflated for it. False, the failure reported,
// unless the archive is whole.
bool ArchiveEndedWhole(archive* a, const std::string& archive_path, bool on_the_file,
                       size_t headers);

}  // namespace exarc
