// The checks of the fuzz targets. Under libFuzzer a failed check prints its reason and
// aborts, which the fuzzer reports as a finding with the input that caused it; in the
// replay test of the normal suite it throws, so that the test names the input.
#pragma once

#include <string_view>

// Reports a broken property; never returns.
[[noreturn]] void FuzzFailed(std::string_view what);

#define FUZZ_CHECK(condition)                                             \
  do {                                                                    \
    if (!(condition))                                                     \
      FuzzFailed(__FILE__ ":" FUZZ_CHECK_LINE(__LINE__) ": " #condition); \
  } while (false)
#define FUZZ_CHECK_LINE(line) FUZZ_CHECK_TEXT(line)
#define FUZZ_CHECK_TEXT(line) #line
