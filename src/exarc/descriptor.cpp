// File descriptors the archiver owns, and writes that go through to the end.
#include "exarc/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "exarc/report.h"

namespace exarc {

FileDescriptor::~FileDescriptor() {
  if (fd >= 0)
    close(fd);
}

bool IsOpenRegular(const FileDescriptor& file, struct stat& status, std::string_view subject,
                   std::string_view not_regular) {
  if (file.fd < 0 || fstat(file.fd, &status) != 0) {
    ReportSystemFailure(subject);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    ReportFailure(subject, not_regular);
    return false;
  }
  return true;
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
