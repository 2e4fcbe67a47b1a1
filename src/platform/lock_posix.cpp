// Locks on POSIX: flock on a descriptor, which the system drops when the last
// descriptor of that open file is closed, at the latest when the process ends. Every
// descriptor the run opens is close-on-exec, so no started program keeps one alive.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock.h"

namespace {

LockResult LockDescriptor(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    return errno == EWOULDBLOCK ? LockResult::kHeldElsewhere : LockResult::kFailed;
  }
  return LockResult::kTaken;
}

}  // namespace

LockResult TryLockFile(std::FILE* file) {
  if (file == nullptr)
    return LockResult::kFailed;
  return LockDescriptor(fileno(file));
}

DirectoryLock::~DirectoryLock() {
  ReleaseDirectoryLock(*this);
}

LockResult TryLockDirectory(const std::string& path, DirectoryLock& lock) {
  ReleaseDirectoryLock(lock);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return LockResult::kFailed;
  LockResult result = LockDescriptor(fd);
  if (result != LockResult::kTaken) {
    int error = errno;
    close(fd);
    errno = error;
    return result;
  }
  lock.handle = fd;
  return result;
}

void ReleaseDirectoryLock(DirectoryLock& lock) {
  if (lock.handle >= 0)
    close(static_cast<int>(lock.handle));
  lock.handle = -1;
}
