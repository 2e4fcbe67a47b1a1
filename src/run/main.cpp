// Entry point of exfilter.
#include "run/run_driver.h"

int main(int argc, char** argv) {
  return RunExfilter(argc, argv);
}
