// One gzip member written to a file, its data deflated on every core
// (ParallelDeflate): the gzip layer of the ".tar.gz" archives exarc writes, and the
// ".gz" of a single file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "exarc/descriptor.h"
#include "exarc/parallel_deflate.h"
#include "exarc/write_bounds.h"

namespace exarc {

// What a member's header tells of the file inside: its name (bytes without a NUL;
// empty: none) and its modification time in seconds since 1970 (0: none). The header
// holds nothing else, so that the same input always gives the same bytes.
struct GzipHeader {
  std::string name;
  uint32_t mtime = 0;
};

class GzipWriter {
 public:
  // Writes to `fd`, open for writing, within `bounds` when given; the caller closes it.
  // The header tells nothing unless SetHeader says otherwise.
  GzipWriter(int fd, int threads, WriteBounds* bounds = nullptr);

  // Before the first Write.
  void SetHeader(GzipHeader header) { header_ = std::move(header); }

  // False on a failure, after which nothing more is written; Problem says why.
  bool Write(const void* data, size_t size);
  // Ends the member with its CRC-32 and length.
  bool Finish();

  std::string Problem() const;

 private:
  bool WriteOut(const void* data, size_t size);

  int fd_;
  WriteBounds* bounds_;
  GzipHeader header_;
  int error_ = 0;  // errno of the first failed write
  bool header_written_ = false;
  Writeback writeback_;
  ParallelDeflate deflate_;
};

}  // namespace exarc
