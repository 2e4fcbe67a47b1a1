// The rule counts: kept by selection while the filters work, read back by rule line.
#include "filter/tally.h"

RuleCount* RuleTally::Of(std::span<const FilterRule> rules) {
  if (rules.empty())
    return nullptr;
  std::vector<RuleCount>& counts = counts_[rules.data()];
  counts.resize(rules.size());
  return counts.data();
}

void RuleTally::Add(const RuleTally& other) {
  for (const auto& [first, counts] : other.counts_) {
    std::vector<RuleCount>& sum = counts_[first];
    sum.resize(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
      sum[i].applied += counts[i].applied;
      sum[i].matched += counts[i].matched;
      sum[i].removed += counts[i].removed;
    }
  }
}

std::vector<RuleCount> RuleTally::ByRuleLine(const RuleTable& table) const {
  std::vector<RuleCount> byLine(table.rules.size());
  // The index keeps the rules of each key in file order: a rule's place in its list is
  // the number of rules of its key before it.
  std::unordered_map<const FilterRule*, std::size_t> seen;
  for (std::size_t line = 0; line < table.rules.size(); ++line) {
    const FilterRule& rule = table.rules[line];
    const auto list = table.index.find(RuleKeyView{rule.kind, rule.baseName, rule.objectType});
    if (list == table.index.end())
      continue;
    const std::size_t place = seen[list->second.data()]++;
    const auto counts = counts_.find(list->second.data());
    if (counts != counts_.end() && place < counts->second.size())
      byLine[line] = counts->second[place];
  }
  return byLine;
}
