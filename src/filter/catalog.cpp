// The catalog filter: catalog items by the catalog rules, emptied catalogs dropped, and
// field 8 of every item of catalog "214" rewritten before the rules see it.
#include "filter/catalog.h"

#include <cstdint>
#include <cstring>

#include "config/field.h"
#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/walk.h"

namespace {

constexpr std::string_view kRewrittenCatalog = "214";
constexpr std::string_view kRewrittenField = "\"0|0|\"";

// The bytes of text when it is a slice of the tree's input, which the tree owns and
// nothing else refers to; null otherwise.
char* InputBytes(BraceTree& tree, std::string_view text) {
  auto at = reinterpret_cast<std::uintptr_t>(text.data());
  auto first = reinterpret_cast<std::uintptr_t>(tree.source.data());
  if (text.size() > tree.source.size() || at < first ||
      at - first > tree.source.size() - text.size())
    return nullptr;
  return tree.source.data() + (at - first);
}

// Rewrites field 8 of the record item's text. A field at least as long as the new one
// is overwritten where the record stands in the tree's input, and the rest of the record
// moves up; otherwise the new record is copied into the tree's arena.
void RewriteRecordItem(BraceTree& tree, BraceItem& recordItem, std::string& scratch) {
  std::string_view record = recordItem.text;
  FieldSpan span = FindField(record, 8);
  if (!span.present)
    return;  // the record stays as it is
  std::size_t oldLength = span.end - span.begin;
  char* bytes = InputBytes(tree, record);
  if (bytes != nullptr && oldLength >= kRewrittenField.size()) {
    std::memcpy(bytes + span.begin, kRewrittenField.data(), kRewrittenField.size());
    std::memmove(bytes + span.begin + kRewrittenField.size(), bytes + span.end,
                 record.size() - span.end);
    recordItem.text = {bytes, record.size() - oldLength + kRewrittenField.size()};
    return;
  }
  scratch.assign(record);
  RewriteEighthField(scratch);
  recordItem.text = StoreText(tree, scratch);
}

// What filtering one catalog left.
struct CatalogOutcome {
  bool remove = false;         // only the type item is left: the catalog goes
  long long childrenLeft = 0;  // its children, type item included, if it stays
};

// Filters the items of one catalog.
CatalogOutcome FilterOneCatalog(BraceTree& tree, BraceItem& catalog, std::string_view baseName,
                                const RuleTable& rules, std::string& scratch) {
  // A text item where a catalog is expected is left where it is, unexamined; it has no
  // children to count.
  if (!IsGroup(catalog))
    return {};
  BraceList& children = *catalog.children;
  // A catalog without a type item reads its type as the empty text.
  std::string_view type = ObjectTypeOf(catalog);
  std::span<const FilterRule> itemRules = SelectRules(rules, kRuleCatalogItem, baseName, type);
  bool rewrite = type == kRewrittenCatalog;
  // The type item is never rewritten, evaluated or removed: the items start at the
  // second child.
  long long left = children.head != nullptr ? 1 : 0;
  WalkAndRemove(children, AfterFirst(children), [&](BraceItem& item) {
    bool remove = false;
    // A text item where a catalog item is expected is left where it is, unexamined.
    if (IsGroup(item)) {
      BraceItem* recordItem = NthChild(item, kRecordItem);
      // A missing record item counts as the empty text, which has no field 8 to rewrite.
      if (rewrite && recordItem != nullptr)
        RewriteRecordItem(tree, *recordItem, scratch);
      remove = EvaluateRules(itemRules, ChildText(recordItem)) == Verdict::kRemove;
    }
    if (!remove)
      ++left;
    return remove;
  });
  // Only a catalog left with exactly its type item goes, also one that had no items; an
  // empty group has no type item and stays.
  if (left == 1)
    return {true, 0};
  return {false, left};
}

}  // namespace

std::optional<FilterCounts> FilterCatalog(BraceTree& tree, BraceList& catalogs,
                                          std::string_view baseName, const RuleTable& rules) {
  if (catalogs.head == nullptr)
    return std::nullopt;
  FilterCounts counts;
  counts.before = CountCatalogItems(catalogs);
  std::string scratch;  // one buffer for every rewritten record
  // The count after is gathered on the way: the children of the catalogs that stay,
  // which is what CountCatalogItems would find afterwards.
  WalkAndRemove(catalogs, catalogs.head, [&](BraceItem& catalog) {
    CatalogOutcome outcome = FilterOneCatalog(tree, catalog, baseName, rules, scratch);
    counts.after += outcome.childrenLeft;
    return outcome.remove;
  });
  return counts;
}

void RewriteEighthField(std::string& record) {
  FieldSpan span = FindField(record, 8);
  if (!span.present)
    return;  // a record without a field 8 stays as it is
  record.replace(span.begin, span.end - span.begin, kRewrittenField);
}
