// Helpers of the exarc tests: running the archiver and the real tools, and the files of
// a directory.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace exarc_testing {

inline const std::string kExarc = testing_support::BuildProgram("exarc");

struct Finished {
  int status;          // exit status; -1 for a signal, -2 when it had to be stopped
  std::string output;  // standard output and error together
};

// Runs argv (the program found on PATH) in `directory` with some environment variables
// replaced, its output captured, its standard input the null device. A run that hangs
// is stopped after two minutes.
Finished RunTool(const std::vector<std::string>& argv, const std::filesystem::path& directory = {},
                 const std::map<std::string, std::string>& environment = {});

// The argument vectors of the filter's two calls.
std::vector<std::string> ExtractCommand(const std::filesystem::path& archive,
                                        const std::filesystem::path& work);
std::vector<std::string> PackCommand(const std::filesystem::path& target,
                                     const std::filesystem::path& work);

inline const auto& WriteBytes = testing_support::WriteFile;
inline const auto& ReadBytes = testing_support::ReadFile;

using Files = std::map<std::string, std::string>;  // name -> content

// The regular files directly in `directory`, and the names of everything else there
// (which the tests expect to be empty unless they planted something).
Files RegularFilesIn(const std::filesystem::path& directory,
                     std::set<std::string>* others = nullptr);

void WriteFiles(const std::filesystem::path& directory, const Files& files);

}  // namespace exarc_testing
