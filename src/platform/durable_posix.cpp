// Durable replacement on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/durable.h"

namespace {

bool SyncPath(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  int result;
  while ((result = fsync(fd)) != 0 && errno == EINTR) {
  }
  close(fd);
  return result == 0;
}

}  // namespace

bool FlushFileToDisk(const std::string& path) {
  return SyncPath(path, O_NOFOLLOW);
}

// A configured directory may be a link to the real one: it is followed.
bool SyncDirectory(const std::string& path) {
  return SyncPath(path, O_DIRECTORY);
}

void GiveOwnerAndMode(const std::string& from, const std::string& to) {
  struct stat old;
  if (lstat(from.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
    return;
  // The owner first: a change of owner clears the set-id bits that the mode then sets.
  if (lchown(to.c_str(), old.st_uid, old.st_gid) != 0)
    lchown(to.c_str(), static_cast<uid_t>(-1), old.st_gid);
  chmod(to.c_str(), old.st_mode & 07777);
}
