// The deflated entries of a ZIP file inflated by ISA-L.
#include "exarc/zip_data.h"

#include <archive.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "exarc/blocks_ahead.h"
#include "exarc/descriptor.h"
#include "exarc/little_endian.h"
#include "exarc/report.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
constexpr uint64_t kAheadFrom = uint64_t{8} << 20;
constexpr size_t kBlocksAhead = 3;
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEnd = 0x06054B50;
constexpr uint32_t kZip64End = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMostComment = 0xFFFF;
constexpr uint16_t kDeflate = 8;
// Encrypted, sizes in a descriptor after the data, strong encryption: libarchive's.
constexpr uint16_t kFlagsLeftToLibarchive = 0x0001 | 0x0008 | 0x0040;
// A central directory larger than this is libarchive's to read (it bounds the memory).
constexpr uint64_t kMostDirectory = uint64_t{256} << 20;

uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(LittleEndian(p, 2));
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(LittleEndian(p, 4));
}

uint64_t Le64(const unsigned char* p) {
  return LittleEndian(p, 8);
}

// Reads exactly `size` bytes at `offset`; false on a fault or the file's end.
bool ReadAt(int fd, unsigned char* data, size_t size, uint64_t offset) {
  return offset <= INT64_MAX && ReadAllAt(fd, data, size, static_cast<int64_t>(offset));
}

// Where the central directory lies and how many records it holds.
struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entries = 0;
};

// The directory that the end record (and its ZIP64 form) of a file of `file_size`
// bytes names; false when there is no end record this reader trusts.
bool FindDirectory(int fd, uint64_t file_size, Directory& directory) {
  if (file_size < kEndSize)
    return false;
  size_t tail_size = static_cast<size_t>(std::min<uint64_t>(file_size, kEndSize + kMostComment));
  std::vector<unsigned char> tail(tail_size);
  uint64_t tail_start = file_size - tail_size;
  if (!ReadAt(fd, tail.data(), tail_size, tail_start))
    return false;
  // The last end record whose comment reaches exactly to the end of the file.
  size_t at = tail_size - kEndSize + 1;
  for (;;) {
    if (at == 0)
      return false;
    --at;
    const unsigned char* end = tail.data() + at;
    if (Le32(end) == kEnd && at + kEndSize + Le16(end + 20) == tail_size)
      break;
  }
  const unsigned char* end = tail.data() + at;
  uint64_t end_offset = tail_start + at;
  if (Le16(end + 4) != 0 || Le16(end + 6) != 0 || Le16(end + 8) != Le16(end + 10))
    return false;  // a multi-volume archive
  directory = {Le32(end + 16), Le32(end + 12), Le16(end + 10)};
  uint64_t directory_end = end_offset;
  if (directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF ||
      directory.entries == 0xFFFF) {
    if (end_offset < kZip64LocatorSize + kZip64EndSize)
      return false;
    unsigned char locator[kZip64LocatorSize];
    unsigned char zip64[kZip64EndSize];
    if (!ReadAt(fd, locator, sizeof locator, end_offset - kZip64LocatorSize) ||
        Le32(locator) != kZip64Locator)
      return false;
    uint64_t zip64_offset = Le64(locator + 8);
    if (zip64_offset > end_offset - kZip64LocatorSize - kZip64EndSize ||
        !ReadAt(fd, zip64, sizeof zip64, zip64_offset) || Le32(zip64) != kZip64End ||
        Le64(zip64 + 24) != Le64(zip64 + 32))
      return false;
    directory = {Le64(zip64 + 48), Le64(zip64 + 40), Le64(zip64 + 32)};
    directory_end = zip64_offset;
  }
  // Nothing before the archive: the directory lies exactly before its end records.
  return directory.size <= kMostDirectory && directory.offset <= directory_end &&
         directory.offset + directory.size == directory_end;
}

// The 64-bit values of a ZIP64 extra field, for those of `values` whose 32-bit form
// is all ones, in the order of the format; false when the extra field lacks one.
bool ReadZip64(const unsigned char* extra, size_t extra_size, uint64_t* values[3]) {
  size_t at = 0;
  while (at + 4 <= extra_size) {
    uint16_t id = Le16(extra + at);
    size_t size = Le16(extra + at + 2);
    if (at + 4 + size > extra_size)
      return false;
    if (id == 0x0001) {
      const unsigned char* field = extra + at + 4;
      size_t used = 0;
      for (int i = 0; i < 3; ++i) {
        if (*values[i] != 0xFFFFFFFF)
          continue;
        if (used + 8 > size)
          return false;
        *values[i] = Le64(field + used);
        used += 8;
      }
      return true;
    }
    at += 4 + size;
  }
  return *values[0] != 0xFFFFFFFF && *values[1] != 0xFFFFFFFF && *values[2] != 0xFFFFFFFF;
}

// The deflated, plainly stored entries of the directory; false when it does not parse.
bool ReadPlaces(int fd, const Directory& directory, std::vector<ZipDataPlace>& places) {
  std::vector<unsigned char> records(static_cast<size_t>(directory.size));
  if (!ReadAt(fd, records.data(), records.size(), directory.offset))
    return false;
  size_t at = 0;
  for (uint64_t i = 0; i < directory.entries; ++i) {
    if (at + kCentralSize > records.size())
      return false;
    const unsigned char* record = records.data() + at;
    if (Le32(record) != kCentralHeader)
      return false;
    size_t name_size = Le16(record + 28);
    size_t extra_size = Le16(record + 30);
    size_t comment_size = Le16(record + 32);
    size_t record_size = kCentralSize + name_size + extra_size + comment_size;
    if (at + record_size > records.size())
      return false;
    ZipDataPlace place{Le32(record + 42), Le32(record + 20), Le32(record + 24), Le32(record + 16)};
    uint64_t* values[3] = {&place.size, &place.compressed, &place.local_header};
    bool ours = (Le16(record + 8) & kFlagsLeftToLibarchive) == 0 && Le16(record + 10) == kDeflate;
    if (ReadZip64(record + kCentralSize + name_size, extra_size, values) && ours &&
        place.local_header < directory.offset)
      places.push_back(place);
    at += record_size;
  }
  std::sort(places.begin(), places.end(), [](const ZipDataPlace& a, const ZipDataPlace& b) {
    return a.local_header < b.local_header;
  });
  return true;
}

// One entry's deflate data, read from the file in blocks and inflated.
class InflatedBlocks final : public DataBlocks {
 public:
  InflatedBlocks(int fd, const ZipDataPlace& place, uint64_t data_start)
      : fd_(fd),
        place_(place),
        next_read_(data_start),
        unread_(place.compressed),
        // A small entry gets small buffers: an archive may hold thousands.
        input_(static_cast<size_t>(std::min<uint64_t>(kBlockSize, place.compressed + 1))),
        output_(place.size >= kAheadFrom
                    ? 0
                    : static_cast<size_t>(std::min<uint64_t>(kBlockSize, place.size + 1))),
        state_(new inflate_state) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP_NO_HDR;  // the CRC-32 of the output, in state_->crc
    // A large entry is inflated a few blocks ahead while its blocks are written.
    if (place.size >= kAheadFrom)
      ahead_ = std::make_unique<BlocksAhead>(
          [this](unsigned char* block, size_t size) { return Inflate(block, size); }, kBlockSize,
          kBlocksAhead);
  }

  int Next(const void** block, size_t* size, int64_t* offset) override {
    const unsigned char* data = output_.data();
    long made = ahead_ ? ahead_->Next(&data) : Inflate(output_.data(), output_.size());
    if (made < 0)
      return ARCHIVE_FATAL;
    *offset = static_cast<int64_t>(delivered_);
    if (made == 0)
      return ARCHIVE_EOF;
    *block = data;
    *size = static_cast<size_t>(made);
    delivered_ += static_cast<uint64_t>(made);
    return ARCHIVE_OK;
  }

  void ReportFault(const std::string& subject) override { ReportFailure(subject, problem_); }

 private:
  // The next inflated bytes, into `output`: their number, 0 once the data has ended and
  // passed its checks, -1 on a fault (problem_ says which).
  long Inflate(unsigned char* output, size_t output_size) {
    inflate_state& state = *state_;
    for (;;) {
      if (finished_)
        return 0;
      if (state.avail_in == 0 && unread_ > 0 && !Refill())
        return -1;
      state.next_out = output;
      state.avail_out = static_cast<uint32_t>(output_size);
      uint32_t given = state.avail_in;
      if (isal_inflate(&state) < 0)
        return Fail("ZIP data damaged");
      size_t made = output_size - state.avail_out;
      produced_ += made;
      if (state.block_state == ISAL_BLOCK_FINISH) {
        finished_ = true;
        // Whole bytes the inflater read ahead into its bit buffer are not the stream's.
        if (state.avail_in != 0 || state.read_in_length / 8 != 0 || unread_ != 0)
          return Fail("ZIP compressed data is wrong size");
        if (produced_ != place_.size)
          return Fail("ZIP uncompressed data is wrong size (read " + std::to_string(produced_) +
                      ", expected " + std::to_string(place_.size) + ")");
        if (state.crc != place_.crc)
          return Fail("ZIP bad CRC");
      } else if (made == 0 && state.avail_in == given) {
        // The inflater wants more than the bytes at hand.
        if (unread_ == 0)
          return Fail("ZIP data cut off");
        if (!Refill())
          return -1;
      }
      if (made > 0)
        return static_cast<long>(made);
    }
  }

  // Moves the bytes not yet taken to the front of the input and reads more behind them.
  bool Refill() {
    size_t kept = state_->avail_in;
    if (kept == input_.size())
      input_.resize(input_.size() * 2);
    if (kept > 0)
      std::memmove(input_.data(), state_->next_in, kept);
    size_t size = static_cast<size_t>(std::min<uint64_t>(unread_, input_.size() - kept));
    if (!ReadAt(fd_, input_.data() + kept, size, next_read_)) {
      problem_ = "ZIP data cut off";
      return false;
    }
    next_read_ += size;
    unread_ -= size;
    state_->next_in = input_.data();
    state_->avail_in = static_cast<uint32_t>(kept + size);
    return true;
  }

  long Fail(std::string problem) {
    problem_ = std::move(problem);
    return -1;
  }

  int fd_;
  ZipDataPlace place_;
  uint64_t next_read_;
  uint64_t unread_;
  uint64_t produced_ = 0;   // by the inflater
  uint64_t delivered_ = 0;  // by Next
  bool finished_ = false;
  std::vector<unsigned char> input_;
  std::vector<unsigned char> output_;
  std::unique_ptr<inflate_state> state_;
  std::string problem_;
  std::unique_ptr<BlocksAhead> ahead_;  // last: it runs Inflate
};

}  // namespace

std::unique_ptr<ZipData> ZipData::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat status;
  Directory directory;
  std::vector<ZipDataPlace> places;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      !FindDirectory(fd, static_cast<uint64_t>(status.st_size), directory) ||
      !ReadPlaces(fd, directory, places)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ZipData>(new ZipData(fd, std::move(places)));
}

ZipData::~ZipData() {
  close(fd_);
}

const ZipDataPlace* ZipData::EntryAt(uint64_t data_start, int64_t size) const {
  auto after = std::upper_bound(
      places_.begin(), places_.end(), data_start,
      [](uint64_t start, const ZipDataPlace& place) { return start < place.local_header; });
  if (after == places_.begin())
    return nullptr;
  const ZipDataPlace& place = *(after - 1);
  // Two records naming one local header: libarchive reads one of them, which is not
  // known here.
  if (after - 1 != places_.begin() && (after - 2)->local_header == place.local_header)
    return nullptr;
  unsigned char local[kLocalSize];
  if (size < 0 || static_cast<uint64_t>(size) != place.size ||
      !ReadAt(fd_, local, sizeof local, place.local_header) || Le32(local) != kLocalHeader)
    return nullptr;
  // The local header must say what the central directory says: the data's place is
  // known exactly, and libarchive has read that header.
  uint32_t compressed = Le32(local + 18);
  uint32_t inflated = Le32(local + 22);
  bool sizes_agree = (compressed == 0xFFFFFFFF && inflated == 0xFFFFFFFF) ||
                     (compressed == place.compressed && inflated == place.size);
  if ((Le16(local + 6) & kFlagsLeftToLibarchive) != 0 || Le16(local + 8) != kDeflate ||
      Le32(local + 14) != place.crc || !sizes_agree ||
      place.local_header + kLocalSize + Le16(local + 26) + Le16(local + 28) != data_start)
    return nullptr;
  return &place;
}

std::unique_ptr<DataBlocks> ZipData::Blocks(const ZipDataPlace& place, uint64_t data_start) const {
  return std::make_unique<InflatedBlocks>(fd_, place, data_start);
}

}  // namespace exarc
