// Leftovers of earlier runs.
#include "base/leftovers.h"

#include <string_view>
#include <vector>

#include "base/work_directory.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/directory_lock.h"
#include "platform/durable.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace {

// The sizes of the regular files in a directory and below, walked with a stack of its
// own rather than recursion: a leftover may be nested as deep as its archive was.
long long TreeBytes(const std::string& root) {
  long long bytes = 0;
  std::vector<std::string> pending{root};
  std::vector<DirEntry> entries;
  while (!pending.empty()) {
    std::string directory = std::move(pending.back());
    pending.pop_back();
    if (!ListDirectory(directory, entries))
      continue;
    for (const DirEntry& entry : entries) {
      std::string path = JoinPath(directory, entry.name);
      if (entry.isDirectory) {
        pending.push_back(std::move(path));
      } else if (long long size = RegularFileSize(path); size > 0) {
        bytes += size;
      }
    }
  }
  return bytes;
}

void SweepDirectory(const std::string& directory, std::string_view stem, LeftoverSweep& sweep) {
  // A configured directory may be a link to the real one: the final separator lets the
  // listing follow it, as the pipeline's own paths below it do. What lies inside is
  // never followed.
  std::vector<DirEntry> entries;
  if (!ListDirectory(directory + kPathSeparator, entries))
    return;
  for (const DirEntry& entry : entries) {
    if (!entry.isDirectory || !IsNumberedName(entry.name, stem))
      continue;
    const std::string path = JoinPath(directory, entry.name);
    HeldDirectory held;
    if (TryHoldDirectory(path, held) != HoldResult::kTaken)
      continue;
    long long bytes = TreeBytes(path);
    RemoveHeldDirectory(path, held);
    if (!PathExists(path)) {
      ++sweep.count;
      sweep.bytes += bytes;
    }
  }
}

}  // namespace

LeftoverSweep RemoveLeftovers(const std::string& sourceDirectory,
                              const std::string& targetDirectory) {
  LeftoverSweep sweep;
  SweepDirectory(sourceDirectory, kWorkDirectoryStem, sweep);
  SweepDirectory(targetDirectory, kTemporaryPlaceStem, sweep);
  return sweep;
}

void RemoveAndLogLeftovers(const std::string& sourceDirectory, const std::string& targetDirectory) {
  LeftoverSweep sweep = RemoveLeftovers(sourceDirectory, targetDirectory);
  if (sweep.count > 0) {
    WriteReasonLine({msg::kLeftoversRemoved, IntToText(sweep.count), msg::kLeftoversBytes,
                     IntToText(sweep.bytes)});
  }
}
