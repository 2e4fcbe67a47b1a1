// The base list: two directory lines, then one base per line.
#include "config/base_list.h"

#include "config/field.h"

namespace {

BaseEntry ParseBaseLine(std::string_view line) {
  BaseEntry entry;
  entry.enabled = !line.empty() && line[0] == '1';  // only the first character counts
  entry.name = std::string(ExtractField(line, 2));
  entry.archiveName = std::string(ExtractField(line, 3));
  entry.blank = line.find_first_not_of(" \t") == std::string_view::npos;
  return entry;
}

}  // namespace

BaseList ReadBaseList(TextFile& file) {
  BaseList list;
  // A read that finds the end of the file leaves its text empty.
  if (!ReadLine(file, list.sourceDirectory))
    list.sourceDirectory.clear();
  if (!ReadLine(file, list.targetDirectory))
    list.targetDirectory.clear();
  // The end test comes before each read, as with a stream's end-of-file flag: a line
  // break at the very end of the file therefore gives one more, empty line, while a
  // last line without a line break is the last one gathered.
  std::string line;
  while (!file.atEnd) {
    bool read = ReadLine(file, line);
    if (!read)
      line.clear();
    list.entries.push_back(ParseBaseLine(line));
    // A read that fails without meeting the end (a read error) would otherwise never
    // let the loop end.
    if (!read)
      break;
  }
  return list;
}
