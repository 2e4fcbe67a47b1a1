// The configuration warnings as text: one line each, in Windows-1251, for the run log
// and for the reports of the check and the dry run.
#pragma once

#include <string>
#include <vector>

#include "config/warnings.h"

// "Предупреждение: FILE, строка N: TEXT (DETAIL), см. ..." without an indent.
std::string WarningText(const ConfigWarning& warning);

// Writes each warning as an added log line (the time stamp, five blanks, the text);
// those that count (CountsAsDoubt) as the run log's counted warning lines.
void LogWarnings(const std::vector<ConfigWarning>& warnings);
