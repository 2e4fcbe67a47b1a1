// The outside archiver, started as a separate process with an argument vector: no
// command interpreter ever sees a path.
#include "archive/archiver.h"

#include "archive/remove_tree.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "run/run_log.h"

namespace {

constexpr int kTemporaryLimit = 100000;

// A fresh directory inside targetDirectory, under a name that consumers of the
// target's archives never match. A missing targetDirectory is not created.
bool CreateTemporaryDirectory(const std::string& targetDirectory, std::string& path) {
  for (int number = 0; number < kTemporaryLimit; ++number) {
    path = targetDirectory + kPathSeparator + ".exfilter-tmp" + IntToText(number);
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

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& workDirectory) {
  return RunProgram(
             {ArchiverPath(), "e", "-y", "-ibck", "-o+", archivePath, "*.*", workDirectory}) == 0;
}

bool PackIntoTarget(const std::string& workDirectory, const std::string& targetDirectory,
                    const std::string& archiveName) {
  std::string temporary;
  if (!CreateTemporaryDirectory(targetDirectory, temporary))
    return false;
  // The archive keeps its own name in the temporary directory: the archiver picks the
  // format by its extension.
  const std::string packed = temporary + kPathSeparator + archiveName;
  const std::string target = targetDirectory + kPathSeparator + archiveName;
  bool ok =
      RunProgram({ArchiverPath(), "a", "-y", "-ibck", "-ep", "-df", packed, workDirectory}) == 0 &&
      PathExists(packed) && ReplaceFile(packed, target);
  RemoveTree(temporary);
  return ok;
}
