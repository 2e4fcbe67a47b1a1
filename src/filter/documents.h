// The document filter: documents, and the rows of the documents that stay.
#pragma once

#include <optional>
#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"
#include "filter/counts.h"
#include "filter/tally.h"

// Filters the children of the "Documents" group for one base. Gives the document counts
// before and after, or nothing when the group is empty (no count is logged then). With
// a tally, also counts the documents and rows of each type.
std::optional<FilterCounts> FilterDocuments(BraceTree& tree, BraceItem documents,
                                            std::string_view baseName, const RuleTable& rules,
                                            FilterTally* tally = nullptr);

// Filters one document, or a text item in a document's place, which stays: false when
// the document goes; when it stays, its rows have been filtered. With a tally, counts it
// and its rows.
bool KeepDocument(BraceTree& tree, BraceItem document, std::string_view baseName,
                  const RuleTable& rules, FilterTally* tally = nullptr);

// Filters the row tables of one kept document's table group; counted only in a tally.
void FilterDocumentRows(BraceTree& tree, BraceItem tables, std::string_view baseName,
                        const RuleTable& rules, FilterTally* tally = nullptr);
