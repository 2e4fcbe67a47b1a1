// File descriptors the archiver owns, and writes that go through to the end.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace exarc {

// Closes its descriptor when it goes out of scope, unless CloseNow did so already.
struct FileDescriptor {
  int fd = -1;

  explicit FileDescriptor(int value) : fd(value) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
};

// Fills `status` for `file`, just opened on `subject`; false (the failure reported, with
// `not_regular` when it is something else) unless it is open on a regular file.
bool IsOpenRegular(const FileDescriptor& file, struct stat& status, std::string_view subject,
                   std::string_view not_regular);

// Closes the descriptor now; false (errno set) when close reports a fault, which for a
// written file may be the first sign of a failed write.
bool CloseNow(FileDescriptor& file);

// Writes all `size` bytes, resuming after partial writes and signals; false (errno set)
// on a fault.
bool WriteAll(int fd, const void* data, size_t size);

// WriteAll at `offset` of the file, leaving the descriptor's own position alone.
bool WriteAllAt(int fd, const void* data, size_t size, int64_t offset);

// Reads exactly `size` bytes at `offset` of the file; false (errno set, EIO at the
// file's end) on a fault.
bool ReadAllAt(int fd, void* data, size_t size, int64_t offset);

// Starts the disk writes of a file that is being written every few megabytes, so that
// the fsync that ends it has little left to wait for.
struct Writeback {
  size_t unstarted = 0;  // bytes written since the last start

  void Wrote(int fd, size_t size);
};

}  // namespace exarc
