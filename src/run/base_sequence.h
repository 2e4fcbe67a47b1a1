// The enabled entries of the base list, one after another, as the run and the dry run
// both take them.
#pragma once

#include <functional>
#include <vector>

#include "base/pipeline.h"
#include "config/base_list.h"

// What became of the entries of the base list.
struct BaseCounts {
  long long delivered = 0;
  long long failed = 0;
  long long disabled = 0;    // entry lines not enabled; blank lines are not counted
  bool interrupted = false;  // a stop came from outside: the bases after it were not processed
};

// Processes every enabled entry in list order. An entry whose archive an earlier
// enabled entry took (letter case aside) is not processed: its failure line and reason
// go to lines.reason, and it counts as failed; the earlier delivery stands.
// A stop from outside (interruption.h) ends the list: the interrupted base counts as
// neither delivered nor failed. afterBase is called after each enabled entry that
// counted, with whether it was delivered.
BaseCounts ProcessEntries(const PipelineSettings& settings, const std::vector<BaseEntry>& entries,
                          const BaseLines& lines,
                          const std::function<void(const BaseEntry&, bool delivered)>& afterBase);

// ProcessEntries for the run log, up to `jobs` bases at once (ScheduleBases): the log
// reads as ProcessEntries with LogLines would have written it, each line with the time
// stamp of its event.
BaseCounts ProcessEntriesAtOnce(const PipelineSettings& settings,
                                const std::vector<BaseEntry>& entries, int jobs);

// The settings the run and the dry run process the list with: both directories as they
// are found on disk, the archiver (FindArchiver), no rehearsal directory.
PipelineSettings SettingsFor(const BaseList& list, RuleTable rules, long long archiverSeconds);

// Whether the target directory is the source directory (links followed, each as it is
// found on disk): a run would pack each filtered archive over its source.
bool TargetIsSource(const PipelineSettings& settings);

// The failure line of a run whose target is its source, and its reason, through say.
void SayTargetIsSource(const BaseList& list, const std::function<void(std::string_view)>& say);
