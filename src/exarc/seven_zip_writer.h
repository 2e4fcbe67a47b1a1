// 7z archives as exarc writes them: the data of all files one deflate stream
// (ParallelDeflate, on every core) in one folder with 7z's Deflate method, the header
// after it, and the start header at offset 0 rewritten once the header is written.
//
// The packed stream goes to the file as it is made; only the entries' records (name,
// size, CRC-32, time, attributes) are kept until the end, where the header lists them.
// Empty files are empty-stream entries outside the folder; with no data at all there
// is no folder either.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exarc/descriptor.h"
#include "exarc/parallel_deflate.h"
#include "exarc/write_bounds.h"

namespace exarc {

// What the header says of one file.
struct SevenZipEntry {
  std::string utf16_name;   // UTF-16LE, without the terminating zero
  uint64_t size = 0;        // bytes in the folder's stream; 0: an empty-stream entry
  uint32_t crc = 0;         // CRC-32 of those bytes
  uint64_t mtime = 0;       // FILETIME: 100 ns since 1601-01-01 UTC
  uint32_t attributes = 0;  // Windows attributes, the Unix mode in the upper 16 bits
};

// The header that lists `entries`, whose non-empty streams in order make one folder
// of `unpacked_size` bytes packed into `packed_size` bytes at offset 32.
std::string SevenZipHeader(const std::vector<SevenZipEntry>& entries, uint64_t packed_size,
                           uint64_t unpacked_size);

// The 32 bytes at offset 0: signature, version, and where the header is (relative to
// their end), its size and CRC-32, the whole protected by the start header's CRC-32.
std::string SevenZipStartHeader(uint64_t header_offset, const std::string& header);

class SevenZipWriter {
 public:
  // Writes to `fd`, an empty file open for writing and seeking, within `bounds` when
  // given; the caller closes it.
  SevenZipWriter(int fd, int threads, WriteBounds* bounds = nullptr);
  SevenZipWriter(const SevenZipWriter&) = delete;
  SevenZipWriter& operator=(const SevenZipWriter&) = delete;

  // Each step is false on a failure, after which nothing more is written; Problem says
  // what went wrong. An archive that was not closed has no valid start header.
  bool Open();
  bool BeginEntry(const std::string& utf8_name, const struct stat& status);
  bool WriteData(const void* data, size_t size);
  bool EndEntry();
  bool Close();

  std::string Problem() const;

 private:
  bool WriteOut(const void* data, size_t size);
  bool Fail(std::string problem);

  const int fd_;
  const int threads_;
  WriteBounds* bounds_;
  int error_ = 0;        // errno of the first failed write
  std::string problem_;  // the first failure that is not a write's
  Writeback writeback_;
  std::unique_ptr<ParallelDeflate> deflate_;  // made with the first byte of data
  std::vector<SevenZipEntry> entries_;
  bool in_entry_ = false;
};

}  // namespace exarc
