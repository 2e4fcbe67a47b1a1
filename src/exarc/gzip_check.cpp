// The check that libarchive's gzip reader leaves out: each member's CRC-32 and length.
// libarchive 3.6.2 never compares a gzip trailer with the data it decompressed, so a
// damaged .gz or .tar.gz reads as intact; zlib, run over the same file, does compare.
#include "exarc/gzip_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exarc/report.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

// What ISA-L's result means, for the log.
const char* InflateProblem(int result) {
  switch (result) {
    case ISAL_INCORRECT_CHECKSUM:
      return "gzip data does not match its trailer";
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD:
      return "damaged gzip header";
    default:
      return "damaged gzip data";
  }
}

void StartMember(inflate_state& stream) {
  isal_inflate_reset(&stream);
  // The header is parsed and the trailer's CRC-32 and length compared at the end.
  stream.crc_flag = ISAL_GZIP;
}

}  // namespace

bool StartsGzipMember(const unsigned char* bytes, size_t size) {
  return size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

GzipMembers::GzipMembers(int fd) : fd_(fd), input_(kBlockSize), output_(kBlockSize) {
  isal_inflate_init(&stream_);
  StartMember(stream_);
  stream_.next_in = input_.data();
}

GzipMembers::~GzipMembers() {
  if (fd_ >= 0)
    close(fd_);
}

// Moves the bytes not yet taken to the front of the input and reads more behind them.
bool GzipMembers::Refill() {
  std::copy(stream_.next_in, stream_.next_in + stream_.avail_in, input_.begin());
  ssize_t size = 0;
  do {
    size = read(fd_, input_.data() + stream_.avail_in, input_.size() - stream_.avail_in);
  } while (size < 0 && errno == EINTR);
  if (size < 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  at_end_ = size == 0;
  stream_.next_in = input_.data();
  stream_.avail_in += static_cast<uint32_t>(size);
  return true;
}

long GzipMembers::Inflate() {
  return InflateInto(output_.data(), output_.size());
}

long GzipMembers::InflateInto(unsigned char* output, size_t output_size) {
  if (problem_ != nullptr)
    return -1;
  for (;;) {
    if (finished_)
      return 0;
    // Two bytes at hand tell whether another member follows.
    if (stream_.avail_in < 2 && !at_end_) {
      if (!Refill())
        return -1;
      continue;
    }
    if (!in_member_) {
      if (!StartsGzipMember(stream_.next_in, stream_.avail_in)) {
        finished_ = true;
        return 0;
      }
      StartMember(stream_);
      in_member_ = true;
    }
    if (stream_.avail_in == 0) {
      problem_ = "gzip data cut off";
      return -1;
    }
    stream_.next_out = output;
    stream_.avail_out = static_cast<uint32_t>(output_size);
    uint32_t given = stream_.avail_in;
    int result = isal_inflate(&stream_);
    if (result < 0) {
      problem_ = InflateProblem(result);
      return -1;
    }
    long produced = static_cast<long>(output_size - stream_.avail_out);
    if (stream_.block_state == ISAL_BLOCK_FINISH) {
      in_member_ = false;
    } else if (produced == 0 && stream_.avail_in == given) {
      // The inflater wants more than the bytes at hand, and the member has not ended.
      if (at_end_) {
        problem_ = "gzip data cut off";
        return -1;
      }
      if (!Refill())
        return -1;
    }
    produced = static_cast<long>(output_.size() - stream_.avail_out);
    if (produced > 0)
      return produced;
  }
}

bool GzipMembers::ReadToEnd(const std::string& path) {
  long size = 0;
  while ((size = Inflate()) > 0) {
  }
  if (size < 0) {
    ReportFailure(path, problem_);
    return false;
  }
  return true;
}

bool GzipMembersAreIntact(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ReportSystemFailure(path);
    return false;
  }
  return GzipMembers(fd).ReadToEnd(path);
}

}  // namespace exarc
