// The configuration check: everything a run depends on, looked at before it runs.
#include "run/check.h"

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "platform/process.h"
#include "run/report.h"
#include "run/report_configuration.h"

namespace {

constexpr int kNothingWrong = 0;
constexpr int kSomethingWrong = 1;

void CheckDirectory(Report& report, std::string_view title, const std::string& path) {
  if (path.empty()) {
    report.Add({title, msg::kReportDirectoryNotSet});
    ++report.errors;
    return;
  }
  PathState state = InspectPath(path);
  if (!state.exists) {
    report.Add({title, path, msg::kReportDirectoryMissing});
  } else if (!state.isDirectory) {
    report.Add({title, path, msg::kReportNotADirectory});
  } else if (!state.writable) {
    report.Add({title, path, msg::kReportDirectoryReadOnly});
  } else {
    report.Add({title, path, msg::kReportDirectoryUsable});
    return;
  }
  ++report.errors;
}

void CheckArchiver(Report& report) {
  const std::string archiver = ArchiverPath();
  if (IsRunnableProgram(archiver)) {
    report.Add({msg::kReportArchiverFound, archiver});
    return;
  }
  report.Add({msg::kReportArchiverMissing, archiver});
  ++report.errors;
}

// TEMP and digits: the work directories that runs make in the source directory.
bool IsWorkDirectoryName(std::string_view name) {
  constexpr std::string_view kStem = "TEMP";
  if (!name.starts_with(kStem) || name.size() == kStem.size())
    return false;
  for (char c : name.substr(kStem.size())) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// Left behind by bases that failed: what they hold is the one copy of a failure's
// evidence, so they are counted here, not judged.
void ReportLeftovers(Report& report, const std::string& sourceDirectory) {
  std::vector<DirEntry> entries;
  if (sourceDirectory.empty() || !ListDirectory(sourceDirectory, entries))
    return;
  long long count = 0;
  std::uint64_t bytes = 0;
  for (const DirEntry& entry : entries) {
    std::uint64_t size = 0;
    if (!entry.isDirectory || !IsWorkDirectoryName(entry.name))
      continue;
    ++count;
    if (MeasureTree(JoinPath(sourceDirectory, entry.name), size))
      bytes += size;
  }
  if (count == 0) {
    report.Add({msg::kReportNoLeftovers});
    return;
  }
  report.Add({msg::kReportLeftovers, IntToText(count), msg::kReportLeftoverBytes,
              IntToText(static_cast<long long>(bytes))});
}

using KindCounts = std::array<long long, 3>;  // documents, catalog items, document rows

void ReportBases(Report& report, const ReportConfiguration& configuration) {
  std::unordered_map<std::string_view, KindCounts> counts;
  for (const FilterRule& rule : configuration.rules.rules) {
    if (rule.kind >= kRuleDocument && rule.kind <= kRuleDocumentRow)
      ++counts[rule.baseName][static_cast<std::size_t>(rule.kind - kRuleDocument)];
  }
  const BaseList& list = configuration.list;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const BaseEntry& entry = list.entries[i];
    if (entry.blank)
      continue;
    std::string state;
    if (!entry.enabled) {
      state = msg::kReportBaseDisabled;
    } else {
      const std::string archive = JoinPath(list.sourceDirectory, entry.archiveName);
      PathState archiveState = InspectPath(archive);
      if (archiveState.isRegularFile) {
        state = std::string(msg::kReportArchiveFound) + archive +
                std::string(msg::kReportArchiveBytes) +
                IntToText(static_cast<long long>(archiveState.size)) + ")";
      } else {
        state = std::string(msg::kReportArchiveMissing) + archive + ")";
        ++report.errors;
      }
    }
    KindCounts kinds{};
    if (auto found = counts.find(entry.name); found != counts.end())
      kinds = found->second;
    report.Add({msg::kReportBase, entry.name, msg::kReportBaseLine, IntToText(EntryLine(i)), "): ",
                state, msg::kReportDocumentRules, IntToText(kinds[0]), msg::kReportCatalogRules,
                IntToText(kinds[1]), msg::kReportRowRules, IntToText(kinds[2])});
  }
}

}  // namespace

int RunConfigurationCheck(const std::string& prefix) {
  SetRussianLocale();
  Report report;
  report.Add({msg::kReportCheckTitle, prefix});
  const ReportConfiguration configuration = ReadReportConfiguration(prefix);
  ReportConfigurationFiles(prefix, configuration, report);
  if (configuration.baseList != FileOutcome::kMissing &&
      configuration.baseList != FileOutcome::kUnreadable) {
    CheckDirectory(report, msg::kReportSourceDirectory, configuration.list.sourceDirectory);
    CheckDirectory(report, msg::kReportTargetDirectory, configuration.list.targetDirectory);
  }
  CheckArchiver(report);
  ReportLeftovers(report, configuration.list.sourceDirectory);
  ReportBases(report, configuration);
  if (report.warnings == 0 && report.errors == 0) {
    report.Add({msg::kReportCheckClean});
  } else {
    report.Add({msg::kReportCheckSummary, IntToText(report.warnings), msg::kReportErrorCount,
                IntToText(report.errors)});
  }
  PrintReport(report);
  return report.warnings == 0 && report.errors == 0 ? kNothingWrong : kSomethingWrong;
}
