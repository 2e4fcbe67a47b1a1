// The deflated entries of a ZIP file inflated by ISA-L, two and a half times as fast as
// libarchive's zlib. libarchive still reads every header (names, types, times,
// encryption, the checks of the headers against the central directory); for an entry
// whose data this reader can place exactly, the data is read from the file here and
// checked against the central directory's CRC-32 and sizes. Any entry it cannot place
// (stored, encrypted, sizes after the data, an archive behind a prefix, a directory it
// cannot parse) is left to libarchive, as is every other format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exarc/entry_data.h"

namespace exarc {

// Where one deflated entry's data lies, as the central directory gives it.
struct ZipDataPlace {
  uint64_t local_header = 0;  // offset of its local header
  uint64_t compressed = 0;    // bytes of deflate data
  uint64_t size = 0;          // bytes once inflated
  uint32_t crc = 0;
};

class ZipData {
 public:
  // The reader of the ZIP file at `path`; nullptr when it is not one whose central
  // directory this reader parses (libarchive then reads every entry's data).
  static std::unique_ptr<ZipData> Open(const std::string& path);

  ZipData(const ZipData&) = delete;
  ZipData& operator=(const ZipData&) = delete;
  ~ZipData();

  // The deflated entry whose data begins at byte `data_start` of the file and that
  // declares `size` bytes; nullptr when there is none this reader takes.
  const ZipDataPlace* EntryAt(uint64_t data_start, int64_t size) const;

  // The data of `place` (from EntryAt, beginning at `data_start`), inflated; the blocks
  // fail on damaged or cut data and on a CRC-32 or a size that does not match.
  std::unique_ptr<DataBlocks> Blocks(const ZipDataPlace& place, uint64_t data_start) const;

 private:
  ZipData(int fd, std::vector<ZipDataPlace> places) : fd_(fd), places_(std::move(places)) {}

  int fd_;
  std::vector<ZipDataPlace> places_;  // by local header offset
};

}  // namespace exarc
