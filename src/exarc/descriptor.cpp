// File descriptors the archiver owns, and writes that go through to the end.
#include "exarc/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace exarc {

FileDescriptor::~FileDescriptor() {
  if (fd >= 0)
    close(fd);
}

bool CloseNow(FileDescriptor& file) {
  int fd = file.fd;
  file.fd = -1;
  return close(fd) == 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(fd, next, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written < 0)
      return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void Writeback::Wrote(int fd, size_t size) {
  constexpr size_t kStep = size_t{8} << 20;
  unstarted += size;
  if (unstarted < kStep)
    return;
  unstarted = 0;
  // Only a hint: the fsync at the end still waits for everything, and reports.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace exarc
