// Test helpers of the tree: a group of texts built in one step, and its texts read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brace/builder.h"
#include "brace/tree.h"

namespace brace_testing {

// A tree whose top list holds one group with the texts given, in order; gives the group.
inline BraceItem TextList(BraceTree& tree, const std::vector<std::string_view>& texts) {
  BraceBuilder builder = StartTree(tree);
  const BraceItem group = OpenGroup(builder);
  for (std::string_view text : texts)
    AddText(builder, text);
  FinishTree(builder);
  return group;
}

// The texts of a group's children, one after the other.
inline std::string Texts(const BraceTree& tree, BraceItem group) {
  std::string out;
  for (BraceItem child : Children(tree, group))
    out += ItemText(tree, child);
  return out;
}

}  // namespace brace_testing
