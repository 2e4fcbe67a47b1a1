// Removal of a work directory with everything in it, depth first, without recursion:
// an explicit stack holds the directories still to be emptied.
#include "platform/remove_tree.h"

#include <vector>

#include "platform/fs.h"
#include "platform/path.h"

namespace {

// Deletes a file; a failed deletion is tried once more after clearing what stops it
// (the read-only attribute). Whatever still fails stays.
void DeleteFileTwice(const std::string& path) {
  if (DeleteFileEntry(path))
    return;
  ClearReadOnly(path);
  DeleteFileEntry(path);
}

struct PendingDirectory {
  std::string path;
  bool emptied = false;  // its files are deleted and its subdirectories pushed above it
};

}  // namespace

void RemoveTree(const std::string& path) {
  // Invariant: every directory on the stack lies inside the one below it, so a
  // directory is removed only after everything pushed above it has been handled.
  // Without its final separators, so that a link in the directory's place is not
  // resolved by the listing: it is left alone, and what it points to is never touched.
  std::string start = path;
  while (start.size() > 1 && start.back() == kPathSeparator)
    start.pop_back();
  std::vector<PendingDirectory> pending;
  pending.push_back({std::move(start)});
  std::vector<DirEntry> entries;
  while (!pending.empty()) {
    PendingDirectory& top = pending.back();
    if (top.emptied) {
      RemoveEmptyDirectory(top.path);  // fails silently when something stayed inside
      pending.pop_back();
      continue;
    }
    top.emptied = true;
    std::string directory = top.path;  // top may move when the stack grows
    MakeDirectoryWritable(directory);
    entries.clear();
    if (!ListDirectory(directory, entries)) {
      pending.pop_back();  // cannot be listed: nothing in it is touched, nor is it removed
      continue;
    }
    for (const DirEntry& entry : entries) {
      std::string entryPath = JoinPath(directory, entry.name);
      if (entry.isDirectory) {
        pending.push_back({std::move(entryPath)});
      } else {
        DeleteFileTwice(entryPath);  // a link is deleted itself, never followed
      }
    }
  }
}
