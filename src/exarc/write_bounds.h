// What the archiver may write: a hostile archive must not fill the disk. Extraction
// stops when its files together would pass 1 GiB plus 1000 times the archive's size,
// holes included; both commands stop when the free space of the file system they write
// to would fall below a floor, the smaller of 64 MiB and a twentieth of its size (so a
// small file system still takes small archives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exarc/descriptor.h"

namespace exarc {

struct WriteBounds {
  int64_t most = INT64_MAX;  // bytes that all files together may take
  int64_t counted = 0;       // bytes of the files begun so far, holes included
  int directory = -1;        // descriptor (not owned) on the file system written to
  int64_t floor = 0;         // free bytes that must stay; 0: free space not watched
  int64_t step = 0;          // bytes written between two looks at the free space
  int64_t unchecked = 0;     // bytes written since the last look
  std::string problem;       // why RoomFor refused, once it has
};

// The bounds of extracting an archive of `archive_size` bytes into `directory`.
WriteBounds ExtractionBounds(int64_t archive_size, int directory);

// The bounds of writing an archive to the file open on `fd`: the free-space floor only.
WriteBounds PackingBounds(int fd);

// Counts a file of `size` bytes, holes included, that is about to be written (or the
// growth of one whose size was not known): false, the failure reported under
// `subject`, when the files would pass the bound or the free space could not hold it.
bool CountFile(WriteBounds& bounds, int64_t size, const std::string& subject);

// Notes `size` bytes just written, `to_come` more expected: every `step` bytes the free
// space is looked at again, since other writers share the file system; false, the
// failure reported under `subject`, when it would fall below the floor.
bool CountWritten(WriteBounds& bounds, int64_t size, int64_t to_come, const std::string& subject);

// For the writers of archives, which report a failed write by its errno: notes `size`
// bytes about to be written, false (errno ENOSPC, `problem` set) when the free space
// would fall below the floor.
bool RoomFor(WriteBounds& bounds, size_t size);

// What the writers of archives write through: all `size` bytes to `fd`, within `bounds`
// when given, their disk writes started by `writeback`; false (errno set, ENOSPC when
// the bound refused) on a fault.
bool WriteBounded(int fd, const void* data, size_t size, WriteBounds* bounds, Writeback& writeback);

// What a writer reports for a write that failed with `error`: the bound's problem when
// RoomFor refused, else the system's text.
std::string WriteProblem(const WriteBounds* bounds, int error);

}  // namespace exarc
