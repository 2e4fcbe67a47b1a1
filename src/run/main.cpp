// Entry point of exfilter.
#include <cstring>

#include "run/check.h"
#include "run/dry_run.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--check") == 0)
    return RunConfigurationCheck(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--dry-run") == 0)
    return RunDryRun(argv[2]);
  return RunExfilter(argc, argv);
}
