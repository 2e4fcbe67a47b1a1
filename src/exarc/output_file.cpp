// The files that extraction makes in the work directory.
#include "exarc/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "exarc/descriptor.h"

namespace exarc {

// O_NONBLOCK keeps a FIFO planted in between from blocking the open.
int OpenOutputFile(int directory, const std::string& name) {
  const char* path = name.c_str();
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  struct stat status;
  if (fstatat(directory, path, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
      if (unlinkat(directory, path, 0) != 0)
        return -1;
      flags = (flags & ~O_TRUNC) | O_EXCL;
    }
  } else if (errno != ENOENT) {
    return -1;
  }
  int fd = openat(directory, path, flags, 0644);
  if (fd < 0)
    return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool CopyFileInto(int source_directory, const std::string& source, int fd) {
  FileDescriptor input(
      openat(source_directory, source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (input.fd < 0 || fstat(input.fd, &status) != 0)
    return false;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
    return false;
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    ssize_t size = read(input.fd, buffer.data(), buffer.size());
    if (size < 0 && errno == EINTR)
      continue;
    if (size < 0)
      return false;
    if (size == 0)
      return true;
    if (!WriteAll(fd, buffer.data(), static_cast<size_t>(size)))
      return false;
  }
}

}  // namespace exarc
