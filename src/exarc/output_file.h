// The files that extraction makes in the work directory: opened for writing never
// through a link, and copies of one another for the names of a hard-linked file.
#pragma once

#include <string>

#include "exarc/write_bounds.h"

namespace exarc {

// Opens `name` in `directory` for writing, never through a link. Whatever is there but
// a plain file of one name (a symbolic link, a FIFO, a device, or a hard link to a
// file that may lie outside the work directory) is removed first and the file is
// created afresh. -1 (errno set) on a fault.
int OpenOutputFile(int directory, const std::string& name);

// Writes a copy of the bytes of `source` (in `source_directory`, a file extraction made)
// into `fd`, replacing what it held, counted in `bounds` at its full size before the
// first byte; false, the failure reported under `subject`, on a fault or a bound passed.
bool CopyFileInto(int source_directory, const std::string& source, int fd, WriteBounds& bounds,
                  const std::string& subject);

}  // namespace exarc
