// The few values that live for the whole run, set once by the run driver and only read
// afterwards.
#pragma once

#include <string>

#include "config/rules.h"

extern std::string sourceDirectory;  // line 1 of the base list
extern std::string targetDirectory;  // line 2 of the base list
extern RuleTable ruleTable;          // every rule of the rule file, indexed
