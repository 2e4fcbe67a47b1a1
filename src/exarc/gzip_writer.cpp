// One gzip member written to a file, its data deflated on every core.
#include "exarc/gzip_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "exarc/descriptor.h"

namespace exarc {

namespace {

constexpr int kLevel = 6;
constexpr char kNameFlag = 0x08;  // FNAME: a name ended by a NUL follows the fixed part

// Magic, deflate, flags, time stamp (least significant byte first), no extra flags,
// made on Unix; then the name, if there is one.
std::string HeaderBytes(const GzipHeader& header) {
  std::string bytes = {'\x1F', '\x8B', 8, header.name.empty() ? '\0' : kNameFlag};
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>(header.mtime >> (8 * i)));
  bytes += {'\0', 3};
  if (!header.name.empty())
    bytes.append(header.name.c_str(), header.name.size() + 1);
  return bytes;
}

}  // namespace

GzipWriter::GzipWriter(int fd, int threads, WriteBounds* bounds)
    : fd_(fd),
      bounds_(bounds),
      deflate_(threads, kLevel,
               [this](const unsigned char* data, size_t size) { return WriteOut(data, size); }) {}

bool GzipWriter::WriteOut(const void* data, size_t size) {
  if (error_ != 0)
    return false;
  if (!header_written_) {
    header_written_ = true;
    std::string header = HeaderBytes(header_);
    if (!WriteAll(fd_, header.data(), header.size())) {
      error_ = errno;
      return false;
    }
  }
  if (!WriteBounded(fd_, data, size, bounds_, writeback_)) {
    error_ = errno;
    return false;
  }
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

std::string GzipWriter::Problem() const {
  if (error_ != 0)
    return WriteProblem(bounds_, error_);
  if (deflate_.Failure() != nullptr)
    return deflate_.Failure();
  return "gzip compression failed";
}

}  // namespace exarc
