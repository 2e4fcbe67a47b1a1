// Directories held by the running process, so that another run never takes them for
// leftovers of an earlier one: the hold is on the directory itself, never on a file
// inside it, and the operating system drops it when the process ends, however it ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/lock.h"

// POSIX: an open descriptor of the directory with a flock on it. Windows: the directory
// held open without delete sharing, which also keeps it from being removed meanwhile.
struct HeldDirectory {
  std::intptr_t handle = -1;

  HeldDirectory() = default;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory();
};

// Holds the directory at the path, never through a link or a junction that has taken
// its place. The programs the run starts do not inherit the hold. kTaken: this process
// holds the directory now; kHeldElsewhere: another process holds it, or the name no
// longer names it; kFailed: the hold could not be tried (the directory cannot be
// opened or locked).
LockResult TryHoldDirectory(const std::string& path, HeldDirectory& held);

// Drops the hold (nothing when none is held). On Windows a held directory cannot be
// removed, by this process either: its last step, removing the emptied directory,
// comes after this.
void ReleaseHeldDirectory(HeldDirectory& held);

// Removes a held directory with everything in it (as RemoveTree does), emptied while
// still held so that no other run steps in, and drops the hold.
void RemoveHeldDirectory(const std::string& path, HeldDirectory& held);
