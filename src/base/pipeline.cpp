// One base through the whole exchange cycle. Each step either succeeds or logs one
// line and abandons the base: its work directory is removed (the source archive still
// holds everything it held), except after a failed packing, where it keeps the filtered
// data until the next run; the target directory is left as it was.
#include "base/pipeline.h"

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
#include "platform/durable.h"
#include "platform/fs.h"
#include "platform/path.h"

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

// Reads, filters and rewrites the data file, the tree held in tree. False when the base
// is abandoned.
bool FilterTree(const RuleTable& rules, const BaseEntry& entry, const std::string& dataPath,
                BraceTree& tree) {
  std::string bytes;
  // Opened for reading and writing, as it is rewritten later.
  if (!ReadWholeFile(dataPath, bytes, /*forWriting=*/true)) {
    LogBasePath(entry, msg::kDataOpenFailed, dataPath);
    return false;
  }
  LogBase(entry, msg::kLoading);
  tree = ParseBraceText(std::move(bytes));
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

// The words of an exception, as one line of the log: control characters become
// blanks.
std::string OneLine(const char* text) {
  std::string line = text;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = ' ';
  }
  return line;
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
    fault = OneLine(e.what());
  } catch (...) {
  }
  FreeTree(tree);
  LogBasePath(entry, msg::kOutOfMemory, dataPath);
  if (outOfMemory)
    WriteLogLine({msg::kMemoryExhausted});
  else
    WriteLogLine({msg::kProcessingFault, fault});
  return false;
}

// Unpacks the base's archive and finds its data file. False when the base is abandoned.
bool UnpackBase(const BaseEntry& entry, const std::string& archivePath,
                const std::string& workDirectory, std::string& dataPath) {
  // The archiver would wait on a FIFO, or read a device, in the archive's place.
  if (KindOfFile(archivePath) == FileKind::kOther) {
    LogBase(entry, msg::kUnpackFailed);
    WriteLogLine({msg::kNotRegularFile, archivePath, msg::kReasonClose});
    return false;
  }
  if (!UnpackArchive(archivePath, workDirectory) || !FindDataFile(workDirectory, dataPath)) {
    LogBase(entry, msg::kUnpackFailed);
    return false;
  }
  return true;
}

}  // namespace

void ProcessBase(const PipelineSettings& settings, const BaseEntry& entry) {
  LogBase(entry, msg::kArchiveStarted);
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);

  std::string workDirectory;
  HeldDirectory held;
  if (!CreateWorkDirectory(settings.sourceDirectory, workDirectory, held)) {
    LogBasePath(entry, msg::kWorkDirFailed, workDirectory);
    return;
  }

  std::string dataPath;
  if (!UnpackBase(entry, archivePath, workDirectory, dataPath) ||
      !FilterDataFile(settings.rules, entry, dataPath)) {
    RemoveHeldDirectory(workDirectory, held);
    return;
  }

  if (!PackIntoTarget(workDirectory, settings.targetDirectory, entry.archiveName)) {
    LogBase(entry, msg::kPackFailed);
    WriteLogLine({msg::kWorkDirKept, workDirectory, msg::kReasonClose});
    return;
  }
  const std::string target = JoinPath(settings.targetDirectory, entry.archiveName);
  WriteLogLine({msg::kDelivered, target, msg::kDeliveredBytes, IntToText(RegularFileSize(target))});
  RemoveHeldDirectory(workDirectory, held);
}
