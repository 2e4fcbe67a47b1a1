// The number of bases at once and the archiver's share of the cores.
#include "run/jobs.h"

#include <gtest/gtest.h>

namespace {

// Covers both sides of each limit: "256" passes, "257" fails on its value and "1000" on its
// length. Signs, blanks and trailing letters give 0, which means the default.
TEST(Jobs, SettingIsAWholeNumberFromOneTo256) {
  struct Case {
    const char* text;
    int jobs;
  };
  for (const Case& c : {Case{"1", 1}, Case{"8", 8}, Case{"256", 256}, Case{"", 0}, Case{"0", 0},
                        Case{"257", 0}, Case{"08", 0}, Case{" 4", 0}, Case{"4 ", 0}, Case{"-2", 0},
                        Case{"2x", 0}, Case{"1000", 0}}) {
    EXPECT_EQ(JobsSetting(c.text), c.jobs) << '"' << c.text << '"';
  }
}

// Memory and address space are written as multiples of one base's need, so the cases hold if those
// constants change. Each limit gets to be the smallest in some case, partial shares round down,
// and a result below one becomes 1.
TEST(Jobs, DefaultIsTheCoresAtMostEightAndWhatMemoryHolds) {
  constexpr std::uint64_t kBase = kMemoryPerBase;
  constexpr std::uint64_t kSpace = kAddressSpacePerBase;
  struct Case {
    int cores;
    std::uint64_t memory;
    std::uint64_t addressSpace;
    int jobs;
  };
  for (const Case& c :
       {Case{1, 0, 0, 1}, Case{4, 0, 0, 4}, Case{15, 0, 0, 8}, Case{64, 100 * kBase, 0, 8},
        Case{15, 3 * kBase, 0, 3}, Case{15, 3 * kBase + kBase / 2, 0, 3}, Case{15, kBase / 2, 0, 1},
        Case{0, 0, 0, 1}, Case{15, 100 * kBase, 2 * kSpace, 2},
        Case{15, 100 * kBase, kSpace + kSpace / 2, 1}, Case{15, 2 * kBase, 100 * kSpace, 2},
        Case{15, 0, kSpace / 4, 1}}) {
    EXPECT_EQ(DefaultJobs(c.cores, c.memory, c.addressSpace), c.jobs)
        << c.cores << " cores, " << c.memory << " free, " << c.addressSpace << " address space";
  }
}

// 16 and 17 cores over 8 jobs show the rounding, 4 against 6 threads. A single core caps the
// doubled share at 1, and zero cores count as one.
TEST(Jobs, ArchiverThreadsTwiceTheShareOfTheCoresAtMostTheCores) {
  struct Case {
    int cores;
    int jobs;
    int threads;
  };
  for (const Case& c :
       {Case{15, 8, 4}, Case{16, 8, 4}, Case{17, 8, 6}, Case{8, 8, 2}, Case{4, 8, 2}, Case{1, 8, 1},
        Case{15, 1, 15}, Case{15, 4, 8}, Case{2, 2, 2}, Case{1, 1, 1}, Case{0, 0, 1}}) {
    EXPECT_EQ(ArchiverThreadsFor(c.cores, c.jobs), c.threads) << c.cores << " / " << c.jobs;
  }
}

}  // namespace
