// The document filter: documents, and the rows of the documents that stay.
#pragma once

#include <optional>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/counts.h"

// Filters the children list of the "Documents" group for one base. Gives the document
// counts before and after, or nothing when the list is empty (no count is logged
// then).
std::optional<FilterCounts> FilterDocuments(BraceList& documents, std::string_view baseName,
                                            const RuleTable& rules);

// Filters the row tables of one kept document's table group; nothing is counted.
void FilterDocumentRows(BraceList& tables, std::string_view baseName, const RuleTable& rules);
