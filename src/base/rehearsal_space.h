// Whether a dry run's failure is its own: its private directory, among the system's
// temporary files, is often on another, smaller file system than the source
// directory where a run unpacks.
#pragma once

#include <cstdint>
#include <string>

// The free space of the file systems a dry run's unpack failed on and a run's would
// be made on.
struct RehearsalSpace {
  std::uint64_t scratchFree = 0;
  std::uint64_t scratchTotal = 0;
  std::uint64_t sourceFree = 0;
};

// The space around a failed unpack, the partial one still in place. False when it
// cannot be told.
bool MeasureRehearsalSpace(const std::string& scratch, const std::string& sourceDirectory,
                           RehearsalSpace& space);

// Whether the private directory most likely could not hold the base: its file system
// is nearly full (less than 128 MiB or a twentieth of it free: the archiver stops
// before the last of it) while the source directory's has more room.
bool ScratchLikelyFull(const RehearsalSpace& space);
