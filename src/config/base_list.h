// The base list: the source and target directories and the receiving bases.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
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

// Windows-1251 letters folded to small ones (Latin, Russian, Ё), for names that a
// case-insensitive file system takes as one.
std::string FoldedName(std::string_view text);

// The archives that the enabled entries of one run have taken so far, letter case
// aside: a second entry with one of them would overwrite the first one's delivery.
struct ArchiveClaims {
  std::unordered_map<std::string, const BaseEntry*> takers;  // by folded archive name
};

// The earlier entry that took this entry's archive, or null, when the entry takes it
// now. An entry without an archive name takes nothing: it fails on its own.
const BaseEntry* ClaimArchive(ArchiveClaims& claims, const BaseEntry& entry);
