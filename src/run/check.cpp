// The configuration check: everything a run depends on, looked at before it runs.
#include "run/check.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "base/archiver_program.h"
#include "base/leftovers.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/disk_names.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "run/configuration_files.h"
#include "run/report.h"
#include "run/report_configuration.h"

namespace {

constexpr int kNothingWrong = 0;
constexpr int kSomethingWrong = 1;

// Which form the names outside ASCII of something found have on disk; nothing when
// there is no choice.
std::string_view FormFound(NameForm form) {
  switch (form) {
    case NameForm::kPlain:
      return {};
    case NameForm::kUtf8:
      return msg::kReportNamesUtf8;
    case NameForm::kWindows1251:
      return msg::kReportNamesWindows1251;
    case NameForm::kMixed:
      return msg::kReportNamesMixed;
  }
  return {};
}

// configured as the base list has it, found as it is on disk (FindOnDisk).
void CheckDirectory(Report& report, std::string_view title, const std::string& configured,
                    const DiskPath& found) {
  if (configured.empty()) {
    report.Add({title, msg::kReportDirectoryNotSet});
    ++report.errors;
    return;
  }
  const std::string path = ShownPath(found.path);
  // What a relative line is taken from: a run started by a scheduler has another
  // current directory than the terminal the check runs in.
  if (IsRelativePath(configured)) {
    report.Add({title, path, msg::kReportRelativeDirectory, ShownPath(CurrentDirectory()),
                msg::kReportRelativeDirectoryEnd});
    ++report.warnings;
  }
  PathState state = InspectPath(found.path);
  if (!state.exists) {
    report.Add({title, path, msg::kReportDirectoryMissing});
  } else if (!state.isDirectory) {
    report.Add({title, path, msg::kReportNotADirectory, FormFound(found.form)});
  } else if (!state.writable) {
    report.Add({title, path, msg::kReportDirectoryReadOnly, FormFound(found.form)});
  } else {
    report.Add({title, path, msg::kReportWritable, FormFound(found.form)});
    return;
  }
  ++report.errors;
}

// Whether the run could write its log, looked at without opening it: a log that is
// there must be a regular file open to writing; a missing one is made in its directory.
void CheckLog(Report& report, const std::string& prefix) {
  const std::string path = prefix + kLogName;
  const PathState state = InspectPath(path);
  if (state.exists) {
    if (state.isRegularFile && state.writable) {
      report.Add({msg::kReportLog, ShownPath(path), msg::kReportWritable});
      return;
    }
    report.Add({msg::kReportLog, ShownPath(path),
                state.isRegularFile ? std::string_view(msg::kReportLogReadOnly)
                                    : std::string_view(msg::kReportLogNotAFile)});
    ++report.errors;
    return;
  }
  std::string directory(DirectoryPart(path));
  if (directory.empty())
    directory = CurrentDirectory();
  const PathState directoryState = InspectPath(directory);
  if (directoryState.isDirectory && directoryState.writable) {
    report.Add({msg::kReportLog, ShownPath(path), msg::kReportLogWillBeMade});
    return;
  }
  report.Add({msg::kReportLog, ShownPath(path), msg::kReportLogNotCreatable, ShownPath(directory),
              msg::kReportLogLost});
  ++report.errors;
}

void CheckArchiver(Report& report, const std::string& archiver) {
  if (IsRunnableProgram(archiver)) {
    report.Add({msg::kReportArchiverFound, ShownPath(archiver)});
    return;
  }
  report.Add({msg::kReportArchiverMissing, ShownPath(archiver)});
  ++report.errors;
}

// What the next run will remove before its first base, found as it finds them.
void ReportLeftovers(Report& report, const std::string& sourceDirectory,
                     const std::string& targetDirectory) {
  LeftoverSweep found = FindLeftovers(sourceDirectory, targetDirectory);
  if (found.count == 0) {
    report.Add({msg::kReportNoLeftovers});
    return;
  }
  report.Add({msg::kReportLeftovers, IntToText(found.count), msg::kBytes, IntToText(found.bytes)});
}

using KindCounts = std::array<long long, 3>;  // documents, catalog items, document rows

void ReportBases(Report& report, const ReportConfiguration& configuration,
                 const std::string& sourceDirectory) {
  std::unordered_map<std::string_view, KindCounts> counts;
  for (const FilterRule& rule : configuration.rules.rules) {
    if (rule.kind >= kRuleDocument && rule.kind <= kRuleDocumentRow)
      ++counts[rule.baseName][static_cast<std::size_t>(rule.kind - kRuleDocument)];
  }
  for (const BaseEntry& entry : configuration.list.entries) {
    if (entry.blank)
      continue;
    std::string state;
    if (!entry.enabled) {
      state = msg::kReportBaseDisabled;
    } else {
      const DiskPath archive = FindOnDiskUnder(sourceDirectory, entry.archiveName);
      PathState archiveState = InspectPath(archive.path);
      if (archiveState.isRegularFile) {
        state = std::string(msg::kReportArchiveFound) + ShownPath(archive.path) +
                std::string(msg::kBytes) + IntToText(static_cast<long long>(archiveState.size)) +
                std::string(FormFound(archive.form)) + ")";
      } else {
        state = PathReason(msg::kReportArchiveMissing, archive.path);
        ++report.errors;
      }
    }
    KindCounts kinds{};
    if (auto found = counts.find(entry.name); found != counts.end())
      kinds = found->second;
    report.Add({msg::kReportBase, entry.name, msg::kReportBaseLine, IntToText(entry.line), "): ",
                state, msg::kReportDocumentRules, IntToText(kinds[0]), msg::kReportCatalogRules,
                IntToText(kinds[1]), msg::kReportRowRules, IntToText(kinds[2])});
  }
}

}  // namespace

int RunConfigurationCheck(const std::string& prefix) {
  SetRussianLocale();
  Report report;
  report.Add({msg::kReportCheckTitle, ShownPath(prefix)});
  const ReportConfiguration configuration = ReadReportConfiguration(prefix);
  ReportConfigurationFiles(prefix, configuration, report);
  // Without a base list there are no directories to look in.
  const bool listRead = WasRead(configuration.baseList);
  const BaseList& list = configuration.list;
  const DiskPath source = FindOnDisk(list.sourceDirectory);
  const DiskPath target = FindOnDisk(list.targetDirectory);
  if (listRead) {
    CheckDirectory(report, msg::kReportSourceDirectory, list.sourceDirectory, source);
    if (SameDirectory(source.path, target.path)) {
      report.Add({msg::kReportTargetDirectory, list.targetDirectory, msg::kReportTargetIsSource});
      ++report.errors;
    } else {
      CheckDirectory(report, msg::kReportTargetDirectory, list.targetDirectory, target);
    }
  }
  CheckLog(report, prefix);
  CheckArchiver(report, FindArchiver());
  if (listRead)
    ReportLeftovers(report, source.path, target.path);
  ReportBases(report, configuration, source.path);
  if (report.warnings == 0 && report.errors == 0) {
    report.Add({msg::kReportCheckClean});
  } else {
    report.Add({msg::kReportCheckSummary, IntToText(report.warnings), msg::kReportErrorCount,
                IntToText(report.errors)});
  }
  PrintReport(report);
  return report.warnings == 0 && report.errors == 0 ? kNothingWrong : kSomethingWrong;
}
