// Path states on POSIX: stat and access, which ask the kernel the same question an
// open or a creation would, with the process's own identity.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/path_state.h"

PathState InspectPath(const std::string& path) {
  PathState state;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return state;
  state.exists = true;
  state.isDirectory = S_ISDIR(info.st_mode);
  state.isRegularFile = S_ISREG(info.st_mode);
  if (state.isRegularFile)
    state.size = static_cast<std::uint64_t>(info.st_size);
  // A directory takes new entries with write and search permission.
  int wanted = state.isDirectory ? W_OK | X_OK : W_OK;
  state.writable = access(path.c_str(), wanted) == 0;
  return state;
}

bool SameDirectory(const std::string& first, const std::string& second) {
  struct stat one;
  struct stat other;
  return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 &&
         S_ISDIR(one.st_mode) && S_ISDIR(other.st_mode) && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

bool FileSystemSpace(const std::string& path, std::uint64_t& available, std::uint64_t& total) {
  struct statvfs info;
  if (statvfs(path.c_str(), &info) != 0)
    return false;
  available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  return true;
}

bool IsRunnableProgram(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool RegularFileSize(const std::string& path, std::uint64_t& size) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}
