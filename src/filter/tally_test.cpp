// The filters' counts by object type, on the example exchange's shape: documents of two
// types, one removed with its rows; row tables whose rows go; a catalog "214" whose
// items are rewritten, one of them removed.
#include "filter/tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/exchange_shape.h"
#include "filter/testing/filter_run.h"

namespace {

using filter_testing::RootOf;
using filter_testing::RulesFrom;

constexpr std::string_view kExchange =
    "{\"HDR\",\n"
    "{\"Documents\",\n"
    "{Inv,{\"1\",\"A\"},{\"s\",{\"t\",{Goods,{\"g1\"},{\"g2\"},{\"g3\"}},{Work,{\"w1\"}}}}},\n"
    "{Inv,{\"2\",\"B\"},{\"s\",{\"t\",{Goods,{\"g1\"}}}}},\n"
    "{Bill,{\"3\",\"A\"}},\n"
    "stray},\n"
    "{\"References\",\n"
    "{214,{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\"},{\"2\",\"2\",\"3\",\"4\",\"5\",\"6\","
    "\"7\","
    "\"8\"},{\"3\"}},\n"
    "{Goods,{\"a\"},{\"b\"}},\n"
    "{Empty,{\"x\"}}}}\n";

// Document "2" goes with its row; rows "g2" and the whole Work table go; item "2" of
// 214 and every item of Empty go.
constexpr std::string_view kRules =
    "B,1,Inv,2,1,\"1\"\n"
    "B,3,Goods,3,1,\"g2\"\n"
    "B,3,Work,1\n"
    "B,2,214,3,1,\"2\"\n"
    "B,2,Empty,1\n";

struct Expected {
  std::string type;
  long long before;
  long long after;
};

void ExpectCounts(const TypeTally& tally, const std::vector<Expected>& expected) {
  ASSERT_EQ(tally.Counts().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_EQ(tally.Counts()[i].type, expected[i].type);
    EXPECT_EQ(tally.Counts()[i].before, expected[i].before);
    EXPECT_EQ(tally.Counts()[i].after, expected[i].after);
  }
}

TEST(FilterTally, CountsEachTypeBeforeAndAfter) {
  RuleTable rules = RulesFrom(kRules);
  BraceTree tree = ParseBraceText(std::string(kExchange)).tree;
  const BraceItem root = RootOf(tree);
  FilterTally tally;
  auto documents =
      FilterDocuments(tree, FindGroup(tree, root, kDocumentsHeader), "B", rules, &tally);
  auto catalogs = FilterCatalog(tree, FindGroup(tree, root, kCatalogsHeader), "B", rules, &tally);

  ExpectCounts(tally.documents, {{"Inv", 2, 1}, {"Bill", 1, 1}, {"", 1, 1}});
  ExpectCounts(tally.rows, {{"Goods", 4, 2}, {"Work", 1, 0}});
  ExpectCounts(tally.catalogItems, {{"214", 3, 2}, {"Goods", 2, 2}, {"Empty", 1, 0}});
  // Item "3" has no field 8: it stays unchanged.
  EXPECT_EQ(tally.rewrittenItems, 1);

  // The totals are the log's, which counts a catalog's type item too.
  ASSERT_TRUE(documents && catalogs);
  EXPECT_EQ(*documents, (FilterCounts{4, 3}));
  EXPECT_EQ(*catalogs, (FilterCounts{9, 6}));
}

TEST(FilterTally, TheTreeIsFilteredAsWithoutATally) {
  RuleTable rules = RulesFrom(kRules);
  BraceTree plain = ParseBraceText(std::string(kExchange)).tree;
  BraceTree tallied = ParseBraceText(std::string(kExchange)).tree;
  FilterTally tally;
  for (BraceTree* tree : {&plain, &tallied}) {
    FilterTally* counted = tree == &tallied ? &tally : nullptr;
    const BraceItem root = RootOf(*tree);
    FilterDocuments(*tree, FindGroup(*tree, root, kDocumentsHeader), "B", rules, counted);
    FilterCatalog(*tree, FindGroup(*tree, root, kCatalogsHeader), "B", rules, counted);
  }
  EXPECT_EQ(WriteBraceTreeToString(tallied, RootOf(tallied)),
            WriteBraceTreeToString(plain, RootOf(plain)));
}

}  // namespace
