// The work directory of one base, and numbered directories in general.
#include "base/work_directory.h"

#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace {
constexpr int kNumberLimit = 100000;
constexpr std::size_t kMostDigits = 5;  // of a number below kNumberLimit
}  // namespace

bool CreateNumberedDirectory(const std::string& directory, std::string_view stem, std::string& path,
                             HeldDirectory& held) {
  std::string name(stem);
  for (int number = 0; number < kNumberLimit; ++number) {
    name.resize(stem.size());
    name += IntToText(number);
    path = JoinPath(directory, name);
    switch (CreateNewDirectory(path)) {
      case CreateDirResult::kCreated:
        break;
      case CreateDirResult::kNameTaken:
        continue;
      case CreateDirResult::kFailed:
        return false;
    }
    // Between its creation and the hold, another run's sweep may take the new empty
    // directory for a leftover and remove it: then the name is passed over too. Where
    // the file system offers no hold, the directory is used without one.
    if (TryHoldDirectory(path, held) != HoldResult::kHeldElsewhere)
      return true;
  }
  return false;
}

bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path,
                         HeldDirectory& held) {
  bool created = CreateNumberedDirectory(sourceDirectory, kWorkDirectoryStem, path, held);
  path += kPathSeparator;
  return created;
}

bool IsNumberedName(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem))
    return false;
  std::string_view digits = name.substr(stem.size());
  if (digits.empty() || digits.size() > kMostDigits || (digits[0] == '0' && digits.size() > 1))
    return false;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}
