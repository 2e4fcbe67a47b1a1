// The reason lines' texts that name a path: the catalogue's text, which ends in " (" or
// "(", the path, ")", and where there is one the system's own words after a colon.
#pragma once

#include <string>
#include <string_view>

#include "platform/system_error.h"

// "TEXT(PATH)". PATH is a path of the file system, shown in Windows-1251 (ShownPath).
std::string PathReason(std::string_view text, std::string_view path);

// "TEXT(PATH): the system's reason".
std::string PathReason(std::string_view text, std::string_view path, SystemError error);
