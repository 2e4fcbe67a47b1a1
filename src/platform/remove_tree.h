// Removal of a directory with everything in it: a general walk of the file system.
#pragma once

#include <string>

// Deletes the directory, its files at any depth (read-only ones included) and its
// subdirectories. A link is removed itself, never followed. The path may end in a
// separator. Reports nothing; whatever cannot be deleted stays.
void RemoveTree(const std::string& path);
