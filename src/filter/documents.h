// The document filter: documents, and the rows of the documents that stay.
#pragma once

#include <string_view>

#include "brace/tree.h"
#include "config/rules.h"

// Filters the children list of the "Documents" group for one base; logs the document
// counts before and after when the list is not empty.
void FilterDocuments(BraceList& documents, std::string_view baseName, const RuleTable& rules);

// Filters the row tables of one kept document's table group; logs nothing.
void FilterDocumentRows(BraceList& tables, std::string_view baseName, const RuleTable& rules);
