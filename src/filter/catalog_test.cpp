// The catalog filter on small trees: which items and catalogs stay, the walk after
// removals, the counts, the field 8 rewrite of catalog "214", and shapes without
// the expected form.
#include "filter/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brace/tree_dump.h"
#include "filter/testing/filter_run.h"

namespace {

using filter_testing::Counted;
using filter_testing::Outcome;
using filter_testing::RootOf;
using filter_testing::RulesFrom;
using filter_testing::Written;

// A data file whose References group holds the given catalogs.
std::string FileWith(const std::string& catalogs) {
  // The comma is added only along with catalogs, so an empty argument gives {"References"}, a
  // group with no children after its name, for which FilterCatalog returns no counts. The Inv
  // document in front of it has to come through unchanged.
  return "{H,1,{\"Documents\",{Inv,{1}}},{\"References\"" +
         (catalogs.empty() ? "" : "," + catalogs) + "}}";
}

Outcome FilterFile(const std::string& rules, const std::string& file) {
  // Every case runs for base Shop1 and without a tally, so a rule line that starts with Shop2 is
  // in the table but must not apply.
  return filter_testing::FilterGroup(rules, file, "\"References\"",
                                     [](BraceTree& tree, BraceItem group, const RuleTable& table) {
                                       return FilterCatalog(tree, group, "Shop1", table);
                                     });
}

struct CatalogCase {
  std::string name;
  // One rule a line, starting with base, kind and type; the rules meant for catalog items have
  // kind 2. Shop1,2,Cat,2,1,keep leaves only the Cat items whose record has keep in field 1, while
  // Shop1,2,Cat,1 removes them all.
  std::string rules;
  std::string catalogs;                // inside the References group
  std::string expected;                // what stays there
  // Type items count too. {Cat,{a},{b},{c}},{Unit,{x},{y}} has 4 + 3 = 7 children before; when
  // Unit loses x and y only its type item is left, so that catalog goes and adds 0, which gives 4
  // after.
  std::optional<FilterCounts> counts;  // none when nothing was counted
};

TEST(CatalogFilterTest, ItemsCatalogsAndCounts) {
  // The 214 cases take both ways through RewriteRecordItem. A field 8 holding just 8 is 1 byte,
  // shorter than the 6 bytes of the new text, so the record is rebuilt in scratch and stored with
  // SetText. The text "0|12|" with its quotes is 7 bytes, so it is overwritten in place and the
  // rest of the record moves one byte towards the start.
  const std::vector<CatalogCase> cases = {
      {"empty References group: nothing counted, the group stays", "Shop1,2,Cat,1", "", "",
       std::nullopt},
      {"3 and 2 items, the second catalog emptied: 7 before, 4 after", "Shop1,2,Unit,2,1,keep",
       "{Cat,{a},{b},{c}},{Unit,{x},{y}}", "{Cat,{a},{b},{c}}", Counted(7, 4)},
      {"every catalog emptied: the group stays, empty", "Shop1,2,Cat,1\nShop1,2,Unit,1",
       "{Cat,{a}},{Unit,{x},{y}}", "", Counted(5, 0)},
      {"first catalog emptied and removed: the next is still examined",
       "Shop1,2,Cat,1\nShop1,2,Unit,2,1,keep", "{Cat,{a}},{Unit,{x},{keep}},{Cat,{b}}",
       "{Unit,{keep}}", Counted(7, 2)},
      {"first item removed: the items after it are still examined", "Shop1,2,Cat,2,1,keep",
       "{Cat,{a},{b},{keep},{c},{keep}}", "{Cat,{keep},{keep}}", Counted(6, 3)},
      {"a catalog without items is removed whatever its rules", "", "{Cat},{Unit,{x}},{Cat}",
       "{Unit,{x}}", Counted(4, 2)},
      {"the type is field 1 of the type item; rules of other bases and kinds do not apply",
       "Shop1,2,Cat,1\nShop2,2,Unit,1\nShop1,1,Unit,1\nShop1,3,Unit,1\nShop1,2,unit,1",
       "{Cat,Goods,1,{a}},{Unit,Cat,{x}},{\"Cat\",{y}}", "{Unit,Cat,{x}},{\"Cat\",{y}}",
       Counted(6, 4)},
      {"any-equal match on one item does not keep the next",
       "Shop1,2,Cat,2,2,never\nShop1,2,Cat,6,1,A", "{Cat,{A,x},{C,x},{A,y}}", "{Cat,{A,x},{A,y}}",
       Counted(4, 3)},
      {"the record is the first child of an item", "Shop1,2,Cat,2,1,keep",
       "{Cat,{keep,{x}},{x,{keep}}}", "{Cat,{keep,{x}}}", Counted(3, 2)},
      // Catalog "214".
      {"in catalog 214 without rules every field 8 is rewritten", "",
       "{214,Banks,{1,2,3,4,5,6,7,8,9},{1,2,3,4,5,6,7,8},{1,2,3,4,5,6,7,,9},{1,2,3,4,5,6,7}}",
       "{214,Banks,{1,2,3,4,5,6,7,\"0|0|\",9},{1,2,3,4,5,6,7,\"0|0|\"},"
       "{1,2,3,4,5,6,7,\"0|0|\",9},{1,2,3,4,5,6,7}}",
       Counted(5, 5)},
      {"a long field 8 is rewritten in place: the rest of the record and the tree stay", "",
       "{214,{1,2,3,4,5,6,7,\"0|12|\",9,10},{1,2,3,4,5,6,7,\"0|7|\"},{1,2,3,4,5,6,7,abcdefghij,x}},"
       "{Cat,{1,2,3,4,5,6,7,\"0|12|\"}}",
       "{214,{1,2,3,4,5,6,7,\"0|0|\",9,10},{1,2,3,4,5,6,7,\"0|0|\"},{1,2,3,4,5,6,7,\"0|0|\",x}},"
       "{Cat,{1,2,3,4,5,6,7,\"0|12|\"}}",
       Counted(6, 6)},
      {"only field 8 changes, also when field 3 holds the same text", "",
       "{214,{a,b,same,d,e,f,g,same,i}}", "{214,{a,b,same,d,e,f,g,\"0|0|\",i}}", Counted(2, 2)},
      {"the rules see the rewritten record", "Shop1,2,214,2,8,\"0|0|\"",
       "{214,{1,2,3,4,5,6,7,8},{1,2,3,4,5,6,7},{1,2,3,4,5,6,7,\"0|0|\"}}",
       "{214,{1,2,3,4,5,6,7,\"0|0|\"},{1,2,3,4,5,6,7,\"0|0|\"}}", Counted(4, 3)},
      {"items of 214 are rewritten and filtered", "Shop1,2,214,2,1,keep",
       "{214,{x,2,3,4,5,6,7,8},{keep,2,3,4,5,6,7,8}}", "{214,{keep,2,3,4,5,6,7,\"0|0|\"}}",
       Counted(3, 2)},
      {"only the type 214 itself triggers the rewrite", "",
       "{\"214\",{1,2,3,4,5,6,7,8}},{ 214,{1,2,3,4,5,6,7,8}},{214 ,{1,2,3,4,5,6,7,8}},"
       "{2140,{1,2,3,4,5,6,7,8}}",
       "{\"214\",{1,2,3,4,5,6,7,8}},{ 214,{1,2,3,4,5,6,7,8}},{214 ,{1,2,3,4,5,6,7,8}},"
       "{2140,{1,2,3,4,5,6,7,8}}",
       Counted(8, 8)},
      {"other children of an item are neither rewritten nor tested", "Shop1,2,214,2,2,keep",
       "{214,{1,keep,3,4,5,6,7,8,{1,x,3,4,5,6,7,8}},{1,x,3,4,5,6,7,8,{1,keep,3,4,5,6,7,8}}}",
       "{214,{1,keep,3,4,5,6,7,\"0|0|\",{1,x,3,4,5,6,7,8}}}", Counted(3, 2)},
      // Shapes without the expected form.
      {"a text item in place of a catalog stays, unexamined, and adds nothing to the count",
       "Shop1,2,Cat,1\nShop1,2,,1\nShop1,2,loose,1", "{Cat,{a}},{Unit,{x}},loose",
       "{Unit,{x}},loose", Counted(4, 2)},
      {"an empty group in place of a catalog has no type item and stays", "Shop1,2,,1",
       "{},{Cat,{a}},{}", "{},{Cat,{a}},{}", Counted(2, 2)},
      {"an item without a record reads it as empty", "Shop1,2,Cat,3,1,\nShop1,2,214,2,1,",
       "{Cat,{},{a},{}},{214,{},{b,2,3,4,5,6,7,8}}", "{Cat,{a}},{214,{}}", Counted(7, 4)},
  };
  for (const CatalogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = FilterFile(c.rules, FileWith(c.catalogs));
    // Whole files are compared, so a change outside the References group fails the case as well.
    EXPECT_EQ(outcome.written, Written(FileWith(c.expected)));
    // An empty optional is never equal to a filled one: for the empty group a result of 0 before
    // and 0 after would fail.
    EXPECT_EQ(outcome.counts, c.counts);
  }
}

// A shape the writer has no layout for is checked on the tree itself.
TEST(CatalogFilterTest, TextItemInPlaceOfACatalogItemStays) {
  RuleTable rules = RulesFrom("Shop1,2,214,1");
  BraceTree tree = ParseBraceText("{H,{\"References\",{214,{1,2,3,4,5,6,7,8},loose}}}").tree;
  const BraceItem catalogs = FindGroup(tree, RootOf(tree), "\"References\"");
  // The group item is rewritten and then removed by the rule, while loose stays because
  // KeepCatalogItem returns before either step. The children go from 3 to 2, type item included,
  // and since only a catalog left with exactly 1 is dropped, this one stays.
  FilterCatalog(tree, catalogs, "Shop1", rules);
  EXPECT_EQ(DumpList(tree, catalogs),
            "group\n"
            "  text: 214\n"
            "  text: loose\n");
}

struct RewriteCase {
  std::string record;
  std::string rewritten;
};

TEST(CatalogFilterTest, RewriteEighthField) {
  // A comma at the end starts an empty field 8, which is replaced, whereas 1,2,3,4,5,6,7 has no
  // field 8 and stays. Commas between double quotes do not separate fields: if they did, field 8
  // of 1,"a,b",3,4,5,6,7,8,9 would be the 7. A quote left open takes in the rest of the record.
  const std::vector<RewriteCase> cases = {
      {"1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,\"0|0|\",9"},
      {"1,2,3,4,5,6,7,eight", "1,2,3,4,5,6,7,\"0|0|\""},
      {"1,2,3,4,5,6,7,,9", "1,2,3,4,5,6,7,\"0|0|\",9"},
      {"1,2,3,4,5,6,7,", "1,2,3,4,5,6,7,\"0|0|\""},
      {"1,2,3,4,5,6,7", "1,2,3,4,5,6,7"},
      {"", ""},
      {"1,\"a,b\",3,4,5,6,7,8,9", "1,\"a,b\",3,4,5,6,7,\"0|0|\",9"},
      {"1,2,3,4,5,6,7,\"x,y\",9", "1,2,3,4,5,6,7,\"0|0|\",9"},
      {"1,2,3,4,5,6,7,\"x,y", "1,2,3,4,5,6,7,\"0|0|\""},
      {",a,3,4,5,6,7,8,9", ",a,3,4,5,6,7,8,\"0|0|\""},
      {"1,2,3,4,5,6,7,8,9,10,11", "1,2,3,4,5,6,7,\"0|0|\",9,10,11"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.record);
    // RewriteEighthField edits its argument and the cases are const, so it gets a copy.
    std::string record = c.record;
    RewriteEighthField(record);
    EXPECT_EQ(record, c.rewritten);
  }
}

}  // namespace
