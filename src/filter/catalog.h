// The catalog filter: catalog items, and the rewrite of field 8 in catalog "214".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/counts.h"
#include "filter/tally.h"

// Filters the children of the "References" group for one base. Gives the catalog item
// counts before and after, or nothing when the group is empty (no count is logged
// then). A rewritten record is written over the old one where it fits, else stored in
// the tree's added texts (beyond the tree's limits the tree is marked tooLarge). With a
// tally, also counts the items of each catalog and the rewritten items that stay.
std::optional<FilterCounts> FilterCatalog(BraceTree& tree, BraceItem catalogs,
                                          std::string_view baseName, const RuleTable& rules,
                                          FilterTally* tally = nullptr);

// What the items of one catalog are filtered by: its rules, and whether field 8 of its
// records is rewritten (catalog "214").
struct CatalogRules {
  std::span<const FilterRule> itemRules;
  bool rewrite = false;
  RuleCount* ruleCounts = nullptr;  // what each rule met, in a tally's count; or none
};
CatalogRules RulesOfCatalog(std::string_view type, std::string_view baseName,
                            const RuleTable& rules, FilterTally* tally);

// Filters one child of a catalog after its type item, the rewrite first: false when it
// goes. A text item in an item's place stays. scratch is work space for a rewritten
// record; rewritten tells whether field 8 was rewritten.
bool KeepCatalogItem(BraceTree& tree, BraceItem item, const CatalogRules& catalog,
                     std::string& scratch, bool& rewritten);

// Replaces field 8 of the record, and only it, by "0|0|" between double quotes; a
// record without a field 8 stays unchanged.
void RewriteEighthField(std::string& record);
