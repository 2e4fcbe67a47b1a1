// One base through the whole exchange cycle: unpack, read, filter, write, pack. The run
// and the dry run both go through it; only where its lines go and whether it delivers
// differ.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/base_list.h"
#include "config/rules.h"
#include "filter/tally.h"

// What every base of a run is processed with, set once where the run starts.
// The two directories are in their on-disk form (FindOnDisk); each base's archive name
// is found below them as it is used.
struct PipelineSettings {
  std::string sourceDirectory;  // where the archives and the run's work directories are
  std::string targetDirectory;  // where the filtered archives go
  std::string archiver;         // the archiver program, found once (FindArchiver)
  RuleTable rules;              // every rule of the rule file
  // Empty for a run. For a dry run, the private directory its work directories are made
  // in: the base is unpacked and filtered there, and then neither written back nor
  // packed.
  std::string rehearsalDirectory;
  // Above 0: the seconds every archiver call may take (EXFILTER_ARCHIVER_SECONDS), in
  // place of the limit by size (ArchiverTimeLimit).
  long long archiverSeconds = 0;
};

// Where a base's lines go: the run log (LogLines), or a dry run's report. Both take
// the assembled text without a time stamp.
struct BaseLines {
  std::function<void(std::string_view)> line;    // a base's step or count line
  std::function<void(std::string_view)> reason;  // the added line after a failure line
  // A warning about the base (its whole text, msg::kWarningPrefix first), written as a
  // reason line is and counted: a run whose bases were all delivered but that warned
  // ends in doubt (exit status 3). The run log's is WriteWarningLine.
  std::function<void(std::string_view)> warning;
  // A dry run's account of what the filters met, before its pack step; not called in
  // a run.
  std::function<void(const FilterTally&)> filtered;
  // Asked just before the base's delivery (the rename over its target), when given: a
  // run that processes several bases at once waits there until every earlier base's
  // lines are written. False abandons the base as interrupted.
  std::function<bool()> mayDeliver;
};

// The run log's lines.
BaseLines LogLines();

// Processes one enabled base. Every outcome is reported through lines; a failure
// abandons this base only, with its failure line and the reason line after it. True
// when the base was delivered (its filtered archive is in the target directory), or in
// a dry run when it would be. A stop asked for from outside (interruption.h) while the
// archiver runs kills it and ends the base without a line: its work directory and
// temporary place are removed, the target stays as it was, and false is returned.
bool ProcessBase(const PipelineSettings& settings, const BaseEntry& entry, const BaseLines& lines);
