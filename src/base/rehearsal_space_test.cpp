// When a dry run blames its own private directory for a failed unpack.
#include "base/rehearsal_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(RehearsalSpace, ANearlyFullScratchBesideARoomierSource) {
  struct Case {
    const char* name;
    RehearsalSpace space;
    bool blamed;
  };
  // Each space lists scratchFree, scratchTotal and sourceFree in that order. In the second case 4
  // GiB is under the 5 GiB twentieth; in the fourth both sides have 2 MiB free, and the strict
  // comparison puts no blame on the scratch directory.
  const std::vector<Case> cases = {
      {"a small temporary file system filled up", {2 * kMiB, 100 * kMiB, 50 * kGiB}, true},
      {"a large one left with less than a twentieth", {4 * kGiB, 100 * kGiB, 50 * kGiB}, true},
      {"plenty of room: the archive itself failed", {20 * kGiB, 100 * kGiB, 50 * kGiB}, false},
      {"the source as full: a run would fail there too", {2 * kMiB, 100 * kMiB, 2 * kMiB}, false},
      {"the source fuller still", {100 * kMiB, 100 * kGiB, 10 * kMiB}, false},
  };
  for (const Case& c : cases) {
    // Puts the case's name into a failure's message, since one loop checks them all.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScratchLikelyFull(c.space), c.blamed);
  }
}

}  // namespace
