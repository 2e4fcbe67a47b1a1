// A stretch of an open file's bytes mapped for reading: a pass over a large file reads
// its bytes where the system keeps them, with no copy into a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdio>

struct FileView {
  const char* data = nullptr;
  std::size_t size = 0;
};

// Views start at multiples of this.
inline constexpr unsigned long long kFileViewAlignment = 1 << 16;

// The size of an open file; false when it cannot be told, or where files are not
// mapped (a caller then reads them as usual).
bool MappableFileSize(std::FILE* file, unsigned long long& size);

// Maps [offset, offset + size) of the file, its pages brought in at once; data is null
// when the system cannot map it.
FileView MapFileView(std::FILE* file, unsigned long long offset, std::size_t size);
void UnmapFileView(FileView view);
