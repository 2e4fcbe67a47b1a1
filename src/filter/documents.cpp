// The document filter: documents by the document rules, then the rows of each kept
// document by the row rules.
#include "filter/documents.h"

#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/walk.h"

namespace {

// Filters the rows of one row table; true when the table is left with its type item
// only and is to go.
bool FilterRowTable(BraceTree& tree, BraceItem table, std::string_view baseName,
                    const RuleTable& rules) {
  // A text item where a row table is expected is left where it is, unexamined.
  if (!IsGroup(tree, table))
    return false;
  // A table without a type item reads its type as the empty text.
  std::span<const FilterRule> rowRules =
      SelectRules(rules, kRuleDocumentRow, baseName, ObjectTypeOf(tree, table));
  // The type item is passed over: the rows start at the second child.
  WalkAndRemoveAfterFirst(tree, table, [&](BraceItem row) {
    // A text item where a row is expected is left where it is, unexamined.
    if (!IsGroup(tree, row))
      return false;
    return EvaluateRules(rowRules, RecordOf(tree, row)) == Verdict::kRemove;
  });
  // Only a table left with exactly its type item goes, also one that had no rows; an
  // empty group has no type item and stays.
  const BraceItem first = FirstChild(tree, table);
  return first != kNoItem && NextSibling(tree, first, EndOf(tree, table)) == kNoItem;
}

}  // namespace

std::optional<FilterCounts> FilterDocuments(BraceTree& tree, BraceItem documents,
                                            std::string_view baseName, const RuleTable& rules) {
  FilterCounts counts;
  counts.before = CountDocuments(tree, documents);
  if (counts.before == 0)
    return std::nullopt;

  WalkAndRemove(tree, documents, [&](BraceItem document) {
    // A text item where a document is expected is left where it is, unexamined.
    if (!IsGroup(tree, document))
      return false;
    // A missing type item or record item counts as the empty text.
    std::span<const FilterRule> documentRules =
        SelectRules(rules, kRuleDocument, baseName, ObjectTypeOf(tree, document));
    if (EvaluateRules(documentRules, DocumentRecord(tree, document)) == Verdict::kRemove)
      return true;  // its rows go with it, unexamined
    // A document without a table group has no rows to filter.
    if (const BraceItem tableGroup = DocumentTableGroup(tree, document); tableGroup != kNoItem)
      FilterDocumentRows(tree, tableGroup, baseName, rules);
    return false;
  });

  counts.after = CountDocuments(tree, documents);
  return counts;
}

void FilterDocumentRows(BraceTree& tree, BraceItem tables, std::string_view baseName,
                        const RuleTable& rules) {
  // The first child of the table group is passed over and never changed.
  WalkAndRemoveAfterFirst(
      tree, tables, [&](BraceItem table) { return FilterRowTable(tree, table, baseName, rules); });
}
