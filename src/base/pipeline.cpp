// One base through the whole exchange cycle. Each step either succeeds or logs its
// failure line, and the reason line after it, and abandons the base: its work
// directory is removed (the source archive still holds everything it held), except
// after a failed packing, where it keeps the filtered data until the next run; the
// target directory is left as it was.
#include "base/pipeline.h"

#include <cstdint>
#include <exception>
#include <new>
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
#include "platform/directory_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"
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
void LogFormatReason(const BraceTree& tree, int readDepth, const std::string& path) {
  WriteReasonLine(ExchangeFaultReason(tree, readDepth, path));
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

// Reads, filters and rewrites the data file, the tree held in tree. False when the base
// is abandoned.
bool FilterTree(const RuleTable& rules, const BaseEntry& entry, const std::string& dataPath,
                BraceTree& tree) {
  std::string bytes;
  // Opened for reading and writing, as it is rewritten later.
  if (!ReadWholeFile(dataPath, bytes, /*forWriting=*/true)) {
    SystemError error = LastSystemError();
    LogBasePath(entry, msg::kDataOpenFailed, dataPath);
    LogSystemReason(msg::kReasonDataUnopenable, dataPath, error);
    return false;
  }
  LogBase(entry, msg::kLoading);
  BraceRead read = ParseBraceText(std::move(bytes));
  tree = std::move(read.tree);
  if (!IsCompleteExchange(tree, read.depth)) {
    LogBasePath(entry, msg::kDataFormatFailed, dataPath);
    LogFormatReason(tree, read.depth, dataPath);
    return false;
  }
  const BraceItem root = RootGroup(tree);

  LogBase(entry, msg::kDocuments);
  if (BraceItem documents = FindGroup(tree, root, kDocumentsHeader); documents != kNoItem) {
    LogCounts(FilterDocuments(tree, documents, entry.name, rules), msg::kDocumentsBefore,
              msg::kDocumentsAfter);
  }
  LogBase(entry, msg::kCatalogs);
  if (BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader); catalogs != kNoItem) {
    LogCounts(FilterCatalog(tree, catalogs, entry.name, rules), msg::kCatalogItemsBefore,
              msg::kCatalogItemsAfter);
  }
  // A rewritten record that the tree could not take: nothing is written.
  if (tree.tooLarge) {
    LogBasePath(entry, msg::kDataFormatFailed, dataPath);
    LogFormatReason(tree, read.depth, dataPath);
    return false;
  }

  LogBase(entry, msg::kWriteStarted);
  SystemError writeError;
  bool written = RewriteDataFile(dataPath, tree, root, writeError);
  FreeTree(tree);
  if (!written) {
    LogBasePath(entry, msg::kDataWriteFailed, dataPath);
    LogSystemReason(msg::kReasonDataUnwritable, dataPath, writeError);
    return false;
  }
  LogBase(entry, msg::kWriteFinished);
  return true;
}

// FilterTree, with memory exhaustion and any other exception while the data file is
// read, filtered or written taken as this base's failure: the tree is freed first, so
// that the lines after it and the next bases have the memory back.
bool FilterDataFile(const RuleTable& rules, const BaseEntry& entry, const std::string& dataPath) {
  BraceTree tree;
  bool outOfMemory = false;
  std::string fault;
  try {
    return FilterTree(rules, entry, dataPath, tree);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& e) {
    FreeTree(tree);
    fault = e.what();
  } catch (...) {
  }
  FreeTree(tree);
  LogBasePath(entry, msg::kOutOfMemory, dataPath);
  if (outOfMemory)
    WriteReasonLine(msg::kReasonMemoryExhausted);
  else
    WriteReasonLine({msg::kReasonProcessingFault, fault});
  return false;
}

// Unpacks the base's archive and finds its data file. False when the base is abandoned.
bool UnpackBase(const BaseEntry& entry, const std::string& archivePath,
                const std::string& workDirectory, std::string& dataPath) {
  std::string reason;
  if (!UnpackArchive(archivePath, workDirectory, reason)) {
    LogBase(entry, msg::kUnpackFailed);
    WriteReasonLine(reason);
    return false;
  }
  switch (FindDataFile(workDirectory, dataPath)) {
    case DataFileSearch::kFound:
      return true;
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
  return false;
}

}  // namespace

bool ProcessBase(const PipelineSettings& settings, const BaseEntry& entry) {
  LogBase(entry, msg::kArchiveStarted);
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);

  std::string workDirectory;
  HeldDirectory held;
  if (!CreateWorkDirectory(settings.sourceDirectory, workDirectory, held)) {
    SystemError error = LastSystemError();
    LogBasePath(entry, msg::kWorkDirFailed, workDirectory);
    LogSystemReason(msg::kReasonWorkDirNotMade, workDirectory, error);
    return false;
  }

  std::string dataPath;
  if (!UnpackBase(entry, archivePath, workDirectory, dataPath) ||
      !FilterDataFile(settings.rules, entry, dataPath)) {
    RemoveHeldDirectory(workDirectory, held);
    return false;
  }

  std::string reason;
  if (!PackIntoTarget(workDirectory, settings.targetDirectory, entry.archiveName, reason)) {
    LogBase(entry, msg::kPackFailed);
    WriteReasonLine({reason, msg::kReasonWorkKept, workDirectory, ")"});
    return false;
  }
  const std::string target = JoinPath(settings.targetDirectory, entry.archiveName);
  std::uint64_t bytes = 0;
  long long size = RegularFileSize(target, bytes) ? static_cast<long long>(bytes) : -1;
  WriteReasonLine({msg::kDelivered, target, msg::kDeliveredBytes, IntToText(size)});
  RemoveHeldDirectory(workDirectory, held);
  return true;
}
