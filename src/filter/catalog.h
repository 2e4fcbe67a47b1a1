// The catalog filter: catalog items, and the rewrite of field 8 in catalog "214".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/counts.h"

// Filters the children list of the "References" group for one base. Gives the catalog
// item counts before and after, or nothing when the list is empty (no count is logged
// then). Rewritten records are stored in the tree's arena.
std::optional<FilterCounts> FilterCatalog(BraceTree& tree, BraceList& catalogs,
                                          std::string_view baseName, const RuleTable& rules);

// Replaces field 8 of the record, and only it, by "0|0|" between double quotes; a
// record without a field 8 stays unchanged.
void RewriteEighthField(std::string& record);
