// The document filter: documents by the document rules, then the rows of each kept
// document by the row rules.
#include "filter/documents.h"

#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/walk.h"

namespace {

// Filters the rows of one row table; true when the table is left with its type item
// only and is to go.
bool FilterRowTable(BraceItem& table, std::string_view baseName, const RuleTable& rules) {
  // A text item where a row table is expected is left where it is, unexamined.
  if (!IsGroup(table))
    return false;
  BraceList& children = *table.children;
  // A table without a type item reads its type as the empty text.
  std::span<const FilterRule> rowRules =
      SelectRules(rules, kRuleDocumentRow, baseName, ObjectTypeOf(table));
  // The type item is passed over: the rows start at the second child.
  WalkAndRemove(children, AfterFirst(children), [&](BraceItem& row) {
    // A text item where a row is expected is left where it is, unexamined.
    if (!IsGroup(row))
      return false;
    return EvaluateRules(rowRules, RecordOf(&row)) == Verdict::kRemove;
  });
  // Only a table left with exactly its type item goes, also one that had no rows; an
  // empty group has no type item and stays.
  return children.head != nullptr && children.head->next == nullptr;
}

}  // namespace

std::optional<FilterCounts> FilterDocuments(BraceList& documents, std::string_view baseName,
                                            const RuleTable& rules) {
  FilterCounts counts;
  counts.before = CountDocuments(documents);
  if (counts.before == 0)
    return std::nullopt;

  WalkAndRemove(documents, documents.head, [&](BraceItem& document) {
    // A text item where a document is expected is left where it is, unexamined.
    if (!IsGroup(document))
      return false;
    // A missing type item or record item counts as the empty text.
    std::span<const FilterRule> documentRules =
        SelectRules(rules, kRuleDocument, baseName, ObjectTypeOf(document));
    if (EvaluateRules(documentRules, DocumentRecord(document)) == Verdict::kRemove)
      return true;  // its rows go with it, unexamined
    // A document without a table group has no rows to filter.
    if (BraceItem* tableGroup = DocumentTableGroup(document))
      FilterDocumentRows(*tableGroup->children, baseName, rules);
    return false;
  });

  counts.after = CountDocuments(documents);
  return counts;
}

void FilterDocumentRows(BraceList& tables, std::string_view baseName, const RuleTable& rules) {
  // The first child of the table group is passed over and never changed.
  WalkAndRemove(tables, AfterFirst(tables),
                [&](BraceItem& table) { return FilterRowTable(table, baseName, rules); });
}
