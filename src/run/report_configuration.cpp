// Reading the configuration for the reports: the same readers as the run, over files
// opened for reading only.
#include "run/report_configuration.h"

#include <string_view>

#include "log/messages.h"
#include "log/run_log.h"
#include "platform/disk_names.h"
#include "platform/path_state.h"
#include "platform/text_file.h"
#include "run/configuration_files.h"
#include "run/prefix_hint.h"
#include "run/warning_lines.h"

namespace {

// Opens the file for reading; the outcome says what the run's own opening would meet.
FileOutcome OpenForReport(TextFile& file, const std::string& path) {
  // The path is inspected before it is opened, so a missing path and one that is not a regular
  // file are settled without an open; the test for a regular file stands first in the condition
  // for that reason. After kRead or kReadOnly the file is left open and the caller has to close
  // it.
  PathState state = InspectPath(path);
  if (!state.exists)
    return FileOutcome::kMissing;
  if (!state.isRegularFile || !OpenTextFile(file, path, TextOpenMode::kRead))
    return FileOutcome::kUnreadable;
  return state.writable ? FileOutcome::kRead : FileOutcome::kReadOnly;
}

// These warnings compare the rules with the base list. With one file unread its text is empty, and
// the comparison would blame the other: without a list, a rule's base would look unknown however
// right it is.
bool NeedsBothFiles(WarningId id) {
  return id == WarningId::kRuleForUnknownBase || id == WarningId::kRuleForLookAlikeBase ||
         id == WarningId::kEnabledBaseWithoutRules;
}

void AddFileLine(Report& report, std::string_view title, const std::string& prefix,
                 std::string_view name, FileOutcome outcome, std::string_view countText,
                 std::size_t count) {
  // The prefix is glued on unchanged, with no separator put between it and the name.
  const std::string path = prefix + std::string(name);
  switch (outcome) {
    case FileOutcome::kRead:
      // Only this case returns; the others break out to the error count below. A read-only file
      // therefore counts as an error and shows no count, though its contents were read.
      report.Add({title, ShownPath(path), countText, IntToText(static_cast<long long>(count))});
      return;
    case FileOutcome::kMissing:
      report.Add({title, ShownPath(path), msg::kReportFileMissing,
                  PrefixWithoutSeparatorHint(prefix, name)});
      break;
    case FileOutcome::kUnreadable:
      report.Add({title, ShownPath(path), msg::kReportFileUnreadable});
      break;
    case FileOutcome::kReadOnly:
      report.Add({title, ShownPath(path), msg::kReportFileReadOnly});
      break;
  }
  ++report.errors;
}

}  // namespace

ReportConfiguration ReadReportConfiguration(const std::string& prefix) {
  ReportConfiguration configuration;
  std::string ruleText;
  std::string listText;
  // One handle serves both files in turn, so the first must be closed before the second is opened.
  // A file that is not read leaves its text empty and its table or list as constructed.
  TextFile file;
  configuration.ruleFile = OpenForReport(file, prefix + kRuleFileName);
  if (WasRead(configuration.ruleFile)) {
    ReadAllBytes(file, ruleText);
    CloseTextFile(file);
    configuration.rules = BuildRuleTable(ruleText);
  }
  configuration.baseList = OpenForReport(file, prefix + kBaseListName);
  if (WasRead(configuration.baseList)) {
    ReadAllBytes(file, listText);
    CloseTextFile(file);
    configuration.list = ParseBaseList(listText);
  }
  bool rulesRead = WasRead(configuration.ruleFile);
  bool listRead = WasRead(configuration.baseList);
  for (ConfigWarning& warning : CheckConfiguration(ruleText, listText)) {
    // A warning has to pass two tests: its own file was read, and, if it compares the files, the
    // other was too. With the rule file read and the list missing, a rule's own warnings stay,
    // while kRuleForUnknownBase and all warnings of the list are dropped.
    bool fileRead = warning.file == ConfigFileId::kRuleFile ? rulesRead : listRead;
    if (fileRead && (!NeedsBothFiles(warning.id) || (rulesRead && listRead)))
      configuration.warnings.push_back(std::move(warning));
  }
  return configuration;
}

void ReportConfigurationFiles(const std::string& prefix, const ReportConfiguration& configuration,
                              Report& report) {
  std::size_t entries = 0;
  // Blank entries stay in the list but are left out of the count: three entries with one blank
  // give 2.
  for (const BaseEntry& entry : configuration.list.entries)
    entries += entry.blank ? 0 : 1;
  AddFileLine(report, msg::kReportRuleFile, prefix, kRuleFileName, configuration.ruleFile,
              msg::kReportRuleCount, configuration.rules.rules.size());
  AddFileLine(report, msg::kReportBaseList, prefix, kBaseListName, configuration.baseList,
              msg::kReportEntryCount, entries);
  for (const ConfigWarning& warning : configuration.warnings)
    report.Add({WarningText(warning)});
  report.warnings += static_cast<int>(configuration.warnings.size());
}
