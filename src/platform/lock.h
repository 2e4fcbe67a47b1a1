// Exclusive locks on files that the operating system drops when the process ends,
// however it ends (a killed run never leaves a stale lock). They hold between
// processes; the programs a run starts do not inherit them. Directories are held
// through platform/directory_lock.h.
#pragma once

#include <cstdio>

enum class LockResult {
  kTaken,          // this process holds the lock now
  kHeldElsewhere,  // another process holds it
  kFailed,         // the lock could not be tried (LastSystemError says why)
};

// Locks an open file for this process until the file is closed. Others may still read
// the file and append to it: on Windows the locked byte lies far past any data.
LockResult TryLockFile(std::FILE* file);

#ifndef _WIN32
// flock(LOCK_EX | LOCK_NB) on an open descriptor (of a file or a directory), tried
// again when a signal interrupts it.
LockResult TryLockDescriptor(int fd);
#endif
