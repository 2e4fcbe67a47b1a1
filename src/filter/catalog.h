// The catalog filter: catalog items, and the rewrite of field 8 in catalog "214".
#pragma once

#include <string>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"

// Filters the children list of the "References" group for one base; logs the item
// counts before and after when the list is not empty. Rewritten records are stored in
// the tree's arena.
void FilterCatalog(BraceTree& tree, BraceList& catalogs, std::string_view baseName,
                   const RuleTable& rules);

// Replaces field 8 of the record, and only it, by "0|0|" between double quotes; a
// record without a field 8 stays unchanged.
void RewriteEighthField(std::string& record);
