// What a replacement of a target archive needs beyond the rename: the new file's data
// on disk before its name does, the rename itself on disk after it, and the old file's
// owner and mode kept for the consumers that read it.
#pragma once

#include <string>

#include "platform/system_error.h"

// Writes the file's data through to the disk (fsync; Windows FlushFileBuffers on a
// handle opened for it). False when it cannot be opened or flushed.
bool FlushFileToDisk(const std::string& path);
// The same, with the system's reason in error when false.
bool FlushFileToDisk(const std::string& path, SystemError& error);

// Writes a directory's entries through to the disk, so that a rename in it survives a
// power cut (POSIX fsync of the directory; on Windows the rename is written through
// already, and this does nothing).
bool SyncDirectory(const std::string& path);

// Gives the file at `to` the owner and the permission bits of the regular file at
// `from`, where the process may: the owner as root (else the group alone, where it is
// one of ours), the mode always. Nothing when `from` is not a regular file; nothing on
// Windows, where the new file takes the directory's inherited permissions.
void GiveOwnerAndMode(const std::string& from, const std::string& to);
