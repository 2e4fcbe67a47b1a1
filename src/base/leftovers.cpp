// Leftovers of earlier runs.
#include "base/leftovers.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/work_directory.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/directory_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"

namespace {

// Calls visit(path) for every directory of the directory named by the stem and a
// number, as runs name theirs, that no process holds, while this one holds it.
template <typename Visit>
void ForEachLeftover(const std::string& directory, std::string_view stem, Visit visit) {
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
    if (TryHoldDirectory(path, held) == LockResult::kTaken)
      visit(path, held);
  }
}

// The sizes of the regular files in a leftover and below: a leftover may be nested as
// deep as its archive was, and the walk keeps a stack of its own.
long long TreeBytes(const std::string& path) {
  std::uint64_t bytes = 0;
  MeasureTree(path, bytes);
  return static_cast<long long>(bytes);
}

template <typename Visit>
LeftoverSweep Sweep(const std::string& sourceDirectory, const std::string& targetDirectory,
                    Visit visit) {
  LeftoverSweep sweep;
  auto each = [&](const std::string& path, HeldDirectory& held) { visit(sweep, path, held); };
  ForEachLeftover(sourceDirectory, kWorkDirectoryStem, each);
  ForEachLeftover(targetDirectory, kTemporaryPlaceStem, each);
  return sweep;
}

}  // namespace

LeftoverSweep FindLeftovers(const std::string& sourceDirectory,
                            const std::string& targetDirectory) {
  return Sweep(sourceDirectory, targetDirectory,
               [](LeftoverSweep& sweep, const std::string& path, HeldDirectory&) {
                 ++sweep.count;
                 sweep.bytes += TreeBytes(path);
               });
}

LeftoverSweep RemoveLeftovers(const std::string& sourceDirectory,
                              const std::string& targetDirectory) {
  return Sweep(sourceDirectory, targetDirectory,
               [](LeftoverSweep& sweep, const std::string& path, HeldDirectory& held) {
                 long long bytes = TreeBytes(path);
                 RemoveHeldDirectory(path, held);
                 if (!PathExists(path)) {
                   ++sweep.count;
                   sweep.bytes += bytes;
                 }
               });
}

void RemoveAndLogLeftovers(const std::string& sourceDirectory, const std::string& targetDirectory) {
  LeftoverSweep sweep = RemoveLeftovers(sourceDirectory, targetDirectory);
  if (sweep.count > 0) {
    WriteReasonLine(
        {msg::kLeftoversRemoved, IntToText(sweep.count), msg::kBytes, IntToText(sweep.bytes)});
  }
}
