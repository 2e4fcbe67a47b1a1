// The document filter on small trees: which documents, rows and row tables stay, the
// walk after removals, the counts, and shapes without the expected form.
#include "filter/documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brace/tree_dump.h"
#include "filter/catalog.h"
#include "filter/testing/filter_run.h"
#include "testing/test_support.h"

namespace {

using filter_testing::Counted;
using filter_testing::Outcome;
using filter_testing::RootOf;
using filter_testing::RulesFrom;
using filter_testing::Written;

// A data file whose Documents group holds the given documents.
std::string FileWith(const std::string& documents) {
  // The References group is never handed to the filter here; its one catalog must be written as it
  // was read. With no documents the comma is left out too, so that the Documents group has no
  // children.
  return "{H,1,{\"Documents\"" + (documents.empty() ? "" : "," + documents) +
         "},{\"References\",{Cat,{c}}}}";
}

Outcome FilterFile(const std::string& rules, const std::string& file) {
  // No tally is passed, so these cases check the plain run, in which rows are filtered but not
  // counted.
  return filter_testing::FilterGroup(rules, file, "\"Documents\"",
                                     [](BraceTree& tree, BraceItem group, const RuleTable& table) {
                                       return FilterDocuments(tree, group, "Shop1", table);
                                     });
}

struct DocumentCase {
  std::string name;
  // Rules for documents have kind 1 and rules for rows kind 3. A row rule is chosen by the type of
  // the row table, such as Goods, and not by the type of the document around it.
  std::string rules;
  // In {Inv,{1},{S,{G,{Goods,{a}}}}} the children are the type item, the record group and the row
  // section. The second child of the section is the table group; after its first child G come the
  // row tables, each with a type item and then its rows.
  std::string documents;               // inside the Documents group
  std::string expected;                // what stays there
  // Only documents are counted, so a case that just removes rows expects 1 before and 1 after. A
  // text item in a document's place counts as one, unlike a text item in a catalog's place, which
  // adds nothing.
  std::optional<FilterCounts> counts;  // none when nothing was counted
};

TEST(DocumentFilterTest, DocumentsRowsAndCounts) {
  // Removes the Inv documents whose record does not have keep in field 1; documents of other types
  // are not touched by it.
  const std::string keepRecordKeep = "Shop1,1,Inv,2,1,keep";
  // An emptied table goes, but nothing above it does. With every Goods row removed,
  // {S,{G,{Goods,{a}},{Goods,{b}}}} becomes {S,{G}} and the document stays. Missing parts read as
  // empty text: for {} both type and record are empty, so the rule Shop1,1,,3,1, selects it by the
  // empty type and removes it because field 1 equals the empty value.
  const std::vector<DocumentCase> cases = {
      {"empty Documents group: nothing counted, the group stays", "Shop1,1,Inv,1", "", "",
       std::nullopt},
      {"first removed: the next two are still examined", keepRecordKeep,
       "{Inv,{a}},{Inv,{keep}},{Inv,{b}}", "{Inv,{keep}}", Counted(3, 1)},
      {"two first documents removed in a row", keepRecordKeep,
       "{Inv,{a}},{Inv,{b}},{Inv,{keep}},{Inv,{keep}}", "{Inv,{keep}},{Inv,{keep}}", Counted(4, 2)},
      {"middle removed", keepRecordKeep, "{Inv,{keep}},{Inv,{a}},{Inv,{keep}}",
       "{Inv,{keep}},{Inv,{keep}}", Counted(3, 2)},
      {"last removed", keepRecordKeep, "{Inv,{keep}},{Inv,{keep}},{Inv,{a}}",
       "{Inv,{keep}},{Inv,{keep}}", Counted(3, 2)},
      {"every document removed: the group stays, empty", keepRecordKeep, "{Inv,{a}},{Inv,{b}}", "",
       Counted(2, 0)},
      {"the record is the first child of the record group", keepRecordKeep,
       "{Inv,{keep,x},{y}},{Inv,{x,keep},{keep}}", "{Inv,{keep,x},{y}}", Counted(2, 1)},
      {"the type is field 1 of the type item", "Shop1,1,Inv,1",
       "{Inv,2024,\"x\",{1}},{Inv2,{1}},{Ord,Inv,{1}}", "{Inv2,{1}},{Ord,Inv,{1}}", Counted(3, 2)},
      {"RemoveAlways anywhere removes every document of its type",
       "Shop1,1,Inv,2,1,a\nShop1,1,Inv,1\nShop1,1,Inv,2,1,a", "{Inv,{a}},{Ord,{a}},{Inv,{b}}",
       "{Ord,{a}}", Counted(3, 1)},
      {"rules of another base or of a type differing in any byte do not apply",
       "Shop2,1,Inv,1\nShop1 ,1,Inv,1\nShop1,1,inv,1\nShop1,1,Inv ,1\nShop1,1,\"Inv\",1",
       "{Inv,{1}},{\"Inv\",{2}}", "{Inv,{1}}", Counted(2, 1)},
      {"a type without rules stays, and its rows are still filtered",
       "Shop2,1,Inv,1\nShop1,3,Goods,2,1,keep", "{Inv,{1},{S,{G,{Goods,{keep},{x}}}}}",
       "{Inv,{1},{S,{G,{Goods,{keep}}}}}", Counted(1, 1)},
      {"rows of a removed document are not filtered: it is gone", "Shop1,1,Inv,1\nShop1,3,Goods,1",
       "{Inv,{1},{S,{G,{Goods,{a}}}}},{Ord,{1},{S,{G,{Goods,{a}}}}}", "{Ord,{1},{S,{G}}}",
       Counted(2, 1)},
      {"first row removed: the rows after it are still examined", "Shop1,3,Goods,2,1,keep",
       "{Inv,{1},{S,{G,{Goods,{a},{b},{keep},{c},{keep}}}}}",
       "{Inv,{1},{S,{G,{Goods,{keep},{keep}}}}}", Counted(1, 1)},
      {"a row table emptied is removed; the next table is still examined",
       "Shop1,3,Goods,2,1,keep\nShop1,3,Serv,2,1,keep",
       "{Inv,{1},{S,{G,{Goods,{a},{b}},{Serv,{keep},{c}},{Goods,{keep}}}}}",
       "{Inv,{1},{S,{G,{Serv,{keep}},{Goods,{keep}}}}}", Counted(1, 1)},
      {"every row table emptied: the document keeps its row section", "Shop1,3,Goods,1",
       "{Inv,{1},{S,{G,{Goods,{a}},{Goods,{b}}}},{tail}}", "{Inv,{1},{S,{G}},{tail}}",
       Counted(1, 1)},
      {"a row table without rows is removed whatever its rules", "",
       "{Inv,{1},{S,{G,{Goods},{Serv,{a}},{Serv}}}}", "{Inv,{1},{S,{G,{Serv,{a}}}}}",
       Counted(1, 1)},
      {"row rules are those of the row type and the base",
       "Shop1,3,Serv,1\nShop2,3,Goods,1\nShop1,1,Goods,1\nShop1,2,Goods,1",
       "{Inv,{1},{S,{G,{Goods,{a}},{Serv,{b}}}}}", "{Inv,{1},{S,{G,{Goods,{a}}}}}", Counted(1, 1)},
      {"any-equal match on one row does not keep the next",
       "Shop1,3,Goods,6,1,A\nShop1,3,Goods,2,2,never\nShop1,3,Goods,6,1,B",
       "{Inv,{1},{S,{G,{Goods,{A,x},{C,x},{B,y},{C,y}}}}}", "{Inv,{1},{S,{G,{Goods,{A,x},{B,y}}}}}",
       Counted(1, 1)},
      {"any-equal match on one document does not keep the next",
       "Shop1,1,Inv,2,2,never\nShop1,1,Inv,6,1,A", "{Inv,{A,x}},{Inv,{C,x}}", "{Inv,{A,x}}",
       Counted(2, 1)},
      {"a row section with one child has no rows to filter", "Shop1,3,Goods,1",
       "{Inv,{1},{S}},{Inv,{2}}", "{Inv,{1},{S}},{Inv,{2}}", Counted(2, 2)},
      {"rows are filtered only in the second child of the row section", "Shop1,3,Goods,1",
       "{Inv,{1},{S,{G,{Goods,{a}}},{G,{Goods,{b}}}}}", "{Inv,{1},{S,{G},{G,{Goods,{b}}}}}",
       Counted(1, 1)},
      {"children after the third are not examined", "Shop1,3,Goods,1",
       "{Inv,{1},{S,{G}},{S,{G,{Goods,{a}}}}}", "{Inv,{1},{S,{G}},{S,{G,{Goods,{a}}}}}",
       Counted(1, 1)},
      // Shapes without the expected form.
      {"a text item in place of a document stays, unexamined, and is counted",
       "Shop1,1,Inv,1\nShop1,1,,1\nShop1,1,loose,1", "{Inv,{1}},{Ord,{1}},loose", "{Ord,{1}},loose",
       Counted(3, 2)},
      {"an empty document reads its type and record as empty texts", "Shop1,1,,3,1,",
       "{},{Inv,{1}},{}", "{Inv,{1}}", Counted(3, 1)},
      {"a document without a record group reads its record as empty",
       "Shop1,1,Inv,3,1,\nShop1,1,Ord,2,1,", "{Inv},{Ord},{Inv,{}}", "{Ord}", Counted(3, 1)},
      {"a text item in place of the row section leaves the rows alone", "Shop1,3,Goods,1",
       "{Inv,{1},loose,{S,{G,{Goods,{a}}}}}", "{Inv,{1},loose,{S,{G,{Goods,{a}}}}}", Counted(1, 1)},
      {"a row without a record reads it as empty", "Shop1,3,Goods,3,1,",
       "{Inv,{1},{S,{G,{Goods,{},{a},{}}}}}", "{Inv,{1},{S,{G,{Goods,{a}}}}}", Counted(1, 1)},
      {"an empty group in place of a row table has no type item and stays", "Shop1,3,,1",
       "{Inv,{1},{S,{G,{},{Goods,{a}}}}}", "{Inv,{1},{S,{G,{},{Goods,{a}}}}}", Counted(1, 1)},
  };
  for (const DocumentCase& c : cases) {
    // The expectations in this loop do not stop the test, so several cases can fail in one run;
    // the trace tells which ones.
    SCOPED_TRACE(c.name);
    Outcome outcome = FilterFile(c.rules, FileWith(c.documents));
    EXPECT_EQ(outcome.written, Written(FileWith(c.expected)));
    // Checked apart from the text, since the counts come from CountDocuments walks before and
    // after the filtering, not from the removals themselves.
    EXPECT_EQ(outcome.counts, c.counts);
  }
}

// Shapes the writer has no layout for are checked on the tree itself.
TEST(DocumentFilterTest, TextItemsInPlaceOfRowTablesAndRowsStay) {
  // The last rule has an empty type. It would apply to the text item tail if that were read as a
  // table without a type, so tail must be passed over before rules are chosen.
  RuleTable rules = RulesFrom("Shop1,3,Goods,1\nShop1,3,Serv,1\nShop1,3,,1");
  BraceTree tree = ParseBraceText(
                       "{H,{\"Documents\",{Inv,{1},{S,{G,{Goods,{a},loose},"
                       "{Serv,{b}},tail}}}}}")
                       .tree;
  const BraceItem documents = FindGroup(tree, RootOf(tree), "\"Documents\"");
  FilterDocuments(tree, documents, "Shop1", rules);
  // Goods loses {a} but still has loose after its type item, so it is not left with the type item
  // alone and stays. Serv loses {b}, has only its type item left and goes.
  EXPECT_EQ(DumpList(tree, documents),
            "group\n"
            "  text: Inv\n"
            "  group\n"
            "    text: 1\n"
            "  group\n"
            "    text: S\n"
            "    group\n"
            "      text: G\n"
            "      group\n"
            "        text: Goods\n"
            "        text: loose\n"
            "      text: tail\n");
  // By now items have been removed at two depths, rows inside their tables and the Serv table
  // inside its group, so the links of the tree are checked as well as the dump.
  EXPECT_TRUE(TreeIsSound(tree));
}

TEST(DocumentFilterTest, TextItemInPlaceOfTheTableGroupLeavesTheRowsAlone) {
  RuleTable rules = RulesFrom("Shop1,3,Goods,1");
  // The second child of the row section is the text loose. The group {Goods,{a}} after it must not
  // be taken as the table group in its place, although the rule would remove its row.
  BraceTree tree = ParseBraceText("{H,{\"Documents\",{Inv,{1},{{x},loose,{Goods,{a}}}}}}").tree;
  const BraceItem documents = FindGroup(tree, RootOf(tree), "\"Documents\"");
  FilterDocuments(tree, documents, "Shop1", rules);
  // The same items as in the input: the document stays because no document rule applies to it, and
  // its rows are not reached.
  EXPECT_EQ(DumpList(tree, documents),
            "group\n"
            "  text: Inv\n"
            "  group\n"
            "    text: 1\n"
            "  group\n"
            "    group\n"
            "      text: x\n"
            "    text: loose\n"
            "    group\n"
            "      text: Goods\n"
            "      group\n"
            "        text: a\n");
}

TEST(DocumentFilterTest, FirstChildOfTheTableGroupIsPassedOver) {
  // The rule fits both Goods tables, so only their position can make a difference to the result.
  RuleTable rules = RulesFrom("Shop1,3,Goods,1");
  // The table group's first child has the shape of a row table, yet is never filtered.
  BraceTree tree =
      ParseBraceText("{H,{\"Documents\",{Inv,{1},{S,{{Goods,{a}},{Goods,{b}}}}}}}").tree;
  const BraceItem documents = FindGroup(tree, RootOf(tree), "\"Documents\"");
  FilterDocuments(tree, documents, "Shop1", rules);
  // The second table loses {b}, is left with its type item and goes. The first keeps {a}, because
  // FilterDocumentRows starts its walk at the second child.
  EXPECT_EQ(DumpList(tree, documents),
            "group\n"
            "  text: Inv\n"
            "  group\n"
            "    text: 1\n"
            "  group\n"
            "    text: S\n"
            "    group\n"
            "      group\n"
            "        text: Goods\n"
            "        group\n"
            "          text: a\n");
}

TEST(DocumentFilterTest, RowsFilterAloneRemovesTheEmptiedTable) {
  RuleTable rules = RulesFrom("Shop1,3,Goods,1");
  BraceTree tree =
      ParseBraceText("{H,{\"Documents\",{Inv,{1},{S,{G,{Goods,{a}},{Serv,{b}}}}}}}").tree;
  // The name "Documents" is not among the children of the group that FindGroup gives, so the first
  // child is already the document.
  const BraceItem document = FirstChild(tree, FindGroup(tree, RootOf(tree), "\"Documents\""));
  // From the document to its row section {S,...}, then to the table group {G,...}. This works only
  // while each of them is the last child of its parent, so anything added after them in the text
  // above would change what is filtered.
  const BraceItem tables = LastChild(tree, LastChild(tree, document));
  // Called without KeepDocument, so no document rule is looked at. It returns nothing, and the
  // table group itself is never removed, which is why tables can still be dumped afterwards.
  FilterDocumentRows(tree, tables, "Shop1", rules);
  // Goods is emptied and removed within the same call; Serv has no rule and keeps its row.
  EXPECT_EQ(DumpList(tree, tables),
            "text: G\n"
            "group\n"
            "  text: Serv\n"
            "  group\n"
            "    text: b\n");
}

// One deep exchange through everything a base's data goes through in memory, on a
// small stack: read, both filters (a deep document removed, a deep one kept, a deep
// catalog item rewritten), write and free.
TEST(DeepExchange, ReadFilterWriteAndFreeOnASmallStack) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    // Deep enough that a step which calls itself once a level would fail: at only 50 bytes a call,
    // 200000 levels take 10 MB of stack.
    const int levels = 200000;
    std::string deep;
    for (int i = 0; i < levels; ++i)
      deep += "{a,";
    // Closes every level opened above. With 3 levels the text would be {a,{a,{a,z}}}.
    deep += "z" + std::string(levels, '}');
    // The deep group stands in three places: in the record of the document that stays, in that of
    // the one that goes, and after the record text of a catalog 214 item. Removing, keeping and
    // rewriting thus each meet the full depth.
    const std::string input = "{\"H\",{\"Documents\",{Inv,{keep," + deep + "}},{Inv,{drop," + deep +
                              "}}},{\"References\",{214,{1,2,3,4,5,6,7,8," + deep + "}}}}";
    const std::string expected = "{\"H\",{\"Documents\",{Inv,{keep," + deep +
                                 "}}},{\"References\",{214,{1,2,3,4,5,6,7,\"0|0|\"," + deep +
                                 "}}}}";
    // There is no rule for catalog 214. Its field 8 is rewritten all the same, since the rewrite
    // depends on the type alone.
    RuleTable rules = RulesFrom("Shop1,1,Inv,2,1,keep");
    BraceRead read = ParseBraceText(input);
    // A reference, so that the filters, the writer and FreeTree all work on the one tree inside
    // read, without a copy of it.
    BraceTree& tree = read.tree;
    // The input closes every brace it opens. A failure here returns from the lambda, before
    // anything is filtered.
    ASSERT_EQ(read.depth, 0);
    const BraceItem root = RootOf(tree);
    EXPECT_EQ(FilterDocuments(tree, FindGroup(tree, root, "\"Documents\""), "Shop1", rules),
              Counted(2, 1));
    // The 2 are the type item 214 and its one item; the groups nested inside the item are not
    // counted.
    EXPECT_EQ(FilterCatalog(tree, FindGroup(tree, root, "\"References\""), "Shop1", rules),
              Counted(2, 2));
    // Written after both filters have run on the same tree, so the text shows the removed document
    // and the rewritten record together.
    EXPECT_EQ(WriteBraceTreeToString(tree, root), Written(expected));
    // Freed inside the lambda, so that releasing the deep tree runs on the small stack too. It has
    // to come last, as root means nothing once the nodes are gone.
    FreeTree(tree);
    EXPECT_TRUE(tree.nodes.empty());
  }));
}

}  // namespace
