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
