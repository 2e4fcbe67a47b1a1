// The order of one whole run, from the argument to the exit status.
#pragma once

// Runs the filter with the program's arguments; returns the exit status: 0 when the
// run reached its end, whatever happened to the bases, 1 when it stopped early.
int RunExfilter(int argc, char** argv);
