// The number of bases at once, and the archiver's share of the cores.
#include "run/jobs.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/machine.h"

namespace {

constexpr int kMostDefaultJobs = 8;
constexpr int kMostJobs = 256;

}  // namespace

int DefaultJobs(int cores, std::uint64_t availableMemory, std::uint64_t addressSpaceLimit) {
  std::uint64_t jobs = static_cast<std::uint64_t>(std::clamp(cores, 1, kMostDefaultJobs));
  // With 15 cores and memory for three and a half bases, the clamp gives 8 and the division lowers
  // it to 3.
  if (availableMemory > 0)
    jobs = std::min(jobs, availableMemory / kMemoryPerBase);
  if (addressSpaceLimit > 0)
    jobs = std::min(jobs, addressSpaceLimit / kAddressSpacePerBase);
  // Memory for less than one base divides to 0; a run still needs one job.
  return std::max(static_cast<int>(jobs), 1);
}

int JobsSetting(std::string_view text) {
  // Three digits at most keep the value below 1000, so it cannot overflow. The leading zero test
  // refuses both "0" and "08".
  if (text.empty() || text.size() > 3 || text[0] == '0')
    return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + (c - '0');
  }
  return value <= kMostJobs ? value : 0;
}

int JobsFromEnvironment() {
  const char* value = std::getenv("EXFILTER_JOBS");
  if (const int jobs = JobsSetting(value == nullptr ? "" : value); jobs > 0)
    return jobs;
  return DefaultJobs(UsableCores(), AvailableMemory(), AddressSpaceLimit());
}

int ArchiverThreadsFor(int cores, int jobs) {
  cores = std::max(cores, 1);
  jobs = std::max(jobs, 1);
  // The share is rounded up before doubling: 17 cores over 8 jobs give 3, so 6 threads.
  return std::min(cores, 2 * ((cores + jobs - 1) / jobs));
}

void ShareArchiverThreads(int jobs) {
  if (jobs <= 1 || std::getenv("EXARC_THREADS") != nullptr)
    return;
  const std::string threads = std::to_string(ArchiverThreadsFor(UsableCores(), jobs));
#ifdef _WIN32
  _putenv_s("EXARC_THREADS", threads.c_str());
#else
  // The final 0 leaves an existing value in place.
  setenv("EXARC_THREADS", threads.c_str(), 0);
#endif
}
