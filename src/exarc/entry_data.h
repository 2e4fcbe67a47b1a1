// One regular file's data as the archive gives it: written block by block at the
// offsets the format names, holes left as holes, and held to the size the entry
// declares; its modification time kept.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

#include "exarc/write_bounds.h"

struct archive;
struct archive_entry;

namespace exarc {

// What an entry's header says of its file, where the format says it.
struct EntryFacts {
  std::optional<int64_t> size;           // the file's full size, holes included
  std::optional<struct timespec> mtime;  // its modification time
};

EntryFacts FactsOf(archive_entry* entry);

// Where an entry's data blocks come from: libarchive's reader (ArchiveBlocks), or an
// inflater of ZIP data of exarc's own (zip_data.h).
class DataBlocks {
 public:
  virtual ~DataBlocks() = default;
  // The next block, as archive_read_data_block gives it: ARCHIVE_OK with a block at
  // `offset`, ARCHIVE_EOF with `offset` where the entry ends, or a failure, which
  // ReportFault puts in the log.
  virtual int Next(const void** block, size_t* size, int64_t* offset) = 0;
  virtual void ReportFault(const std::string& subject) = 0;
};

// The current entry's data as libarchive reads it.
class ArchiveBlocks final : public DataBlocks {
 public:
  explicit ArchiveBlocks(archive* a) : a_(a) {}
  int Next(const void** block, size_t* size, int64_t* offset) override;
  void ReportFault(const std::string& subject) override;

 private:
  archive* a_;
};

// Reads an entry's data (`blocks`) to its end, into `fd` at the offsets of its blocks
// (discarded when `fd` is -1), and makes the file exactly `facts.size` long: a hole
// left at the end (a sparse file's last gap) is kept as a hole. The reader checks sizes
// and CRCs as the data goes by, some formats only those of the stored bytes; a block
// past the declared size, or data that ends short of it, fails here. Without a
// declared size (a plain compressed file) the data is what the format's own checks
// passed. What is written is counted in `bounds` (the declared size before the first
// block). False, the failure reported under `subject`, on any fault or a bound passed.
bool WriteEntryData(DataBlocks& blocks, int fd, const EntryFacts& facts, WriteBounds& bounds,
                    const std::string& subject);

// Gives the file open on `fd` the entry's modification time, when it has one; false
// (errno set) on a fault.
bool SetModificationTime(int fd, const EntryFacts& facts);

}  // namespace exarc
