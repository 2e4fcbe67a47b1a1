// What stands at a path, for the reports that look before a run: nothing here creates,
// opens for writing or changes anything.
#pragma once

#include <cstdint>
#include <string>

struct PathState {
  bool exists = false;
  bool isDirectory = false;
  bool isRegularFile = false;
  std::uint64_t size = 0;  // of a regular file
  // A file: it may be opened for writing. A directory: entries may be made in it.
  bool writable = false;
};

// The state of what the path names, links followed, as opening it would.
PathState InspectPath(const std::string& path);

// Whether the two paths name one existing directory, links (and on Windows junctions)
// followed: the same path, with a final separator or without, or through a link. False
// when either cannot be looked at.
bool SameDirectory(const std::string& first, const std::string& second);

// The space of the file system that holds the path: what this process may still
// write, and its whole size, in bytes. False when it cannot be told.
bool FileSystemSpace(const std::string& path, std::uint64_t& available, std::uint64_t& total);

// Whether the path names a regular file that this process may start.
bool IsRunnableProgram(const std::string& path);

// The size of a regular file, the path's last part not followed if it is a link.
// False for anything else.
bool RegularFileSize(const std::string& path, std::uint64_t& size);

// The total size of the regular files in a directory tree, without following links
// and without recursion. False when the directory itself cannot be listed.
bool MeasureTree(const std::string& path, std::uint64_t& bytes);
