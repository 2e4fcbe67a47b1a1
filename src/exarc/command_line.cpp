// The archiver's command line: the two forms the filter uses, and nothing else.
#include "exarc/command_line.h"

#include <array>

namespace exarc {

// One line, as every failure of the archiver is reported.
const char kUsage[] =
    "exarc: usage: exarc e -y -ibck -o+ ARCHIVE *.* WORKDIR/ (extracts the regular files of "
    "ARCHIVE into WORKDIR under their bare names) or exarc a -y -ibck -ep -df TARGET WORKDIR/ "
    "(packs the regular files at the top of WORKDIR into TARGET, format by its extension: .7z, "
    ".tar, .tar.gz, .tgz, anything else ZIP, then deletes them)\n";

namespace {

// Both forms are seven words; the paths stand at these positions, the rest are fixed.
constexpr size_t kWordCount = 7;
constexpr size_t kWorkDirectoryIndex = 6;

struct Form {
  Mode mode;
  std::array<const char*, kWordCount> words;  // nullptr where a path stands
  size_t archive_index;
};

constexpr Form kForms[] = {
    {Mode::kExtract, {"e", "-y", "-ibck", "-o+", nullptr, "*.*", nullptr}, 4},
    {Mode::kPack, {"a", "-y", "-ibck", "-ep", "-df", nullptr, nullptr}, 5},
};

bool Matches(const Form& form, const std::vector<std::string_view>& words) {
  for (size_t i = 0; i < kWordCount; ++i) {
    if (form.words[i] != nullptr && words[i] != form.words[i])
      return false;
  }
  return true;
}

}  // namespace

std::optional<Command> ParseCommandLine(const std::vector<std::string_view>& words) {
  if (words.size() != kWordCount)
    return std::nullopt;
  for (const Form& form : kForms) {
    if (!Matches(form, words))
      continue;
    std::string_view archive = words[form.archive_index];
    std::string_view work_directory = words[kWorkDirectoryIndex];
    if (archive.empty() || work_directory.empty() || work_directory.back() != '/')
      return std::nullopt;
    return Command{form.mode, std::string(archive), std::string(work_directory)};
  }
  return std::nullopt;
}

}  // namespace exarc
