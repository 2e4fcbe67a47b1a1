// The order of one whole run: locale, log, the lock of the prefix, rule file, base
// list, every enabled base, summary, exit status. Each step logs its own line and says
// whether the run goes on.
#include "run/run_driver.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/leftovers.h"
#include "base/pipeline.h"
#include "config/base_list.h"
#include "config/rules.h"
#include "config/warnings.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/interruption.h"
#include "platform/locale.h"
#include "platform/system_error.h"
#include "platform/text_file.h"
#include "run/archiver_seconds.h"
#include "run/base_sequence.h"
#include "run/configuration_files.h"
#include "run/exit_status.h"
#include "run/jobs.h"
#include "run/prefix_hint.h"
#include "run/warning_lines.h"

namespace {

// Existence and opening are two tests with two messages: the first line says the path
// is not there (a dangling link included; the reason says so when the prefix is the
// files' directory without its final separator), the second that it is there but would not
// open for reading and writing (a locked or read-only file; a directory, FIFO, device
// or socket, which is refused without waiting for it). The reason line after each
// gives the full path and the system's reason, or says that it is not a regular file.
bool OpenConfigurationFile(TextFile& file, const std::string& prefix, std::string_view name,
                           std::string_view missing, std::string_view unopenable) {
  const std::string path = prefix + std::string(name);
  if (!PathExists(path)) {
    SystemError error = LastSystemError();
    WriteLogLine({missing});
    WriteReasonLine({msg::kReasonFileMissing, path, "): ", SystemErrorText(error),
                     PrefixWithoutSeparatorHint(prefix, name)});
    return false;
  }
  if (!OpenTextFile(file, path, TextOpenMode::kReadWrite)) {
    SystemError error = LastSystemError();
    WriteLogLine({unopenable});
    if (KindOfFile(path) == FileKind::kOther)
      WriteReasonLine({msg::kReasonNotRegularFile, path, ")"});
    else
      WriteReasonLine({msg::kReasonFileUnopenable, path, "): ", SystemErrorText(error)});
    return false;
  }
  return true;
}

// Each configuration file is read once, as bytes: the rules or the base list and the
// warnings are all made from that text. The rule file's text is kept for the
// warnings, which are written once both files are read.
RuleTable LoadRuleFile(TextFile& file, std::string& text) {
  WriteLogLine({msg::kLoadingRuleFile});
  ReadAllBytes(file, text);
  CloseTextFile(file);
  return BuildRuleTable(text);
}

// The base list stays open until the last base has been processed. Empty when the
// run stops before its first base.
std::optional<BaseCounts> ProcessBaseList(TextFile& file, RuleTable rules,
                                          std::string_view ruleText, long long archiverSeconds,
                                          int jobs) {
  WriteLogLine({msg::kLoadingBaseList});
  std::string baseListText;
  ReadAllBytes(file, baseListText);
  BaseList list = ParseBaseList(baseListText);
  LogWarnings(CheckConfiguration(ruleText, baseListText));
  const PipelineSettings settings = SettingsFor(list, std::move(rules), archiverSeconds);
  // Each filtered archive would be packed over its source.
  if (TargetIsSource(settings)) {
    SayTargetIsSource(list, [](std::string_view text) { WriteReasonLine(text); });
    CloseTextFile(file);
    return std::nullopt;
  }
  RemoveAndLogLeftovers(settings.sourceDirectory, settings.targetDirectory);
  // No more at once than there are bases to take: a run of one base gives its archiver
  // every core.
  const long long enabled = std::count_if(list.entries.begin(), list.entries.end(),
                                          [](const BaseEntry& entry) { return entry.enabled; });
  jobs = static_cast<int>(std::min<long long>(jobs, std::max<long long>(enabled, 1)));
  ShareArchiverThreads(jobs);
  BaseCounts counts =
      jobs > 1 ? ProcessEntriesAtOnce(settings, list.entries, jobs)
               : ProcessEntries(settings, list.entries, LogLines(), [](const BaseEntry&, bool) {});
  CloseTextFile(file);
  return counts;
}

int RunSteps(const std::string& prefix) {
  // A stop from outside is only recorded here; the bases' loop and the wait on the
  // archiver act on it.
  WatchForInterruption();
  const long long archiverSeconds = ArchiverSecondsFromEnvironment();
  const int jobs = JobsFromEnvironment();
  SetRussianLocale();
  OpenRunLog(prefix + kLogName);
  WriteLogLine({msg::kStart});
  // One run per prefix. A log that did not open cannot carry the lock; that run goes on
  // unlocked, as its standard-error line and exit status already say it is not sound.
  if (LockRunLog() == LockResult::kHeldElsewhere) {
    WriteLogLine({msg::kAnotherRunHolds});
    return kExitStopped;
  }

  TextFile configuration;
  if (!OpenConfigurationFile(configuration, prefix, kRuleFileName, msg::kNoRuleFile,
                             msg::kCannotOpenRuleFile))
    return kExitStopped;
  std::string ruleText;
  RuleTable rules = LoadRuleFile(configuration, ruleText);

  if (!OpenConfigurationFile(configuration, prefix, kBaseListName, msg::kNoBaseList,
                             msg::kCannotOpenBaseList))
    return kExitStopped;
  std::optional<BaseCounts> counts =
      ProcessBaseList(configuration, std::move(rules), ruleText, archiverSeconds, jobs);
  if (!counts)
    return kExitStopped;

  if (counts->interrupted)
    WriteLogLine({msg::kInterrupted, InterruptionName()});
  WriteLogLine({msg::kSummaryDelivered, IntToText(counts->delivered), msg::kWithErrors,
                IntToText(counts->failed), msg::kDisabled, IntToText(counts->disabled)});
  WriteLogLine({msg::kStop});
  if (counts->interrupted)
    return kExitStopped;
  return EndStatus(counts->failed > 0 || RunLogFailed(), RunLogWarned());
}

}  // namespace

int RunExfilter(const std::string& prefix) {
  int status = RunSteps(prefix);
  // An early exit leaves the open log behind; it is closed here rather than at the
  // process end, so that nothing of one run outlives it.
  CloseRunLog();
  return status;
}

int RunWithoutArgument() {
  SetRussianLocale();
  // There is no prefix, so the complaint goes to the log in the current directory.
  OpenRunLog(kLogName);
  WriteLogLine({msg::kTooFewArguments});
  CloseRunLog();
  return kExitStopped;
}
