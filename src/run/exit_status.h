// The exit statuses of exfilter, the one answer a scheduler sees.
#pragma once

// The run reached its end and every enabled base was delivered; also --help and
// --version.
inline constexpr int kExitDelivered = 0;
// The run stopped early (no argument, a configuration file missing or not openable),
// or was refused (a bad command line, another run on the same prefix).
inline constexpr int kExitStopped = 1;
// The run reached its end, but a base failed or a log line could not be written.
inline constexpr int kExitWithFailures = 2;
// The run reached its end and every enabled base was delivered, but a warning line
// was written: what was delivered may not be what was meant, so a scheduler that
// takes any other status than 0 as a failure shows it until the cause is mended.
inline constexpr int kExitInDoubt = 3;

// The status of a run or dry run that reached its end: a failure wins over a doubt.
inline constexpr int EndStatus(bool failed, bool warned) {
  if (failed)
    return kExitWithFailures;
  return warned ? kExitInDoubt : kExitDelivered;
}
