// On Windows a data file is read as usual: a mapping of a large file would take a
// 32-bit build's scarce address space for little gain.
#include "platform/file_view.h"

bool MappableFileSize(std::FILE*, unsigned long long&) {
  return false;
}

FileView MapFileView(std::FILE*, unsigned long long, std::size_t) {
  return {};
}

void UnmapFileView(FileView) {}
