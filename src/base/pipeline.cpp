// One base through the whole exchange cycle. Each step either succeeds or logs one
// line and abandons the base: its work directory stays on disk for inspection, and the
// target directory is left as it was.
#include "base/pipeline.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/archiver.h"
#include "base/data_file.h"
#include "base/work_directory.h"
#include "brace/reader.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/exchange_shape.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/remove_tree.h"

namespace {

void LogBase(const BaseEntry& entry, std::string_view message) {
  WriteLogLine({"-", entry.name, message});
}

void LogBasePath(const BaseEntry& entry, std::string_view message, const std::string& path) {
  WriteLogLine({"-", entry.name, message, path, msg::kPathClose});
}

// The two count lines of a filter that counted; none for a filter that met an empty
// list.
void LogCounts(const std::optional<FilterCounts>& counts, std::string_view before,
               std::string_view after) {
  if (!counts)
    return;
  WriteLogLine({before, IntToText(counts->before)});
  WriteLogLine({after, IntToText(counts->after)});
}

// Reads, filters and rewrites the data file. False when the base is abandoned.
bool FilterDataFile(const RuleTable& rules, const BaseEntry& entry, const std::string& dataPath) {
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
  if (BraceList* documents = FindGroupList(root, kDocumentsHeader)) {
    LogCounts(FilterDocuments(*documents, entry.name, rules), msg::kDocumentsBefore,
              msg::kDocumentsAfter);
  }
  LogBase(entry, msg::kCatalogs);
  if (BraceList* catalogs = FindGroupList(root, kCatalogsHeader)) {
    LogCounts(FilterCatalog(tree, *catalogs, entry.name, rules), msg::kCatalogItemsBefore,
              msg::kCatalogItemsAfter);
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

void ProcessBase(const PipelineSettings& settings, const BaseEntry& entry) {
  LogBase(entry, msg::kArchiveStarted);
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);

  std::string workDirectory;
  if (!CreateWorkDirectory(settings.sourceDirectory, workDirectory)) {
    LogBasePath(entry, msg::kWorkDirFailed, workDirectory);
    return;
  }

  std::string dataPath;
  if (!UnpackArchive(archivePath, workDirectory) || !FindDataFile(workDirectory, dataPath)) {
    LogBase(entry, msg::kUnpackFailed);
    return;
  }

  if (!FilterDataFile(settings.rules, entry, dataPath))
    return;

  if (!PackIntoTarget(workDirectory, settings.targetDirectory, entry.archiveName)) {
    LogBase(entry, msg::kPackFailed);
    return;
  }
  RemoveTree(workDirectory);
}
