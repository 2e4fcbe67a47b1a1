// The catalog filter: catalog items by the catalog rules, emptied catalogs dropped, and
// field 8 of every item of catalog "214" rewritten before the rules see it.
#include "filter/catalog.h"

#include <cstring>

#include "config/field.h"
#include "filter/evaluate.h"
#include "filter/exchange_shape.h"
#include "filter/walk.h"

namespace {

constexpr std::string_view kRewrittenCatalog = "214";
constexpr std::string_view kRewrittenField = "\"0|0|\"";

// Rewrites field 8 of the record item's text. A field at least as long as the new one
// is overwritten where the record stands, and the rest of the record moves up;
// otherwise the new record is stored as the item's text. False when the record has no
// field 8 and stays as it is.
bool RewriteRecordItem(BraceTree& tree, BraceItem recordItem, std::string& scratch) {
  const std::string_view record = ItemText(tree, recordItem);
  const FieldSpan span = FindField(record, 8);
  if (!span.present)
    return false;
  const std::size_t oldLength = span.end - span.begin;
  if (oldLength >= kRewrittenField.size()) {
    char* bytes = WritableText(tree, recordItem);
    std::memcpy(bytes + span.begin, kRewrittenField.data(), kRewrittenField.size());
    std::memmove(bytes + span.begin + kRewrittenField.size(), bytes + span.end,
                 record.size() - span.end);
    ShortenText(tree, recordItem, record.size() - oldLength + kRewrittenField.size());
    return true;
  }
  scratch.assign(record);
  RewriteEighthField(scratch);
  SetText(tree, recordItem, scratch);
  return true;
}

// What filtering one catalog left.
struct CatalogOutcome {
  bool remove = false;           // only the type item is left: the catalog goes
  long long childrenBefore = 0;  // its children, type item included, before filtering
  long long childrenLeft = 0;    // the same if it stays
};

// Filters the items of one catalog.
CatalogOutcome FilterOneCatalog(BraceTree& tree, BraceItem catalog, std::string_view baseName,
                                const RuleTable& rules, std::string& scratch, FilterTally* tally) {
  // A text item where a catalog is expected is left where it is, unexamined; it has no
  // children to count.
  if (!IsGroup(tree, catalog))
    return {};
  // A catalog without a type item reads its type as the empty text.
  std::string_view type = ObjectTypeOf(tree, catalog);
  CatalogRules itemRules = RulesOfCatalog(type, baseName, rules, tally);
  // The type item is never rewritten, evaluated or removed: the items start at the
  // second child.
  const long long typeItems = FirstChild(tree, catalog) != kNoItem ? 1 : 0;
  long long before = typeItems;
  long long left = typeItems;
  long long rewrittenLeft = 0;
  // Taken before the walk, while the type's text is certainly where it was read.
  TypeCount* count = tally != nullptr ? &tally->catalogItems.Of(type) : nullptr;
  WalkAndRemoveAfterFirst(tree, catalog, [&](BraceItem item) {
    ++before;
    bool rewritten = false;
    const bool remove = !KeepCatalogItem(tree, item, itemRules, scratch, rewritten);
    if (!remove) {
      ++left;
      rewrittenLeft += rewritten ? 1 : 0;
    }
    return remove;
  });
  if (count != nullptr) {
    count->before += before - typeItems;
    count->after += left - typeItems;
    tally->rewrittenItems += rewrittenLeft;
  }
  // Only a catalog left with exactly its type item goes, also one that had no items; an
  // empty group has no type item and stays.
  if (left == 1)
    return {true, before, 0};
  return {false, before, left};
}

}  // namespace

CatalogRules RulesOfCatalog(std::string_view type, std::string_view baseName,
                            const RuleTable& rules, FilterTally* tally) {
  const std::span<const FilterRule> itemRules =
      SelectRules(rules, kRuleCatalogItem, baseName, type);
  return {itemRules, type == kRewrittenCatalog,
          tally != nullptr ? tally->rules.Of(itemRules) : nullptr};
}

bool KeepCatalogItem(BraceTree& tree, BraceItem item, const CatalogRules& catalog,
                     std::string& scratch, bool& rewritten) {
  rewritten = false;
  // A text item where a catalog item is expected is left where it is, unexamined.
  if (!IsGroup(tree, item))
    return true;
  const BraceItem recordItem = NthChild(tree, item, kRecordItem);
  // A missing record item counts as the empty text, which has no field 8 to rewrite; a
  // group in its place has no text to rewrite either.
  if (catalog.rewrite && recordItem != kNoItem && !IsGroup(tree, recordItem))
    rewritten = RewriteRecordItem(tree, recordItem, scratch);
  return EvaluateRules(catalog.itemRules, ChildText(tree, recordItem), catalog.ruleCounts) !=
         Verdict::kRemove;
}

std::optional<FilterCounts> FilterCatalog(BraceTree& tree, BraceItem catalogs,
                                          std::string_view baseName, const RuleTable& rules,
                                          FilterTally* tally) {
  if (FirstChild(tree, catalogs) == kNoItem)
    return std::nullopt;
  FilterCounts counts;
  std::string scratch;  // one buffer for every rewritten record
  // Both counts are gathered on the way, without walks of their own: the children of
  // every catalog as the walk meets them, which is what CountCatalogItems would find
  // before, and the children of the catalogs that stay, which is what it would find
  // afterwards.
  WalkAndRemove(tree, catalogs, [&](BraceItem catalog) {
    CatalogOutcome outcome = FilterOneCatalog(tree, catalog, baseName, rules, scratch, tally);
    counts.before += outcome.childrenBefore;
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
