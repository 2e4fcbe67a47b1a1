// The data-file warnings' decisions and texts.
#include "base/data_file_warnings.h"

#include "log/messages.h"
#include "log/reason.h"

namespace {

// The base name is compared byte for byte, so letter case counts here, unlike in the data file's
// lookup.
bool HasRulesOfKind(const RuleTable& rules, int kind, std::string_view baseName) {
  for (const FilterRule& rule : rules.rules) {
    if (rule.kind == kind && rule.baseName == baseName)
      return true;
  }
  return false;
}

}  // namespace

TextEncoding DataFileEncoding(std::string_view firstBytes, bool whole) {
  // Bytes beyond the sample mean that its end may split a character, even when firstBytes is the
  // whole file. A whole file of exactly 65536 bytes is not cut, so an incomplete character at its
  // end counts against UTF-8.
  const bool cut = firstBytes.size() > kEncodingSampleBytes;
  return DetectTextEncoding(firstBytes.substr(0, kEncodingSampleBytes), cut || !whole);
}

std::vector<std::string> DataFileWarnings(const DataFileFacts& facts, const RuleTable& rules,
                                          std::string_view baseName) {
  std::vector<std::string> warnings;
  // The order of the blocks from here on is the order of the warnings: encoding, documents,
  // catalogs, second file.
  switch (facts.encoding) {
    case TextEncoding::kUtf8:
      warnings.push_back(PathReason(msg::kWarnDataUtf8, facts.path));
      break;
    case TextEncoding::kUtf16:
      warnings.push_back(PathReason(msg::kWarnDataUtf16, facts.path));
      break;
    case TextEncoding::kWindows1251:
      break;
  }
  // Document rules and row rules both work inside the Documents group, so a base with both kinds
  // still gets one warning.
  if (!facts.hasDocuments && (HasRulesOfKind(rules, kRuleDocument, baseName) ||
                              HasRulesOfKind(rules, kRuleDocumentRow, baseName)))
    warnings.push_back(PathReason(msg::kWarnNoDocumentsGroup, facts.path));
  if (!facts.hasCatalogs && HasRulesOfKind(rules, kRuleCatalogItem, baseName))
    warnings.push_back(PathReason(msg::kWarnNoCatalogsGroup, facts.path));
  if (!facts.unfiltered.empty()) {
    // The second file's name stands inside the text, while PathReason adds the filtered file's
    // path at the end.
    warnings.push_back(PathReason(std::string(msg::kWarnSecondDataFile) + facts.unfiltered +
                                      std::string(msg::kWarnSecondDataFileUnfiltered),
                                  facts.path));
  }
  return warnings;
}
