// The document and catalog filters, as a base's run calls them, over a fuzzed tree and a
// fuzzed rule table. The input is the rule file's text, a NUL byte, then the data
// file's bytes (no NUL: all data, no rules); the base is that of the first rule.
//
// Before the filters run, the outcome is worked out from the verdicts of the rules on
// every record: which documents, row tables, rows, catalogs and catalog items stay, and
// which records of catalog "214" are rewritten. Afterwards every list must hold exactly
// the links expected, in their order, every text must be as it was (but the rewritten
// records), the lists must be sound and the counts given must be those of the tree.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "config/rules.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

struct Expected {
  std::map<const BraceList*, std::vector<const BraceLink*>> kept;  // the lists that change
  std::map<const BraceItem*, std::string> texts;                   // every text, as it ends
  FilterCounts documents;
  FilterCounts catalogs;
};

bool Removes(const RuleTable& rules, int kind, std::string_view base, std::string_view type,
             std::string_view record) {
  return EvaluateRules(SelectRules(rules, kind, base, type), record) == Verdict::kRemove;
}

void RecordTexts(const BraceList& top, Expected& expected) {
  std::vector<const BraceList*> lists{&top};
  while (!lists.empty()) {
    const BraceList* list = lists.back();
    lists.pop_back();
    for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
      expected.texts[&link->item] = std::string(link->item.text);
      if (link->item.children != nullptr)
        lists.push_back(link->item.children);
    }
  }
}

// The links of list from its head, but those at or after start that drop says go.
template <typename Drop>
long long Keep(const BraceList& list, const BraceLink* start, Expected& expected, Drop drop) {
  std::vector<const BraceLink*>& kept = expected.kept[&list];
  bool examined = false;
  for (const BraceLink* link = list.head; link != nullptr; link = link->next) {
    examined = examined || link == start;
    if (!examined || !drop(link->item))
      kept.push_back(link);
  }
  return static_cast<long long>(kept.size());
}

void ExpectDocuments(const BraceList& documents, std::string_view base, const RuleTable& rules,
                     Expected& expected) {
  expected.documents.before = CountDocuments(documents);
  expected.documents.after = Keep(documents, documents.head, expected, [&](const BraceItem& doc) {
    if (!IsGroup(doc))
      return false;
    if (Removes(rules, kRuleDocument, base, ObjectTypeOf(doc), DocumentRecord(doc)))
      return true;
    const BraceItem* tableGroup = DocumentTableGroup(doc);
    if (tableGroup == nullptr)
      return false;
    const BraceList& tables = *tableGroup->children;
    Keep(tables, AfterFirst(tables), expected, [&](const BraceItem& table) {
      if (!IsGroup(table))
        return false;
      const std::string_view type = ObjectTypeOf(table);
      const BraceList& rows = *table.children;
      const long long left = Keep(rows, AfterFirst(rows), expected, [&](const BraceItem& row) {
        return IsGroup(row) && Removes(rules, kRuleDocumentRow, base, type, RecordOf(&row));
      });
      return left == 1;
    });
    return false;
  });
}

void ExpectCatalogs(const BraceList& catalogs, std::string_view base, const RuleTable& rules,
                    Expected& expected) {
  expected.catalogs.before = CountCatalogItems(catalogs);
  expected.catalogs.after = 0;
  Keep(catalogs, catalogs.head, expected, [&](const BraceItem& catalog) {
    if (!IsGroup(catalog))
      return false;
    const std::string_view type = ObjectTypeOf(catalog);
    const BraceList& items = *catalog.children;
    const long long left = Keep(items, AfterFirst(items), expected, [&](const BraceItem& item) {
      if (!IsGroup(item))
        return false;
      const BraceItem* recordItem = NthChild(item, kRecordItem);
      if (recordItem == nullptr)
        return Removes(rules, kRuleCatalogItem, base, type, "");
      std::string& record = expected.texts[recordItem];
      if (type == "214")
        RewriteEighthField(record);
      return Removes(rules, kRuleCatalogItem, base, type, record);
    });
    if (left == 1)
      return true;
    expected.catalogs.after += left;
    return false;
  });
}

void CheckOutcome(const BraceTree& tree, const Expected& expected) {
  FUZZ_CHECK(ListsAreSound(*tree.top, false));
  for (const auto& [list, links] : expected.kept) {
    std::vector<const BraceLink*> actual;
    for (const BraceLink* link = list->head; link != nullptr; link = link->next)
      actual.push_back(link);
    FUZZ_CHECK(actual == links);
  }
  for (const auto& [item, text] : expected.texts)
    FUZZ_CHECK(item->text == text);
}

}  // namespace

int FuzzFilters(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view ruleText = split == std::string_view::npos ? "" : input.substr(0, split);
  const std::string_view dataText =
      split == std::string_view::npos ? input : input.substr(split + 1);

  const RuleTable rules = BuildRuleTable(ruleText);
  const std::string base = rules.rules.empty() ? "" : rules.rules.front().baseName;
  BraceTree tree = ParseBraceText(std::string(dataText));
  BraceItem* outer = CurrentItem(*tree.top);
  if (outer == nullptr || outer->children == nullptr)
    return 0;
  BraceList& root = *outer->children;
  BraceList* documents = FindGroupList(root, kDocumentsHeader);
  BraceList* catalogs = FindGroupList(root, kCatalogsHeader);

  Expected expected;
  RecordTexts(*tree.top, expected);
  if (documents != nullptr)
    ExpectDocuments(*documents, base, rules, expected);
  if (catalogs != nullptr)
    ExpectCatalogs(*catalogs, base, rules, expected);

  if (documents != nullptr) {
    const std::optional<FilterCounts> counts = FilterDocuments(*documents, base, rules);
    FUZZ_CHECK(counts.has_value() == (expected.documents.before != 0));
    FUZZ_CHECK(!counts || *counts == expected.documents);
    FUZZ_CHECK(CountDocuments(*documents) == expected.documents.after);
  }
  if (catalogs != nullptr) {
    const bool listed = catalogs->head != nullptr;  // an empty list gives no counts
    const std::optional<FilterCounts> counts = FilterCatalog(tree, *catalogs, base, rules);
    FUZZ_CHECK(counts.has_value() == listed);
    FUZZ_CHECK(!counts || *counts == expected.catalogs);
    FUZZ_CHECK(!counts || CountCatalogItems(*catalogs) == expected.catalogs.after);
  }
  CheckOutcome(tree, expected);
  return 0;
}
