// A whole data file's tree filtered as the one pass filters it: the first "Documents"
// group and the first "References" group of the root list. The reference the pass is
// checked and measured against.
#pragma once

#include <optional>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/catalog.h"
#include "filter/counts.h"
#include "filter/documents.h"
#include "filter/exchange_shape.h"
#include "filter/tally.h"

// What the filters gave: their counts, and whether the root list had each group.
struct TreeFiltered {
  std::optional<FilterCounts> documents;
  std::optional<FilterCounts> catalogs;
  bool documentsGroup = false;
  bool catalogsGroup = false;
};

inline TreeFiltered FilterExchangeTree(BraceTree& tree, BraceItem root, std::string_view baseName,
                                       const RuleTable& rules, FilterTally* tally = nullptr) {
  TreeFiltered out;
  if (BraceItem documents = FindGroup(tree, root, kDocumentsHeader); documents != kNoItem) {
    out.documentsGroup = true;
    out.documents = FilterDocuments(tree, documents, baseName, rules, tally);
  }
  if (BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader); catalogs != kNoItem) {
    out.catalogsGroup = true;
    out.catalogs = FilterCatalog(tree, catalogs, baseName, rules, tally);
  }
  return out;
}
