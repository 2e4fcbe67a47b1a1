// The formats and compression filters exarc e reads.
#include "exarc/read_formats.h"

#include <archive.h>

namespace exarc {

namespace {

using Register = int (*)(archive*);

// Named one by one, as the catch-all would bring what must not be read: the streaming
// ZIP reader (which takes a ZIP cut before its central directory as complete), the
// "empty" format (any 0-byte file), and mtree (a text file that copies any file of the
// machine in). Left out as well, since no exchange comes in them: ar (no end mark and
// no checksums, so an ar archive cut between two members reads as complete, and the
// members binutils' ar writes come without a file type), ISO 9660 images, xar and WARC.
constexpr Register kFormats[] = {
    archive_read_support_format_7zip,
    archive_read_support_format_cab,
    archive_read_support_format_cpio,
    archive_read_support_format_lha,
    archive_read_support_format_rar,
    archive_read_support_format_rar5,
    archive_read_support_format_tar,
    archive_read_support_format_zip_seekable,
    // A compressed single file (plain .gz and the like): taken only under one of the
    // filters below (extract.cpp, IsTrustedFormat).
    archive_read_support_format_raw,
};

// A filter whose library libarchive was built without falls back to starting a program
// of that name from the search path; libarchive tells which libraries it has. lzop,
// lrzip and grzip are never decoded in the process in libarchive 3.6.2, and the rpm
// filter unwraps a package, not an exchange: those are not registered at all.
struct Filter {
  Register add;
  const char* (*library)();  // the version of the library it needs; nullptr: none
};

constexpr Filter kFilters[] = {
    {archive_read_support_filter_gzip, archive_zlib_version},
    {archive_read_support_filter_bzip2, archive_bzlib_version},
    {archive_read_support_filter_xz, archive_liblzma_version},
    {archive_read_support_filter_lzma, archive_liblzma_version},
    {archive_read_support_filter_lzip, archive_liblzma_version},
    {archive_read_support_filter_zstd, archive_libzstd_version},
    {archive_read_support_filter_lz4, archive_liblz4_version},
    {archive_read_support_filter_compress, nullptr},
    {archive_read_support_filter_uu, nullptr},
};

}  // namespace

bool RegisterReadFormats(archive* a) {
  for (Register add : kFormats) {
    if (add(a) != ARCHIVE_OK)
      return false;
  }
  for (const Filter& filter : kFilters) {
    // Without its library the filter is left out: such data is then refused as no
    // archive at all.
    if (filter.library != nullptr && filter.library() == nullptr)
      continue;
    // Anything but OK is libarchive's warning that it will start a program after all.
    if (filter.add(a) != ARCHIVE_OK)
      return false;
  }
  return true;
}

}  // namespace exarc
