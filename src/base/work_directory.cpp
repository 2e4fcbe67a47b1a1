// The work directory of one base, and numbered directories in general.
#include "base/work_directory.h"

#include <utility>

#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace {

constexpr int kNumberLimit = 100000;
constexpr std::size_t kMostDigits = 5;  // of a number below kNumberLimit

// directory/stem + number.
std::string NumberedPath(const std::string& directory, std::string_view stem, int number) {
  std::string name(stem);
  name += IntToText(number);
  return JoinPath(directory, name);
}

// A work directory's path ends in a separator: the archiver takes it as a directory.
std::string AsWorkDirectory(std::string path) {
  path += kPathSeparator;
  return path;
}

}  // namespace

bool CreateNumberedDirectory(const std::string& directory, std::string_view stem, std::string& path,
                             HeldDirectory& held, SystemError& error) {
  for (int number = 0; number < kNumberLimit; ++number) {
    path = NumberedPath(directory, stem, number);
    switch (CreateNewDirectory(path, error)) {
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
    if (TryHoldDirectory(path, held) != LockResult::kHeldElsewhere)
      return true;
  }
  // Every name taken: the reason is the last creation's own.
  error = LastSystemError();
  return false;
}

bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path, HeldDirectory& held,
                         SystemError& error) {
  bool created = CreateNumberedDirectory(sourceDirectory, kWorkDirectoryStem, path, held, error);
  path = AsWorkDirectory(std::move(path));
  return created;
}

std::string FirstFreeWorkDirectory(const std::string& sourceDirectory) {
  std::string path;
  for (int number = 0; number < kNumberLimit; ++number) {
    path = NumberedPath(sourceDirectory, kWorkDirectoryStem, number);
    if (!PathExists(path))
      break;
  }
  return AsWorkDirectory(std::move(path));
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
