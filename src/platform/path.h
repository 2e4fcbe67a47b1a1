// Paths of the platform the program runs on: its separator, and the one way a name is
// put under a directory.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The directory, one separator, then the name. The directory is taken as it stands: a
// configured directory that already ends in a separator gets a second one, as it
// always has, so that the paths the log reports keep their bytes.
inline std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory);
  path += kPathSeparator;
  path.append(name);
  return path;
}
