// Writes a tree back as brace text in the fixed layout: every text item and every
// header on a line of its own, closing braces at the end of the line of a list's last
// item, CR LF line ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "brace/tree.h"

// Receives the output in large chunks; returns false when it could not take them. The
// bytes of a chunk stay as they are until the sink is called again, the last chunk's
// until the writer is gone.
using ByteSink = std::function<bool(std::string_view)>;

// Writes the list of rootGroup (the root list) and everything under it; the tree is not
// changed. False as soon as the sink failed.
bool WriteBraceTree(const BraceTree& tree, BraceItem rootGroup, const ByteSink& sink);

// The same output as one string, for tests and small files.
std::string WriteBraceTreeToString(const BraceTree& tree, BraceItem rootGroup);
