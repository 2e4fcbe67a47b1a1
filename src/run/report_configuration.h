// The two configuration files as the check and the dry run read them: opened for
// reading only, each read even when the other is missing, and their warnings.
#pragma once

#include <string>
#include <vector>

#include "config/base_list.h"
#include "config/rules.h"
#include "config/warnings.h"
#include "run/report.h"

enum class FileOutcome {
  kRead,
  kMissing,     // the run's line "Нет доступа к файлу"
  kUnreadable,  // the run's line "Не удалось открыть файл"
  kReadOnly,    // read, but the run's opening for reading and writing would fail
};

// Whether the file was read, so that its contents are in the configuration.
inline bool WasRead(FileOutcome outcome) {
  return outcome == FileOutcome::kRead || outcome == FileOutcome::kReadOnly;
}

struct ReportConfiguration {
  FileOutcome ruleFile = FileOutcome::kMissing;
  FileOutcome baseList = FileOutcome::kMissing;
  RuleTable rules;
  BaseList list;
  // The warnings of the files that were read; those that need both files only when
  // both were.
  std::vector<ConfigWarning> warnings;
};

ReportConfiguration ReadReportConfiguration(const std::string& prefix);

// Adds the two files' lines and every warning to the report, counting the problems.
void ReportConfigurationFiles(const std::string& prefix, const ReportConfiguration& configuration,
                              Report& report);
