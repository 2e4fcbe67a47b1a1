// Several bases processed at once, their lines written as if they had been processed one
// after another in base-list order.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/pipeline.h"
#include "config/base_list.h"
#include "log/run_log.h"
#include "run/base_sequence.h"

// What the schedule does with each entry, and where its lines go.
struct ScheduleSteps {
  // Processes one base (ProcessBase), its lines into the sink given; true when
  // delivered. Called on the workers, several at once.
  std::function<bool(const BaseEntry&, const BaseLines&)> process;
  // The lines of an entry whose archive the earlier one took; called in its turn, on the
  // thread that writes.
  std::function<void(const BaseEntry& entry, const BaseEntry& earlier, const BaseLines&)> refuse;
  // Writes one line to the log (WriteLogEvent); only ever called on the calling thread.
  std::function<void(const LogEvent&)> write;
  // Whether a stop was asked for (Interrupted).
  std::function<bool()> interrupted;
};

// The enabled entries in list order, as ProcessEntries takes them: up to `jobs` bases at
// work at once, started in list order; a base that has done its work and waits for its
// turn to deliver gives its place to the next one, on up to twice `jobs` workers.
// taken[i], when not null, is the earlier entry whose archive entry i wanted (decided in
// list order before any base starts): entry i is refused, not processed. Each base's
// lines are kept, each with the time stamp of its event, until every earlier base's
// lines are written; the lines of the base whose turn it is are written as they come. A
// base's delivery waits for its turn. A stop ends the list as in ProcessEntries: the
// lines and counts of the bases after the one it cut short are dropped (those bases are
// abandoned as interrupted). Nothing (no line written, no base started) when not one
// worker thread could be made.
std::optional<BaseCounts> ScheduleBases(const std::vector<BaseEntry>& entries,
                                        const std::vector<const BaseEntry*>& taken, int jobs,
                                        const ScheduleSteps& steps);
