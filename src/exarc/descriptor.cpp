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

namespace {

// Calls `move_some(next, left, done)` until all `size` bytes are written or read,
// resuming after partial transfers and signals; an end of file is EIO.
template <typename Byte, typename MoveSome>
bool MoveAll(Byte* data, size_t size, MoveSome move_some) {
  size_t done = 0;
  while (done < size) {
    ssize_t moved = move_some(data + done, size - done, done);
    if (moved < 0 && errno == EINTR)
      continue;
    if (moved < 0)
      return false;
    if (moved == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(moved);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  return MoveAll(static_cast<const char*>(data), size,
                 [fd](const char* next, size_t left, size_t) { return write(fd, next, left); });
}

bool WriteAllAt(int fd, const void* data, size_t size, int64_t offset) {
  return MoveAll(static_cast<const char*>(data), size,
                 [fd, offset](const char* next, size_t left, size_t done) {
                   return pwrite(fd, next, left,
                                 static_cast<off_t>(offset + static_cast<int64_t>(done)));
                 });
}

bool ReadAllAt(int fd, void* data, size_t size, int64_t offset) {
  return MoveAll(
      static_cast<char*>(data), size, [fd, offset](char* next, size_t left, size_t done) {
        return pread(fd, next, left, static_cast<off_t>(offset + static_cast<int64_t>(done)));
      });
}

void Writeback::Wrote(int fd, size_t size) {
  constexpr size_t kStep = size_t{1} << 20;
  unstarted += size;
  if (unstarted < kStep)
    return;
  unstarted = 0;
  // Only a hint: the fsync at the end still waits for everything, and reports.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace exarc
