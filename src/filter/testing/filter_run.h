// Test helpers of the filters: a rule table from rule-file lines, a tree from brace
// text, and the run log of one test read back without its time stamps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brace/reader.h"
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

}  // namespace filter_testing
