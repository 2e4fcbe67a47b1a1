// Test helpers of the filters: a rule table from rule-file lines, a tree from brace
// text, and the run log of one test read back without its time stamps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "run/run_log.h"
#include "testing/test_support.h"

namespace filter_testing {

// Every line of text (split at line feeds) as a rule, indexed.
inline RuleTable RulesFrom(std::string_view text) {
  RuleTable table;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    table.rules.push_back(ParseRuleLine(text.substr(0, end)));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  IndexRules(table);
  return table;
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

// The run log of one test in a temporary directory.
struct LogCapture {
  testing_support::TempDir dir;

  LogCapture() { OpenRunLog((dir.path / "log.txt").string()); }
  ~LogCapture() { CloseRunLog(); }

  // Closes the log and gives its messages.
  std::vector<std::string> Messages() {
    CloseRunLog();
    return testing_support::LogMessages(dir.path / "log.txt");
  }
};

// What a filter left of a small data file: the root list written out, and the log.
struct Outcome {
  std::string written;
  std::vector<std::string> log;
};

// Reads file, runs filter on the children of the root-list group with this header
// under the rules of the rule-file text, and gives what came of it. The tree's lists
// must stay sound whatever the filter removed.
inline Outcome FilterGroup(
    std::string_view rules, const std::string& file, std::string_view header,
    const std::function<void(BraceTree&, BraceList&, const RuleTable&)>& filter) {
  LogCapture log;
  RuleTable table = RulesFrom(rules);
  BraceTree tree = ParseBraceText(file);
  BraceItem* group = FindGroup(RootOf(tree), header);
  EXPECT_NE(group, nullptr) << header;
  if (group == nullptr)
    return {};
  filter(tree, *group->children, table);
  EXPECT_TRUE(ListsAreSound(*tree.top, false));
  return {WriteBraceTreeToString(RootOf(tree)), log.Messages()};
}

}  // namespace filter_testing
