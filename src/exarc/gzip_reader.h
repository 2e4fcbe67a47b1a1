// ".tar.gz" read in one pass: the gzip layer inflated here, each member's CRC-32 and
// length checked on the way, and libarchive handed the tar stream.
//
// libarchive's own gzip reader never compares a member's trailer with its data, so a
// file it reads through that reader is inflated a second time by GzipMembersAreIntact;
// here the one inflation does both.
#pragma once

#include <memory>
#include <string>

#include "exarc/blocks_ahead.h"
#include "exarc/gzip_check.h"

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
  ~GzipTarInput() = default;

  // Opens `a` on the inflated stream; libarchive's result.
  int OpenArchive(archive* a);

  // Inflates what libarchive left unread: true when every member up to the end of the
  // file is complete and matches its trailer; bytes after the last member that do not
  // begin another are ignored, as libarchive ignores them. Reports failures on stderr.
  bool ReadToEnd(const std::string& path);

  // The next inflated bytes, at Data(): as GzipMembers::Inflate. The inflation runs a
  // few blocks ahead on a thread of its own, while libarchive's blocks are written.
  long Inflate();
  const unsigned char* Data() const { return data_; }
  // Once Inflate has returned -1.
  const char* Problem() const { return members_.Problem(); }

 private:
  explicit GzipTarInput(int fd);

  GzipMembers members_;
  const unsigned char* data_ = nullptr;
  BlocksAhead ahead_;  // last: it runs on members_
};

}  // namespace exarc
