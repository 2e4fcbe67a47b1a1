// Locks on POSIX: flock on a descriptor, which the system drops when the last
// descriptor of that open file is closed, at the latest when the process ends. Every
// descriptor the run opens is close-on-exec, so no started program keeps one alive.
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock.h"

LockResult TryLockFile(std::FILE* file) {
  if (file == nullptr)
    return LockResult::kFailed;
  return TryLockDescriptor(fileno(file));
}

LockResult TryLockDescriptor(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    return errno == EWOULDBLOCK ? LockResult::kHeldElsewhere : LockResult::kFailed;
  }
  return LockResult::kTaken;
}
