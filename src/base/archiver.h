// The outside archiver (archiver, the program FindArchiver found): unpacking a base's archive into
// its work directory and packing the work directory into the target directory. When one fails,
// reason receives the one line that says why, in Windows-1251: the path involved and the system's
// or the archiver's own words (the first line of its error output, or on Windows the meaning of its
// exit code).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How an archiver call ended: done, failed (reason says why), or cut short by a stop
// asked for from outside (interruption.h), which is no failure of the base's own.
enum class ArchiverResult { kDone, kFailed, kInterrupted };

// The time an archiver call may take over `bytes` (the archive to unpack, or the files
// to pack): 10 minutes plus 1 minute per 100 MB, or fixedSeconds when that is above 0.
long long ArchiverTimeLimit(std::uint64_t bytes, long long fixedSeconds);

// Extracts every file of the archive, under its bare name, into the work directory
// (whose path ends in a separator). Done only when the archiver reports success;
// anything but a regular file in the archive's place is refused without starting it.
// An archiver still running past ArchiverTimeLimit(archive's size, fixedSeconds) is
// killed, and the call fails.
ArchiverResult UnpackArchive(const std::string& archiver, const std::string& archivePath,
                             const std::string& workDirectory, long long fixedSeconds,
                             std::string& reason);

// Packs the files of the work directory into target, an archive's path in
// targetDirectory (both as they are on disk). The archive
// is built in a fresh temporary directory inside targetDirectory and then moved over
// the old one in one step, so that no consumer ever sees a half-written archive under
// the final name; the new archive is on disk before the rename, the rename is on disk
// after it, and the new archive takes the old one's owner and mode. On failure the old
// archive stays as it was and the temporary directory is removed. The archiver deletes the files it
// packed; when the packed archive cannot replace the old one, they are extracted back into the work
// directory. The time limit is ArchiverTimeLimit(the files' sizes, fixedSeconds).
// mayRename, when given, is asked just before the rename, once the archive is built and
// on disk: it may wait for the base's turn, and false (a stop asked for meanwhile) ends
// the call as interrupted, with the target as it was.
ArchiverResult PackIntoTarget(const std::string& archiver, const std::string& workDirectory,
                              const std::string& targetDirectory, const std::string& target,
                              long long fixedSeconds, std::string& reason,
                              const std::function<bool()>& mayRename = {});
