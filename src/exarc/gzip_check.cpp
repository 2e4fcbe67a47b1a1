// The check that libarchive's gzip reader leaves out: each member's CRC-32 and length.
// libarchive 3.6.2 never compares a gzip trailer with the data it decompressed, so a
// damaged .gz or .tar.gz reads as intact; zlib, run over the same file, does compare.
#include "exarc/gzip_check.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "exarc/descriptor.h"
#include "exarc/report.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
constexpr int kGzipWindow = 15 + 16;  // the largest window, gzip header and trailer

bool StartsMember(const z_stream& stream) {
  return stream.avail_in >= 2 && stream.next_in[0] == 0x1F && stream.next_in[1] == 0x8B;
}

// Moves the bytes not yet taken to the front of `input` and reads more behind them;
// sets `at_end` when the file has no more. False (errno set) on a read fault.
bool Refill(int fd, std::vector<unsigned char>& input, z_stream& stream, bool& at_end) {
  std::copy(stream.next_in, stream.next_in + stream.avail_in, input.begin());
  ssize_t size = 0;
  do {
    size = read(fd, input.data() + stream.avail_in, input.size() - stream.avail_in);
  } while (size < 0 && errno == EINTR);
  if (size < 0)
    return false;
  at_end = size == 0;
  stream.next_in = input.data();
  stream.avail_in += static_cast<uInt>(size);
  return true;
}

}  // namespace

bool GzipMembersAreIntact(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) {
    ReportSystemFailure(path);
    return false;
  }
  z_stream stream = {};
  if (inflateInit2(&stream, kGzipWindow) != Z_OK) {
    ReportFailure(path, "cannot set up the gzip check");
    return false;
  }
  std::vector<unsigned char> input(kBlockSize);
  std::vector<unsigned char> output(kBlockSize);
  stream.next_in = input.data();
  bool at_end = false;
  bool in_member = true;  // the file's first bytes are a member's, whatever they are
  bool intact = false;
  const char* problem = nullptr;
  for (;;) {
    // Two bytes at hand tell whether another member follows.
    if (stream.avail_in < 2 && !at_end) {
      if (!Refill(file.fd, input, stream, at_end)) {
        problem = std::strerror(errno);
        break;
      }
      continue;
    }
    if (!in_member) {
      if (!StartsMember(stream)) {
        intact = true;
        break;
      }
      inflateReset(&stream);
      in_member = true;
    }
    if (stream.avail_in == 0) {
      problem = "gzip data cut off";
      break;
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      in_member = false;
    } else if (result != Z_OK) {
      problem = stream.msg != nullptr ? stream.msg : "damaged gzip data";
      break;
    }
  }
  inflateEnd(&stream);
  if (!intact)
    ReportFailure(path, problem);
  return intact;
}

}  // namespace exarc
