// One base through the whole exchange cycle: unpack, read, filter, write, pack.
#pragma once

#include "config/base_list.h"

// Processes one enabled base with the process-wide directories and rule table. Every
// outcome is reported in the run log; a failure abandons this base only.
void ProcessBase(const BaseEntry& entry);
