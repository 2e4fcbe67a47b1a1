// exarc e: the regular files of an archive into a work directory, under their bare names.
#pragma once

#include <string>

namespace exarc {

// Reads the archive at `archive_path`, its format recognised by content, and writes
// each regular file into `work_directory` under its bare Windows-1251 name, replacing
// what is there, with exactly its declared size and its modification time; every name
// of a hard-linked file gets a copy of its bytes; directories, symbolic links, devices
// and FIFOs are skipped, and nothing is written outside the work directory. True only
// when every call on the whole archive succeeded and the archive ended with its end
// mark; on false the files written so far stay. Reports failures on stderr.
bool ExtractArchive(const std::string& archive_path, const std::string& work_directory);

}  // namespace exarc
