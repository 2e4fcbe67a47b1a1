// One base through the whole exchange cycle. Each step either succeeds or reports its
// failure line, and the reason line after it, and abandons the base: its work
// directory is removed (the source archive still holds everything it held), except
// after a failed packing, where it keeps the filtered data until the next run; the
// target directory is left as it was. A dry run takes the same steps up to the
// filtering, in its own directory, and then only looks at what packing needs.
#include "base/pipeline.h"

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/archiver.h"
#include "base/data_file.h"
#include "base/data_file_names.h"
#include "base/data_file_warnings.h"
#include "base/rehearsal_space.h"
#include "base/work_directory.h"
#include "filter/exchange_pass.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/directory_lock.h"
#include "platform/disk_names.h"
#include "platform/fs.h"
#include "platform/path_state.h"
#include "platform/system_error.h"

namespace {

// One base on its way: what it is processed with and where its lines go.
struct Base {
  const PipelineSettings& settings;
  const BaseEntry& entry;
  const BaseLines& lines;
};

bool IsDryRun(const Base& base) {
  return !base.settings.rehearsalDirectory.empty();
}

// "-", the base's name, the step's message.
void Say(const Base& base, std::string_view message) {
  std::string line = "-";
  line += base.entry.name;
  line += message;
  base.lines.line(line);
}

// The same, for a message that names a path of the file system.
void SayAt(const Base& base, std::string_view message, std::string_view path) {
  std::string line = "-";
  line += base.entry.name;
  line += message;
  line += ShownPath(path);
  line += msg::kPathClose;
  base.lines.line(line);
}

void Why(const Base& base, std::string_view reason) {
  base.lines.reason(reason);
}

// A warning about the base: "Предупреждение: " and the text.
void Warn(const Base& base, std::string_view text) {
  base.lines.warning(std::string(msg::kWarningPrefix) + std::string(text));
}

// The two count lines of a filter that counted; none for a filter that met an empty
// list.
void SayCounts(const Base& base, const std::optional<FilterCounts>& counts, std::string_view before,
               std::string_view after) {
  if (!counts)
    return;
  base.lines.line(std::string(before) + IntToText(counts->before));
  base.lines.line(std::string(after) + IntToText(counts->after));
}

bool IsWritableDirectory(const PathState& state) {
  return state.isDirectory && state.writable;
}

// A work directory of the base's own, held while it is in use. A dry run makes it in
// its private directory, once it has seen that the run could make one in the source
// directory.
bool MakeWorkDirectory(const Base& base, std::string& path, HeldDirectory& held) {
  const std::string& source = base.settings.sourceDirectory;
  if (IsDryRun(base)) {
    const PathState state = InspectPath(source);
    if (!IsWritableDirectory(state)) {
      SayAt(base, msg::kWorkDirFailed, FirstFreeWorkDirectory(source));
      Why(base, PathReason(state.isDirectory ? std::string_view(msg::kReportSourceReadOnly)
                                             : std::string_view(msg::kReportNoSourceDirectory),
                           source));
      return false;
    }
  }
  SystemError error;
  if (!CreateWorkDirectory(IsDryRun(base) ? base.settings.rehearsalDirectory : source, path, held,
                           error)) {
    SayAt(base, msg::kWorkDirFailed, path);
    Why(base, PathReason(msg::kReasonWorkDirNotMade, path, error));
    // The source directory takes one, as seen above: the fault is the dry run's own.
    if (IsDryRun(base)) {
      Why(base, std::string(msg::kReportScratchTitle) + base.settings.rehearsalDirectory +
                    std::string(msg::kReportScratchUnusable));
    }
    return false;
  }
  return true;
}

// Unpacks the base's archive and finds its data file (its path and the other data file
// in facts). False when the base is abandoned.
bool UnpackBase(const Base& base, const std::string& workDirectory, DataFileFacts& facts) {
  const std::string archivePath =
      FindOnDiskUnder(base.settings.sourceDirectory, base.entry.archiveName).path;
  std::string reason;
  const ArchiverResult unpacked = UnpackArchive(base.settings.archiver, archivePath, workDirectory,
                                                base.settings.archiverSeconds, reason);
  if (unpacked == ArchiverResult::kInterrupted)
    return false;
  if (unpacked == ArchiverResult::kFailed) {
    Say(base, msg::kUnpackFailed);
    Why(base, reason);
    return false;
  }
  SystemError error;
  DataFileNames names;
  switch (FindDataFile(workDirectory, names, error)) {
    case DataFileSearch::kFound:
      facts.path = workDirectory + names.found;
      facts.unfiltered = names.unfiltered;
      return true;
    case DataFileSearch::kTwins:
      Say(base, msg::kUnpackFailed);
      Why(base, PathReason(std::string(msg::kReasonTwinDataFiles) + names.twin +
                               std::string(msg::kAnd) + names.otherTwin + " (",
                           archivePath));
      return false;
    case DataFileSearch::kNotThere:
      Say(base, msg::kUnpackFailed);
      Why(base, PathReason(msg::kReasonNoDataFile, archivePath));
      return false;
    case DataFileSearch::kUnlisted:
      Say(base, msg::kUnpackFailed);
      Why(base, PathReason(msg::kReasonWorkDirUnreadable, workDirectory, error));
      return false;
  }
  return false;
}

// Reads, filters and (in a run) rewrites the data file in one pass. A dry run counts
// what the filters meet in tally and writes nothing. The lines come when the pass is
// over, in the order of the steps: nothing is said of the filters before the whole file
// was found to be one exchange text. What the warnings need goes to facts. False when
// the base is abandoned.
bool FilterAndRewrite(const Base& base, const std::string& dataPath, FilterTally& tally,
                      DataFileFacts& facts) {
  // Only a dry run reports by type: a run does not count for it.
  const PassSettings settings{base.entry.name, base.settings.rules,
                              IsDryRun(base) ? &tally : nullptr};
  const DataFileOutcome outcome =
      FilterDataFile(dataPath, !IsDryRun(base), settings, [&base] { Say(base, msg::kLoading); });
  if (!outcome.opened) {
    SayAt(base, msg::kDataOpenFailed, dataPath);
    Why(base, PathReason(msg::kReasonDataUnopenable, dataPath, outcome.error));
    return false;
  }
  const PassResult& pass = outcome.pass;
  facts.encoding =
      DataFileEncoding(pass.firstBytes, pass.firstBytes.size() < PassResult::kFirstBytes);
  facts.hasDocuments = pass.documentsGroup;
  facts.hasCatalogs = pass.catalogsGroup;
  if (pass.readFailed) {
    SayAt(base, msg::kDataOpenFailed, dataPath);
    Why(base, PathReason(msg::kReasonDataUnreadable, dataPath, outcome.error));
    return false;
  }
  if (pass.fault != ExchangeFault::kNone) {
    SayAt(base, msg::kDataFormatFailed, dataPath);
    Why(base, ExchangeFaultReason(pass, dataPath));
    return false;
  }
  Say(base, msg::kDocuments);
  SayCounts(base, pass.documents, msg::kDocumentsBefore, msg::kDocumentsAfter);
  Say(base, msg::kCatalogs);
  SayCounts(base, pass.catalogs, msg::kCatalogItemsBefore, msg::kCatalogItemsAfter);
  if (IsDryRun(base))
    return true;
  Say(base, msg::kWriteStarted);
  if (pass.writeFailed) {
    SayAt(base, msg::kDataWriteFailed, dataPath);
    Why(base, PathReason(msg::kReasonDataUnwritable, dataPath, outcome.error));
    return false;
  }
  Say(base, msg::kWriteFinished);
  return true;
}

// The failure line and reason of an exception while the data file was processed:
// memory ran out, or another fault.
void SayFault(const Base& base, const std::string& dataPath, const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    SayAt(base, msg::kOutOfMemory, dataPath);
    Why(base, msg::kReasonMemoryExhausted);
  } catch (const std::exception& e) {
    SayAt(base, msg::kProcessingFailed, dataPath);
    Why(base, std::string(msg::kReasonProcessingFault) + e.what());
  } catch (...) {
    SayAt(base, msg::kProcessingFailed, dataPath);
    Why(base, msg::kReasonProcessingFault);
  }
}

// FilterAndRewrite, with memory exhaustion and any other exception while the data file
// is read, filtered or written taken as this base's failure: what the pass held is
// freed first, so that the lines after it and the next bases have the memory back.
bool FilterBaseData(const Base& base, const std::string& dataPath, FilterTally& tally,
                    DataFileFacts& facts) {
  std::exception_ptr fault;
  try {
    return FilterAndRewrite(base, dataPath, tally, facts);
  } catch (...) {
    fault = std::current_exception();
  }
  tally = {};
  SayFault(base, dataPath, fault);
  return false;
}

// Packs the filtered work directory into the target directory. When the base is
// abandoned, the work directory stays, with the one copy of the result.
ArchiverResult PackBase(const Base& base, const std::string& workDirectory) {
  const PipelineSettings& settings = base.settings;
  // A new target takes UTF-8 for its name; an old one keeps the form it has.
  const std::string target = FindOnDiskUnder(settings.targetDirectory, base.entry.archiveName).path;
  std::string reason;
  const ArchiverResult packed =
      PackIntoTarget(settings.archiver, workDirectory, settings.targetDirectory, target,
                     settings.archiverSeconds, reason, base.lines.mayDeliver);
  if (packed == ArchiverResult::kInterrupted)
    return packed;
  if (packed == ArchiverResult::kFailed) {
    Say(base, msg::kPackFailed);
    Why(base, PathReason(reason + std::string(msg::kReasonWorkKept), workDirectory));
    return packed;
  }
  std::uint64_t bytes = 0;
  long long size = RegularFileSize(target, bytes) ? static_cast<long long>(bytes) : -1;
  Why(base, std::string(msg::kDelivered) + ShownPath(target) + std::string(msg::kBytes) +
                IntToText(size));
  return ArchiverResult::kDone;
}

// What a dry run says in place of packing: whether the run could pack into the target
// directory (a missing one is not created), and where the base would go.
bool WouldPackBase(const Base& base) {
  const std::string& targetDirectory = base.settings.targetDirectory;
  const PathState state = InspectPath(targetDirectory);
  if (!IsWritableDirectory(state)) {
    Say(base, msg::kPackFailed);
    Why(base, PathReason(state.isDirectory ? std::string_view(msg::kReportTargetReadOnly)
                                           : std::string_view(msg::kReasonTargetDirMissing),
                         targetDirectory));
    return false;
  }
  base.lines.line(std::string(msg::kReportBaseDelivered) +
                  ShownPath(FindOnDiskUnder(targetDirectory, base.entry.archiveName).path));
  return true;
}

// After a dry run's failed unpack, with what it unpacked still in place: the line that
// says the private directory is the likely cause, when its file system is nearly full
// and the source directory's is not.
void SayIfScratchIsFull(const Base& base) {
  const std::string& scratch = base.settings.rehearsalDirectory;
  RehearsalSpace space;
  if (!MeasureRehearsalSpace(scratch, base.settings.sourceDirectory, space) ||
      !ScratchLikelyFull(space))
    return;
  Why(base, std::string(msg::kReportScratchTitle) + scratch + std::string(msg::kReportScratchFree) +
                IntToText(static_cast<long long>(space.scratchFree)) +
                std::string(msg::kReportScratchCause));
}

}  // namespace

BaseLines LogLines() {
  return {
      [](std::string_view line) { WriteLogLine({line}); },
      [](std::string_view reason) { WriteReasonLine(reason); },
      [](std::string_view warning) { WriteWarningLine(warning); },
      [](const FilterTally&) {},
      /*mayDeliver=*/{},
  };
}

bool ProcessBase(const PipelineSettings& settings, const BaseEntry& entry, const BaseLines& lines) {
  const Base base{settings, entry, lines};
  Say(base, msg::kArchiveStarted);
  std::string workDirectory;
  HeldDirectory held;
  if (!MakeWorkDirectory(base, workDirectory, held))
    return false;

  DataFileFacts facts;
  FilterTally tally;
  if (!UnpackBase(base, workDirectory, facts)) {
    if (IsDryRun(base))
      SayIfScratchIsFull(base);
    RemoveHeldDirectory(workDirectory, held);
    return false;
  }
  if (!FilterBaseData(base, facts.path, tally, facts)) {
    RemoveHeldDirectory(workDirectory, held);
    return false;
  }
  for (const std::string& warning : DataFileWarnings(facts, settings.rules, entry.name))
    Warn(base, warning);
  bool delivered = false;
  if (IsDryRun(base)) {
    lines.filtered(tally);
    delivered = WouldPackBase(base);
  } else {
    const ArchiverResult packed = PackBase(base, workDirectory);
    // A failed packing keeps the work directory; an interrupted one does not, as the
    // source archive still holds everything.
    if (packed == ArchiverResult::kFailed)
      return false;
    delivered = packed == ArchiverResult::kDone;
  }
  RemoveHeldDirectory(workDirectory, held);
  return delivered;
}
