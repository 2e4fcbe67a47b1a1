// The operator's time limit for archiver calls.
#include "run/archiver_seconds.h"

#include <cstdlib>

// Reads a limit in seconds digit by digit, with 0 for unset or unusable text.
long long ArchiverSeconds(std::string_view text) {
  constexpr long long kYear = 366LL * 24 * 60 * 60;
  if (text.empty())
    return 0;
  long long seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    seconds = seconds * 10 + (c - '0');
    // Checking after each digit keeps seconds below 316224010, so a long run of digits cannot
    // overflow.
    if (seconds > kYear)
      return 0;
  }
  return seconds;
}

long long ArchiverSecondsFromEnvironment() {
  const char* value = std::getenv("EXFILTER_ARCHIVER_SECONDS");
  return value == nullptr ? 0 : ArchiverSeconds(value);
}
