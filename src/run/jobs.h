// How many bases a run processes at once (EXFILTER_JOBS), and how the archiver's
// threads are shared out among them; read once where a run starts.
#pragma once

#include <cstdint>
#include <string_view>

// What a base is taken to need at most while it is processed: the archiver's own
// memory (its compression threads' buffers) and the data file's one pass, which holds
// one top-level record and fixed buffers.
inline constexpr std::uint64_t kMemoryPerBase = 96ull << 20;

// What a base at once takes of a limited address space: kMemoryPerBase, and its
// thread's stack and allocation arena (reserved, if little of them is used).
inline constexpr std::uint64_t kAddressSpacePerBase = 192ull << 20;

// Bases processed at once when EXFILTER_JOBS does not say: the usable cores, at most 8,
// no more than availableMemory (0: unknown) holds at kMemoryPerBase each, and no more
// than an address-space limit (0: none) holds at kAddressSpacePerBase each; at least 1.
int DefaultJobs(int cores, std::uint64_t availableMemory, std::uint64_t addressSpaceLimit = 0);

// EXFILTER_JOBS's value: a whole number from 1 to 256 in plain decimal digits; 0 (the
// default) for anything else.
int JobsSetting(std::string_view text);

// The number of bases at once for this run: EXFILTER_JOBS, or DefaultJobs of this
// machine.
int JobsFromEnvironment();

// The compression threads each archiver gets when jobs of them run on cores: twice the
// cores shared out (rounded up), at most the cores. While other bases unpack or filter
// on one thread each, or wait for their turn, or when the last bases of a run pack
// alone, the packers take up the cores left idle; when all pack at once the system
// shares the cores out among twice as many threads as there are, which costs little.
int ArchiverThreadsFor(int cores, int jobs);

// Sets EXARC_THREADS for the archivers this run starts when several run at once, unless
// the run's own environment already set it: that value passes through unchanged.
void ShareArchiverThreads(int jobs);
