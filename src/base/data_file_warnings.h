// The warnings about a base's data file, each one added line that names it: rules of a
// kind whose group the file lacks, a file in UTF-8 or UTF-16, a second data file that
// goes out unfiltered. Decided from plain facts gathered on the way, so that how the
// file is read does not change them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/rules.h"
#include "config/text_encoding.h"

// What the warnings are decided from.
struct DataFileFacts {
  std::string path;           // the data file filtered
  std::string unfiltered;     // the other data file packed as it stands (its name), or empty
  bool hasDocuments = false;  // the root list holds the "Documents" group
  bool hasCatalogs = false;   // ... the "References" group
  TextEncoding encoding = TextEncoding::kWindows1251;  // DataFileEncoding's verdict
};

// The most of a data file's first bytes that its encoding is judged by.
inline constexpr std::size_t kEncodingSampleBytes = 64 * 1024;

// The data file's encoding, from its first bytes (at least kEncodingSampleBytes of
// them where the file has that many); whole when they are the whole file.
TextEncoding DataFileEncoding(std::string_view firstBytes, bool whole);

// The warnings' texts, each without the catalogue's "Предупреждение: ", in the order they
// are written, for the base of that name filtered with the rules.
std::vector<std::string> DataFileWarnings(const DataFileFacts& facts, const RuleTable& rules,
                                          std::string_view baseName);
