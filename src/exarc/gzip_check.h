// The check that libarchive's gzip reader leaves out: each member's CRC-32 and length.
#pragma once

#include <string>

namespace exarc {

// True when the file at `path` is one or more complete gzip members, each of whose data
// matches the CRC-32 and length in its trailer; bytes after the last member that do not
// begin another are ignored, as libarchive ignores them. Reports failures on stderr.
bool GzipMembersAreIntact(const std::string& path);

}  // namespace exarc
