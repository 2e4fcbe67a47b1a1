// The work directory of one base: a fresh "TEMP" + number directory in the source
// directory; and the numbered directories that it and the packing's temporary place
// are made as.
#pragma once

#include <string>
#include <string_view>

// Creates the first free directory/stem + n for n = 0, 1, ... below 100000, passing
// over taken names (left behind by an earlier base or run, or a file: never reused).
// path receives the directory's path as built (on failure the last one tried). False
// when a directory could not be created for another reason than a taken name, or no
// number was free.
bool CreateNumberedDirectory(const std::string& directory, std::string_view stem,
                             std::string& path);

// Creates the first free sourceDirectory/TEMPn/ as above; path ends in a separator.
bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path);
