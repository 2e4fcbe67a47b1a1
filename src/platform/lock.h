// Exclusive locks that the operating system drops when the process ends, however it
// ends (a killed run never leaves a stale lock). They hold between processes; the
// programs a run starts do not inherit them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class LockResult {
  kTaken,          // this process holds the lock now
  kHeldElsewhere,  // another process holds it
  kFailed,         // the lock could not be tried (LastSystemError says why)
};

// Locks an open file for this process until the file is closed. Others may still read
// the file and append to it: on Windows the locked byte lies far past any data.
LockResult TryLockFile(std::FILE* file);

// A directory held by this process: on POSIX a descriptor of the directory with a lock
// on it; on Windows the directory held open without delete sharing.
struct DirectoryLock {
  std::intptr_t handle = -1;

  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();
};

// Locks the directory itself, never anything inside it, and never through a link or a
// junction that has taken its place.
LockResult TryLockDirectory(const std::string& path, DirectoryLock& lock);

// Releases a directory lock (nothing when none is held).
void ReleaseDirectoryLock(DirectoryLock& lock);
