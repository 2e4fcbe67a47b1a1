// One base through the whole exchange cycle. Each step either succeeds or logs its
// failure line, and the reason line after it, and abandons the base: its work
// directory stays on disk for inspection, and the target directory is left as it was.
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
#include "platform/system_error.h"

namespace {

void LogBase(const BaseEntry& entry, std::string_view message) {
  WriteLogLine({"-", entry.name, message});
}

void LogBasePath(const BaseEntry& entry, std::string_view message, const std::string& path) {
  WriteLogLine({"-", entry.name, message, path, msg::kPathClose});
}

// "TEXT(PATH): the system's reason" as a reason line.
void LogSystemReason(std::string_view text, const std::string& path, SystemError error) {
  WriteReasonLine({text, path, "): ", SystemErrorText(error)});
}

// Why the data file is not one complete exchange text.
void LogFormatReason(const BraceTree& tree, const std::string& path) {
  switch (FindExchangeFault(tree)) {
    case ExchangeFault::kOpenLists:
      WriteReasonLine({msg::kReasonOpenLists, IntToText(tree.depth), " (", path, ")"});
      return;
    case ExchangeFault::kUnmatchedClose:
      WriteReasonLine({msg::kReasonUnmatchedClose, path, ")"});
      return;
    case ExchangeFault::kNoOuterGroup:
      WriteReasonLine({msg::kReasonNoOuterList, path, ")"});
      return;
    case ExchangeFault::kRootNotText:
    case ExchangeFault::kNone:
      WriteReasonLine({msg::kReasonRootNotText, path, ")"});
      return;
  }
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
    SystemError error = LastSystemError();
    LogBasePath(entry, msg::kDataOpenFailed, dataPath);
    LogSystemReason(msg::kReasonDataUnopenable, dataPath, error);
    return false;
  }
  LogBase(entry, msg::kLoading);
  BraceTree tree = ParseBraceText(std::move(bytes));
  if (!IsCompleteExchange(tree)) {
    LogBasePath(entry, msg::kDataFormatFailed, dataPath);
    LogFormatReason(tree, dataPath);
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
  SystemError writeError;
  bool written = RewriteDataFile(dataPath, root, writeError);
  FreeTree(tree);
  if (!written) {
    LogBasePath(entry, msg::kDataWriteFailed, dataPath);
    LogSystemReason(msg::kReasonDataUnwritable, dataPath, writeError);
    return false;
  }
  LogBase(entry, msg::kWriteFinished);
  return true;
}

}  // namespace

bool ProcessBase(const PipelineSettings& settings, const BaseEntry& entry) {
  LogBase(entry, msg::kArchiveStarted);
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);

  std::string workDirectory;
  if (!CreateWorkDirectory(settings.sourceDirectory, workDirectory)) {
    SystemError error = LastSystemError();
    LogBasePath(entry, msg::kWorkDirFailed, workDirectory);
    LogSystemReason(msg::kReasonWorkDirNotMade, workDirectory, error);
    return false;
  }

  std::string reason;
  if (!UnpackArchive(archivePath, workDirectory, reason)) {
    LogBase(entry, msg::kUnpackFailed);
    WriteReasonLine(reason);
    return false;
  }
  std::string dataPath;
  switch (FindDataFile(workDirectory, dataPath)) {
    case DataFileSearch::kFound:
      break;
    case DataFileSearch::kNotThere:
      LogBase(entry, msg::kUnpackFailed);
      WriteReasonLine({msg::kReasonNoDataFile, archivePath, ")"});
      return false;
    case DataFileSearch::kUnlisted: {
      SystemError error = LastSystemError();
      LogBase(entry, msg::kUnpackFailed);
      LogSystemReason(msg::kReasonWorkDirUnreadable, workDirectory, error);
      return false;
    }
  }

  if (!FilterDataFile(settings.rules, entry, dataPath))
    return false;

  if (!PackIntoTarget(workDirectory, settings.targetDirectory, entry.archiveName, reason)) {
    LogBase(entry, msg::kPackFailed);
    WriteReasonLine({reason, msg::kReasonWorkKept, workDirectory, ")"});
    return false;
  }
  RemoveTree(workDirectory);
  return true;
}
