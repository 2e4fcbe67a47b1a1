// The walk that measures a directory tree: an explicit stack, so that no depth of
// nesting grows the call stack, and links are never followed.
#include <vector>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"

bool MeasureTree(const std::string& path, std::uint64_t& bytes) {
  bytes = 0;
  std::vector<DirEntry> entries;
  if (!ListDirectory(path, entries))
    return false;
  std::vector<std::string> pending;
  std::string directory = path;
  for (;;) {
    for (const DirEntry& entry : entries) {
      std::string entryPath = JoinPath(directory, entry.name);
      std::uint64_t size = 0;
      if (entry.isDirectory)
        pending.push_back(std::move(entryPath));
      else if (RegularFileSize(entryPath, size))
        bytes += size;
    }
    if (pending.empty())
      return true;
    directory = std::move(pending.back());
    pending.pop_back();
    // A subdirectory that cannot be listed adds nothing.
    if (!ListDirectory(directory, entries))
      entries.clear();
  }
}
