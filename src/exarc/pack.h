// exarc a: the regular files at the top of a work directory into a new archive.
#pragma once

#include <string>
#include <string_view>

namespace exarc {

enum class PackFormat { kZip, kSevenZip, kTar, kTarGz, kGzip };

// The format that the target's file name asks for, its extension matched regardless
// of case: ".7z", ".tar", ".tar.gz" or ".tgz", else ".gz" (one gzip member of a single
// file); anything else is ZIP.
PackFormat FormatForTarget(std::string_view target_path);

// Creates `target_path` (which must not exist) holding the regular files at the top of
// `work_directory` under their bare names, stored in UTF-8 (ZIP's Unicode flag), makes
// it durable, then deletes the packed files. True only when all of that succeeded; when
// the archive could not be completed it is removed and the files stay. An empty work
// directory is a failure too: there is nothing to pack. Reports failures on stderr.
// Deflate runs on `threads` threads (CompressionThreads).
bool PackDirectory(const std::string& target_path, const std::string& work_directory, int threads);

}  // namespace exarc
