// ".tar.gz" read in one pass: the gzip layer inflated here, each member's CRC-32 and
// length checked on the way, and libarchive handed the tar stream.
//
// libarchive's own gzip reader never compares a member's trailer with its data, so a
// file it reads through that reader is inflated a second time by GzipMembersAreIntact;
// here the one inflation does both.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

struct archive;

namespace exarc {

class GzipTarInput {
 public:
  // The input for the file at `path` when it is gzip data whose first member begins
  // with a tar header; nullptr for anything else, or a file that cannot be read (then
  // libarchive reads the file itself, and reports).
  static std::unique_ptr<GzipTarInput> Open(const std::string& path);

  GzipTarInput(const GzipTarInput&) = delete;
  GzipTarInput& operator=(const GzipTarInput&) = delete;
  ~GzipTarInput();

  // Opens `a` on the inflated stream; libarchive's result.
  int OpenArchive(archive* a);

  // Inflates what libarchive left unread: true when every member up to the end of the
  // file is complete and matches its trailer; bytes after the last member that do not
  // begin another are ignored, as libarchive ignores them. Reports failures on stderr.
  bool ReadToEnd(const std::string& path);

  // The next inflated bytes, at Data(): their number, 0 at the end of the members, -1
  // on a fault (Problem says which).
  long Inflate();
  const unsigned char* Data() const { return output_.data(); }
  const char* Problem() const { return problem_; }

 private:
  explicit GzipTarInput(int fd);

  bool Refill();

  int fd_;
  z_stream stream_ = {};
  bool ready_ = false;
  std::vector<unsigned char> input_;
  std::vector<unsigned char> output_;
  bool at_end_ = false;    // the file has no more bytes
  bool in_member_ = true;  // the file's first bytes are a member's, whatever they are
  bool finished_ = false;  // the members have ended
  const char* problem_ = nullptr;
};

}  // namespace exarc
