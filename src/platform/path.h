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

// Whether the character separates a path's parts ('/' also on Windows).
inline bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Whether the path is taken from the current directory rather than from a root: on
// Windows anything but "X:\..." and "\\server\..." (a path from the current drive's
// root, or "X:name", depends on the current drive or directory too).
inline bool IsRelativePath(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2]))
    return false;
  return !(path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]));
#else
  return !path.starts_with('/');
#endif
}

// The directory part of a path: everything before its last separator (the separator
// itself for a file right under the root); empty when there is none.
inline std::string_view DirectoryPart(std::string_view path) {
  std::size_t last = path.size();
  while (last > 0 && !IsPathSeparator(path[last - 1]))
    --last;
  if (last == 0)
    return {};
  return path.substr(0, last == 1 ? 1 : last - 1);
}
