// The values that live for the whole run.
#include "run/process_values.h"

std::string sourceDirectory;
std::string targetDirectory;
RuleTable ruleTable;
