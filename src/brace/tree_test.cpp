// Tests of the item tree: the cursor after every operation, lookup by header, and
// freeing trees of any depth.
#include "brace/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "testing/test_support.h"

namespace {

BraceItem Text(std::string_view text) {
  return BraceItem{text, {}, nullptr};
}

// A list of the texts given, in order.
BraceList* TextList(BraceTree& tree, const std::vector<std::string_view>& texts) {
  BraceList* list = NewList(tree);
  for (std::string_view text : texts)
    AppendItem(tree, *list, Text(text));
  return list;
}

std::string Texts(const BraceList& list) {
  std::string out;
  for (const BraceLink* link = list.head; link != nullptr; link = link->next) {
    out += link->item.text;
  }
  return out;
}

TEST(BraceTree, AppendMovesHeadCursorAndTail) {
  BraceTree tree;
  BraceList* list = NewList(tree);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->cursor, nullptr);
  EXPECT_EQ(CurrentItem(*list), nullptr);
  EXPECT_EQ(CountItems(*list), 0u);

  BraceItem* first = AppendItem(tree, *list, Text("a"));
  EXPECT_EQ(list->head, list->tail);
  EXPECT_EQ(list->cursor, list->head);
  EXPECT_EQ(CurrentItem(*list), first);
  EXPECT_EQ(first->text, "a");

  BraceItem* second = AppendItem(tree, *list, Text("b"));
  EXPECT_EQ(&list->head->item, first);
  EXPECT_EQ(&list->tail->item, second);
  EXPECT_EQ(list->cursor, list->tail);
  EXPECT_EQ(list->head->next, list->tail);
  EXPECT_EQ(list->tail->prev, list->head);
  AppendItem(tree, *list, Text("c"));
  EXPECT_EQ(CountItems(*list), 3u);
}

TEST(BraceTree, AppendWithCursorOffTheTailStillAppendsAtTheEnd) {
  BraceTree tree;
  BraceList* list = TextList(tree, {"a", "b"});
  list->cursor = list->head;
  AppendItem(tree, *list, Text("c"));
  list->cursor = nullptr;
  AppendItem(tree, *list, Text("d"));
  EXPECT_EQ(Texts(*list), "abcd");
  EXPECT_EQ(CurrentItem(*list)->text, "d");
  EXPECT_TRUE(ListsAreSound(*list, true));
}

TEST(BraceTree, RemoveCurrentRelinksAndMovesTheCursor) {
  struct Case {
    int removed;  // position in a, b, c; -1 for a null cursor
    std::string rest;
    std::string_view cursor;  // text under the cursor afterwards
  };
  const std::vector<Case> cases = {
      {1, "ac", "a"},   // a middle link: back to the predecessor
      {2, "ab", "b"},   // the last link: the predecessor, which becomes the tail
      {0, "bc", "b"},   // the first link: forward to the new first link
      {-1, "abc", ""},  // no cursor: nothing changes
  };
  for (const Case& c : cases) {
    BraceTree tree;
    BraceList* list = TextList(tree, {"a", "b", "c"});
    list->cursor = nullptr;
    BraceLink* link = list->head;
    for (int i = 0; i < c.removed; ++i)
      link = link->next;
    if (c.removed >= 0)
      list->cursor = link;
    RemoveCurrent(*list);
    EXPECT_EQ(Texts(*list), c.rest) << c.removed;
    if (c.cursor.empty()) {
      EXPECT_EQ(CurrentItem(*list), nullptr) << c.removed;
    } else {
      ASSERT_NE(CurrentItem(*list), nullptr) << c.removed;
      EXPECT_EQ(CurrentItem(*list)->text, c.cursor) << c.removed;
    }
    EXPECT_TRUE(ListsAreSound(*list, false)) << c.removed;
    EXPECT_EQ(list->tail->item.text, c.rest.substr(c.rest.size() - 1)) << c.removed;
    EXPECT_EQ(list->head->item.text, c.rest.substr(0, 1)) << c.removed;
  }
}

TEST(BraceTree, RemovingTheOnlyItemEmptiesTheList) {
  BraceTree tree;
  BraceList* list = TextList(tree, {"a"});
  RemoveCurrent(*list);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->cursor, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  EXPECT_EQ(CountItems(*list), 0u);
  EXPECT_EQ(CurrentItem(*list), nullptr);
  RemoveCurrent(*list);
  EXPECT_EQ(list->head, nullptr);
  // The emptied list takes new items again.
  AppendItem(tree, *list, Text("b"));
  EXPECT_EQ(Texts(*list), "b");
  EXPECT_TRUE(ListsAreSound(*list, true));
}

TEST(BraceTree, RemovingAGroupTakesItsSubtreeOutOfTheTree) {
  BraceTree tree = ParseBraceText("{R,{H,{a,{b}},{c}}}");
  BraceList& documents = *FindGroup(*CurrentItem(*tree.top)->children, "H")->children;
  documents.cursor = documents.head;
  RemoveCurrent(documents);
  EXPECT_EQ(DumpList(*tree.top),
            "group\n  text: R\n  group, header: H\n    group\n      text: c\n");
}

TEST(BraceTree, FindGroupMatchesTheWholeHeaderOnlyInItsOwnList) {
  BraceTree tree;
  BraceList* list = NewList(tree);
  BraceList* inner = NewList(tree);
  AppendItem(tree, *inner, BraceItem{{}, "\"Documents\"", NewList(tree)});
  AppendItem(tree, *list, Text("first"));
  AppendItem(tree, *list, BraceItem{{}, "\"Documents\"x", NewList(tree)});
  AppendItem(tree, *list, BraceItem{{}, "\"Documents", NewList(tree)});
  AppendItem(tree, *list, BraceItem{{}, "\"documents\"", inner});
  EXPECT_EQ(FindGroup(*list, "\"Documents\""), nullptr);
  EXPECT_EQ(list->cursor, nullptr);

  BraceItem* first = AppendItem(tree, *list, BraceItem{{}, "\"Documents\"", NewList(tree)});
  AppendItem(tree, *list, BraceItem{{}, "\"Documents\"", NewList(tree)});
  EXPECT_EQ(FindGroup(*list, "\"Documents\""), first);
  EXPECT_EQ(CurrentItem(*list), first);

  BraceTree empty;
  EXPECT_EQ(FindGroup(*NewList(empty), "\"Documents\""), nullptr);
}

TEST(BraceTree, StoreTextCopiesIntoTheTree) {
  BraceTree tree;
  std::string text = "\"0|0|\"";
  std::string_view stored = StoreText(tree, text);
  text.assign(text.size(), 'x');
  EXPECT_EQ(stored, "\"0|0|\"");
  EXPECT_TRUE(StoreText(tree, "").empty());
  const std::string large(1 << 20, 'y');  // larger than a page
  EXPECT_EQ(StoreText(tree, large), large);
  EXPECT_EQ(stored, "\"0|0|\"");
}

TEST(BraceTree, MovedTreeKeepsItsTexts) {
  // A short input would fit a string's inline buffer, which a move copies.
  BraceTree moved;
  {
    BraceTree tree = ParseBraceText("{ab}");
    moved = std::move(tree);
    EXPECT_EQ(tree.top, nullptr);
  }
  EXPECT_EQ(DumpList(*moved.top), "group\n  text: ab\n");
}

// Builds a chain of groups depth levels deep with the tree's own operations.
void BuildChain(BraceTree& tree, int depth) {
  tree.top = NewList(tree);
  BraceList* list = tree.top;
  for (int i = 0; i < depth; ++i) {
    AppendItem(tree, *list, Text(StoreText(tree, "t")));
    BraceList* children = NewList(tree);
    AppendItem(tree, *list, BraceItem{{}, {}, children});
    list = children;
  }
}

TEST(BraceTree, DeepTreesAreFreedAndDestroyedWithoutRecursion) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    BraceTree tree;
    BuildChain(tree, 200000);
    FreeTree(tree);
    EXPECT_EQ(tree.top, nullptr);
    EXPECT_EQ(tree.depth, -1);
    BuildChain(tree, 200000);  // a freed tree is empty and can be used again
    BraceTree other;
    BuildChain(other, 200000);  // destroyed at the end of the test
    EXPECT_EQ(CountItems(*tree.top), 2u);
  }));
}

}  // namespace
