// One gzip member written to a file, its data deflated on every core
// (ParallelDeflate): the gzip layer of the ".tar.gz" archives exarc writes.
#pragma once

#include <cstddef>
#include <string>

#include "exarc/descriptor.h"
#include "exarc/parallel_deflate.h"

namespace exarc {

// The header carries no name and no time stamp, so that the same input always gives
// the same bytes.
class GzipWriter {
 public:
  // Writes to `fd`, open for writing; the caller closes it.
  GzipWriter(int fd, int threads);

  // False on a failure, after which nothing more is written; Problem says why.
  bool Write(const void* data, size_t size);
  // Ends the member with its CRC-32 and length.
  bool Finish();

  std::string Problem() const;

 private:
  bool WriteOut(const void* data, size_t size);

  int fd_;
  int error_ = 0;  // errno of the first failed write
  bool header_written_ = false;
  Writeback writeback_;
  ParallelDeflate deflate_;
};

}  // namespace exarc
