// The rule lines with their counts.
#include "run/rule_report.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "log/messages.h"
#include "log/run_log.h"

namespace {

bool IsBlankText(std::string_view text) {
  // Empty text passes too, since all_of holds for an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A line of the rule file with nothing in it but blanks and commas: no rule.
bool IsBlankRule(const FilterRule& rule) {
  return rule.kind == 0 && rule.op == 0 && rule.fieldNumber == 0 && IsBlankText(rule.baseName) &&
         IsBlankText(rule.objectType) && IsBlankText(rule.value);
}

// The rule as it was read: its fields, the numbers as the reader took them.
std::string RuleText(const FilterRule& rule) {
  std::string text = rule.baseName;
  // The order is base, kind, type, operation, then field number and value: "B1,2,Goods,2,3,abc". A
  // kRemoveAlways rule ends after the operation, whatever its last two fields hold.
  for (const std::string& field : {IntToText(rule.kind), rule.objectType, IntToText(rule.op)}) {
    text += ',';
    text += field;
  }
  if (rule.op != kRemoveAlways) {
    for (const std::string& field : {IntToText(rule.fieldNumber), rule.value}) {
      text += ',';
      text += field;
    }
  }
  return text;
}

}  // namespace

int AddRuleReport(Report& report, const RuleTable& rules, const RuleTally& tally,
                  const std::unordered_set<std::string>& filteredBases) {
  // The counts are looked up by the rule's index in the table, so blank rules are skipped in the
  // loop without shifting the index. The shown number is that index plus one: after a blank first
  // rule, the next is still 2.
  const std::vector<RuleCount> counts = tally.ByRuleLine(rules);
  int idle = 0;
  bool titled = false;
  for (std::size_t i = 0; i < rules.rules.size(); ++i) {
    const FilterRule& rule = rules.rules[i];
    if (IsBlankRule(rule))
      continue;
    // The title waits for the first rule that is not blank, so a table of blank rules adds
    // nothing.
    if (!titled) {
      report.Add({msg::kReportRulesTitle});
      titled = true;
    }
    std::string head(msg::kReportRuleLine);
    head += IntToText(static_cast<long long>(i) + 1);
    head += ": ";
    head += RuleText(rule);
    // The name must match exactly. Such a rule had no records to meet, so it is left out of the
    // idle count.
    if (!filteredBases.contains(rule.baseName)) {
      report.Add({head, msg::kReportRuleBaseNotFiltered});
      continue;
    }
    const RuleCount& count = counts[i];
    std::string_view mark;
    // Both marks count as idle: applied 0 gives "never applied", applied 40 with matched 0 gives
    // "never matched". A rule that matched keeps an empty mark.
    if (count.matched == 0) {
      ++idle;
      mark = count.applied == 0 ? std::string_view(msg::kReportRuleNeverApplied)
                                : std::string_view(msg::kReportRuleNeverMatched);
    }
    report.Add({head, msg::kReportRuleApplied, IntToText(count.applied), msg::kReportRuleMatched,
                IntToText(count.matched), msg::kReportRuleRemoved, IntToText(count.removed), mark});
  }
  return idle;
}
