// Leftovers of earlier runs: work directories of bases that were killed or kept after a
// failed packing, and temporary places of packings that never finished.
#pragma once

#include <string>

struct LeftoverSweep {
  long long count = 0;  // directories removed (or found)
  long long bytes = 0;  // the sizes of the files they held
};

// Removes the directories named as work directories in the source directory and as
// temporary places in the target directory that no process holds, each held while it
// is removed. A file, a link, any other name, and a directory that a live run holds are
// never touched.
LeftoverSweep RemoveLeftovers(const std::string& sourceDirectory,
                              const std::string& targetDirectory);

// What RemoveLeftovers would remove now, measured and left in place (for the
// configuration check).
LeftoverSweep FindLeftovers(const std::string& sourceDirectory, const std::string& targetDirectory);

// RemoveLeftovers, and its one added log line when anything was removed.
void RemoveAndLogLeftovers(const std::string& sourceDirectory, const std::string& targetDirectory);
