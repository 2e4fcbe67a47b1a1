// The dry run: each enabled base unpacked and filtered as a run would, in a private
// temporary directory, and reported instead of packed.
#include "run/dry_run.h"

#include <string_view>

#include "base/pipeline.h"
#include "base/preview.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "platform/process.h"
#include "platform/remove_tree.h"
#include "platform/temporary_directory.h"
#include "run/configuration_files.h"
#include "run/exit_status.h"
#include "run/report.h"
#include "run/report_configuration.h"
#include "run/warning_lines.h"

namespace {

// Works out what a run would do for each enabled base and gathers it in one report. RunDryRun
// reads the configuration, lets ReportFiles write its lines, makes one scratch directory and
// passes each enabled entry to ReportBase, which previews the base there and checks the source and
// target directories. The helpers only add lines to the shared Report, and RunDryRun hands it to
// PrintReport once on each way out. The scratch directory has to exist for the whole loop and is
// removed after it.
constexpr std::string_view kIndent = "     ";
constexpr std::string_view kTypeIndent = "       ";

// The lines a run writes about its configuration files, up to where it would stop.
bool ReportFiles(const std::string& prefix, const ReportConfiguration& configuration,
                 Report& report) {
  struct FileLines {
    FileOutcome outcome;
    std::string path;
    std::string_view missing, unopenable, loading;
  };
  // The order decides what is reported: the first file that was not read ends the function, so
  // with both missing only the rule file is named.
  const FileLines files[] = {
      {configuration.ruleFile, prefix + kRuleFileName, msg::kNoRuleFile, msg::kCannotOpenRuleFile,
       msg::kLoadingRuleFile},
      {configuration.baseList, prefix + kBaseListName, msg::kNoBaseList, msg::kCannotOpenBaseList,
       msg::kLoadingBaseList},
  };
  for (const FileLines& file : files) {
    switch (file.outcome) {
      case FileOutcome::kRead:
        report.Add({file.loading});
        // This continues the for loop, not the switch. The other cases break out to the shared
        // error count and return below.
        continue;
      case FileOutcome::kMissing:
        report.Add({file.missing});
        report.Add({kIndent, msg::kReasonFileMissing, file.path, ")"});
        break;
      case FileOutcome::kUnreadable:
        report.Add({file.unopenable});
        // The outcome alone does not tell why the file could not be read, so its kind is looked up
        // here to choose the reason.
        if (KindOfFile(file.path) == FileKind::kOther)
          report.Add({kIndent, msg::kReasonNotRegularFile, file.path, ")"});
        else
          report.Add({kIndent, msg::kReasonFileUnopenable, file.path, ")"});
        break;
      case FileOutcome::kReadOnly:
        report.Add({file.unopenable});
        report.Add(
            {kIndent, msg::kReasonFileUnopenable, file.path, "): ", msg::kReportReadOnlyFile});
        break;
    }
    ++report.errors;
    return false;
  }
  // Reached only when both files were read; a stopped configuration reports no warnings.
  for (const ConfigWarning& warning : configuration.warnings)
    report.Add({kIndent, WarningText(warning)});
  report.warnings += static_cast<int>(configuration.warnings.size());
  return true;
}

void AddCounts(Report& report, const std::optional<FilterCounts>& counts, std::string_view before,
               std::string_view after) {
  // Without counts both lines are left out, rather than shown as zeros.
  if (!counts)
    return;
  report.Add({before, IntToText(counts->before)});
  report.Add({after, IntToText(counts->after)});
}

void AddTally(Report& report, std::string_view title, const TypeTally& tally) {
  // An empty tally leaves out its title too.
  if (tally.Counts().empty())
    return;
  report.Add({title});
  for (const TypeCount& count : tally.Counts()) {
    std::string_view type = count.type.empty() ? std::string_view(msg::kReportNoType) : count.type;
    // A type with 3 objects before and 2 after ends in ": 3 - 2".
    report.Add({kTypeIndent, type, ": ", IntToText(count.before), " - ", IntToText(count.after)});
  }
}

// Whether the run could write into a directory in this state.
bool IsWritableDirectory(const PathState& state) {
  return state.isDirectory && state.writable;
}

// Why the run would fail in a directory it cannot write into.
void AddDirectoryReason(Report& report, const std::string& path, const PathState& state,
                        std::string_view missing, std::string_view readOnly) {
  // A path that exists but is not a directory gets the missing reason as well. Callers come here
  // only after IsWritableDirectory said no, so a directory at this point is one that cannot be
  // written.
  report.Add({kIndent, state.isDirectory ? readOnly : missing, path, ")"});
}

// The base's lines as the run would log them, then what it would receive. True when
// the base would be delivered.
bool ReportBase(Report& report, const PipelineSettings& settings, const BaseEntry& entry,
                const std::string& scratch) {
  auto line = [&](std::string_view message) { report.Add({"-", entry.name, message}); };
  auto pathLine = [&](std::string_view message, const std::string& path) {
    report.Add({"-", entry.name, message, path, msg::kPathClose});
  };
  line(msg::kArchiveStarted);
  // The run makes its work directory in the source directory.
  const std::string source = settings.sourceDirectory;
  const PathState sourceState = InspectPath(source);
  // The preview works in the scratch directory and would not notice an unwritable source
  // directory, so this is tested apart and first, as the work directory is the run's first step.
  if (!IsWritableDirectory(sourceState)) {
    pathLine(msg::kWorkDirFailed, JoinPath(source, "TEMP0") + kPathSeparator);
    AddDirectoryReason(report, source, sourceState, msg::kReportNoSourceDirectory,
                       msg::kReportSourceReadOnly);
    return false;
  }
  // The counts and tallies in the result are read only after the outcome proves to be kFiltered.
  BasePreview preview = PreviewBase(settings, entry, scratch);
  // The failure line of the step that failed, or the loading line of a filtered base.
  switch (preview.outcome) {
    case PreviewOutcome::kWorkDirectoryFailed:
      pathLine(msg::kWorkDirFailed, preview.path);
      break;
    case PreviewOutcome::kUnpackFailed:
      line(msg::kUnpackFailed);
      break;
    case PreviewOutcome::kDataOpenFailed:
      pathLine(msg::kDataOpenFailed, preview.path);
      break;
    case PreviewOutcome::kDataFormatFailed:
      // A format failure comes after loading has begun, so the loading line precedes it; a data
      // file that cannot be opened gets no such line.
      line(msg::kLoading);
      pathLine(msg::kDataFormatFailed, preview.path);
      break;
    case PreviewOutcome::kOutOfMemory:
      pathLine(msg::kOutOfMemory, preview.path);
      break;
    case PreviewOutcome::kFiltered:
      line(msg::kLoading);
      break;
  }
  if (preview.outcome != PreviewOutcome::kFiltered) {
    report.Add({kIndent, preview.reason});
    return false;
  }
  line(msg::kDocuments);
  AddCounts(report, preview.documents, msg::kDocumentsBefore, msg::kDocumentsAfter);
  line(msg::kCatalogs);
  AddCounts(report, preview.catalogs, msg::kCatalogItemsBefore, msg::kCatalogItemsAfter);
  AddTally(report, msg::kReportDocumentsByType, preview.tally.documents);
  AddTally(report, msg::kReportRowsByType, preview.tally.rows);
  AddTally(report, msg::kReportItemsByCatalog, preview.tally.catalogItems);
  report.Add({msg::kReportRewritten, IntToText(preview.tally.rewrittenItems)});
  // Packing needs the target directory; a missing one is not created.
  const PathState targetState = InspectPath(settings.targetDirectory);
  // Tested after the counts are added, so a base whose target directory is missing still shows
  // what it would have received, and then counts as failed.
  if (!IsWritableDirectory(targetState)) {
    line(msg::kPackFailed);
    AddDirectoryReason(report, settings.targetDirectory, targetState, msg::kReasonTargetDirMissing,
                       msg::kReportTargetReadOnly);
    return false;
  }
  report.Add({msg::kReportBaseDelivered, JoinPath(settings.targetDirectory, entry.archiveName)});
  return true;
}

}  // namespace

int RunDryRun(const std::string& prefix) {
  SetRussianLocale();
  Report report;
  report.Add({msg::kReportDryRunTitle, prefix});
  ReportConfiguration configuration = ReadReportConfiguration(prefix);
  // Stopping here comes before the scratch directory is made, so there is nothing to remove.
  if (!ReportFiles(prefix, configuration, report)) {
    PrintReport(report);
    return kExitStopped;
  }
  std::string scratch;
  if (!CreatePrivateTemporaryDirectory("exfilter-dry-run-", scratch)) {
    report.Add({msg::kReportNoScratch});
    PrintReport(report);
    return kExitStopped;
  }
  report.Add({msg::kReportScratch, scratch});
  // Only the rules are moved out of the configuration; its list stays intact for the loop below.
  const PipelineSettings settings{configuration.list.sourceDirectory,
                                  configuration.list.targetDirectory,
                                  std::move(configuration.rules)};
  long long delivered = 0;
  long long failed = 0;
  long long disabled = 0;
  for (const BaseEntry& entry : configuration.list.entries) {
    if (!entry.enabled) {
      // A blank entry is counted nowhere, neither as disabled nor as failed.
      disabled += entry.blank ? 0 : 1;
      continue;
    }
    // A failed base does not end the loop; the bases after it are still previewed.
    bool ok = ReportBase(report, settings, entry, scratch);
    if (!ok)
      report.Add({msg::kReportBaseNotDelivered});
    (ok ? delivered : failed) += 1;
  }
  // Must follow the last ReportBase call, since every base is given this same directory.
  RemoveTree(scratch);
  report.Add({msg::kReportDryRunSummary, IntToText(delivered), msg::kReportWithErrors,
              IntToText(failed), msg::kReportDisabled, IntToText(disabled)});
  PrintReport(report);
  // One failure is enough: 2 delivered and 1 failed give kExitWithFailures. Disabled bases have no
  // say, and a list with no enabled base gives kExitDelivered.
  return failed > 0 ? kExitWithFailures : kExitDelivered;
}
