// The files of entries whose names wait for the end of the archive.
#include "exarc/deferred_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace exarc {

// The order matters: a directory can be removed only once empty. The work directory's descriptor
// must still be open here.
DeferredFiles::~DeferredFiles() {
  if (directory < 0)
    return;
  for (const std::string& stand_in : made)
    unlinkat(directory, stand_in.c_str(), 0);  // gone already once moved
  close(directory);
  unlinkat(work_directory, name.c_str(), AT_REMOVEDIR);
}

int DeferredDirectory(DeferredFiles& files, size_t index, std::string& stand_in) {
  if (files.directory < 0) {
    std::string path = files.work_path;
    if (!path.empty() && path.back() != '/')
      path += '/';
    path += ".exarc-deferred-XXXXXX";
    // On failure directory stays -1, so the next call tries again and the destructor has nothing
    // to remove.
    if (mkdtemp(path.data()) == nullptr)
      return -1;
    files.name = path.substr(path.find_last_of('/') + 1);
    files.directory = openat(files.work_directory, files.name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (files.directory < 0) {
      // unlinkat may overwrite errno, which the caller reads.
      int error = errno;
      unlinkat(files.work_directory, files.name.c_str(), AT_REMOVEDIR);
      errno = error;
      return -1;
    }
  }
  stand_in = std::to_string(index);
  // Recorded before the caller creates the file, so even a partly written one is removed.
  files.made.push_back(stand_in);
  return files.directory;
}

bool MoveDeferredFile(DeferredFiles& files, const std::string& stand_in,
                      const std::string& disk_name) {
  // Both directories are normally on one file system, so this is a rename without copying.
  return renameat(files.directory, stand_in.c_str(), files.work_directory, disk_name.c_str()) == 0;
}

}  // namespace exarc
