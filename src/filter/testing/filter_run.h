// Test helpers of the filters: a rule table from rule-file lines, a tree from brace
// text, and what a filter left of a small data file.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "filter/counts.h"

namespace filter_testing {

// Every line of text as a rule, indexed.
inline RuleTable RulesFrom(std::string_view text) {
  return BuildRuleTable(text);
}

// The group whose list is the root list of a tree read from brace text.
inline BraceItem RootOf(const BraceTree& tree) {
  return RootGroup(tree);
}

// Brace text as the writer lays it out, for comparing whole outputs.
inline std::string Written(std::string_view braceText) {
  BraceTree tree = ParseBraceText(std::string(braceText)).tree;
  return WriteBraceTreeToString(tree, RootOf(tree));
}

// What a filter left of a small data file: the root list written out, and the counts
// it gave for the log.
struct Outcome {
  std::string written;
  std::optional<FilterCounts> counts;
};

// The counts of a filter that counted.
inline std::optional<FilterCounts> Counted(long long before, long long after) {
  return FilterCounts{before, after};
}

using Filter = std::function<std::optional<FilterCounts>(BraceTree&, BraceItem, const RuleTable&)>;

// Reads file, runs filter on the root-list group with this header under the rules of
// the rule-file text, and gives what came of it. The tree must stay sound whatever the
// filter removed.
inline Outcome FilterGroup(std::string_view rules, const std::string& file, std::string_view header,
                           const Filter& filter) {
  RuleTable table = RulesFrom(rules);
  BraceTree tree = ParseBraceText(file).tree;
  const BraceItem group = FindGroup(tree, RootOf(tree), header);
  EXPECT_NE(group, kNoItem) << header;
  if (group == kNoItem)
    return {};
  std::optional<FilterCounts> counts = filter(tree, group, table);
  EXPECT_TRUE(TreeIsSound(tree));
  return {WriteBraceTreeToString(tree, RootOf(tree)), counts};
}

}  // namespace filter_testing

// Counts as the failure message of a test shows them.
inline void PrintTo(const FilterCounts& counts, std::ostream* out) {
  *out << counts.before << " before, " << counts.after << " after";
}
