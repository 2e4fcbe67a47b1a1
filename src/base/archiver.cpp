// The outside archiver, started as a separate process with an argument vector: no
// command interpreter ever sees a path.
#include "base/archiver.h"

#include "base/work_directory.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/remove_tree.h"

namespace {

// The last part of a configured archive name. The name is joined to the directories as
// it stands, but a directory part in it ("../b1.zip") must not take the archiver's
// output out of the temporary directory, onto a name that consumers read.
std::string LastNamePart(const std::string& archiveName) {
#ifdef _WIN32
  std::size_t separator = archiveName.find_last_of("\\/");
#else
  std::size_t separator = archiveName.rfind(kPathSeparator);
#endif
  return separator == std::string::npos ? archiveName : archiveName.substr(separator + 1);
}

}  // namespace

bool UnpackArchive(const std::string& archivePath, const std::string& workDirectory) {
  return RunProgram(
             {ArchiverPath(), "e", "-y", "-ibck", "-o+", archivePath, "*.*", workDirectory}) == 0;
}

bool PackIntoTarget(const std::string& workDirectory, const std::string& targetDirectory,
                    const std::string& archiveName) {
  // A fresh directory inside targetDirectory, under a name that consumers of the
  // target's archives never match. A missing targetDirectory is not created.
  std::string temporary;
  if (!CreateNumberedDirectory(targetDirectory, ".exfilter-tmp", temporary))
    return false;
  // The archive keeps its own name in the temporary directory: the archiver picks the
  // format by its extension.
  const std::string packed = JoinPath(temporary, LastNamePart(archiveName));
  const std::string target = JoinPath(targetDirectory, archiveName);
  bool built =
      RunProgram({ArchiverPath(), "a", "-y", "-ibck", "-ep", "-df", packed, workDirectory}) == 0 &&
      PathExists(packed);
  bool ok = built && RenameOver(packed, target);
  // The archiver has deleted what it packed; when the archive cannot take the target's
  // place, its files go back, so that the work directory left behind holds them.
  if (built && !ok)
    UnpackArchive(packed, workDirectory);
  RemoveTree(temporary);
  return ok;
}
