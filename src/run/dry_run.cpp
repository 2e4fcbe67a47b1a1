// The dry run: each enabled base unpacked and filtered as a run would, in a private
// temporary directory, and reported instead of packed.
#include "run/dry_run.h"

#include <string_view>
#include <unordered_set>

#include "base/pipeline.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/disk_names.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/remove_tree.h"
#include "platform/temporary_directory.h"
#include "run/archiver_seconds.h"
#include "run/base_sequence.h"
#include "run/configuration_files.h"
#include "run/exit_status.h"
#include "run/prefix_hint.h"
#include "run/report.h"
#include "run/report_configuration.h"
#include "run/rule_report.h"
#include "run/warning_lines.h"

namespace {

constexpr std::string_view kIndent = "     ";
constexpr std::string_view kTypeIndent = "       ";

// The lines a run writes about its configuration files, up to where it would stop.
bool ReportFiles(const std::string& prefix, const ReportConfiguration& configuration,
                 Report& report) {
  struct FileLines {
    FileOutcome outcome;
    std::string_view name;
    std::string path;
    std::string_view missing, unopenable, loading;
  };
  const FileLines files[] = {
      {configuration.ruleFile, kRuleFileName, prefix + kRuleFileName, msg::kNoRuleFile,
       msg::kCannotOpenRuleFile, msg::kLoadingRuleFile},
      {configuration.baseList, kBaseListName, prefix + kBaseListName, msg::kNoBaseList,
       msg::kCannotOpenBaseList, msg::kLoadingBaseList},
  };
  // The rule file comes first, then the base list. The first one not read ends the report, so with
  // a missing rule file the base list is not mentioned and no configuration warnings follow.
  for (const FileLines& file : files) {
    switch (file.outcome) {
      case FileOutcome::kRead:
        report.Add({file.loading});
        // Goes on with the next file of the loop. The other cases use break, which leaves only the
        // switch and so reaches the error count and the false return below.
        continue;
      case FileOutcome::kMissing:
        report.Add({file.missing});
        // The hint is empty unless the prefix lacks its final separator, and an empty piece adds
        // nothing to the line.
        report.Add({kIndent, PathReason(msg::kReasonFileMissing, file.path),
                    PrefixWithoutSeparatorHint(prefix, file.name)});
        break;
      case FileOutcome::kUnreadable:
        report.Add({file.unopenable});
        // The outcome alone does not say why the file could not be read, so its kind is looked up
        // here to choose the reason. A FIFO in its place, for example, is reported as not a
        // regular file.
        if (KindOfFile(file.path) == FileKind::kOther)
          report.Add({kIndent, PathReason(msg::kReasonNotRegularFile, file.path)});
        else
          report.Add({kIndent, PathReason(msg::kReasonFileUnopenable, file.path)});
        break;
      case FileOutcome::kReadOnly:
        report.Add({file.unopenable});
        report.Add({kIndent, PathReason(msg::kReasonFileUnopenable, file.path), ": ",
                    msg::kReportReadOnlyFile});
        break;
    }
    ++report.errors;
    return false;
  }
  for (const ConfigWarning& warning : configuration.warnings) {
    report.Add({kIndent, WarningText(warning)});
    // Each warning is printed and counted, but only those that CountsAsDoubt accepts can turn the
    // final status into 3.
    report.doubts += CountsAsDoubt(warning.id) ? 1 : 0;
  }
  report.warnings += static_cast<int>(configuration.warnings.size());
  return true;
}

// Adds the title and one line per type, such as "Inv: 2 - 1" for two before and one after the
// filters. An empty tally adds nothing, not even its title.
void AddTally(Report& report, std::string_view title, const TypeTally& tally) {
  if (tally.Counts().empty())
    return;
  report.Add({title});
  for (const TypeCount& count : tally.Counts()) {
    std::string_view type = count.type.empty() ? std::string_view(msg::kReportNoType) : count.type;
    report.Add({kTypeIndent, type, ": ", IntToText(count.before), " - ", IntToText(count.after)});
  }
}

// What the filters met over all bases: each rule's counts, and whether the base in
// hand got as far as the filters' account.
struct RuleTotals {
  RuleTally tally;
  // Set by the filters' callback in ReportLines, then read and cleared by the callback RunDryRun
  // passes to ProcessEntries.
  bool filtered = false;
};

// The pipeline's lines for a base, as the run would log them, and what the filters met.
BaseLines ReportLines(Report& report, RuleTotals& totals) {
  // The callbacks hold references to report and totals, so both must outlive the ProcessEntries
  // call that uses them.
  return {
      [&report](std::string_view line) { report.Add({line}); },
      [&report](std::string_view reason) {
        report.Add({kIndent, reason});
      },
      [&report](std::string_view warning) {
        report.Add({kIndent, warning});
        ++report.doubts;
      },
      [&report, &totals](const FilterTally& tally) {
        // Only the rule counts are summed over the bases, for the rule report at the end. The
        // other tallies are printed at once, under the base they belong to.
        totals.tally.Add(tally.rules);
        totals.filtered = true;
        AddTally(report, msg::kReportDocumentsByType, tally.documents);
        AddTally(report, msg::kReportRowsByType, tally.rows);
        AddTally(report, msg::kReportItemsByCatalog, tally.catalogItems);
        report.Add({msg::kReportRewritten, IntToText(tally.rewrittenItems)});
      },
      /*mayDeliver=*/{},
  };
}

}  // namespace

int RunDryRun(const std::string& prefix) {
  SetRussianLocale();
  Report report;
  report.Add({msg::kReportDryRunTitle, ShownPath(prefix)});
  ReportConfiguration configuration = ReadReportConfiguration(prefix);
  if (!ReportFiles(prefix, configuration, report)) {
    PrintReport(report);
    return kExitStopped;
  }
  // The rules are moved out of configuration here, so later code must read them from
  // settings.rules. The base list stays in configuration and is still used below.
  PipelineSettings settings = SettingsFor(configuration.list, std::move(configuration.rules),
                                          ArchiverSecondsFromEnvironment());
  // Checked before the scratch directory is made, so this early return has nothing to remove.
  if (TargetIsSource(settings)) {
    SayTargetIsSource(configuration.list, [&report](std::string_view text) {
      report.Add({kIndent, text});
    });
    PrintReport(report);
    return kExitStopped;
  }
  std::string scratch;
  if (!CreatePrivateTemporaryDirectory("exfilter-dry-run-", scratch)) {
    report.Add({msg::kReportNoScratch});
    PrintReport(report);
    return kExitStopped;
  }
  report.Add({msg::kReportScratch, ShownPath(scratch)});
  // Has to be set before ProcessEntries, which learns of the scratch directory only through the
  // settings.
  settings.rehearsalDirectory = scratch;
  RuleTotals totals;
  // Lets the rule report tell a rule that met nothing from a rule whose base was not filtered at
  // all.
  std::unordered_set<std::string> filteredBases;
  const BaseCounts counts =
      ProcessEntries(settings, configuration.list.entries, ReportLines(report, totals),
                     [&](const BaseEntry& entry, bool delivered) {
                       // A base that was filtered but then failed to pack still counts as
                       // filtered. The flag is cleared after each base: if it stayed set after B1,
                       // a B2 that failed while unpacking would be taken as filtered too.
                       if (totals.filtered)
                         filteredBases.insert(entry.name);
                       totals.filtered = false;
                       if (!delivered)
                         report.Add({msg::kReportBaseNotDelivered});
                     });
  // What follows needs only the tallies in memory. A return added between the directory's creation
  // and this line would have to remove it as well.
  RemoveTree(scratch);
  const int idleRules = AddRuleReport(report, settings.rules, totals.tally, filteredBases);
  report.Add({msg::kReportDryRunSummary, IntToText(counts.delivered), msg::kWithErrors,
              IntToText(counts.failed), msg::kDisabled, IntToText(counts.disabled),
              msg::kReportIdleRules, IntToText(idleRules)});
  PrintReport(report);
  // One failed base gives 2 even if there are doubts; doubts alone give 3. Idle rules are only
  // reported and do not change the status.
  return EndStatus(counts.failed > 0, report.doubts > 0);
}
