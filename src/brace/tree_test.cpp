// Tests of the item tree: building in file order, removal by marking, lookup by header,
// texts changed and added, the limits, the invariant check, and freeing trees of any
// depth.
#include "brace/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brace/builder.h"
#include "brace/reader.h"
#include "brace/testing/text_list.h"
#include "brace/tree_dump.h"
#include "testing/test_support.h"

namespace {

using brace_testing::TextList;
using brace_testing::Texts;

TEST(BraceTree, BuiltInFileOrderWithHeadersAndNesting) {
  BraceTree tree;
  BraceBuilder builder = StartTree(tree);
  const BraceItem root = OpenGroup(builder);
  AddText(builder, "R");
  const BraceItem documents = OpenGroup(builder, "\"Documents\"");
  OpenGroup(builder);
  AddText(builder, "d1");
  CloseGroup(builder);
  const BraceItem empty = OpenGroup(builder);
  CloseGroup(builder);
  CloseGroup(builder);
  AddText(builder, "tail");
  FinishTree(builder);

  EXPECT_TRUE(TreeIsSound(tree));
  EXPECT_EQ(DumpTree(tree),
            "group\n"
            "  text: R\n"
            "  group, header: \"Documents\"\n"
            "    group\n"
            "      text: d1\n"
            "    group\n"
            "  text: tail\n");
  EXPECT_EQ(RootGroup(tree), root);
  EXPECT_EQ(CountItems(tree, root), 3u);
  EXPECT_EQ(CountItems(tree, documents), 2u);
  EXPECT_EQ(CountItems(tree, empty), 0u);
  EXPECT_EQ(FirstChild(tree, empty), kNoItem);
  EXPECT_EQ(LastChild(tree, documents), empty);
  const BraceItem r = FirstChild(tree, root);
  EXPECT_FALSE(IsGroup(tree, r));
  EXPECT_EQ(FirstChild(tree, r), kNoItem);  // a text item has no children
  EXPECT_EQ(CountItems(tree, r), 0u);
  EXPECT_EQ(ItemText(tree, documents), "");  // a group's text is empty
  EXPECT_EQ(ItemHeader(tree, r), "");
}

// A removed item is out of its list for every walk, and the item after it is found
// from it as before: a walk that removes as it goes needs nothing more.
TEST(BraceTree, RemovedItemsLeaveTheirListAndKeepTheirPlace) {
  struct Case {
    std::vector<int> removed;  // positions in a, b, c
    std::string rest;
  };
  const std::vector<Case> cases = {
      {{1}, "ac"}, {{2}, "ab"}, {{0}, "bc"}, {{0, 1}, "c"}, {{2, 1}, "a"}, {{0, 1, 2}, ""},
  };
  for (const Case& c : cases) {
    BraceTree tree;
    const BraceItem group = TextList(tree, {"a", "b", "c"});
    const BraceItem items[] = {1 + group, 2 + group, 3 + group};
    for (int position : c.removed)
      RemoveItem(tree, items[position]);
    for (int position : c.removed) {
      BraceItem after = kNoItem;
      for (int later = 2; later > position; --later) {
        if (std::find(c.removed.begin(), c.removed.end(), later) == c.removed.end())
          after = items[later];
      }
      EXPECT_EQ(NextSibling(tree, items[position], EndOf(tree, group)), after) << c.rest;
    }
    EXPECT_EQ(Texts(tree, group), c.rest) << c.rest;
    EXPECT_EQ(CountItems(tree, group), c.rest.size()) << c.rest;
    const BraceItem first = FirstChild(tree, group);
    const BraceItem last = LastChild(tree, group);
    EXPECT_EQ(first == kNoItem ? "" : ItemText(tree, first), c.rest.substr(0, 1)) << c.rest;
    EXPECT_EQ(last == kNoItem ? "" : ItemText(tree, last),
              c.rest.empty() ? "" : c.rest.substr(c.rest.size() - 1))
        << c.rest;
    EXPECT_TRUE(TreeIsSound(tree)) << c.rest;
  }
}

TEST(BraceTree, RemovingAGroupTakesItsSubtreeOutOfTheTree) {
  BraceTree tree = ParseBraceText("{R,{H,{a,{b}},{c}}}").tree;
  const BraceItem documents = FindGroup(tree, RootGroup(tree), "H");
  RemoveItem(tree, FirstChild(tree, documents));
  EXPECT_EQ(DumpTree(tree), "group\n  text: R\n  group, header: H\n    group\n      text: c\n");
  EXPECT_TRUE(TreeIsSound(tree));
}

TEST(BraceTree, FindGroupMatchesTheWholeHeaderOnlyInItsOwnList) {
  BraceTree tree;
  BraceBuilder builder = StartTree(tree);
  const BraceItem list = OpenGroup(builder);
  AddText(builder, "first");
  for (std::string_view header : {"\"Documents\"x", "\"Documents", "\"documents\""}) {
    OpenGroup(builder, header);
    CloseGroup(builder);
  }
  OpenGroup(builder);
  OpenGroup(builder, "\"Documents\"");  // one level down
  CloseGroup(builder);
  CloseGroup(builder);
  CloseGroup(builder);
  FinishTree(builder);
  EXPECT_EQ(FindGroup(tree, list, "\"Documents\""), kNoItem);

  BraceTree two;
  BraceBuilder second = StartTree(two);
  const BraceItem outer = OpenGroup(second);
  const BraceItem first = OpenGroup(second, "\"Documents\"");
  CloseGroup(second);
  OpenGroup(second, "\"Documents\"");
  FinishTree(second);
  EXPECT_EQ(FindGroup(two, outer, "\"Documents\""), first);

  BraceTree empty;
  EXPECT_EQ(FindGroup(empty, TextList(empty, {}), "\"Documents\""), kNoItem);
  EXPECT_EQ(RootGroup(BraceTree{}), kNoItem);
}

TEST(BraceTree, TextsChangedInPlaceOrStoredAnew) {
  BraceTree tree = ParseBraceText("{abc\r\ndef,{H,{x}}}").tree;
  const BraceItem text = FirstChild(tree, RootGroup(tree));
  EXPECT_EQ(ItemText(tree, text), "abcdef");
  char* bytes = WritableText(tree, text);
  bytes[0] = 'A';
  ShortenText(tree, text, 4);
  EXPECT_EQ(ItemText(tree, text), "Abcd");
  SetText(tree, text, "a much longer text than before");
  EXPECT_EQ(ItemText(tree, text), "a much longer text than before");
  WritableText(tree, text)[0] = 'A';  // an added text is the tree's own too
  EXPECT_EQ(ItemText(tree, text), "A much longer text than before");
  SetText(tree, text, "");
  EXPECT_EQ(ItemText(tree, text), "");
  const std::string large(1 << 20, 'y');
  SetText(tree, text, large);
  EXPECT_EQ(ItemText(tree, text), large);
  EXPECT_EQ(DumpList(tree, LastChild(tree, RootGroup(tree))), "group\n  text: x\n");
  EXPECT_TRUE(TreeIsSound(tree));
  EXPECT_FALSE(tree.tooLarge);
}

TEST(BraceTree, TextsBeyondTheLimitMarkTheTreeAndChangeNothing) {
  BraceTree tree = ParseBraceText("{R,{H,{ab}}}", BraceLimits{16, 100}).tree;
  ASSERT_FALSE(tree.tooLarge);
  const BraceItem record = FirstChild(tree, FirstChild(tree, LastChild(tree, RootGroup(tree))));
  ASSERT_EQ(ItemText(tree, record), "ab");
  SetText(tree, record, "abcd");  // 12 bytes of input and 4 added: at the limit
  EXPECT_FALSE(tree.tooLarge);
  SetText(tree, record, "x");
  EXPECT_TRUE(tree.tooLarge);
  EXPECT_EQ(ItemText(tree, record), "abcd");
}

TEST(BraceTree, SoundnessCheckFindsBrokenNesting) {
  const std::string text = "{R,{H,{a,{b}},{c}}}";
  ASSERT_TRUE(TreeIsSound(ParseBraceText(text).tree));
  // Each case breaks one node of the first document of H.
  const std::vector<void (*)(BraceTree&, BraceItem)> breaks = {
      // a subtree that runs past its parent's list
      [](BraceTree& t, BraceItem d) { t.nodes[d].offsetOrEnd = EndOf(t, d - 1) + 1; },
      // a group that ends before it starts
      [](BraceTree& t, BraceItem d) { t.nodes[d].offsetOrEnd = d; },
      // a text outside the bytes
      [](BraceTree& t, BraceItem d) { t.nodes[d + 1].offsetOrEnd = 1000; },
      // a header that is not there
      [](BraceTree& t, BraceItem d) { t.nodes[d - 1].flagsAndLengthOrHeader = kGroupBit | 7; },
  };
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    BraceTree tree = ParseBraceText(text).tree;
    const BraceItem document = FirstChild(tree, FindGroup(tree, RootGroup(tree), "H"));
    ASSERT_EQ(document, FindGroup(tree, RootGroup(tree), "H") + 1);
    breaks[i](tree, document);
    EXPECT_FALSE(TreeIsSound(tree)) << i;
  }
}

TEST(BraceTree, MovedTreeKeepsItsTexts) {
  BraceTree moved;
  {
    BraceTree tree = ParseBraceText("{ab}").tree;
    moved = std::move(tree);
    EXPECT_TRUE(tree.nodes.empty());  // what is moved from is left empty
    EXPECT_EQ(DumpTree(tree), "");
  }
  EXPECT_EQ(DumpTree(moved), "group\n  text: ab\n");
}

// Builds a chain of groups depth levels deep with the builder.
void BuildChain(BraceTree& tree, int depth) {
  BraceBuilder builder = StartTree(tree);
  for (int i = 0; i < depth; ++i) {
    AddText(builder, "t");
    OpenGroup(builder);
  }
  FinishTree(builder);
}

TEST(BraceTree, DeepTreesAreFreedAndDestroyedWithoutRecursion) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    BraceTree tree;
    BuildChain(tree, 200000);
    FreeTree(tree);
    EXPECT_TRUE(tree.nodes.empty());
    BuildChain(tree, 200000);  // a freed tree is empty and can be used again
    BraceTree other;
    BuildChain(other, 200000);  // destroyed at the end of the test
    EXPECT_EQ(CountItems(tree, kTopGroup), 2u);
    EXPECT_TRUE(TreeIsSound(tree));
  }));
}

}  // namespace
