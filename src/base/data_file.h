// The exchange data file inside a work directory.
#pragma once

#include <string>

#include "brace/tree.h"
#include "platform/system_error.h"

// What keeps a tree from being one complete exchange text.
enum class ExchangeFault {
  kNone,
  kTooLarge,        // beyond what the tree holds (tree.tooLarge): more than 4 GB of text,
                    // more than a thousand million items, or a text over 1 GB
  kOpenLists,       // the input ended inside open lists (the read's depth of them)
  kUnmatchedClose,  // a "}" with no list open
  kNoOuterGroup,    // the top list is empty, or its last item is not a group
  kRootNotText,     // that group's list (the root list) is empty or begins with a group
};

// kNone when the tree, whose read ended at readDepth, is one complete exchange text:
// the whole file was read (within the tree's limits), the read ended at depth 0, the
// last item of the top list is a group, and its list (the root list) begins with a
// text item.
ExchangeFault FindExchangeFault(const BraceTree& tree, int readDepth);

// The reason line's text for a tree that is not one complete exchange text read from
// path: which fault, with the path.
std::string ExchangeFaultReason(const BraceTree& tree, int readDepth, const std::string& path);

inline bool IsCompleteExchange(const BraceTree& tree, int readDepth) {
  return FindExchangeFault(tree, readDepth) == ExchangeFault::kNone;
}

// Writes the list of rootGroup (the root list) over the data file (truncating it).
// False when the open, a write, the flush or the close failed; error then says why.
bool RewriteDataFile(const std::string& path, const BraceTree& tree, BraceItem rootGroup,
                     SystemError& error);
