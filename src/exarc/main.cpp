// exarc: the archiver that the filter starts on POSIX, in place of WinRAR. Its exit
// status is the filter's only evidence: 0 only when the whole archive was read, or
// written, made durable and the packed files deleted.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "exarc/command_line.h"
#include "exarc/extract.h"
#include "exarc/pack.h"
#include "exarc/parallel_deflate.h"
#include "exarc/report.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A hostile archive can make libarchive allocate without end (a header that declares
// millions of entries): past 4 GiB of address space that is a failure with its one
// line, out of memory, not a machine driven into swap. A lower limit set from outside
// stays. (AddressSanitizer and ThreadSanitizer have reserved terabytes before main: no
// limit in their builds.)
enum class SpaceLimit { kNone, kOwn, kOutside };

SpaceLimit LimitAddressSpace() {
  constexpr rlim_t kMost = rlim_t{4} << 30;
  rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0)
    return SpaceLimit::kNone;
  if (space.rlim_cur != RLIM_INFINITY && space.rlim_cur <= kMost)
    return SpaceLimit::kOutside;
  if (kAddressSanitizer)
    return space.rlim_cur == RLIM_INFINITY ? SpaceLimit::kNone : SpaceLimit::kOutside;
  space.rlim_cur = space.rlim_max == RLIM_INFINITY ? kMost : std::min(kMost, space.rlim_max);
  return setrlimit(RLIMIT_AS, &space) == 0 ? SpaceLimit::kOwn : SpaceLimit::kNone;
}

// Under an address-space limit the compression threads share few malloc arenas: glibc
// reserves 64 MiB of address space for each further one, up to eight a core, which the
// limit would soon take up. Under a tight limit from outside they share one; under the
// archiver's own, eight (512 MiB), which hold their pace. Set before any thread starts.
void ShareArenas(SpaceLimit limit) {
#ifdef M_ARENA_MAX
  if (limit != SpaceLimit::kNone)
    mallopt(M_ARENA_MAX, limit == SpaceLimit::kOutside ? 1 : 8);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  ShareArenas(LimitAddressSpace());
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<exarc::Command> command = exarc::ParseCommandLine(words);
  if (!command) {
    std::fputs(exarc::kUsage, stderr);
    return kUsageError;
  }
  // libarchive converts Unicode names through the locale's character set: in the C
  // locale it loses every one of them.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    exarc::ReportFailure("C.UTF-8", "locale not available");
    return kFailure;
  }
  const int threads = exarc::CompressionThreads(std::getenv("EXARC_THREADS"));
  // Memory that runs out is a failure with its one line, like any other: what was
  // allocated goes with the unwinding, and nothing half-written is reported as done.
  try {
    bool done = command->mode == exarc::Mode::kExtract
                    ? exarc::ExtractArchive(command->archive, command->work_directory)
                    : exarc::PackDirectory(command->archive, command->work_directory, threads);
    return done ? kSuccess : kFailure;
  } catch (const std::bad_alloc&) {
    exarc::ReportFailure(command->archive, "out of memory");
    return kFailure;
  }
}
