// The catalog filter: catalog items, and the rewrite of field 8 in catalog "214".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/counts.h"
#include "filter/tally.h"

// Filters the children list of the "References" group for one base. Gives the catalog
// item counts before and after, or nothing when the list is empty (no count is logged
// then). Rewritten records are stored in the tree's arena. With a tally, also counts
// the items of each catalog and the rewritten items that stay.
std::optional<FilterCounts> FilterCatalog(BraceTree& tree, BraceList& catalogs,
                                          std::string_view baseName, const RuleTable& rules,
                                          FilterTally* tally = nullptr);

// Replaces field 8 of the record, and only it, by "0|0|" between double quotes; a
// record without a field 8 stays unchanged.
void RewriteEighthField(std::string& record);
