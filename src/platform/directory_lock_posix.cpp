// Held directories on POSIX: flock on a descriptor of the directory, dropped when that
// descriptor is closed, at the latest when the process ends. The descriptor is
// close-on-exec, so no started program keeps the hold alive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory_lock.h"
#include "platform/remove_tree.h"

namespace {

// Whether the path still names the directory the descriptor is open on: a run that
// removed it as a leftover between our open and our lock leaves us holding a
// directory that no name reaches.
bool StillNamed(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino && held.st_nlink > 0;
}

}  // namespace

HeldDirectory::~HeldDirectory() {
  ReleaseHeldDirectory(*this);
}

LockResult TryHoldDirectory(const std::string& path, HeldDirectory& held) {
  ReleaseHeldDirectory(held);
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? LockResult::kHeldElsewhere : LockResult::kFailed;
  LockResult result = TryLockDescriptor(fd);
  if (result == LockResult::kTaken && !StillNamed(fd, path))
    result = LockResult::kHeldElsewhere;
  if (result != LockResult::kTaken) {
    close(fd);
    return result;
  }
  held.handle = fd;
  return result;
}

void ReleaseHeldDirectory(HeldDirectory& held) {
  if (held.handle >= 0)
    close(static_cast<int>(held.handle));
  held.handle = -1;
}

void RemoveHeldDirectory(const std::string& path, HeldDirectory& held) {
  // A lock never stops a removal here. Nothing is removed after the hold is dropped:
  // the name may by then be another run's fresh directory.
  RemoveTree(path);
  ReleaseHeldDirectory(held);
}
