// One gzip member written to a file, its data deflated on every core.
#include "exarc/gzip_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "exarc/descriptor.h"

namespace exarc {

namespace {

constexpr int kLevel = 6;
// Magic, deflate, no flags, no time stamp, no extra flags, made on Unix.
constexpr unsigned char kHeader[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};

}  // namespace

// The callback captures `this`, so the object must stay at one address. `deflate_` is declared
// last, so the members that WriteOut touches are built before it and destroyed after it.
GzipWriter::GzipWriter(int fd, int threads)
    : fd_(fd), deflate_(threads, kLevel, [this](const unsigned char* data, size_t size) {
        return WriteOut(data, size);
      }) {}

// Takes the deflated blocks from `deflate_` and the trailer from Finish. The first failure stays
// in `error_` and turns away every later call, so nothing follows a gap in the file.
bool GzipWriter::WriteOut(const void* data, size_t size) {
  if (error_ != 0)
    return false;
  if (!header_written_) {
    header_written_ = true;
    if (!WriteAll(fd_, kHeader, sizeof kHeader)) {
      error_ = errno;
      return false;
    }
  }
  if (!WriteAll(fd_, data, size)) {
    error_ = errno;
    return false;
  }
  writeback_.Wrote(fd_, size);
  return true;
}

bool GzipWriter::Write(const void* data, size_t size) {
  return deflate_.Write(data, size);
}

// The trailer can only follow the last deflated block, so `deflate_` finishes first; its CRC and
// input size then cover all the data.
bool GzipWriter::Finish() {
  if (!deflate_.Finish())
    return false;
  uint32_t crc = deflate_.Crc();
  uint32_t length = static_cast<uint32_t>(deflate_.InputSize());  // modulo 2^32
  unsigned char trailer[8];
  // Both fields go out lowest byte first: a length of 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<unsigned char>(crc >> (8 * i));
    trailer[4 + i] = static_cast<unsigned char>(length >> (8 * i));
  }
  return WriteOut(trailer, sizeof trailer);
}

// A failed write takes precedence over what `deflate_` reports; the fixed text is left for when
// neither recorded a cause.
std::string GzipWriter::Problem() const {
  if (error_ != 0)
    return std::strerror(error_);
  if (deflate_.Failure() != nullptr)
    return deflate_.Failure();
  return "gzip compression failed";
}

}  // namespace exarc
