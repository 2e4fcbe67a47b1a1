// The walk that every filter uses: each child of a list examined once, in order, with
// removals on the way through the walk's own cursor.
#pragma once

#include "brace/tree.h"

// Visits every child of group from start (a child of group, or kNoItem) to the end of
// its list, previous being the child before start (kNoItem when start is the first),
// and removes each child for which removeIt says true. After a removal the cursor
// stands on the removed child's predecessor, and the walk steps on to the child that
// followed the removed one; when the first child was removed the cursor already stands
// on the new first child, which is then examined without a step.
template <typename RemoveIt>
void WalkAndRemove(BraceTree& tree, BraceItem group, BraceItem start, BraceItem previous,
                   RemoveIt removeIt) {
  BraceList list = WalkListFrom(tree, group, start, previous);
  while (list.cursor != kNoItem) {
    const bool wasFirst = list.previous == kNoItem;
    if (removeIt(list.cursor)) {
      RemoveCurrent(tree, list);
      if (wasFirst)
        continue;
    }
    StepOn(tree, list);
  }
}

// The same walk over every child of group.
template <typename RemoveIt>
void WalkAndRemove(BraceTree& tree, BraceItem group, RemoveIt removeIt) {
  WalkAndRemove(tree, group, FirstChild(tree, group), kNoItem, removeIt);
}

// The same walk over the children of group after its first, which is never examined.
template <typename RemoveIt>
void WalkAndRemoveAfterFirst(BraceTree& tree, BraceItem group, RemoveIt removeIt) {
  const BraceItem first = FirstChild(tree, group);
  if (first != kNoItem)
    WalkAndRemove(tree, group, NextSibling(tree, first, EndOf(tree, group)), first, removeIt);
}
