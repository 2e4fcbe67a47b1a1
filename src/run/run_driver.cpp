// The order of one whole run: locale, log, rule file, base list, every enabled base,
// exit status. Each step logs its own line and says whether the run goes on.
#include "run/run_driver.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/pipeline.h"
#include "config/base_list.h"
#include "config/rules.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/text_file.h"

namespace {

constexpr int kRunCompleted = 0;
constexpr int kRunStopped = 1;

// The prefix is glued on unchanged: no separator is added and nothing is trimmed.
constexpr char kRuleFileName[] = "1C_TELK2.dat";
constexpr char kBaseListName[] = "1C_BASE2.dat";
constexpr char kLogName[] = "log.txt";

// Without an argument there is no prefix, so the complaint goes to the log in the
// current directory.
int StopForMissingArgument() {
  OpenRunLog(kLogName);
  WriteLogLine({msg::kTooFewArguments});
  return kRunStopped;
}

// Existence and opening are two tests with two messages: the first line says the path
// is not there, the second that it is there but would not open for reading and
// writing (a directory, a locked or read-only file).
bool OpenConfigurationFile(TextFile& file, const std::string& path, std::string_view missing,
                           std::string_view unopenable) {
  if (!PathExists(path)) {
    WriteLogLine({missing});
    return false;
  }
  if (!OpenTextFile(file, path, TextOpenMode::kReadWrite)) {
    WriteLogLine({unopenable});
    return false;
  }
  return true;
}

RuleTable LoadRuleFile(TextFile& file) {
  WriteLogLine({msg::kLoadingRuleFile});
  RuleTable rules = ReadRuleTable(file);
  CloseTextFile(file);
  return rules;
}

// The base list stays open until the last base has been processed.
void ProcessBaseList(TextFile& file, RuleTable rules) {
  WriteLogLine({msg::kLoadingBaseList});
  BaseList list = ReadBaseList(file);
  const PipelineSettings settings{std::move(list.sourceDirectory), std::move(list.targetDirectory),
                                  std::move(rules)};
  for (const BaseEntry& entry : list.entries) {
    if (entry.enabled)
      ProcessBase(settings, entry);
  }
  CloseTextFile(file);
}

int RunSteps(int argc, char** argv) {
  SetRussianLocale();
  if (argc < 2)
    return StopForMissingArgument();
  const std::string prefix = argv[1];
  OpenRunLog(prefix + kLogName);
  WriteLogLine({msg::kStart});

  TextFile configuration;
  if (!OpenConfigurationFile(configuration, prefix + kRuleFileName, msg::kNoRuleFile,
                             msg::kCannotOpenRuleFile))
    return kRunStopped;
  RuleTable rules = LoadRuleFile(configuration);

  if (!OpenConfigurationFile(configuration, prefix + kBaseListName, msg::kNoBaseList,
                             msg::kCannotOpenBaseList))
    return kRunStopped;
  ProcessBaseList(configuration, std::move(rules));

  WriteLogLine({msg::kStop});
  return kRunCompleted;
}

}  // namespace

int RunExfilter(int argc, char** argv) {
  int status = RunSteps(argc, argv);
  // An early exit leaves the open log behind; it is closed here rather than at the
  // process end, so that nothing of one run outlives it.
  CloseRunLog();
  return status;
}
