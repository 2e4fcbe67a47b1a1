// The names of the files under the prefix. The prefix is glued on unchanged: no
// separator is added and nothing is trimmed. The two configuration files' names are the
// catalogue's, which the lines about them give.
#pragma once

#include "log/messages.h"

inline constexpr const auto& kRuleFileName = msg::kRuleFileName.bytes;
inline constexpr const auto& kBaseListName = msg::kBaseListName.bytes;
inline constexpr char kLogName[] = "log.txt";
