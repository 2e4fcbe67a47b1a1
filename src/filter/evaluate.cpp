// The verdict of an ordered rule list on one record, and the value-list test.
#include "filter/evaluate.h"

#include <cstring>

#include "config/field.h"
#include "filter/tally.h"

namespace {

// Byte equality. Fields and values are a few bytes long, where a library call costs
// more than the comparison itself.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  if (a.size() > 16)
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i])
      return false;
  }
  return true;
}

// The verdict, and with kCounting what each rule met. One body for both, so that the
// counts describe exactly what the run does; the run's copy has no counting in it.
template <bool kCounting>
Verdict Evaluate(std::span<const FilterRule> rules, std::string_view record,
                 [[maybe_unused]] RuleCount* counts) {
  // The state is this call's own, so no record's outcome reaches the next one.
  bool keep = true;
  bool matched = false;  // a KeepIfAnyEqual rule has matched this record
  // The last rule that set keep: the one whose verdict stands.
  [[maybe_unused]] std::size_t decisive = 0;
  // Rules in a row often test the same field (a run of KeepIfAnyEqual rules): the last
  // field extracted is kept for the next rule.
  int lastFieldNumber = 0;
  std::string_view field;  // ExtractField of any number below 1 is the empty text
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const FilterRule& rule = rules[i];
    if constexpr (kCounting)
      ++counts[i].applied;
    if (rule.op == kRemoveAlways) {
      if constexpr (kCounting) {
        ++counts[i].matched;
        ++counts[i].removed;
      }
      return Verdict::kRemove;
    }
    if (rule.fieldNumber != lastFieldNumber) {
      field = ExtractField(record, rule.fieldNumber);
      lastFieldNumber = rule.fieldNumber;
    }
    bool equal = SameBytes(field, rule.value);
    bool found = equal;  // the field is the value, or in the list
    switch (rule.op) {
      case kKeepIfEqual:
        keep = equal;
        break;
      case kKeepIfNotEqual:
        keep = !equal;
        break;
      case kKeepIfListed:
        found = IsListed(field, rule.value);
        keep = found;
        break;
      case kKeepIfNotListed:
        found = IsListed(field, rule.value);
        keep = !found;
        break;
      case kKeepIfAnyEqual:
        if (equal)
          matched = true;
        keep = matched;
        break;
      default:
        continue;  // any other code has no effect
    }
    if constexpr (kCounting) {
      counts[i].matched += found ? 1 : 0;
      decisive = i;
    }
  }
  if (keep)
    return Verdict::kKeep;
  if constexpr (kCounting)
    ++counts[decisive].removed;
  return Verdict::kRemove;
}

}  // namespace

Verdict EvaluateRules(std::span<const FilterRule> rules, std::string_view record) {
  return Evaluate<false>(rules, record, nullptr);
}

Verdict EvaluateRules(std::span<const FilterRule> rules, std::string_view record,
                      RuleCount* counts) {
  return counts != nullptr ? Evaluate<true>(rules, record, counts)
                           : Evaluate<false>(rules, record, nullptr);
}

bool IsListed(std::string_view field, std::string_view list) {
  // The element count ignores quotes: one, plus every comma from the second character
  // on. It can exceed the fields that the quote-aware scan finds; the elements past
  // those are the empty text.
  std::size_t count = 1;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i] == ',')
      ++count;
  }
  // One pass of the scan yields the elements 1, 2, ... in turn, as ExtractField would
  // for each number, without rescanning the list from its start for every element.
  FieldCursor cursor{list};
  for (std::size_t k = 1; k <= count; ++k) {
    FieldSpan span = NextField(cursor);
    if (!span.present)
      return field.empty();  // every element from k on is empty
    if (SameBytes(list.substr(span.begin, span.end - span.begin), field))
      return true;
  }
  return false;
}
