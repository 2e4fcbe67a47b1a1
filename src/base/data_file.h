// The exchange data file inside a work directory.
#pragma once

#include <string>

#include "brace/tree.h"

// Finds "1CV77.DAT", else "1Cv77Chs.dat", in the work directory (whose path ends in a
// separator). Letter case does not matter, as on the file systems the exchange comes
// from; an entry spelt exactly is preferred. path receives the file's full path.
bool FindDataFile(const std::string& workDirectory, std::string& path);

// True when the tree is one complete exchange text: the read ended at depth 0, the
// last item of the top list is a group, and its list (the root list) begins with a
// text item.
bool IsCompleteExchange(const BraceTree& tree);

// Writes the root list over the data file (truncating it). False when the open, a
// write, the flush or the close failed.
bool RewriteDataFile(const std::string& path, BraceList& root);
