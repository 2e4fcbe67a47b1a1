// One base through the whole exchange cycle: unpack, read, filter, write, pack.
#pragma once

#include <string>

#include "config/base_list.h"
#include "config/rules.h"

// What every base of a run is processed with, set once by the run driver.
struct PipelineSettings {
  std::string sourceDirectory;  // where the archives and the work directories are
  std::string targetDirectory;  // where the filtered archives go
  RuleTable rules;              // every rule of the rule file
};

// Processes one enabled base. Every outcome is reported in the run log; a failure
// abandons this base only, with its failure line and the reason line after it. True
// when the base was delivered (its filtered archive is in the target directory).
bool ProcessBase(const PipelineSettings& settings, const BaseEntry& entry);
