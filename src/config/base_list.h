// The base list: the source and target directories and the receiving bases.
#pragma once

#include <string>
#include <vector>

#include "platform/text_file.h"

struct BaseEntry {
  bool enabled = false;     // the line's first character is the digit 1
  std::string name;         // comma field 2
  std::string archiveName;  // comma field 3
  bool blank = false;       // the line is empty or holds only blanks and tabs
};

struct BaseList {
  std::string sourceDirectory;  // line 1, taken whole
  std::string targetDirectory;  // line 2, taken whole
  std::vector<BaseEntry> entries;
};

// Reads the whole open base list.
BaseList ReadBaseList(TextFile& file);
