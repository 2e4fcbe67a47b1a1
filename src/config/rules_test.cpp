// The rule file: line parsing (ordinary lines, short lines, numbers), loading with its
// end-of-file cases, and the indexed selection.
#include "config/rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "testing/test_support.h"

namespace {

struct ParseCase {
  std::string line;
  FilterRule rule;  // kind, baseName, objectType, op, fieldNumber, value
};

TEST(RulesTest, ParseRuleLine) {
  const std::vector<ParseCase> cases = {
      // Ordinary lines of every operation.
      {"Shop1,1,Invoice,1", {1, "Shop1", "Invoice", 1, 0, ""}},
      {"Shop1,1,Invoice,2,3,abc", {1, "Shop1", "Invoice", 2, 3, "abc"}},
      {"Shop1,3,Goods,4,2,10,11,12", {3, "Shop1", "Goods", 4, 2, "10,11,12"}},
      {"Shop1,1,Invoice,2,3,", {1, "Shop1", "Invoice", 2, 3, ""}},
      {"Shop1, 2x,Doc,1,7,z", {2, "Shop1", "Doc", 1, 0, ""}},
      {"Shop1,2,Doc,5,4,\"a,b\",c", {2, "Shop1", "Doc", 5, 4, "\"a,b\",c"}},
      {"B,1,T,4,1,x,y,z", {1, "B", "T", 4, 1, "x,y,z"}},
      // Blanks belong to the text fields.
      {" Shop1,1, Doc ,2,1,v ", {1, " Shop1", " Doc ", 2, 1, "v "}},
      // Operation 1 ignores the rest, whatever it is; "1x" reads as 1.
      {"B,1,T,1x,junk,\"q", {1, "B", "T", 1, 0, ""}},
      // Operation codes outside the table are read with a field number and a value.
      {"B,1,T,9,2,v", {1, "B", "T", 9, 2, "v"}},
      {"B,1,T,op,2,v", {1, "B", "T", 0, 2, "v"}},
      // Numbers: leading white space, a sign, digits up to the first other character.
      {"B,\t 3,T,+2,-4,v", {3, "B", "T", 2, -4, "v"}},
      {"B,-,T,2,x3,v", {0, "B", "T", 2, 0, "v"}},
      {"B,- 1,T,2, 07abc,v", {0, "B", "T", 2, 7, "v"}},
      // Out-of-range numbers give the nearest end of the range.
      {"B,99999999999999999999999,T,2,-99999999999999999999999,v",
       {INT_MAX, "B", "T", 2, INT_MIN, "v"}},
      {"B,2147483647,T,2,-2147483648,v", {INT_MAX, "B", "T", 2, INT_MIN, "v"}},
      {"B,2147483648,T,2,-2147483649,v", {INT_MAX, "B", "T", 2, INT_MIN, "v"}},
      // Too few commas: a failed search runs to the end of the line, and the search
      // after it starts again at the beginning of the line.
      {"B,1,T,2,3", {1, "B", "T", 2, 3, "B,1,T,2,3"}},
      {"B,1,T,2", {1, "B", "T", 2, 0, "1,T,2"}},
      {"B,1,T", {1, "B", "T", 0, 1, "T"}},
      {"B,1", {1, "B", "B", 1, 0, ""}},
      {"abc", {0, "abc", "abc", 0, 0, "abc"}},
      {"", {0, "", "", 0, 0, ""}},
      {",,,", {0, "", "", 0, 0, ",,"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    FilterRule got = ParseRuleLine(c.line);
    EXPECT_EQ(got.kind, c.rule.kind);
    EXPECT_EQ(got.baseName, c.rule.baseName);
    EXPECT_EQ(got.objectType, c.rule.objectType);
    EXPECT_EQ(got.op, c.rule.op);
    EXPECT_EQ(got.fieldNumber, c.rule.fieldNumber);
    EXPECT_EQ(got.value, c.rule.value);
  }
}

struct CutCase {
  std::string line;
  int commas;
  std::vector<std::string> fields;  // baseName, kind, objectType, op, fieldNumber, value
};

// The cutter that the reader and the warnings share: the commas found before the first
// missing one, and the fields as the reader takes them, past a missing comma too.
TEST(RulesTest, CutRuleLine) {
  const std::vector<CutCase> cases = {
      {"B,1,T,2,3,v,w", 5, {"B", "1", "T", "2", "3", "v,w"}},
      {"B,1,T,2,3,", 5, {"B", "1", "T", "2", "3", ""}},
      {"B,1,T,2,3", 4, {"B", "1", "T", "2", "3", "B,1,T,2,3"}},
      {"B,1,T,1", 3, {"B", "1", "T", "1", "B", "1,T,1"}},
      {"B,1,T", 2, {"B", "1", "T", "B", "1", "T"}},
      {"B,1", 1, {"B", "1", "B", "1", "B", "1"}},
      {"abc", 0, {"abc", "abc", "abc", "abc", "abc", "abc"}},
      {"", 0, {"", "", "", "", "", ""}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.line);
    const RuleLineFields got = CutRuleLine(c.line);
    EXPECT_EQ(got.commas, c.commas);
    EXPECT_EQ((std::vector<std::string>{std::string(got.baseName), std::string(got.kind),
                                        std::string(got.objectType), std::string(got.op),
                                        std::string(got.fieldNumber), std::string(got.value)}),
              c.fields);
  }
}

// A rule file in a fresh temporary directory, loaded into a table.
class RuleFileTest : public ::testing::Test {
 protected:
  RuleTable Load(const std::string& bytes) {
    std::string path = (dir_.path / "1C_TELK2.dat").string();
    testing_support::WriteFile(path, bytes);
    TextFile file;
    EXPECT_TRUE(OpenTextFile(file, path, TextOpenMode::kReadWrite));
    // The file read as the run reads it: its bytes once, unchanged.
    std::string text;
    EXPECT_TRUE(ReadAllBytes(file, text));
    EXPECT_EQ(text, bytes);
    return BuildRuleTable(text);
  }

  testing_support::TempDir dir_;
};

struct LoadCase {
  std::string bytes;
  std::vector<std::string> baseNames;  // one per rule, in file order
};

TEST_F(RuleFileTest, EveryLineBecomesOneRule) {
  const std::vector<LoadCase> cases = {
      {"", {}},
      {"A,1,T,1", {"A"}},
      {"A,1,T,1\n", {"A"}},
      {"A,1,T,1\nB,1,T,1", {"A", "B"}},
      {"A,1,T,1\n\n", {"A", ""}},
      {"A,1,T,1\n\nB,1,T,1\n", {"A", "", "B"}},
      {"\n", {""}},
      {"A,1,T,1\r\nB,1,T,1\r\n", {"A", "B"}},
      // A byte 0x1A ends the input.
      {"A,1,T,1\nB,1,T,1\x1a\nC,1,T,1\n", {"A", "B"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    RuleTable table = Load(c.bytes);
    std::vector<std::string> names;
    for (const FilterRule& rule : table.rules)
      names.push_back(rule.baseName);
    EXPECT_EQ(names, c.baseNames);
  }
}

TEST_F(RuleFileTest, LineEndIsNotPartOfTheValue) {
  RuleTable table = Load("A,1,T,2,1,v\r\nA,1,T,2,1,w\n");
  ASSERT_EQ(table.rules.size(), 2u);
  EXPECT_EQ(table.rules[0].value, "v");
  EXPECT_EQ(table.rules[1].value, "w");
}

struct SelectCase {
  int kind;
  std::string baseName;
  std::string objectType;
  std::vector<std::string> values;  // of the selected rules, in order
};

TEST_F(RuleFileTest, SelectRulesGivesTheMatchingRulesInFileOrder) {
  RuleTable table = Load(
      "Shop1,1,Invoice,2,1,first\n"
      "Shop1,2,Invoice,2,1,catalog\n"
      "Shop2,1,Invoice,2,1,other base\n"
      "Shop1,1,Invoice,2,1,twin\n"
      "\n"
      "Shop1,1,Invoice,2,1,twin\n"
      "Shop1,1,Order,2,1,order\n"
      " Shop1,1,Invoice,2,1,blank base\n"
      "Shop1,1,invoice,2,1,lower case\n"
      "Shop1,3,Goods,5,2,a,b\n"
      "Shop1,1,Invoice,2,1,last");
  const std::vector<SelectCase> cases = {
      {1, "Shop1", "Invoice", {"first", "twin", "twin", "last"}},
      {2, "Shop1", "Invoice", {"catalog"}},
      {1, "Shop2", "Invoice", {"other base"}},
      {1, "Shop1", "Order", {"order"}},
      {1, " Shop1", "Invoice", {"blank base"}},
      {1, "Shop1", "invoice", {"lower case"}},
      {3, "Shop1", "Goods", {"a,b"}},
      {3, "Shop1", "Invoice", {}},
      {1, "shop1", "Invoice", {}},
      {1, "Shop1", "Invoice ", {}},
      {1, "Shop3", "Invoice", {}},
      // The empty line gives a rule of kind 0 that no filter asks for.
      {1, "", "", {}},
      {2, "", "", {}},
      {3, "", "", {}},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " [" + c.baseName + "] [" + c.objectType + "]");
    std::vector<std::string> values;
    for (const FilterRule& rule : SelectRules(table, c.kind, c.baseName, c.objectType)) {
      EXPECT_EQ(rule.kind, c.kind);
      EXPECT_EQ(rule.baseName, c.baseName);
      EXPECT_EQ(rule.objectType, c.objectType);
      values.push_back(rule.value);
    }
    EXPECT_EQ(values, c.values);
  }
}

TEST(RulesTest, BuiltTableIsIndexed) {
  RuleTable table = BuildRuleTable("B,1,T,1\r\nC,1,T,1\nB,1,T,2,1,x");
  ASSERT_EQ(SelectRules(table, 1, "B", "T").size(), 2u);
  EXPECT_EQ(SelectRules(table, 1, "B", "T")[1].value, "x");
  EXPECT_EQ(SelectRules(table, 1, "C", "T").size(), 1u);
  EXPECT_TRUE(SelectRules(table, 1, "D", "T").empty());
  EXPECT_TRUE(SelectRules(BuildRuleTable(""), 1, "B", "T").empty());
}

}  // namespace
