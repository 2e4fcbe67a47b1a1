// The operator's time limit for archiver calls, read once where a run starts.
#pragma once

#include <string_view>

// The value of EXFILTER_ARCHIVER_SECONDS (ArchiverSeconds), 0 when it is not set.
long long ArchiverSecondsFromEnvironment();

// A positive whole number of seconds, plain decimal digits, at most a year; 0 (the limit
// by size) for anything else.
long long ArchiverSeconds(std::string_view text);
