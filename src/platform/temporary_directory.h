// A private directory among the system's temporary files, for work that must leave
// nothing in the directories a run writes to.
#pragma once

#include <string>
#include <string_view>

// Creates a fresh directory, readable only by this user where the platform allows,
// named stem and something unique, in the system's directory for temporary files
// (TMPDIR or /tmp on POSIX; the user's temporary directory on Windows). path receives
// its path, without a final separator. False when none could be made.
bool CreatePrivateTemporaryDirectory(std::string_view stem, std::string& path);
