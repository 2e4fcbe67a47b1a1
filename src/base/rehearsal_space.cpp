// A dry run's private directory, nearly full.
#include "base/rehearsal_space.h"

#include "platform/path_state.h"

namespace {

constexpr std::uint64_t kNearlyFullBytes = 128ull << 20;

bool NearlyFull(std::uint64_t free, std::uint64_t total) {
  // The twentieth matters on large file systems: of 100 GiB it is 5 GiB, so 4 GiB free counts as
  // nearly full though far above 128 MiB.
  return free < kNearlyFullBytes || free < total / 20;
}

}  // namespace

bool MeasureRehearsalSpace(const std::string& scratch, const std::string& sourceDirectory,
                           RehearsalSpace& space) {
  std::uint64_t sourceTotal = 0;
  // When the scratch query fails the source is not asked, and sourceFree keeps its old value.
  return FileSystemSpace(scratch, space.scratchFree, space.scratchTotal) &&
         FileSystemSpace(sourceDirectory, space.sourceFree, sourceTotal);
}

bool ScratchLikelyFull(const RehearsalSpace& space) {
  return NearlyFull(space.scratchFree, space.scratchTotal) && space.sourceFree > space.scratchFree;
}
