// The work directory of one base: a fresh "TEMP" + number directory in the source
// directory.
#pragma once

#include <string>

// Creates the first free sourceDirectory/TEMPn/ for n = 0, 1, ... below 100000, passing
// over taken names. path receives the directory's path as built, final separator
// included (on failure the last one tried). False when a directory could not be
// created for another reason than a taken name, or no number was free.
bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path);
