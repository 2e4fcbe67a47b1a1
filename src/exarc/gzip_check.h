// The check that libarchive's gzip reader leaves out: each member's CRC-32 and length.
#pragma once

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace exarc {

// Whether `bytes` begin a gzip member (its two magic bytes).
bool StartsGzipMember(const unsigned char* bytes, size_t size);

// The gzip members of a file inflated one after the other, each member's data checked
// against the CRC-32 and length of its trailer as the member ends (ISA-L's inflater,
// which checks the trailer itself). Bytes after the last
// member that do not begin another are ignored, as libarchive ignores them.
class GzipMembers {
 public:
  // Reads from `fd`, which it closes.
  explicit GzipMembers(int fd);
  GzipMembers(const GzipMembers&) = delete;
  GzipMembers& operator=(const GzipMembers&) = delete;
  ~GzipMembers();

  // The next inflated bytes, at Data(): their number, 0 at the end of the members, -1
  // on a fault (Problem says which).
  long Inflate();
  const unsigned char* Data() const { return output_.data(); }
  // As Inflate, into `output` (of `size` bytes, at most 4 GiB).
  long InflateInto(unsigned char* output, size_t size);
  const char* Problem() const { return problem_; }

  // Inflates the rest: true when every member up to the end of the file is complete
  // and matches its trailer. Reports a failure on stderr, under `path`.
  bool ReadToEnd(const std::string& path);

 private:
  bool Refill();

  int fd_;
  inflate_state stream_ = {};
  std::vector<unsigned char> input_;
  std::vector<unsigned char> output_;
  bool at_end_ = false;    // the file has no more bytes
  bool in_member_ = true;  // the file's first bytes are a member's, whatever they are
  bool finished_ = false;  // the members have ended
  const char* problem_ = nullptr;
};

// True when the file at `path` is one or more complete gzip members, each of whose data
// matches the CRC-32 and length in its trailer (GzipMembers). Reports failures on
// stderr.
bool GzipMembersAreIntact(const std::string& path);

}  // namespace exarc
