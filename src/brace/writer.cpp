// The brace text writer: the fixed layout, closing braces put in by rewriting the tail
// of the output, which is kept in memory so that nothing is ever sought or read back.
#include "brace/writer.h"

#include <vector>

#include "brace/output.h"

namespace {

// A group whose list holds exactly one text item, the commonest list of an exchange
// file (a record alone): true, with that text.
bool SingleText(const BraceTree& tree, BraceItem group, std::string_view& text) {
  const BraceItem end = EndOf(tree, group);
  const BraceItem first = LiveFrom(tree, group + 1, end);
  if (first == kNoItem || IsGroup(tree, first) || LiveFrom(tree, first + 1, end) != kNoItem)
    return false;
  text = ItemText(tree, first);
  return true;
}

// Writes the lists below one group of the root list; that group's opening brace went
// out with its header. The opening brace of a deeper list is written at the head of the
// line of its first item, the closing brace at the end of the line of its last item.
//
// Layouts that exchange files never have get these rules, so that no text is lost and
// every brace is closed: a list whose first item is a group gets its "{" in front of the
// first line of that group ("{{" or, for an empty group, "{{},"); a text item gets a "{"
// only as the first item of its list, never when the list's brace is already out (two
// text items in a row, or a text item first in the list of a root-list group, which
// reads back as part of that group's header, the format having no other place for it).
void WriteGroupLists(Output& out, const BraceTree& tree, BraceItem group, bool braceWritten,
                     std::vector<WrittenList>& open) {
  open.clear();
  open.push_back({FirstChild(tree, group), EndOf(tree, group), braceWritten});
  // Loop invariant: open holds the lists being written, outermost first; next of each
  // is its next item to write; every written line ends in CR LF.
  while (!open.empty() && !out.failed) {
    WrittenList& current = open.back();
    const BraceItem item = current.next;
    if (item == kNoItem) {
      out.CloseInnerList();
      open.pop_back();
      continue;
    }
    current.next = NextSibling(tree, item, current.end);
    if (!current.braceWritten) {
      out.Put("{");
      current.braceWritten = true;
    }
    if (!WriteShortItem(out, tree, item))
      open.push_back({FirstChild(tree, item), EndOf(tree, item), false});  // current is invalid
  }
}

}  // namespace

bool WriteShortItem(Output& out, const BraceTree& tree, BraceItem item) {
  std::string_view text;
  if (!IsGroup(tree, item)) {
    out.PutLine(ItemText(tree, item));
  } else if (SingleText(tree, item, text)) {
    // "{" text "," and the closing of the list over that comma, in one go.
    out.Put("{");
    out.Put(text);
    out.Put("},\r\n");
  } else if (FirstChild(tree, item) == kNoItem) {
    out.Put("{},\r\n");
  } else {
    return false;
  }
  return true;
}

void WriteListItem(Output& out, const BraceTree& tree, BraceItem item,
                   std::vector<WrittenList>& open) {
  if (!WriteShortItem(out, tree, item))
    WriteGroupLists(out, tree, item, false, open);
}

// The root list: "{" with its first text item on the first line, then each group of the
// root list with its header, and the final "}" over the comma of the last line. Shapes
// that exchange files never have: an empty root list is written as "{}"; a first item
// that is a group gets an empty first line "{," and is written like the later groups; a
// text item after the first is written on its own line without a brace, as it reads
// back.
bool WriteBraceTree(const BraceTree& tree, BraceItem rootGroup, const ByteSink& sink) {
  Output out{sink};
  std::vector<WrittenList> open;
  const BraceItem end = EndOf(tree, rootGroup);
  BraceItem item = FirstChild(tree, rootGroup);
  if (item == kNoItem) {
    out.Put("{}\r\n");
    return out.Finish();
  }
  if (!IsGroup(tree, item)) {
    out.Put("{");
    out.PutLine(ItemText(tree, item));
    item = NextSibling(tree, item, end);
  } else {
    out.Put("{,\r\n");
  }
  while (item != kNoItem && !out.failed) {
    const BraceItem next = NextSibling(tree, item, end);
    if (!IsGroup(tree, item)) {
      out.PutLine(ItemText(tree, item));
    } else if (FirstChild(tree, item) == kNoItem) {
      out.Put("{");
      out.Put(ItemHeader(tree, item));
      out.Put(next != kNoItem ? "},\r\n" : "}}\r\n");
    } else {
      out.Put("{");
      out.PutLine(ItemHeader(tree, item));
      WriteGroupLists(out, tree, item, true, open);
    }
    item = next;
  }
  if (out.failed)
    return false;
  out.CloseRootList();
  return out.Finish();
}

std::string WriteBraceTreeToString(const BraceTree& tree, BraceItem rootGroup) {
  std::string text;
  WriteBraceTree(tree, rootGroup, [&text](std::string_view bytes) {
    text.append(bytes);
    return true;
  });
  return text;
}
