// The work directory of one base, and numbered directories in general.
#include "base/work_directory.h"

#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace {
constexpr int kNumberLimit = 100000;
}

bool CreateNumberedDirectory(const std::string& directory, std::string_view stem,
                             std::string& path) {
  std::string name(stem);
  for (int number = 0; number < kNumberLimit; ++number) {
    // Cuts off the number of the last try, so the name is the stem with one number after it:
    // TEMP0, then TEMP1, not TEMP01.
    name.resize(stem.size());
    name += IntToText(number);
    path = JoinPath(directory, name);
    switch (CreateNewDirectory(path)) {
      case CreateDirResult::kCreated:
        return true;
      case CreateDirResult::kNameTaken:
        continue;
      case CreateDirResult::kFailed:
        return false;
    }
  }
  return false;
}

bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path) {
  bool created = CreateNumberedDirectory(sourceDirectory, "TEMP", path);
  // The separator is added on failure too, so a caller that reports the path shows the last name
  // tried with a separator after it.
  path += kPathSeparator;
  return created;
}
