// The archiver's command line: the two forms the filter uses, and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exarc {

enum class Mode { kExtract, kPack };

struct Command {
  Mode mode = Mode::kExtract;
  std::string archive;         // the archive read (e) or written (a)
  std::string work_directory;  // with its final '/'
};

// The words after the program name, in one of these forms exactly:
//   e -y -ibck -o+ ARCHIVE *.* WORKDIR/
//   a -y -ibck -ep -df TARGET WORKDIR/
// Any other command line gives nullopt.
std::optional<Command> ParseCommandLine(const std::vector<std::string_view>& words);

// What to print when ParseCommandLine refuses a command line.
extern const char kUsage[];

}  // namespace exarc
