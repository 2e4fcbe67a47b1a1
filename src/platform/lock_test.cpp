// Tests of the locks and holds: a second holder is refused until the first lets go, a
// file's lock never stops others from reading and appending, and a held directory still
// lists.
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "platform/fs.h"
#include "testing/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(TryLockFile, OneHolderAtATimeAndTheFileStaysWritable) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  // Two opens of one file hold locks of their own, as two processes would.
  std::FILE* first = OpenSharedFile(path, "ab+");
  std::FILE* second = OpenSharedFile(path, "ab+");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TryLockFile(first), LockResult::kTaken);
  EXPECT_EQ(TryLockFile(second), LockResult::kHeldElsewhere);
  // The holder and the refused one both append, and a reader reads it all.
  ASSERT_GE(std::fputs("first\n", first), 0);
  ASSERT_EQ(std::fflush(first), 0);
  ASSERT_GE(std::fputs("second\n", second), 0);
  ASSERT_EQ(std::fflush(second), 0);
  EXPECT_EQ(ReadFile(path), "first\nsecond\n");
  std::fclose(first);
  EXPECT_EQ(TryLockFile(second), LockResult::kTaken);
  std::fclose(second);
  EXPECT_EQ(TryLockFile(nullptr), LockResult::kFailed);
}

TEST(TryHoldDirectory, OneHolderAtATimeAndNeverThroughAFile) {
  TempDir dir;
  const std::string path = dir / "TEMP0";
  std::filesystem::create_directory(path);
  testing_support::WriteFile(dir / "file", "x");
  {
    // Two holds in one process conflict as two processes' would.
    HeldDirectory first;
    HeldDirectory second;
    EXPECT_EQ(TryHoldDirectory(path, first), LockResult::kTaken);
    EXPECT_EQ(TryHoldDirectory(path, second), LockResult::kHeldElsewhere);
    ReleaseHeldDirectory(first);
    EXPECT_EQ(TryHoldDirectory(path, second), LockResult::kTaken);
    // A held directory still lists, and what is in it can be made and removed.
    testing_support::WriteFile(dir.path / "TEMP0" / "1CV77.DAT", "data");
    std::vector<DirEntry> entries;
    EXPECT_TRUE(ListDirectory(path, entries));
    EXPECT_EQ(entries.size(), 1u);
    RemoveHeldDirectory(path, second);
    EXPECT_FALSE(PathExists(path));
  }
  std::filesystem::create_directory(path);
  {
    HeldDirectory held;
    EXPECT_EQ(TryHoldDirectory(path, held), LockResult::kTaken);
  }
  // Let go when the holder goes.
  HeldDirectory again;
  EXPECT_EQ(TryHoldDirectory(path, again), LockResult::kTaken);
  HeldDirectory other;
  EXPECT_EQ(TryHoldDirectory(dir / "file", other), LockResult::kFailed);
  // A name that is gone (another run's sweep took it) is passed over like a held one.
  EXPECT_EQ(TryHoldDirectory(dir / "missing", other), LockResult::kHeldElsewhere);
}

}  // namespace
