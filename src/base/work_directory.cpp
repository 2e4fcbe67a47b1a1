// The work directory of one base.
#include "base/work_directory.h"

#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace {
constexpr int kWorkDirectoryLimit = 100000;
}

bool CreateWorkDirectory(const std::string& sourceDirectory, std::string& path) {
  for (int number = 0; number < kWorkDirectoryLimit; ++number) {
    path = JoinPath(sourceDirectory, "TEMP" + IntToText(number)) + kPathSeparator;
    switch (CreateNewDirectory(path)) {
      case CreateDirResult::kCreated:
        return true;
      case CreateDirResult::kNameTaken:
        continue;  // left behind by an earlier base or run, or a file: never reused
      case CreateDirResult::kFailed:
        return false;
    }
  }
  return false;
}
