// ZIP archives as exarc writes them: the container from minizip, each entry's data
// deflated on every core and handed to minizip as raw deflate data.
#include "exarc/zip_writer.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "exarc/descriptor.h"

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

}  // namespace

// The file minizip writes to, through the functions below.
struct ZipWriter::Output {
  int fd = -1;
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
  if (!WriteAll(output.fd, data, size))
    output.error = errno;
  else
    output.writeback.Wrote(output.fd, size);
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

}  // namespace

ZipWriter::ZipWriter(int fd, int threads) : threads_(threads), output_(std::make_unique<Output>()) {
  output_->fd = fd;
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
  return output_->error == 0;
}

bool ZipWriter::Close() {
  int result = zipClose(zip_, nullptr);
  zip_ = nullptr;
  if (result != ZIP_OK)
    return Fail(result);
  return output_->error == 0;
}

std::string ZipWriter::Problem() const {
  if (output_->error != 0)
    return std::strerror(output_->error);
  if (deflate_ && deflate_->Failure() != nullptr)
    return deflate_->Failure();
  return "the ZIP writer failed (minizip code " + std::to_string(minizip_result_) + ")";
}

}  // namespace exarc
