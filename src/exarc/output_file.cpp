// The files that extraction makes in the work directory.
#include "exarc/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "exarc/descriptor.h"
#include "exarc/report.h"

namespace exarc {

// O_NONBLOCK keeps a FIFO planted in between from blocking the open.
int OpenOutputFile(int directory, const std::string& name) {
  const char* path = name.c_str();
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  struct stat status;
  // AT_SYMLINK_NOFOLLOW makes a symbolic link show up as itself, so it fails the S_ISREG test
  // below and is unlinked, its target untouched.
  if (fstatat(directory, path, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    // Truncating a file with a second hard link would empty it under its other name too; unlinking
    // drops only this name.
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
      if (unlinkat(directory, path, 0) != 0)
        return -1;
      // O_EXCL fails the open if something takes the name again after the unlink.
      flags = (flags & ~O_TRUNC) | O_EXCL;
    }
  } else if (errno != ENOENT) {
    return -1;
  }
  int fd = openat(directory, path, flags, 0644);
  if (fd < 0)
    return -1;
  // The name may have changed hands since fstatat, so the type is checked again on the descriptor
  // itself.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

namespace {

bool CopyBytes(int input, int64_t size, int fd, WriteBounds& bounds, const std::string& subject) {
  // Counted before the truncation, so a refused file leaves what `fd` held as it was.
  if (!CountFile(bounds, size, subject))
    return false;
  // ftruncate leaves the file offset alone; without the lseek, writing could start past a gap of
  // zeros.
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
    ReportSystemFailure(subject);
    return false;
  }
  std::vector<char> buffer(size_t{1} << 20);
  int64_t copied = 0;
  for (;;) {
    ssize_t got = read(input, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 || (got > 0 && !WriteAll(fd, buffer.data(), static_cast<size_t>(got)))) {
      ReportSystemFailure(subject);
      return false;
    }
    if (got == 0)
      return true;
    copied += got;
    // For a 3 MiB source, a first read of 1 MiB passes 1 MiB as written and 2 MiB as still to
    // come.
    if (!CountWritten(bounds, got, size - copied, subject))
      return false;
  }
}

}  // namespace

bool CopyFileInto(int source_directory, const std::string& source, int fd, WriteBounds& bounds,
                  const std::string& subject) {
  FileDescriptor input(
      openat(source_directory, source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (input.fd < 0 || fstat(input.fd, &status) != 0) {
    ReportSystemFailure(subject);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    ReportSystemFailure(subject);
    return false;
  }
  return CopyBytes(input.fd, status.st_size, fd, bounds, subject);
}

}  // namespace exarc
