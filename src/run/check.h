// exfilter --check PREFIX: the configuration checked without changing anything.
#pragma once

#include <string>

// Reads the two configuration files under the prefix for reading only and prints a
// report: every configuration warning, the state of the source and target
// directories, each enabled base's archive, the archiver, leftover work directories,
// and each base's number of rules of each kind. Writes no log and nothing else.
// Returns 0 when nothing is wrong, 1 otherwise.
int RunConfigurationCheck(const std::string& prefix);
