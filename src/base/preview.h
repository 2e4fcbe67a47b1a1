// One base as a run would carry it, without its effects: the real unpacking and the
// real filtering, in a work directory of the caller's private scratch directory, with
// nothing written back, nothing packed and the work directory removed.
#pragma once

#include <optional>
#include <string>

#include "base/pipeline.h"
#include "config/base_list.h"
#include "filter/counts.h"
#include "filter/tally.h"

enum class PreviewOutcome {
  kFiltered,             // read and filtered: the base would be packed
  kWorkDirectoryFailed,  // no work directory in the scratch directory
  kUnpackFailed,         // the archiver failed, or left no data file
  kDataOpenFailed,       // the data file would not open for reading and writing
  kDataFormatFailed,     // not one complete exchange text
  kOutOfMemory,          // memory ran out (or another fault) while read or filtered
};

struct BasePreview {
  PreviewOutcome outcome = PreviewOutcome::kWorkDirectoryFailed;
  std::string path;    // the work directory or data file a failure names
  std::string reason;  // a failure's reason, as the run's reason line says it
  // The filters' counts, as the log would give them; none for a group the root list
  // lacks or a filter that met an empty list.
  std::optional<FilterCounts> documents;
  std::optional<FilterCounts> catalogs;
  FilterTally tally;
};

BasePreview PreviewBase(const PipelineSettings& settings, const BaseEntry& entry,
                        const std::string& scratchDirectory);
