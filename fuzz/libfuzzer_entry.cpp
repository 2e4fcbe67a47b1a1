// The entry point of one libFuzzer program: EXFILTER_FUZZ_TARGET names the target
// function it runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

// Standard error as it was at the start: libFuzzer's -close_fd_mask=2 closes it later,
// keeping a copy only for its own and the sanitizers' reports.
int reportFd = STDERR_FILENO;

}  // namespace

void FuzzFailed(std::string_view what) {
  const std::string line = "fuzz check failed: " + std::string(what) + "\n";
  if (write(reportFd, line.data(), line.size()) < 0)
    std::perror("fuzz check failed");
  std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int copy = dup(STDERR_FILENO);
  if (copy >= 0)
    reportFd = copy;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return EXFILTER_FUZZ_TARGET(data, size);
}
