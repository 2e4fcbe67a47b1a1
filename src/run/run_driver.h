// The order of one whole run, from the prefix to the exit status.
#pragma once

#include <string>

// Runs the filter on the prefix; returns the exit status (run/exit_status.h): 0 when
// every enabled base was delivered, 1 when the run stopped early or another run holds
// the prefix, 2 when it reached its end but a base failed or the log lost a line.
int RunExfilter(const std::string& prefix);

// A run started without an argument: its one complaint goes to "log.txt" in the
// current directory, and the status is 1.
int RunWithoutArgument();
