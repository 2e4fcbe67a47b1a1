// The data file among the files of a work directory: "1CV77.DAT", else "1Cv77Chs.dat",
// each name matched whatever its letter case, as on the file systems the exchange comes
// from.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/system_error.h"

inline constexpr std::string_view kDataFileName = "1CV77.DAT";
inline constexpr std::string_view kSecondDataFileName = "1Cv77Chs.dat";

// What the names of a work directory's entries say about its data file.
struct DataFileNames {
  std::string found;       // the entry filtered: 1CV77.DAT's, else 1Cv77Chs.dat's; empty: none
  std::string unfiltered;  // 1Cv77Chs.dat's entry beside 1CV77.DAT's: packed as it stands
  // Two entries that match one data file name (only where letter case tells names
  // apart), in byte order: which of them is meant cannot be told. Empty when none.
  std::string twin, otherTwin;

  bool operator==(const DataFileNames&) const = default;
};

// The data file's names among the entry names of a work directory.
DataFileNames LookUpDataFile(std::span<const std::string> names);

enum class DataFileSearch { kFound, kNotThere, kTwins, kUnlisted };

// Lists the work directory (whose path ends in a separator) and looks up its data file
// in names. kUnlisted when the directory could not be listed; error then says why.
DataFileSearch FindDataFile(const std::string& workDirectory, DataFileNames& names,
                            SystemError& error);
