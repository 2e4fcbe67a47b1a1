// The walk that every filter uses: each child of a list examined once, in order, with
// removals on the way through the list's own cursor.
#pragma once

#include <string_view>

#include "brace/tree.h"

// Visits every link from start (a link of list, or null) to the end of the list and
// removes the item of each link for which removeIt says true. After a removal the
// cursor stands on the removed link's predecessor, and the walk steps on to the link
// that followed the removed one; when the first link was removed the cursor already
// stands on the new first link, which is then examined without a step.
template <typename RemoveIt>
void WalkAndRemove(BraceList& list, BraceLink* start, RemoveIt removeIt) {
  list.cursor = start;
  while (list.cursor != nullptr) {
    bool wasFirst = list.cursor->prev == nullptr;
    if (removeIt(list.cursor->item)) {
      RemoveCurrent(list);
      if (wasFirst)
        continue;
    }
    list.cursor = list.cursor->next;
  }
}
