// The document filter: documents by the document rules, then the rows of each kept
// document by the row rules.
#include "filter/documents.h"

#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/walk.h"

namespace {

// Counts the rows of a row table, as they stand, as rows before; gives the table's
// count, for the rows after.
TypeCount& TallyRowsBefore(const BraceTree& tree, BraceItem table, std::string_view type,
                           FilterTally& tally) {
  TypeCount& count = tally.rows.Of(type);
  count.before += CountAfterTypeItem(tree, table);
  return count;
}

// Counts the rows of a document that goes, all of them, as rows before.
void TallyRemovedRows(const BraceTree& tree, BraceItem document, FilterTally& tally) {
  const BraceItem tableGroup = DocumentTableGroup(tree, document);
  if (tableGroup == kNoItem)
    return;
  for (BraceItem table : ChildrenAfterFirst(tree, tableGroup)) {
    if (IsGroup(tree, table))
      TallyRowsBefore(tree, table, ObjectTypeOf(tree, table), tally);
  }
}

// Filters the rows of one row table; true when the table is left with its type item
// only and is to go. A tally's counts take walks of their own, so that a run without
// one pays nothing per row.
bool FilterRowTable(BraceTree& tree, BraceItem table, std::string_view baseName,
                    const RuleTable& rules, FilterTally* tally) {
  // A text item where a row table is expected is left where it is, unexamined.
  if (!IsGroup(tree, table))
    return false;
  // A table without a type item reads its type as the empty text.
  const std::string_view type = ObjectTypeOf(tree, table);
  TypeCount* count = tally != nullptr ? &TallyRowsBefore(tree, table, type, *tally) : nullptr;
  std::span<const FilterRule> rowRules = SelectRules(rules, kRuleDocumentRow, baseName, type);
  RuleCount* ruleCounts = tally != nullptr ? tally->rules.Of(rowRules) : nullptr;
  // The type item is passed over: the rows start at the second child.
  WalkAndRemoveAfterFirst(tree, table, [&](BraceItem row) {
    // A text item where a row is expected is left where it is, unexamined.
    if (!IsGroup(tree, row))
      return false;
    return EvaluateRules(rowRules, RecordOf(tree, row), ruleCounts) == Verdict::kRemove;
  });
  if (count != nullptr)
    count->after += CountAfterTypeItem(tree, table);
  // Only a table left with exactly its type item goes, also one that had no rows; an
  // empty group has no type item and stays.
  const BraceItem first = FirstChild(tree, table);
  return first != kNoItem && NextSibling(tree, first, EndOf(tree, table)) == kNoItem;
}

}  // namespace

bool KeepDocument(BraceTree& tree, BraceItem document, std::string_view baseName,
                  const RuleTable& rules, FilterTally* tally) {
  TypeCount* count = nullptr;
  if (tally != nullptr) {
    count = &tally->documents.Of(ObjectTypeOf(tree, document));
    ++count->before;
  }
  // A text item where a document is expected is left where it is, unexamined.
  if (!IsGroup(tree, document)) {
    if (count != nullptr)
      ++count->after;
    return true;
  }
  // A missing type item or record item counts as the empty text.
  std::span<const FilterRule> documentRules =
      SelectRules(rules, kRuleDocument, baseName, ObjectTypeOf(tree, document));
  RuleCount* ruleCounts = tally != nullptr ? tally->rules.Of(documentRules) : nullptr;
  if (EvaluateRules(documentRules, DocumentRecord(tree, document), ruleCounts) ==
      Verdict::kRemove) {
    if (tally != nullptr)
      TallyRemovedRows(tree, document, *tally);
    return false;  // its rows go with it, unexamined
  }
  if (count != nullptr)
    ++count->after;
  // A document without a table group has no rows to filter.
  if (const BraceItem tableGroup = DocumentTableGroup(tree, document); tableGroup != kNoItem)
    FilterDocumentRows(tree, tableGroup, baseName, rules, tally);
  return true;
}

std::optional<FilterCounts> FilterDocuments(BraceTree& tree, BraceItem documents,
                                            std::string_view baseName, const RuleTable& rules,
                                            FilterTally* tally) {
  FilterCounts counts;
  counts.before = CountDocuments(tree, documents);
  if (counts.before == 0)
    return std::nullopt;
  WalkAndRemove(tree, documents, [&](BraceItem document) {
    return !KeepDocument(tree, document, baseName, rules, tally);
  });
  counts.after = CountDocuments(tree, documents);
  return counts;
}

void FilterDocumentRows(BraceTree& tree, BraceItem tables, std::string_view baseName,
                        const RuleTable& rules, FilterTally* tally) {
  // The first child of the table group is passed over and never changed.
  WalkAndRemoveAfterFirst(tree, tables, [&](BraceItem table) {
    return FilterRowTable(tree, table, baseName, rules, tally);
  });
}
