// The document filter: documents by the document rules, then the rows of each kept
// document by the row rules.
#include "filter/documents.h"

#include "config/field.h"
#include "filter/evaluate.h"
#include "filter/walk.h"
#include "run/messages.h"
#include "run/run_log.h"

namespace {

// Document children by position.
constexpr int kTypeItem = 1;
constexpr int kRecordGroup = 2;
constexpr int kRowSection = 3;
// Row section child that holds the row tables.
constexpr int kTableGroup = 2;

// The record of a document or row: the text of the first child of its group. A
// missing group or record item counts as the empty text.
std::string_view RecordOf(const BraceItem* group) {
  return group != nullptr ? ChildText(NthChild(*group, 1)) : std::string_view{};
}

// Filters the rows of one row table; true when the table is left with its type item
// only and is to go.
bool FilterRowTable(BraceItem& table, std::string_view baseName, const RuleTable& rules) {
  // A text item where a row table is expected is left where it is, unexamined.
  if (!IsGroup(table))
    return false;
  BraceList& children = *table.children;
  // A table without a type item reads its type as the empty text.
  std::string_view rowType = ExtractField(ChildText(NthChild(table, kTypeItem)), 1);
  std::span<const FilterRule> rowRules = SelectRules(rules, kRuleDocumentRow, baseName, rowType);
  // The type item is passed over: the rows start at the second child.
  BraceLink* firstRow = children.head != nullptr ? children.head->next : nullptr;
  WalkAndRemove(children, firstRow, [&](BraceItem& row) {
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

void FilterDocuments(BraceList& documents, std::string_view baseName, const RuleTable& rules) {
  std::size_t before = CountItems(documents);
  if (before == 0)
    return;
  WriteLogLine({msg::kDocumentsBefore, IntToText(static_cast<long long>(before))});

  WalkAndRemove(documents, documents.head, [&](BraceItem& document) {
    // A text item where a document is expected is left where it is, unexamined.
    if (!IsGroup(document))
      return false;
    // A missing type item or record item counts as the empty text.
    std::string_view type = ExtractField(ChildText(NthChild(document, kTypeItem)), 1);
    std::span<const FilterRule> documentRules = SelectRules(rules, kRuleDocument, baseName, type);
    if (EvaluateRules(documentRules, RecordOf(NthChild(document, kRecordGroup))) ==
        Verdict::kRemove) {
      return true;  // its rows go with it, unexamined
    }
    // A document without a row section, or with fewer than two children in it, has no
    // rows to filter; so has one whose table group is a text item.
    BraceItem* rowSection = NthChild(document, kRowSection);
    BraceItem* tableGroup = rowSection != nullptr ? NthChild(*rowSection, kTableGroup) : nullptr;
    if (tableGroup != nullptr && IsGroup(*tableGroup)) {
      FilterDocumentRows(*tableGroup->children, baseName, rules);
    }
    return false;
  });

  WriteLogLine({msg::kDocumentsAfter, IntToText(static_cast<long long>(CountItems(documents)))});
}

void FilterDocumentRows(BraceList& tables, std::string_view baseName, const RuleTable& rules) {
  // The first child of the table group is passed over and never changed.
  BraceLink* firstTable = tables.head != nullptr ? tables.head->next : nullptr;
  WalkAndRemove(tables, firstTable,
                [&](BraceItem& table) { return FilterRowTable(table, baseName, rules); });
}
