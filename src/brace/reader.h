// Reads an exchange data file, a text of nested braces, into a tree.
#pragma once

#include <string>

#include "brace/tree.h"

// What a read gives: the tree, and the depth counter where the read ended: 0 for a
// complete brace text, the number of lists left open when the input ended inside
// them, -1 when a "}" with no list open ended it.
struct BraceRead {
  BraceTree tree;
  int depth = 0;
};

// Builds the tree of the raw bytes of a data file. The bytes are read in the program's
// text mode (CR LF and LF dropped, 0x1A ends the input) and every text is a slice of
// them. Any bytes at all give a tree. Bytes beyond the limits (more than 4 GB, or more
// items or a longer text than the nodes hold) stop the read there, with tree.tooLarge
// set.
BraceRead ParseBraceText(std::string bytes, const BraceLimits& limits = {});
