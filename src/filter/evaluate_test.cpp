// Rule evaluation and value lists: one table of rule lists, records and verdicts.
#include "filter/evaluate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/tally.h"

namespace {

// Only op, fieldNumber and value affect a verdict; the three leading members are fixed because
// evaluation never reads them. The defaults suit kRemoveAlways, which returns before the field or
// the value is looked at.
FilterRule Rule(int op, int fieldNumber = 0, std::string value = "") {
  return {kRuleDocument, "B", "T", op, fieldNumber, std::move(value)};
}

constexpr Verdict kKeep = Verdict::kKeep;
constexpr Verdict kRemove = Verdict::kRemove;

// The members are filled by position in the tables, so their order here is part of each case.
struct EvaluateCase {
  std::string name;
  std::vector<FilterRule> rules;
  std::string record;
  Verdict verdict;
};

TEST(EvaluateTest, VerdictsOfRuleLists) {
  // Each plain rule overwrites the verdict before it. For "x,C,Y" the first rule sets keep to
  // false, then the second finds "Y" unequal to "B" and sets it to true, so the record stays.
  const std::vector<FilterRule> equalThenNotEqual = {Rule(kKeepIfEqual, 2, "A"),
                                                     Rule(kKeepIfNotEqual, 3, "B")};
  // For "A,z" the first rule sets the matched flag; the second misses but takes its verdict from
  // the flag, so the record stays.
  const std::vector<FilterRule> anyOfAB = {Rule(kKeepIfAnyEqual, 1, "A"),
                                           Rule(kKeepIfAnyEqual, 1, "B")};
  // The flag outlives a plain rule in between. For "A,Y" rule one sets it, rule two turns keep
  // false because "Y" is not "X", and rule three misses "B" yet restores keep from the flag.
  const std::vector<FilterRule> anyEqualAroundEqual = {
      Rule(kKeepIfAnyEqual, 1, "A"), Rule(kKeepIfEqual, 2, "X"), Rule(kKeepIfAnyEqual, 1, "B")};
  const std::vector<FilterRule> equalThenRemove = {Rule(kKeepIfEqual, 1, "A"), Rule(kRemoveAlways)};
  // Field numbers below 1 and those past the record's end both read as the empty text, so -3
  // compared with "" under kKeepIfNotEqual removes. Number 0 equals the initial lastFieldNumber,
  // so it uses the initial empty view without an extraction.
  const std::vector<EvaluateCase> cases = {
      {"empty list keeps", {}, "A,B", kKeep},
      {"second rule decides: removed", equalThenNotEqual, "x,A,B", kRemove},
      {"second rule decides: kept", equalThenNotEqual, "x,C,X", kKeep},
      {"first rule false, second true", equalThenNotEqual, "x,C,Y", kKeep},
      {"any equal: first value", anyOfAB, "A,z", kKeep},
      {"any equal: second value", anyOfAB, "B,z", kKeep},
      {"any equal: neither", anyOfAB, "C,z", kRemove},
      {"matched flag survives a later miss", anyEqualAroundEqual, "A,Y", kKeep},
      {"no any-equal match, equal false", anyEqualAroundEqual, "C,X", kRemove},
      {"last any-equal matches", anyEqualAroundEqual, "B,Y", kKeep},
      {"any-equal hit then equal false",
       {Rule(kKeepIfAnyEqual, 1, "A"), Rule(kKeepIfEqual, 2, "X")},
       "A,Y",
       kRemove},
      {"remove always after a matching equal", equalThenRemove, "A", kRemove},
      {"remove always first", {Rule(kRemoveAlways), Rule(kKeepIfEqual, 1, "A")}, "A", kRemove},
      {"remove always ignores its field", {Rule(kRemoveAlways, 5, "zzz")}, "", kRemove},
      {"quotes must match: without", {Rule(kKeepIfEqual, 2, "A")}, "x,\"A\"", kRemove},
      {"quotes must match: with", {Rule(kKeepIfEqual, 2, "\"A\"")}, "x,\"A\"", kKeep},
      {"quoted field with a comma", {Rule(kKeepIfEqual, 2, "\"a,b\"")}, "x,\"a,b\",y", kKeep},
      {"case differs", {Rule(kKeepIfEqual, 1, "abc")}, "ABC", kRemove},
      {"trailing space differs", {Rule(kKeepIfEqual, 1, "abc")}, "abc ,x", kRemove},
      {"not equal on differing field", {Rule(kKeepIfNotEqual, 1, "A")}, "B", kKeep},
      {"not equal on equal field", {Rule(kKeepIfNotEqual, 1, "A")}, "A", kRemove},
      {"listed", {Rule(kKeepIfListed, 2, "10,11,12")}, "x,11", kKeep},
      {"not listed", {Rule(kKeepIfListed, 2, "10,11,12")}, "x,13", kRemove},
      {"not-listed on listed field", {Rule(kKeepIfNotListed, 2, "10,11,12")}, "x,12", kRemove},
      {"not-listed on other field", {Rule(kKeepIfNotListed, 2, "10,11,12")}, "x,1", kKeep},
      {"field beyond those present is empty", {Rule(kKeepIfEqual, 9, "")}, "a,b", kKeep},
      {"field beyond those present is not a", {Rule(kKeepIfEqual, 9, "a")}, "a,b", kRemove},
      {"field number 0 is empty", {Rule(kKeepIfEqual, 0, "")}, "a", kKeep},
      {"negative field number is empty", {Rule(kKeepIfNotEqual, -3, "")}, "a", kRemove},
      {"op 0 has no effect", {Rule(0, 1, "A")}, "B", kKeep},
      {"op 7 has no effect", {Rule(7, 1, "A")}, "B", kKeep},
      {"unknown op leaves an earlier verdict",
       {Rule(kKeepIfEqual, 1, "A"), Rule(7, 1, "B"), Rule(-1, 1, "B")},
       "B",
       kRemove},
      {"each rule tests its own field",
       {Rule(kKeepIfEqual, 1, "a"), Rule(kKeepIfEqual, 3, "c")},
       "a,b,c",
       kKeep},
  };
  for (const EvaluateCase& c : cases) {
    // The trace lasts for one iteration and names the case in a failure message; the loop then
    // goes on to the remaining cases.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EvaluateRules(c.rules, c.record), c.verdict);
  }
}

TEST(EvaluateTest, MatchedFlagStartsAfreshForEveryRecord) {
  // The list keeps a record only when one of its any-equal rules matched it; the
  // second record must not inherit the first record's match.
  const std::vector<FilterRule> rules = {
      Rule(kKeepIfAnyEqual, 1, "A"), Rule(kKeepIfEqual, 2, "never"), Rule(kKeepIfAnyEqual, 1, "B")};
  EXPECT_EQ(EvaluateRules(rules, "A,x"), kKeep);
  // A flag left over from the record above would make the last rule keep this one.
  EXPECT_EQ(EvaluateRules(rules, "C,x"), kRemove);
  EXPECT_EQ(EvaluateRules(rules, "A,x"), kKeep);
}

// Both texts have the same type, so swapping field and list in a row would still compile.
struct ListedCase {
  std::string field;
  std::string list;
  bool listed;
};

// Counting changes no verdict; each rule is counted where the walk reaches it, and the
// removal goes to the rule whose verdict stood.
TEST(EvaluateTest, CountsWhatEachRuleMet) {
  struct Case {
    std::string name;
    std::vector<FilterRule> rules;
    std::string record;
    std::vector<RuleCount> counts;  // applied, matched, removed
  };
  // The matched count means that the value was found, not that the record was kept: for "A,Y" the
  // kKeepIfNotListed rule finds "Y" in its list, so it counts both a match and the removal.
  const std::vector<Case> cases = {
      {"removed by the rule that decides last",
       {Rule(kKeepIfEqual, 1, "A"), Rule(kKeepIfNotListed, 2, "X,Y")},
       "A,Y",
       {{1, 1, 0}, {1, 1, 1}}},
      {"a rule with no effect is applied and neither matches nor removes",
       {Rule(kKeepIfEqual, 1, "B"), Rule(9, 1, "A")},
       "A",
       {{1, 0, 1}, {1, 0, 0}}},
      {"remove always ends the list",
       {Rule(kKeepIfAnyEqual, 1, "A"), Rule(kRemoveAlways), Rule(kKeepIfEqual, 1, "A")},
       "A",
       {{1, 1, 0}, {1, 1, 1}, {0, 0, 0}}},
      {"any equal: the last of the chain removes",
       {Rule(kKeepIfAnyEqual, 1, "A"), Rule(kKeepIfAnyEqual, 1, "B")},
       "C",
       {{1, 0, 0}, {1, 0, 1}}},
      {"a field past the record's end never matches",
       {Rule(kKeepIfNotEqual, 5, "A"), Rule(kKeepIfListed, 5, "A,B")},
       "A",
       {{1, 0, 0}, {1, 0, 1}}},
  };
  for (const Case& c : cases) {
    // Evaluation indexes the counts by rule position and only adds to them, so each case needs a
    // zeroed vector with one entry per rule.
    std::vector<RuleCount> counts(c.rules.size());
    // This compares the two overloads with each other; the verdicts themselves are pinned by the
    // table in VerdictsOfRuleLists.
    EXPECT_EQ(EvaluateRules(c.rules, c.record, counts.data()), EvaluateRules(c.rules, c.record))
        << c.name;
    // A null pointer selects the evaluation without counting, so the counts checked below come
    // from the call above alone.
    EXPECT_EQ(EvaluateRules(c.rules, c.record, nullptr), EvaluateRules(c.rules, c.record))
        << c.name;
    EXPECT_EQ(counts, c.counts) << c.name;
  }
}

TEST(EvaluateTest, IsListed) {
  // A comma in first position separates nothing: ",A" is one element, comma included, so neither
  // "A" nor "" is listed in it. In x,"a,b" the two commas give a count of three but the scan finds
  // two fields, so the third is empty.
  const std::vector<ListedCase> cases = {
      {"B", "A,B,C", true},
      {"A", "A,B,C", true},
      {"C", "A,B,C", true},
      {"A,B", "A,B,C", false},
      {"D", "A,B,C", false},
      {"", "A,,B", true},
      {"", "A,B", false},
      {"", "", true},
      {"A", "", false},
      {",A", ",A", true},
      {"A", ",A", false},
      {"", ",A", false},
      {"A", "A", true},
      {",", ",", true},
      {"", ",", false},
      // Elements keep their quotes.
      {"\"a,b\"", "x,\"a,b\",y", true},
      {"a", "x,\"a,b\",y", false},
      {"y", "x,\"a,b\",y", true},
      // The count takes the comma inside the quotes too: four elements, only three
      // present, so the fourth is the empty text.
      {"", "x,\"a,b\",y", true},
      {"", "x,\"a,b\"", true},
      // A trailing comma gives an empty last element.
      {"", "A,B,", true},
  };
  for (const ListedCase& c : cases) {
    // The brackets keep an empty field or a trailing comma visible in the message.
    SCOPED_TRACE("[" + c.field + "] in [" + c.list + "]");
    EXPECT_EQ(IsListed(c.field, c.list), c.listed);
  }
}

TEST(EvaluateTest, IsListedIsLinearInAHugeList) {
  // 200,000 elements: rescanning the list for every element would take minutes.
  std::string list;
  for (int i = 0; i < 200000; ++i) {
    // Commas go only between numbers; one at the end would add an empty element and make the last
    // expectation below fail.
    if (i > 0)
      list += ',';
    list += std::to_string(i);
  }
  // The last element is the costliest hit, since the scan has to pass all the others first.
  EXPECT_TRUE(IsListed("199999", list));
  EXPECT_FALSE(IsListed("200000", list));
  // With no quotes, the comma count and the fields found agree, so no empty element arises past
  // the end.
  EXPECT_FALSE(IsListed("", list));
}

}  // namespace
