// The reports of the configuration check and the dry run: lines of Windows-1251 text,
// the problems they found, and their printing on standard output.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct Report {
  std::vector<std::string> lines;
  int warnings = 0;  // configuration warnings
  int errors = 0;    // what would make a run, or a base of it, fail
  // The dry run's warnings that would end a run in doubt (exit status 3).
  int doubts = 0;

  // Appends one line made of the pieces.
  void Add(std::initializer_list<std::string_view> pieces);
};

// Writes the lines on standard output as the terminal reads them (UTF-8 on POSIX, the
// console's own characters on Windows); a control character is shown as '?'.
void PrintReport(const Report& report);
