// The walk that every filter uses: each child of a list examined once, in order, and
// taken out of its list when the filter says so.
#pragma once

#include "brace/tree.h"

// Visits every child of group from start (a child of group, or kNoItem) to the end of
// its list, and removes each child for which removeIt says true. A removal only marks
// the child, so the walk goes on with the child that followed it, whether or not it
// was the first.
template <typename RemoveIt>
void WalkAndRemoveFrom(BraceTree& tree, BraceItem group, BraceItem start, RemoveIt removeIt) {
  const BraceItem end = EndOf(tree, group);
  for (BraceItem child = start; child != kNoItem; child = NextSibling(tree, child, end)) {
    if (removeIt(child))
      RemoveItem(tree, child);
  }
}

// The same walk over every child of group.
template <typename RemoveIt>
void WalkAndRemove(BraceTree& tree, BraceItem group, RemoveIt removeIt) {
  WalkAndRemoveFrom(tree, group, FirstChild(tree, group), removeIt);
}

// The same walk over the children of group after its first, which is never examined.
template <typename RemoveIt>
void WalkAndRemoveAfterFirst(BraceTree& tree, BraceItem group, RemoveIt removeIt) {
  const BraceItem first = FirstChild(tree, group);
  if (first != kNoItem)
    WalkAndRemoveFrom(tree, group, NextSibling(tree, first, EndOf(tree, group)), removeIt);
}
