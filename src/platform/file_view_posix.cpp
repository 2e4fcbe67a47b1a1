// Mapped stretches of a file on POSIX systems.
#include "platform/file_view.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <limits>

bool MappableFileSize(std::FILE* file, unsigned long long& size) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    return false;
  size = static_cast<unsigned long long>(info.st_size);
  return true;
}

FileView MapFileView(std::FILE* file, unsigned long long offset, std::size_t size) {
  if (size == 0 || offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
    return {};
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // one call brings the pages in, rather than a fault for each
#endif
  void* at = mmap(nullptr, size, PROT_READ, flags, fileno(file), static_cast<off_t>(offset));
  if (at == MAP_FAILED)
    return {};
  return {static_cast<const char*>(at), size};
}

void UnmapFileView(FileView view) {
  if (view.data != nullptr)
    munmap(const_cast<char*>(view.data), view.size);
}
