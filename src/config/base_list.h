// The base list: the source and target directories and the receiving bases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/numbered_lines.h"

struct BaseEntry {
  bool enabled = false;     // the line's first character is the digit 1
  std::string name;         // comma field 2
  std::string archiveName;  // comma field 3
  bool blank = false;       // the line is empty or holds only blanks and tabs
  int line = 0;             // the entry's line in the file, counted from 1
};

struct BaseList {
  std::string sourceDirectory;  // line 1, taken whole
  std::string targetDirectory;  // line 2, taken whole
  std::vector<BaseEntry> entries;
};

// The base list's text cut into its parts: the two directory lines, then every entry
// line with its number. A missing directory line is empty. The views point into text.
struct BaseListLines {
  std::string_view sourceDirectory;
  std::string_view targetDirectory;
  std::vector<NumberedLine> entries;
};

// Cuts the whole text of the base list as the run reads the file: its lines are those
// of the text mode, except that a line break at the very end of the file, after the
// second line or later, gives one more, empty entry line (the end of the file is
// tested before each line is read, as with a stream's end-of-file flag).
BaseListLines CutBaseList(std::string_view text);

// The base list of the whole text of the file.
BaseList ParseBaseList(std::string_view text);
