// ".tar.gz" read in one pass: the gzip layer inflated here, each member's CRC-32 and
// length checked on the way, and libarchive handed the tar stream.
#include "exarc/gzip_reader.h"

#include <archive.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "exarc/report.h"

namespace exarc {

namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, gzip header and trailer
constexpr size_t kTarHeaderSize = 512;
// Enough of the file's start to inflate the first tar header from.
constexpr size_t kPeekSize = size_t{64} << 10;
constexpr size_t kBlockSize = size_t{1} << 20;
constexpr size_t kBlocksAhead = 3;

// A POSIX or GNU tar header: the "ustar" magic and a checksum that matches (the sum of
// the header's bytes, the checksum field counted as blanks), as libarchive checks it.
bool IsTarHeader(const unsigned char* header) {
  if (std::memcmp(header + 257, "ustar", 5) != 0)
    return false;
  unsigned stored = 0;
  size_t i = 148;
  while (i < 156 && header[i] == ' ')
    ++i;
  size_t digits = 0;
  for (; i < 156 && header[i] >= '0' && header[i] <= '7'; ++i, ++digits)
    stored = stored * 8 + (header[i] - '0');
  if (digits == 0)
    return false;
  unsigned sum = 0;
  for (size_t j = 0; j < kTarHeaderSize; ++j)
    sum += j >= 148 && j < 156 ? ' ' : header[j];
  return sum == stored;
}

// Whether the gzip data in `start` (the file's first bytes) begins with a tar header.
bool StartsWithTar(const unsigned char* start, size_t size) {
  if (!StartsGzipMember(start, size))
    return false;
  z_stream stream = {};
  if (inflateInit2(&stream, kGzipWindow) != Z_OK)
    return false;
  unsigned char header[kTarHeaderSize];
  stream.next_in = const_cast<unsigned char*>(start);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = header;
  stream.avail_out = sizeof header;
  int result = Z_OK;
  while (stream.avail_out > 0 && stream.avail_in > 0 && result == Z_OK)
    result = inflate(&stream, Z_NO_FLUSH);
  bool whole = stream.avail_out == 0;
  inflateEnd(&stream);
  return whole && IsTarHeader(header);
}

la_ssize_t ReadInflated(archive* a, void* client, const void** buffer) {
  GzipTarInput& input = *static_cast<GzipTarInput*>(client);
  long size = input.Inflate();
  if (size < 0) {
    archive_set_error(a, EIO, "%s", input.Problem());
    return ARCHIVE_FATAL;
  }
  *buffer = input.Data();
  return size;
}

}  // namespace

std::unique_ptr<GzipTarInput> GzipTarInput::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  std::vector<unsigned char> start(kPeekSize);
  ssize_t size = 0;
  do {
    size = pread(fd, start.data(), start.size(), 0);
  } while (size < 0 && errno == EINTR);
  if (size < 0 || !StartsWithTar(start.data(), static_cast<size_t>(size))) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<GzipTarInput>(new GzipTarInput(fd));
}

GzipTarInput::GzipTarInput(int fd)
    : members_(fd),
      ahead_(
          [this](unsigned char* block, size_t size) { return members_.InflateInto(block, size); },
          kBlockSize, kBlocksAhead) {}

long GzipTarInput::Inflate() {
  return ahead_.Next(&data_);
}

bool GzipTarInput::ReadToEnd(const std::string& path) {
  long size = 0;
  while ((size = Inflate()) > 0) {
  }
  if (size < 0) {
    ReportFailure(path, Problem());
    return false;
  }
  return true;
}

int GzipTarInput::OpenArchive(archive* a) {
  return archive_read_open2(a, this, nullptr, ReadInflated, nullptr, nullptr);
}

}  // namespace exarc
