// The formats and compression filters exarc e reads: each named on its own, none that
// starts another program.
#pragma once

struct archive;

namespace exarc {

// Registers on the reader `a` the archive formats an exchange may come in (ZIP, 7z,
// RAR 4 and 5, tar, cpio, cab, LHA, and a single compressed file) and the filters that
// libarchive decodes in the process itself (gzip, bzip2, xz, lzma, lzip, zstd, lz4,
// compress, and uuencoded text). False when one of them cannot be registered that way,
// so that no reader is ever used that might start a decompressing program.
bool RegisterReadFormats(archive* a);

}  // namespace exarc
