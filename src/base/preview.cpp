// One base's unpacking and filtering, as the pipeline does them, for the dry run; the
// reasons are the pipeline's reason lines, word for word.
#include "base/preview.h"

#include <exception>
#include <new>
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
#include "platform/system_error.h"

namespace {

std::string SystemReason(std::string_view text, const std::string& path, SystemError error) {
  return std::string(text) + path + "): " + SystemErrorText(error);
}

void ReadAndFilter(const RuleTable& rules, const BaseEntry& entry, BasePreview& preview) {
  std::string bytes;
  // Opened for reading and writing, as the run opens it to rewrite it.
  if (!ReadWholeFile(preview.path, bytes, /*forWriting=*/true)) {
    preview.outcome = PreviewOutcome::kDataOpenFailed;
    preview.reason = SystemReason(msg::kReasonDataUnopenable, preview.path, LastSystemError());
    return;
  }
  BraceRead read = ParseBraceText(std::move(bytes));
  BraceTree& tree = read.tree;
  if (!IsCompleteExchange(tree, read.depth)) {
    preview.outcome = PreviewOutcome::kDataFormatFailed;
    preview.reason = ExchangeFaultReason(tree, read.depth, preview.path);
    return;
  }
  const BraceItem root = RootGroup(tree);
  if (BraceItem documents = FindGroup(tree, root, kDocumentsHeader); documents != kNoItem)
    preview.documents = FilterDocuments(tree, documents, entry.name, rules, &preview.tally);
  if (BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader); catalogs != kNoItem)
    preview.catalogs = FilterCatalog(tree, catalogs, entry.name, rules, &preview.tally);
  // A rewritten record that the tree could not take: the run writes nothing.
  if (tree.tooLarge) {
    preview.outcome = PreviewOutcome::kDataFormatFailed;
    preview.reason = ExchangeFaultReason(tree, read.depth, preview.path);
    FreeTree(tree);
    return;
  }
  FreeTree(tree);
  preview.outcome = PreviewOutcome::kFiltered;
}

// ReadAndFilter, with memory exhaustion and any other exception taken as the base's
// failure, as the run takes them; the tree is gone with the stack frame that held it.
void ReadAndFilterGuarded(const RuleTable& rules, const BaseEntry& entry, BasePreview& preview) {
  try {
    ReadAndFilter(rules, entry, preview);
    return;
  } catch (const std::bad_alloc&) {
    preview.reason = std::string(msg::kReasonMemoryExhausted);
  } catch (const std::exception& e) {
    preview.reason = std::string(msg::kReasonProcessingFault) + e.what();
  } catch (...) {
    preview.reason = std::string(msg::kReasonProcessingFault);
  }
  preview.outcome = PreviewOutcome::kOutOfMemory;
  preview.documents.reset();
  preview.catalogs.reset();
  preview.tally = {};
}

}  // namespace

BasePreview PreviewBase(const PipelineSettings& settings, const BaseEntry& entry,
                        const std::string& scratchDirectory) {
  BasePreview preview;
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);
  std::string workDirectory;
  HeldDirectory held;
  if (!CreateWorkDirectory(scratchDirectory, workDirectory, held)) {
    preview.path = workDirectory;
    preview.reason = SystemReason(msg::kReasonWorkDirNotMade, workDirectory, LastSystemError());
    return preview;
  }
  // A failed unpacking leaves its reason as the archiver call gives it.
  preview.outcome = PreviewOutcome::kUnpackFailed;
  if (UnpackArchive(archivePath, workDirectory, preview.reason)) {
    switch (FindDataFile(workDirectory, preview.path)) {
      case DataFileSearch::kFound:
        ReadAndFilterGuarded(settings.rules, entry, preview);
        break;
      case DataFileSearch::kNotThere:
        preview.reason = std::string(msg::kReasonNoDataFile) + archivePath + ")";
        break;
      case DataFileSearch::kUnlisted:
        preview.reason =
            SystemReason(msg::kReasonWorkDirUnreadable, workDirectory, LastSystemError());
        break;
    }
  }
  RemoveHeldDirectory(workDirectory, held);
  return preview;
}
