// The commonest reason a configuration file is not found: a prefix that names the
// directory holding the files but lacks its final separator, so that the names are
// glued onto the directory's own name.
#pragma once

#include <string>
#include <string_view>

// The words the missing-file reason adds when the prefix names an existing directory,
// does not end in a separator, and the file is inside that directory; empty otherwise.
std::string PrefixWithoutSeparatorHint(const std::string& prefix, std::string_view fileName);
