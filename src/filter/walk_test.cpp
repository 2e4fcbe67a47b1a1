// Tests of the filters' walk: every child examined once, in order, whichever of them go,
// the first child passed over where asked, and a long run of removals walked once.
#include "filter/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brace/builder.h"
#include "brace/testing/text_list.h"

namespace {

using brace_testing::TextList;
using brace_testing::Texts;

TEST(FilterWalk, ExaminesEachChildOnceWhicheverGo) {
  struct Case {
    std::string removed;  // the texts that go
    bool afterFirst;      // the first child passed over
    std::string examined;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"", false, "abcd", "abcd"},
      {"a", false, "abcd", "bcd"},  // the first: the new first is examined next
      {"ab", false, "abcd", "cd"},  // two firsts in a row
      {"b", false, "abcd", "acd"},
      {"bc", false, "abcd", "ad"},  // a run in the middle
      {"d", false, "abcd", "abc"},  // the last
      {"abcd", false, "abcd", ""},  // all: the list is left empty
      {"a", true, "bcd", "abcd"},   // the first is never examined, so never removed
      {"bcd", true, "bcd", "a"},
      {"c", true, "bcd", "abd"},
  };
  for (const Case& c : cases) {
    BraceTree tree;
    const BraceItem group = TextList(tree, {"a", "b", "c", "d"});
    std::string examined;
    const auto removeIt = [&](BraceItem child) {
      const std::string_view text = ItemText(tree, child);
      examined += text;
      return c.removed.find(text) != std::string::npos;
    };
    if (c.afterFirst)
      WalkAndRemoveAfterFirst(tree, group, removeIt);
    else
      WalkAndRemove(tree, group, removeIt);
    EXPECT_EQ(examined, c.examined) << c.removed;
    EXPECT_EQ(Texts(tree, group), c.rest) << c.removed;
    EXPECT_TRUE(TreeIsSound(tree)) << c.removed;
  }

  BraceTree empty;
  int calls = 0;
  const BraceItem none = TextList(empty, {});
  WalkAndRemove(empty, none, [&](BraceItem) { return ++calls > 0; });
  WalkAndRemoveAfterFirst(empty, none, [&](BraceItem) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
}

// A group that goes takes its subtree with it; the walk goes on after the subtree, and
// what the filter changed under a child it keeps stays changed.
TEST(FilterWalk, StepsOverTheSubtreeOfAChildThatGoes) {
  BraceTree tree;
  BraceBuilder builder = StartTree(tree);
  const BraceItem group = OpenGroup(builder);
  for (std::string_view name : {"a", "b", "c"}) {
    OpenGroup(builder);
    AddText(builder, name);
    AddText(builder, "row");
    CloseGroup(builder);
  }
  FinishTree(builder);
  std::string examined;
  WalkAndRemove(tree, group, [&](BraceItem child) {
    const BraceItem name = FirstChild(tree, child);
    examined += ItemText(tree, name);
    if (ItemText(tree, name) == "b")
      return true;
    RemoveItem(tree, NextSibling(tree, name, EndOf(tree, child)));  // the row goes
    return false;
  });
  EXPECT_EQ(examined, "abc");
  std::string rest;
  for (BraceItem child : Children(tree, group)) {
    for (BraceItem grandchild : Children(tree, child))
      rest += ItemText(tree, grandchild);
  }
  EXPECT_EQ(rest, "ac");
  EXPECT_TRUE(TreeIsSound(tree));
}

// Each step after a removal goes straight to the child that followed the removed one:
// a long run of removals costs one visit of each child, not a walk over all the
// removed ones before it (which would take hours here).
TEST(FilterWalk, ALongRunOfRemovalsIsWalkedOnce) {
  const int children = 2000000;
  BraceTree tree;
  BraceBuilder builder = StartTree(tree);
  const BraceItem group = OpenGroup(builder);
  for (int i = 0; i < children; ++i)
    AddText(builder, i == 0 ? "first" : i + 1 == children ? "last" : "x");
  FinishTree(builder);
  int visited = 0;
  WalkAndRemove(tree, group, [&](BraceItem child) {
    ++visited;
    return ItemText(tree, child) == "x";
  });
  EXPECT_EQ(visited, children);
  EXPECT_EQ(Texts(tree, group), "firstlast");
}

}  // namespace
