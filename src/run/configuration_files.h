// The names of the files under the prefix. The prefix is glued on unchanged: no
// separator is added and nothing is trimmed.
#pragma once

inline constexpr char kRuleFileName[] = "1C_TELK2.dat";
inline constexpr char kBaseListName[] = "1C_BASE2.dat";
inline constexpr char kLogName[] = "log.txt";
