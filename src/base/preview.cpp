// One base's unpacking and filtering, as the pipeline does them, for the dry run.
#include "base/preview.h"

#include <string>

#include "base/archiver.h"
#include "base/data_file.h"
#include "base/work_directory.h"
#include "brace/reader.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/exchange_shape.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "platform/process.h"
#include "platform/remove_tree.h"

namespace {

void ReadAndFilter(const RuleTable& rules, const BaseEntry& entry, BasePreview& preview) {
  std::string bytes;
  // Opened for reading and writing, as the run opens it to rewrite it.
  if (!ReadWholeFile(preview.path, bytes, /*forWriting=*/true)) {
    preview.outcome = PreviewOutcome::kDataOpenFailed;
    return;
  }
  BraceTree tree = ParseBraceText(std::move(bytes));
  if (!IsCompleteExchange(tree)) {
    preview.outcome = PreviewOutcome::kDataFormatFailed;
    return;
  }
  BraceList& root = *CurrentItem(*tree.top)->children;
  if (BraceList* documents = FindGroupList(root, kDocumentsHeader)) {
    preview.documentsGroup = true;
    preview.documents = FilterDocuments(*documents, entry.name, rules, &preview.tally);
  }
  if (BraceList* catalogs = FindGroupList(root, kCatalogsHeader)) {
    preview.catalogsGroup = true;
    preview.catalogs = FilterCatalog(tree, *catalogs, entry.name, rules, &preview.tally);
  }
  FreeTree(tree);
  preview.outcome = PreviewOutcome::kFiltered;
}

}  // namespace

BasePreview PreviewBase(const PipelineSettings& settings, const BaseEntry& entry,
                        const std::string& scratchDirectory) {
  BasePreview preview;
  const std::string archivePath = JoinPath(settings.sourceDirectory, entry.archiveName);
  std::string workDirectory;
  if (!CreateWorkDirectory(scratchDirectory, workDirectory)) {
    preview.path = workDirectory;
    return preview;
  }
  preview.unpacked = UnpackArchive(archivePath, workDirectory);
  if (!preview.unpacked || !FindDataFile(workDirectory, preview.path)) {
    preview.outcome = PreviewOutcome::kUnpackFailed;
    preview.archiveFound = InspectPath(archivePath).isRegularFile;
    preview.archiverFound = IsRunnableProgram(ArchiverPath());
  } else {
    ReadAndFilter(settings.rules, entry, preview);
  }
  RemoveTree(workDirectory);
  return preview;
}
