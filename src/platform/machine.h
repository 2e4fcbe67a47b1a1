// What the machine offers the process: its cores and its free memory, as a run sizes
// how many bases it processes at once.
#pragma once

#include <cstdint>

// The cores this process may run on (its affinity mask), at least 1.
int UsableCores();

// The memory the system could give without swapping (Linux: MemAvailable; Windows:
// the available physical memory), in bytes; 0 when unknown.
std::uint64_t AvailableMemory();

// The limit on the process's address space (POSIX RLIMIT_AS), in bytes; 0 when there is
// none.
std::uint64_t AddressSpaceLimit();
