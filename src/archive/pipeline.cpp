// One base through the whole exchange cycle. Each step either succeeds or logs one
// line and abandons the base: its work directory stays on disk for inspection, and the
// target directory is left as it was.
#include "archive/pipeline.h"

#include <string>
#include <string_view>

#include "archive/archiver.h"
#include "archive/data_file.h"
#include "archive/remove_tree.h"
#include "archive/work_directory.h"
#include "brace/reader.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "run/messages.h"
#include "run/process_values.h"
#include "run/run_log.h"

namespace {

void LogBase(const BaseEntry& entry, std::string_view message) {
  WriteLogLine({"-", entry.name, message});
}

void LogBasePath(const BaseEntry& entry, std::string_view message, const std::string& path) {
  WriteLogLine({"-", entry.name, message, path, msg::kPathClose});
}

// The children of the root-list group with this header, or null when the root list has
// no such group or the group has no list.
BraceList* FindGroupList(BraceList& root, std::string_view header) {
  BraceItem* group = FindGroup(root, header);
  return group != nullptr ? group->children : nullptr;
}

// Reads, filters and rewrites the data file. False when the base is abandoned.
bool FilterDataFile(const BaseEntry& entry, const std::string& dataPath) {
  std::string bytes;
  // Opened for reading and writing, as it is rewritten later.
  if (!ReadWholeFile(dataPath, bytes, /*forWriting=*/true)) {
    LogBasePath(entry, msg::kDataOpenFailed, dataPath);
    return false;
  }
  LogBase(entry, msg::kLoading);
  BraceTree tree = ParseBraceText(std::move(bytes));
  if (!IsCompleteExchange(tree)) {
    LogBasePath(entry, msg::kDataFormatFailed, dataPath);
    return false;
  }
  BraceList& root = *CurrentItem(*tree.top)->children;

  LogBase(entry, msg::kDocuments);
  if (BraceList* documents = FindGroupList(root, "\"Documents\"")) {
    FilterDocuments(*documents, entry.name, ruleTable);
  }
  LogBase(entry, msg::kCatalogs);
  if (BraceList* catalogs = FindGroupList(root, "\"References\"")) {
    FilterCatalog(tree, *catalogs, entry.name, ruleTable);
  }

  LogBase(entry, msg::kWriteStarted);
  bool written = RewriteDataFile(dataPath, root);
  FreeTree(tree);
  if (!written) {
    LogBasePath(entry, msg::kDataWriteFailed, dataPath);
    return false;
  }
  LogBase(entry, msg::kWriteFinished);
  return true;
}

}  // namespace

void ProcessBase(const BaseEntry& entry) {
  LogBase(entry, msg::kArchiveStarted);
  const std::string archivePath = sourceDirectory + kPathSeparator + entry.archiveName;

  std::string workDirectory;
  if (!CreateWorkDirectory(sourceDirectory, workDirectory)) {
    LogBasePath(entry, msg::kWorkDirFailed, workDirectory);
    return;
  }

  std::string dataPath;
  if (!UnpackArchive(archivePath, workDirectory) || !FindDataFile(workDirectory, dataPath)) {
    LogBase(entry, msg::kUnpackFailed);
    return;
  }

  if (!FilterDataFile(entry, dataPath))
    return;

  if (!PackIntoTarget(workDirectory, targetDirectory, entry.archiveName)) {
    LogBase(entry, msg::kPackFailed);
    return;
  }
  RemoveTree(workDirectory);
}
