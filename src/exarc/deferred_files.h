// The files of entries whose names wait for the end of the archive: written under
// stand-in names into a private directory inside the work directory, and moved to
// their names, each in one step, once the names are known.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace exarc {

// The private directory, made on first use. Whatever is still in it when the object
// goes (the archive failed) is removed with it.
struct DeferredFiles {
  int work_directory;             // descriptor, not owned
  std::string work_path;          // for making the private directory
  std::string name;               // of the private directory; empty until made
  int directory = -1;             // descriptor of the private directory
  std::vector<std::string> made;  // stand-in names written into it

  DeferredFiles(int work_directory_fd, std::string work_directory_path)
      : work_directory(work_directory_fd), work_path(std::move(work_directory_path)) {}
  DeferredFiles(const DeferredFiles&) = delete;
  DeferredFiles& operator=(const DeferredFiles&) = delete;
  ~DeferredFiles();
};

// The descriptor of the private directory, made now if need be, and the stand-in name
// of entry `index` recorded in it; -1 (errno set) when the directory cannot be made.
int DeferredDirectory(DeferredFiles& files, size_t index, std::string& stand_in);

// Moves a stand-in onto `disk_name` in the work directory, replacing what is there but a
// directory; false (errno set) on a fault.
bool MoveDeferredFile(DeferredFiles& files, const std::string& stand_in,
                      const std::string& disk_name);

}  // namespace exarc
