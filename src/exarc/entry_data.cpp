// One regular file's data as the archive gives it, held to its declared size.
#include "exarc/entry_data.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "exarc/descriptor.h"
#include "exarc/report.h"

namespace exarc {

namespace {

std::string SizeProblem(int64_t end, int64_t declared) {
  return "the entry's data ends at byte " + std::to_string(end) + ", its declared size is " +
         std::to_string(declared);
}

}  // namespace

EntryFacts FactsOf(archive_entry* entry) {
  EntryFacts facts;
  if (archive_entry_size_is_set(entry))
    facts.size = archive_entry_size(entry);
  if (archive_entry_mtime_is_set(entry)) {
    struct timespec mtime = {};
    mtime.tv_sec = static_cast<time_t>(archive_entry_mtime(entry));
    mtime.tv_nsec = archive_entry_mtime_nsec(entry);
    if (mtime.tv_nsec >= 0 && mtime.tv_nsec < 1'000'000'000)
      facts.mtime = mtime;
  }
  return facts;
}

int ArchiveBlocks::Next(const void** block, size_t* size, int64_t* offset) {
  la_int64_t at = 0;
  int result = archive_read_data_block(a_, block, size, &at);
  *offset = at;
  return result;
}

void ArchiveBlocks::ReportFault(const std::string& subject) {
  ReportArchiveFailure(subject, a_);
}

bool WriteEntryData(DataBlocks& blocks, int fd, const EntryFacts& facts, WriteBounds& bounds,
                    const std::string& subject) {
  // A file that would pass the bounds fails before its first byte: a sparse entry
  // declares its size before its data, however little of it the archive holds.
  if (fd >= 0 && facts.size && !CountFile(bounds, *facts.size, subject))
    return false;
  int64_t end = 0;  // of the data written
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    int64_t offset = 0;
    int result = blocks.Next(&block, &size, &offset);
    if (result == ARCHIVE_EOF) {
      // The last call names where the entry ends. For a sparse tar entry that is past
      // its last block: its file ends in a hole, which counts as data. (For a tar hard
      // link whose header has a size but no data it is that size, not the entry's.)
      if (facts.size && offset == *facts.size)
        end = offset;
      break;
    }
    if (result != ARCHIVE_OK) {
      blocks.ReportFault(subject);
      return false;
    }
    if (offset < 0 || static_cast<uint64_t>(size) > static_cast<uint64_t>(INT64_MAX - offset) ||
        (facts.size && offset + static_cast<int64_t>(size) > *facts.size)) {
      ReportFailure(subject, facts.size
                                 ? SizeProblem(offset + static_cast<int64_t>(size), *facts.size)
                                 : "a data block at an impossible offset");
      return false;
    }
    int64_t block_end = offset + static_cast<int64_t>(size);
    if (fd >= 0 && !facts.size && block_end > end && !CountFile(bounds, block_end - end, subject))
      return false;
    if (fd >= 0 && size > 0 && !WriteAllAt(fd, block, size, offset)) {
      ReportSystemFailure(subject);
      return false;
    }
    end = std::max<int64_t>(end, block_end);
    if (fd >= 0 && !CountWritten(bounds, static_cast<int64_t>(size),
                                 facts.size ? *facts.size - end : 0, subject))
      return false;
  }
  if (!facts.size)
    return true;
  if (end != *facts.size) {
    ReportFailure(subject, SizeProblem(end, *facts.size));
    return false;
  }
  // Holes inside the file are there already; one at its end only once it has its size.
  struct stat status;
  if (fd >= 0 && (fstat(fd, &status) != 0 ||
                  (status.st_size != *facts.size && ftruncate(fd, *facts.size) != 0))) {
    ReportSystemFailure(subject);
    return false;
  }
  return true;
}

bool SetModificationTime(int fd, const EntryFacts& facts) {
  if (!facts.mtime)
    return true;
  struct timespec times[2] = {{0, UTIME_OMIT}, *facts.mtime};
  return futimens(fd, times) == 0;
}

}  // namespace exarc
