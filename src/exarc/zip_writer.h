// ZIP archives as exarc writes them: the container from minizip, each entry's data
// deflated on every core (ParallelDeflate) and handed to minizip as raw deflate data
// with its CRC-32 and size.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "exarc/parallel_deflate.h"
#include "exarc/write_bounds.h"

namespace exarc {

// Entries get the UTF-8 name flag, their modification time (DOS time in local time
// and the UTC time stamp extra field), their Unix mode, and ZIP64 fields where an
// entry or the archive passes 4 GiB.
class ZipWriter {
 public:
  // Writes to `fd`, an empty file open for reading, writing and seeking (the end records
  // are read back), within `bounds` when given; the caller closes it.
  ZipWriter(int fd, int threads, WriteBounds* bounds = nullptr);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // An archive that was not closed is given up: nothing more is written.
  ~ZipWriter();

  // Each step is false on a failure, after which only the destructor is of use;
  // Problem says what went wrong.
  bool Open();
  bool BeginEntry(const std::string& utf8_name, const struct stat& status);
  bool WriteData(const void* data, size_t size);
  bool EndEntry();
  bool Close();

  std::string Problem() const;

  struct Output;

 private:
  bool Fail(int minizip_result);

  const int threads_;
  std::unique_ptr<Output> output_;
  void* zip_ = nullptr;  // minizip's zipFile
  std::unique_ptr<ParallelDeflate> deflate_;
  int minizip_result_ = 0;
  uint64_t entries_ = 0;  // closed so far
};

}  // namespace exarc
