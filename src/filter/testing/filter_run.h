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

// The root list of a tree read from brace text.
inline BraceList& RootOf(BraceTree& tree) {
  return *CurrentItem(*tree.top)->children;
}

// Brace text as the writer lays it out, for comparing whole outputs.
inline std::string Written(std::string_view braceText) {
  BraceTree tree = ParseBraceText(std::string(braceText));
  return WriteBraceTreeToString(RootOf(tree));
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

using Filter = std::function<std::optional<FilterCounts>(BraceTree&, BraceList&, const RuleTable&)>;

// Reads file, runs filter on the children of the root-list group with this header
// under the rules of the rule-file text, and gives what came of it. The tree's lists
// must stay sound whatever the filter removed.
inline Outcome FilterGroup(std::string_view rules, const std::string& file, std::string_view header,
                           const Filter& filter) {
  RuleTable table = RulesFrom(rules);
  BraceTree tree = ParseBraceText(file);
  BraceItem* group = FindGroup(RootOf(tree), header);
  EXPECT_NE(group, nullptr) << header;
  if (group == nullptr)
    return {};
  std::optional<FilterCounts> counts = filter(tree, *group->children, table);
  EXPECT_TRUE(ListsAreSound(*tree.top, false));
  return {WriteBraceTreeToString(RootOf(tree)), counts};
}

}  // namespace filter_testing

// Counts as the failure message of a test shows them.
inline void PrintTo(const FilterCounts& counts, std::ostream* out) {
  *out << counts.before << " before, " << counts.after << " after";
}
