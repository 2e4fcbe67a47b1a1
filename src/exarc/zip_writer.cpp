// ZIP archives as exarc writes them: the container from minizip, each entry's data
// deflated on every core and handed to minizip as raw deflate data.
#include "exarc/zip_writer.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "exarc/descriptor.h"
#include "exarc/little_endian.h"

namespace exarc {

namespace {

constexpr int kLevel = 6;
constexpr uLong kUtf8NameFlag = 1 << 11;
// Made by Unix (the external attributes hold a Unix mode), format version 2.0.
constexpr uLong kVersionMadeBy = (3 << 8) | 20;
// Entries this large get ZIP64 fields in their local header from the start: the
// deflated size of incompressible data is a little larger than the data, and minizip
// cannot add the fields once the entry is written.
constexpr off_t kZip64EntrySize = off_t{0xFFFFFFFF} - (off_t{64} << 20);

// The end of central directory record: its signature, and where its fields stand.
constexpr size_t kEndRecordSize = 22;
constexpr unsigned char kEndRecordSignature[] = {'P', 'K', 5, 6};
constexpr size_t kEndRecordCommentLength = 20;
constexpr unsigned char kZip64LocatorSignature[] = {'P', 'K', 6, 7};
constexpr size_t kZip64LocatorSize = 20;
// The most entries the end record counts; one more needs the ZIP64 end records.
constexpr uint64_t kEndRecordMaxEntries = 0xFFFF;

}  // namespace

// The file minizip writes to, through the functions below.
struct ZipWriter::Output {
  int fd = -1;
  WriteBounds* bounds = nullptr;
  int error = 0;            // errno of the first failed write or seek
  bool discarding = false;  // the archive is given up: writes go nowhere
  Writeback writeback;
};

namespace {

using Output = ZipWriter::Output;

voidpf OpenOutput(voidpf opaque, const void*, int) {
  return opaque;
}

uLong ReadOutput(voidpf, voidpf, void*, uLong) {
  return 0;
}

// A failed write is kept here, not handed back: minizip 1.1 loses memory on some of its
// error paths (a failed local header leaks the entry's central header), and an archive
// with a failed write is removed anyway. Every step checks `error` after minizip.
uLong WriteOutput(voidpf, voidpf stream, const void* data, uLong size) {
  Output& output = *static_cast<Output*>(stream);
  if (output.discarding || output.error != 0)
    return size;
  if (!WriteBounded(output.fd, data, size, output.bounds, output.writeback))
    output.error = errno;
  return size;
}

ZPOS64_T TellOutput(voidpf, voidpf stream) {
  Output& output = *static_cast<Output*>(stream);
  off_t position = lseek(output.fd, 0, SEEK_CUR);
  if (position < 0) {
    if (output.error == 0)
      output.error = errno;
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(position);
}

long SeekOutput(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Output& output = *static_cast<Output*>(stream);
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
               : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                  : SEEK_SET;
  if (lseek(output.fd, static_cast<off_t>(offset), whence) < 0) {
    if (output.error == 0)
      output.error = errno;
    return -1;
  }
  return 0;
}

int CloseOutput(voidpf, voidpf) {
  return 0;  // the caller closes the file, after syncing it
}

int OutputError(voidpf, voidpf stream) {
  return static_cast<Output*>(stream)->error != 0;
}

// DOS time stamps begin in 1980: anything earlier is stored as its first day.
uLong DosTime(time_t seconds) {
  struct tm local = {};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80)
    return (1 << 21) | (1 << 16);  // 1980-01-01 00:00:00
  if (local.tm_year > 207) {       // the last DOS time, at the end of 2107
    local.tm_year = 207;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
  }
  return static_cast<uLong>(local.tm_year - 80) << 25 | static_cast<uLong>(local.tm_mon + 1) << 21 |
         static_cast<uLong>(local.tm_mday) << 16 | static_cast<uLong>(local.tm_hour) << 11 |
         static_cast<uLong>(local.tm_min) << 5 | static_cast<uLong>(local.tm_sec / 2);
}

// The extended time stamp extra field (0x5455) with the modification time alone, in
// UTC seconds: DOS time has two-second steps and no time zone.
struct TimeStampField {
  unsigned char bytes[9];
};

TimeStampField TimeStamp(time_t seconds) {
  uint32_t value = seconds < 0 ? 0 : seconds > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(seconds);
  return {{0x55, 0x54, 5, 0, 1, static_cast<unsigned char>(value),
           static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value >> 16),
           static_cast<unsigned char>(value >> 24)}};
}

// minizip 1.1 writes the ZIP64 end records only when the central directory begins past
// 4 GiB. With more entries than the end record counts (it then holds 0xFFFF) and the
// directory below 4 GiB it leaves them out, and unzip and 7-Zip refuse the archive:
// they are added here, between the central directory and the end record. False (errno
// set) on a fault.
bool AddZip64EndRecords(int fd, uint64_t entries) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0)
    return false;
  unsigned char tail[kZip64LocatorSize + kEndRecordSize];
  if (size < static_cast<off_t>(sizeof tail)) {
    errno = EIO;  // 65536 entries make a longer archive than that
    return false;
  }
  if (!ReadAllAt(fd, tail, sizeof tail, size - static_cast<off_t>(sizeof tail)))
    return false;
  unsigned char* end_record = tail + kZip64LocatorSize;
  if (std::memcmp(end_record, kEndRecordSignature, 4) != 0 ||
      LittleEndian(end_record + kEndRecordCommentLength, 2) != 0) {
    errno = EIO;
    return false;
  }
  if (std::memcmp(tail, kZip64LocatorSignature, 4) == 0)
    return true;  // minizip wrote them
  uint64_t directory_size = LittleEndian(end_record + 12, 4);
  uint64_t directory_offset = LittleEndian(end_record + 16, 4);
  off_t record_offset = size - static_cast<off_t>(kEndRecordSize);

  unsigned char records[56 + kZip64LocatorSize + kEndRecordSize] = {};
  unsigned char* record = records;  // the ZIP64 end of central directory record
  std::memcpy(record, "PK\x06\x06", 4);
  PutLittleEndian(record + 4, 56 - 12, 8);  // its size after this field
  PutLittleEndian(record + 12, (3 << 8) | 45, 2);
  PutLittleEndian(record + 14, 45, 2);  // ZIP64 needs version 4.5
  PutLittleEndian(record + 24, entries, 8);
  PutLittleEndian(record + 32, entries, 8);
  PutLittleEndian(record + 40, directory_size, 8);
  PutLittleEndian(record + 48, directory_offset, 8);
  unsigned char* locator = records + 56;
  std::memcpy(locator, kZip64LocatorSignature, 4);
  PutLittleEndian(locator + 8, static_cast<uint64_t>(record_offset), 8);
  PutLittleEndian(locator + 16, 1, 4);  // disks in all
  std::memcpy(locator + kZip64LocatorSize, end_record, kEndRecordSize);
  return lseek(fd, record_offset, SEEK_SET) == record_offset &&
         WriteAll(fd, records, sizeof records);
}

}  // namespace

ZipWriter::ZipWriter(int fd, int threads, WriteBounds* bounds)
    : threads_(threads), output_(std::make_unique<Output>()) {
  output_->fd = fd;
  output_->bounds = bounds;
}

ZipWriter::~ZipWriter() {
  deflate_.reset();
  if (zip_ != nullptr) {
    // minizip has no way to drop an archive: closed into nothing, it frees what it
    // holds.
    output_->discarding = true;
    zipClose(zip_, nullptr);
  }
}

bool ZipWriter::Fail(int minizip_result) {
  minizip_result_ = minizip_result;
  return false;
}

bool ZipWriter::Open() {
  zlib_filefunc64_def functions = {OpenOutput, ReadOutput,  WriteOutput, TellOutput,
                                   SeekOutput, CloseOutput, OutputError, output_.get()};
  zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  return zip_ != nullptr || Fail(ZIP_ERRNO);
}

bool ZipWriter::BeginEntry(const std::string& utf8_name, const struct stat& status) {
  zip_fileinfo info = {};
  info.dosDate = DosTime(status.st_mtim.tv_sec);
  info.external_fa = static_cast<uLong>(S_IFREG | (status.st_mode & 07777)) << 16;
  TimeStampField stamp = TimeStamp(status.st_mtim.tv_sec);
  int zip64 = status.st_size >= kZip64EntrySize ? 1 : 0;
  int result = zipOpenNewFileInZip4_64(
      zip_, utf8_name.c_str(), &info, stamp.bytes, sizeof stamp.bytes, stamp.bytes,
      sizeof stamp.bytes, nullptr, Z_DEFLATED, kLevel, /*raw=*/1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
      nullptr, 0, kVersionMadeBy, kUtf8NameFlag, zip64);
  if (result != ZIP_OK)
    return Fail(result);
  if (output_->error != 0)
    return false;
  deflate_ = std::make_unique<ParallelDeflate>(
      threads_, kLevel, [this](const unsigned char* data, size_t size) {
        int written = zipWriteInFileInZip(zip_, data, static_cast<unsigned>(size));
        minizip_result_ = written;
        return written == ZIP_OK && output_->error == 0;
      });
  return true;
}

bool ZipWriter::WriteData(const void* data, size_t size) {
  return deflate_->Write(data, size);
}

bool ZipWriter::EndEntry() {
  if (!deflate_->Finish())
    return false;
  int result = zipCloseFileInZipRaw64(zip_, deflate_->InputSize(), deflate_->Crc());
  deflate_.reset();
  if (result != ZIP_OK)
    return Fail(result);
  ++entries_;
  return output_->error == 0;
}

bool ZipWriter::Close() {
  int result = zipClose(zip_, nullptr);
  zip_ = nullptr;
  if (result != ZIP_OK)
    return Fail(result);
  if (output_->error == 0 && entries_ > kEndRecordMaxEntries &&
      !AddZip64EndRecords(output_->fd, entries_))
    output_->error = errno;
  return output_->error == 0;
}

std::string ZipWriter::Problem() const {
  if (output_->error != 0)
    return WriteProblem(output_->bounds, output_->error);
  if (deflate_ && deflate_->Failure() != nullptr)
    return deflate_->Failure();
  return "the ZIP writer failed (minizip code " + std::to_string(minizip_result_) + ")";
}

}  // namespace exarc
