// The data file's lookup by name.
#include "base/data_file_names.h"

#include <algorithm>
#include <vector>

#include "platform/fs.h"

namespace {

// Changes only the bytes a to z, whatever the locale; any other byte, such as a Cyrillic letter's,
// has to match exactly.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // With both ends given, std::equal also demands equal lengths, so "1CV77.DAT.bak" does not match
  // "1CV77.DAT".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// The entries that match the name, in byte order.
std::vector<std::string> Matching(std::span<const std::string> names, std::string_view name) {
  std::vector<std::string> matches;
  for (const std::string& entry : names) {
    if (EqualsIgnoringCase(entry, name))
      matches.push_back(entry);
  }
  // Makes the choice of entry independent of the order in which the names came: "1CV77.DAT" sorts
  // before "1cv77.dat".
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace

DataFileNames LookUpDataFile(std::span<const std::string> names) {
  DataFileNames result;
  const std::vector<std::string> first = Matching(names, kDataFileName);
  const std::vector<std::string> second = Matching(names, kSecondDataFileName);
  for (const std::vector<std::string>* matches : {&first, &second}) {
    // The first pair found stays: when both names have twins, those of kDataFileName are reported.
    if (matches->size() > 1 && result.twin.empty()) {
      result.twin = (*matches)[0];
      result.otherTwin = (*matches)[1];
    }
  }
  if (!first.empty()) {
    // Set even when this name has twins, so a caller has to look at twin before using found.
    result.found = first[0];
    result.unfiltered = second.empty() ? std::string() : second[0];
  } else if (!second.empty()) {
    result.found = second[0];
  }
  return result;
}

DataFileSearch FindDataFile(const std::string& workDirectory, DataFileNames& names,
                            SystemError& error) {
  std::vector<DirEntry> entries;
  // On failure names keeps whatever the caller had in it.
  if (!ListDirectory(workDirectory, entries, error))
    return DataFileSearch::kUnlisted;
  std::vector<std::string> entryNames;
  entryNames.reserve(entries.size());
  for (DirEntry& entry : entries)
    entryNames.push_back(std::move(entry.name));
  names = LookUpDataFile(entryNames);
  // Must come before the test of found, which twins fill as well.
  if (!names.twin.empty())
    return DataFileSearch::kTwins;
  return names.found.empty() ? DataFileSearch::kNotThere : DataFileSearch::kFound;
}
