// 7z archives as exarc writes them: one deflate folder on every core, the header at the
// end.
#include "exarc/seven_zip_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "exarc/names.h"

namespace exarc {

namespace {

constexpr int kLevel = 6;
constexpr size_t kStartHeaderSize = 32;

// Property and section ids of the header.
enum Id : unsigned char {
  kEnd = 0x00,
  kHeader = 0x01,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kName = 0x11,
  kMTime = 0x14,
  kAttributes = 0x15,
};

// One coder, its id three bytes long, simple (one stream in, one out), no properties:
// Deflate, 04 01 08.
constexpr unsigned char kDeflateCoder[] = {0x03, 0x04, 0x01, 0x08};

// Windows attributes: an ordinary file, read-only when its owner may not write it; the
// Unix mode in the upper half, which 0x8000 announces.
constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kArchive = 0x20;
constexpr uint32_t kUnixExtension = 0x8000;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFiletimeEpochOffset = 11'644'473'600;

// 7z's variable-length number: as many leading one bits in the first byte as bytes
// follow, the rest of the first byte the highest bits; the bytes after it hold the low
// bits, least significant first.
void PutNumber(std::string& out, uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (uint64_t{1} << (7 * (extra + 1))))
    ++extra;
  unsigned first = (0xFF00u >> extra) & 0xFF;
  if (extra < 8)
    first |= static_cast<unsigned>(value >> (8 * extra));
  out.push_back(static_cast<char>(first));
  for (int i = 0; i < extra; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutFixed(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutByte(std::string& out, unsigned char value) {
  out.push_back(static_cast<char>(value));
}

// A bit per item, the first in the highest bit of the first byte.
std::string BitVector(const std::vector<bool>& bits) {
  std::string out((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i])
      out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

void PutProperty(std::string& out, Id id, const std::string& data) {
  PutByte(out, id);
  PutNumber(out, data.size());
  out += data;
}

void PutStreamsInfo(std::string& out, const std::vector<SevenZipEntry>& entries,
                    uint64_t packed_size, uint64_t unpacked_size) {
  PutByte(out, kMainStreamsInfo);

  PutByte(out, kPackInfo);
  PutNumber(out, 0);  // the packed stream begins right after the start header
  PutNumber(out, 1);
  PutByte(out, kSize);
  PutNumber(out, packed_size);
  PutByte(out, kEnd);

  PutByte(out, kUnpackInfo);
  PutByte(out, kFolder);
  PutNumber(out, 1);
  PutByte(out, 0);  // the folder is here, not in another stream
  PutNumber(out, 1);
  out.append(reinterpret_cast<const char*>(kDeflateCoder), sizeof kDeflateCoder);
  PutByte(out, kCodersUnpackSize);
  PutNumber(out, unpacked_size);
  PutByte(out, kEnd);

  // The folder's stream cut into the files' streams: every size but the last, which is
  // what remains, then each one's CRC-32 (the folder has none of its own).
  std::vector<const SevenZipEntry*> streams;
  for (const SevenZipEntry& entry : entries) {
    if (entry.size != 0)
      streams.push_back(&entry);
  }
  PutByte(out, kSubStreamsInfo);
  PutByte(out, kNumUnpackStream);
  PutNumber(out, streams.size());
  if (streams.size() > 1) {
    PutByte(out, kSize);
    for (size_t i = 0; i + 1 < streams.size(); ++i)
      PutNumber(out, streams[i]->size);
  }
  PutByte(out, kCrc);
  PutByte(out, 1);  // all defined
  for (const SevenZipEntry* stream : streams)
    PutFixed(out, stream->crc, 4);
  PutByte(out, kEnd);

  PutByte(out, kEnd);
}

void PutFilesInfo(std::string& out, const std::vector<SevenZipEntry>& entries) {
  PutByte(out, kFilesInfo);
  PutNumber(out, entries.size());

  std::vector<bool> empty_stream;
  size_t empty_count = 0;
  for (const SevenZipEntry& entry : entries) {
    empty_stream.push_back(entry.size == 0);
    empty_count += entry.size == 0;
  }
  if (empty_count != 0) {
    PutProperty(out, kEmptyStream, BitVector(empty_stream));
    // Every empty stream is a file, not a directory.
    PutProperty(out, kEmptyFile, BitVector(std::vector<bool>(empty_count, true)));
  }

  std::string names(1, '\0');  // not in another stream
  for (const SevenZipEntry& entry : entries) {
    names += entry.utf16_name;
    names.append(2, '\0');
  }
  PutProperty(out, kName, names);

  std::string times = {1, 0};  // all defined, not in another stream
  for (const SevenZipEntry& entry : entries)
    PutFixed(times, entry.mtime, 8);
  PutProperty(out, kMTime, times);

  std::string attributes = {1, 0};
  for (const SevenZipEntry& entry : entries)
    PutFixed(attributes, entry.attributes, 4);
  PutProperty(out, kAttributes, attributes);

  PutByte(out, kEnd);
}

uint32_t Crc32(const void* data, size_t size) {
  return static_cast<uint32_t>(
      crc32_z(0, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

uint64_t Filetime(const struct timespec& time) {
  if (time.tv_sec < -kFiletimeEpochOffset)
    return 0;
  return static_cast<uint64_t>(time.tv_sec + kFiletimeEpochOffset) * 10'000'000u +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

uint32_t Attributes(mode_t mode) {
  uint32_t attributes = kArchive | kUnixExtension | (static_cast<uint32_t>(mode & 0xFFFF) << 16);
  if ((mode & S_IWUSR) == 0)
    attributes |= kReadOnly;
  return attributes;
}

}  // namespace

std::string SevenZipHeader(const std::vector<SevenZipEntry>& entries, uint64_t packed_size,
                           uint64_t unpacked_size) {
  std::string out;
  PutByte(out, kHeader);
  if (unpacked_size != 0)
    PutStreamsInfo(out, entries, packed_size, unpacked_size);
  PutFilesInfo(out, entries);
  PutByte(out, kEnd);
  return out;
}

std::string SevenZipStartHeader(uint64_t header_offset, const std::string& header) {
  std::string start;
  PutFixed(start, header_offset, 8);
  PutFixed(start, header.size(), 8);
  PutFixed(start, Crc32(header.data(), header.size()), 4);
  std::string out = {'7', 'z', '\xBC', '\xAF', '\x27', '\x1C', 0, 4};
  PutFixed(out, Crc32(start.data(), start.size()), 4);
  return out + start;
}

SevenZipWriter::SevenZipWriter(int fd, int threads, WriteBounds* bounds)
    : fd_(fd), threads_(threads), bounds_(bounds) {}

bool SevenZipWriter::WriteOut(const void* data, size_t size) {
  if (error_ != 0 || !problem_.empty())
    return false;
  if (!WriteBounded(fd_, data, size, bounds_, writeback_)) {
    error_ = errno;
    return false;
  }
  return true;
}

bool SevenZipWriter::Fail(std::string problem) {
  if (problem_.empty() && error_ == 0)
    problem_ = std::move(problem);
  return false;
}

// Zeros stand for the start header until the end: an archive cut short has none.
bool SevenZipWriter::Open() {
  const char zeros[kStartHeaderSize] = {};
  return WriteOut(zeros, sizeof zeros);
}

bool SevenZipWriter::BeginEntry(const std::string& utf8_name, const struct stat& status) {
  std::optional<std::string> name = ConvertText("UTF-16LE", "UTF-8", utf8_name);
  if (!name)
    return Fail("a file name that has no UTF-16 form");
  SevenZipEntry entry;
  entry.utf16_name = std::move(*name);
  entry.mtime = Filetime(status.st_mtim);
  entry.attributes = Attributes(status.st_mode);
  entries_.push_back(std::move(entry));
  in_entry_ = true;
  return true;
}

bool SevenZipWriter::WriteData(const void* data, size_t size) {
  if (!in_entry_)
    return Fail("data outside an entry");
  if (size == 0)
    return true;
  if (!deflate_) {
    deflate_ = std::make_unique<ParallelDeflate>(
        threads_, kLevel,
        [this](const unsigned char* bytes, size_t count) { return WriteOut(bytes, count); });
  }
  SevenZipEntry& entry = entries_.back();
  entry.crc = static_cast<uint32_t>(
      crc32_z(entry.crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
  entry.size += size;
  return deflate_->Write(data, size);
}

bool SevenZipWriter::EndEntry() {
  in_entry_ = false;
  return error_ == 0 && problem_.empty() && (deflate_ == nullptr || deflate_->Failure() == nullptr);
}

bool SevenZipWriter::Close() {
  uint64_t packed_size = 0;
  uint64_t unpacked_size = 0;
  if (deflate_) {
    if (!deflate_->Finish())
      return false;
    packed_size = deflate_->OutputSize();
    unpacked_size = deflate_->InputSize();
  }
  std::string header = SevenZipHeader(entries_, packed_size, unpacked_size);
  if (!WriteOut(header.data(), header.size()))
    return false;
  std::string start = SevenZipStartHeader(packed_size, header);
  if (pwrite(fd_, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size())) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

std::string SevenZipWriter::Problem() const {
  if (error_ != 0)
    return WriteProblem(bounds_, error_);
  if (!problem_.empty())
    return problem_;
  if (deflate_ != nullptr && deflate_->Failure() != nullptr)
    return deflate_->Failure();
  return "7z compression failed";
}

}  // namespace exarc
