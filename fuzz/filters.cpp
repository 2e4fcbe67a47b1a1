// The document and catalog filters, as a base's run calls them, over a fuzzed tree and a
// fuzzed rule table. The input is the rule file's text, a NUL byte, then the data
// file's bytes (no NUL: all data, no rules); the base is that of the first rule.
//
// Before the filters run, the outcome is worked out from the verdicts of the rules on
// every record: which documents, row tables, rows, catalogs and catalog items stay, and
// which records of catalog "214" are rewritten. Afterwards every list must hold exactly
// the links expected, in their order, every text must be as it was (but the rewritten
// records), every other list must be as it was, the tree must keep its invariants, and
// the counts given must be those of the tree. The one pass over the same bytes, read
// in chunks of a size the input picks, must find the same fault and write and count
// what the filtered tree gives.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brace/reader.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/testing/one_pass.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

struct Expected {
  std::map<BraceItem, std::vector<BraceItem>> kept;  // the lists the filters walk, by group
  std::vector<std::vector<BraceItem>> before;        // every group's children, by node
  std::vector<std::string> texts;                    // every text item's text, as it ends
  std::vector<std::string> headers;                  // every group's header
  std::vector<BraceItem> ends;                       // every group's end
  FilterCounts documents;
  FilterCounts catalogs;
};

bool Removes(const RuleTable& rules, int kind, std::string_view base, std::string_view type,
             std::string_view record) {
  return EvaluateRules(SelectRules(rules, kind, base, type), record) == Verdict::kRemove;
}

// The whole tree as read, node by node: what no filter may change, and the texts that
// only the rewrite may.
void RecordTree(const BraceTree& tree, Expected& expected) {
  const std::size_t nodes = tree.nodes.size();
  expected.before.resize(nodes);
  expected.texts.resize(nodes);
  expected.headers.resize(nodes);
  expected.ends.assign(nodes, kNoItem);
  for (BraceItem item = 0; item < nodes; ++item) {
    if (!IsGroup(tree, item)) {
      expected.texts[item] = std::string(ItemText(tree, item));
      continue;
    }
    for (BraceItem child : Children(tree, item))
      expected.before[item].push_back(child);
    expected.headers[item] = std::string(ItemHeader(tree, item));
    expected.ends[item] = EndOf(tree, item);
  }
}

// The children of group, but those at or after start that drop says go.
template <typename Drop>
long long Keep(const BraceTree& tree, BraceItem group, BraceItem start, Expected& expected,
               Drop drop) {
  std::vector<BraceItem>& kept = expected.kept[group];
  bool examined = false;
  for (BraceItem child : Children(tree, group)) {
    examined = examined || child == start;
    if (!examined || !drop(child))
      kept.push_back(child);
  }
  return static_cast<long long>(kept.size());
}

void ExpectDocuments(const BraceTree& tree, BraceItem documents, std::string_view base,
                     const RuleTable& rules, Expected& expected) {
  expected.documents.before = CountDocuments(tree, documents);
  expected.documents.after =
      Keep(tree, documents, FirstChild(tree, documents), expected, [&](BraceItem doc) {
        if (!IsGroup(tree, doc))
          return false;
        if (Removes(rules, kRuleDocument, base, ObjectTypeOf(tree, doc), DocumentRecord(tree, doc)))
          return true;
        const BraceItem tables = DocumentTableGroup(tree, doc);
        if (tables == kNoItem)
          return false;
        Keep(tree, tables, NthChild(tree, tables, 2), expected, [&](BraceItem table) {
          if (!IsGroup(tree, table))
            return false;
          const std::string_view type = ObjectTypeOf(tree, table);
          const long long left =
              Keep(tree, table, NthChild(tree, table, 2), expected, [&](BraceItem row) {
                return IsGroup(tree, row) &&
                       Removes(rules, kRuleDocumentRow, base, type, RecordOf(tree, row));
              });
          return left == 1;
        });
        return false;
      });
}

void ExpectCatalogs(const BraceTree& tree, BraceItem catalogs, std::string_view base,
                    const RuleTable& rules, Expected& expected) {
  expected.catalogs.before = CountCatalogItems(tree, catalogs);
  expected.catalogs.after = 0;
  Keep(tree, catalogs, FirstChild(tree, catalogs), expected, [&](BraceItem catalog) {
    if (!IsGroup(tree, catalog))
      return false;
    const std::string_view type = ObjectTypeOf(tree, catalog);
    const long long left =
        Keep(tree, catalog, NthChild(tree, catalog, 2), expected, [&](BraceItem item) {
          if (!IsGroup(tree, item))
            return false;
          const BraceItem recordItem = NthChild(tree, item, kRecordItem);
          // A missing record item, or a group in its place, reads as the empty text.
          if (recordItem == kNoItem || IsGroup(tree, recordItem))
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
  FUZZ_CHECK(TreeIsSound(tree) && !tree.tooLarge);
  FUZZ_CHECK(tree.nodes.size() == expected.texts.size());
  for (BraceItem item = 0; item < tree.nodes.size(); ++item) {
    if (!IsGroup(tree, item)) {
      FUZZ_CHECK(ItemText(tree, item) == expected.texts[item]);
      continue;
    }
    FUZZ_CHECK(EndOf(tree, item) == expected.ends[item]);
    FUZZ_CHECK(ItemHeader(tree, item) == expected.headers[item]);
    // A removed group still holds its list, as it was when the group went.
    std::vector<BraceItem> actual;
    for (BraceItem child : Children(tree, item))
      actual.push_back(child);
    const auto kept = expected.kept.find(item);
    FUZZ_CHECK(actual == (kept != expected.kept.end() ? kept->second : expected.before[item]));
  }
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
  BraceRead read = ParseBraceText(std::string(dataText));
  BraceTree& tree = read.tree;
  const BraceItem root = RootGroup(tree);
  // The one pass, in chunks of a size the input picks, finds the same fault as the tree.
  const std::size_t chunk = 1 + (size > 0 ? data[size - 1] : 0) % 97;
  const filter_testing::Passed passed = filter_testing::RunPass(dataText, rules, base, chunk);
  const ExchangeFault treeFault = filter_testing::TreeFault(read);
  FUZZ_CHECK(treeFault == passed.result.fault);
  const bool complete = treeFault == ExchangeFault::kNone;
  if (root == kNoItem)
    return 0;
  const BraceItem documents = FindGroup(tree, root, kDocumentsHeader);
  const BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader);

  const bool catalogsListed = catalogs != kNoItem && FirstChild(tree, catalogs) != kNoItem;
  Expected expected;
  RecordTree(tree, expected);
  if (documents != kNoItem)
    ExpectDocuments(tree, documents, base, rules, expected);
  if (catalogs != kNoItem)
    ExpectCatalogs(tree, catalogs, base, rules, expected);

  if (documents != kNoItem) {
    const std::optional<FilterCounts> counts = FilterDocuments(tree, documents, base, rules);
    FUZZ_CHECK(counts.has_value() == (expected.documents.before != 0));
    FUZZ_CHECK(!counts || *counts == expected.documents);
    FUZZ_CHECK(CountDocuments(tree, documents) == expected.documents.after);
  }
  if (catalogs != kNoItem) {
    const bool listed = FirstChild(tree, catalogs) != kNoItem;  // an empty list gives no counts
    const std::optional<FilterCounts> counts = FilterCatalog(tree, catalogs, base, rules);
    FUZZ_CHECK(counts.has_value() == listed);
    FUZZ_CHECK(!counts || *counts == expected.catalogs);
    FUZZ_CHECK(!counts || CountCatalogItems(tree, catalogs) == expected.catalogs.after);
  }
  CheckOutcome(tree, expected);
  // What the pass wrote and counted is what the filtered tree gives.
  if (complete) {
    FUZZ_CHECK(passed.written == WriteBraceTreeToString(tree, root));
    FUZZ_CHECK(passed.result.documentsGroup == (documents != kNoItem));
    FUZZ_CHECK(passed.result.catalogsGroup == (catalogs != kNoItem));
    FUZZ_CHECK(passed.result.documents == (documents != kNoItem && expected.documents.before != 0
                                               ? std::optional<FilterCounts>(expected.documents)
                                               : std::nullopt));
    FUZZ_CHECK(passed.result.catalogs ==
               (catalogsListed ? std::optional<FilterCounts>(expected.catalogs) : std::nullopt));
  }
  return 0;
}
