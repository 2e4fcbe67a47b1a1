// The files that extraction makes in the work directory: opened for writing never
// through a link, and copies of one another for the names of a hard-linked file.
#pragma once

#include <string>

namespace exarc {

// Opens `name` in `directory` for writing, never through a link. Whatever is there but
// a plain file of one name (a symbolic link, a FIFO, a device, or a hard link to a
// file that may lie outside the work directory) is removed first and the file is
// created afresh. -1 (errno set) on a fault.
int OpenOutputFile(int directory, const std::string& name);

// Writes a copy of the bytes of `source` (in `source_directory`, a file extraction made)
// into `fd`, replacing what it held; false (errno set) on a fault.
bool CopyFileInto(int source_directory, const std::string& source, int fd);

}  // namespace exarc
