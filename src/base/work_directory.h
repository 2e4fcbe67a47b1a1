// The work directory of one base: a fresh "TEMP" + number directory in the source
// directory; the numbered directories that it and the packing's temporary place are
// made as, each held by this process while it is in use.
#pragma once

#include <string>
#include <string_view>

#include "platform/directory_lock.h"
#include "platform/system_error.h"

// The stems of the two kinds of numbered directory: work directories in the source
// directory, the packing's temporary places in the target directory.
inline constexpr std::string_view kWorkDirectoryStem = "TEMP";
inline constexpr std::string_view kTemporaryPlaceStem = ".exfilter-tmp";

// Creates the first free directory/stem + n for n = 0, 1, ... below 100000, and holds
// it. A taken name is passed over (left behind by an earlier base or run, a file, or a
// directory that another run took and holds first: never reused). path receives the
// directory's path as built (on failure the last one tried). False when a directory
// could not be created for another reason than a taken name, or no number was free;
// error then says why.
bool CreateNumberedDirectory(const std::string& directory, std::string_view stem, std::string& path,
                             HeldDirectory& held, SystemError& error);

// Creates the first free sourceDirectory/TEMPn/ as above; path ends in a separator.
bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path, HeldDirectory& held,
                         SystemError& error);

// The work directory that CreateWorkDirectory would try to make in sourceDirectory
// now, without making anything: the first sourceDirectory/TEMPn/ whose name nothing
// takes. It names the work directory of a run that could not make one.
std::string FirstFreeWorkDirectory(const std::string& sourceDirectory);

// True when name is stem + a number as CreateNumberedDirectory writes it (plain
// digits, no leading zero, below 100000).
bool IsNumberedName(std::string_view name, std::string_view stem);
