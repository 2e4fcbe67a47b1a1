// Test helper: a tree as indented text, walking with an explicit stack so that it takes
// trees of any depth.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "brace/tree.h"

// The list of group, one line per item, two blanks of indent per level: "text: T",
// "group" or "group, header: H".
inline std::string DumpList(const BraceTree& tree, BraceItem group) {
  std::string out;
  // The next child to dump of each list being dumped, with the list's end.
  struct Open {
    BraceItem next;
    BraceItem end;
  };
  std::vector<Open> stack{{FirstChild(tree, group), EndOf(tree, group)}};
  while (!stack.empty()) {
    Open& open = stack.back();
    if (open.next == kNoItem) {
      stack.pop_back();
      continue;
    }
    const BraceItem item = open.next;
    open.next = NextSibling(tree, item, open.end);
    out.append((stack.size() - 1) * 2, ' ');
    if (!IsGroup(tree, item)) {
      out += "text: ";
      out += ItemText(tree, item);
    } else {
      out += "group";
      if (!ItemHeader(tree, item).empty()) {
        out += ", header: ";
        out += ItemHeader(tree, item);
      }
    }
    out += '\n';
    if (IsGroup(tree, item))
      stack.push_back({FirstChild(tree, item), EndOf(tree, item)});
  }
  return out;
}

// The whole tree: the top list.
inline std::string DumpTree(const BraceTree& tree) {
  return tree.nodes.empty() ? std::string() : DumpList(tree, kTopGroup);
}
