// exfilter --dry-run PREFIX: what each base would receive, without a run's effects.
#pragma once

#include <string>

// For every enabled base, the real unpacking and the real filtering in a private
// temporary directory outside the source and target directories (removed afterwards),
// and a report on standard output: the lines the run would log for the base, its
// documents, rows and catalog items before and after by object type, the rewritten
// items of catalog "214", and the failures a run would meet with their reasons.
// Writes nothing in the source, target or prefix directories and no log. Returns the
// run's exit status: 1 when a run would stop early, 2 when a base would fail, else 0.
int RunDryRun(const std::string& prefix);
