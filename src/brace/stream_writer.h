// The writer's layout for a tree that arrives piece by piece: the root list and the
// lists of its groups opened and closed as the pieces come, and whole items written
// from a tree that holds only them. The bytes are those the writer gives for the whole
// tree (brace/writer.h).
#pragma once

#include <string_view>
#include <vector>

#include "brace/output.h"
#include "brace/tree.h"
#include "brace/writer.h"

class StreamWriter {
 public:
  explicit StreamWriter(const ByteSink& sink) : out_{sink} {}

  // Drops what is buffered and every open list: the output starts anew.
  void Restart() {
    out_.used = 0;
    out_.failed = false;
    braceWritten_.clear();
  }

  bool Failed() const { return out_.failed; }

  // The root list's first item, which opens it.
  void BeginRoot(std::string_view text) {
    out_.Put("{");
    out_.PutLine(text);
  }
  // A later text item of the root list.
  void RootText(std::string_view text) { out_.PutLine(text); }
  // A group of the root list that has children: its header, and its list open.
  void OpenRootGroup(std::string_view header) {
    out_.Put("{");
    out_.PutLine(header);
    braceWritten_.push_back(true);
  }
  // A group of the root list without children.
  void EmptyRootGroup(std::string_view header) {
    out_.Put("{");
    out_.Put(header);
    out_.Put("},\r\n");
  }
  void EndRoot() { out_.CloseRootList(); }

  // Below the root list: a group of the innermost open list whose children follow.
  void OpenList() {
    ListBrace();
    braceWritten_.push_back(false);
  }
  void CloseList() {
    out_.CloseInnerList();
    braceWritten_.pop_back();
  }
  // A text item of the innermost open list.
  void Text(std::string_view text) {
    ListBrace();
    out_.PutLine(text);
  }
  // An item of the innermost open list, with everything under it.
  void Item(const BraceTree& tree, BraceItem item) {
    ListBrace();
    WriteListItem(out_, tree, item, lists_);
  }
  // An empty group in the innermost open list.
  void EmptyGroup() {
    ListBrace();
    out_.Put("{},\r\n");
  }

  // Hands on what is buffered; false when the sink failed at any time.
  bool Finish() { return out_.Finish(); }

 private:
  // The innermost list's opening brace goes out with its first item.
  void ListBrace() {
    if (!braceWritten_.empty() && !braceWritten_.back()) {
      out_.Put("{");
      braceWritten_.back() = true;
    }
  }

  Output out_;
  std::vector<bool> braceWritten_;  // the open lists below the root list, outermost first
  std::vector<WrittenList> lists_;  // work space for writing an item
};
