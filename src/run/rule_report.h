// The dry run's account of the rules: for each rule line, what it met over all bases
// the dry run filtered, and which rules met nothing, the mistakes that otherwise stay
// silent (a type in the wrong letter case, an unquoted value, a field past the record's
// end, a blank after a comma in a list).
#pragma once

#include <string>
#include <unordered_set>

#include "config/rules.h"
#include "filter/tally.h"
#include "run/report.h"

// Adds a title and one line per rule line that is not blank. Gives the number of rules
// of the filtered bases that matched no record.
int AddRuleReport(Report& report, const RuleTable& rules, const RuleTally& tally,
                  const std::unordered_set<std::string>& filteredBases);
