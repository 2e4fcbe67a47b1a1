// Tests of the locks: a second holder is refused until the first lets go, and a file's
// lock never stops others from reading and appending.
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(TryLockDirectory, OneHolderAtATimeAndNeverThroughAFile) {
  TempDir dir;
  const std::string path = dir / "TEMP0";
  std::filesystem::create_directory(path);
  testing_support::WriteFile(dir / "file", "x");
  {
    DirectoryLock first;
    DirectoryLock second;
    EXPECT_EQ(TryLockDirectory(path, first), LockResult::kTaken);
    EXPECT_EQ(TryLockDirectory(path, second), LockResult::kHeldElsewhere);
    ReleaseDirectoryLock(first);
    EXPECT_EQ(TryLockDirectory(path, second), LockResult::kTaken);
  }
  // Let go when the holder goes.
  DirectoryLock again;
  EXPECT_EQ(TryLockDirectory(path, again), LockResult::kTaken);
  DirectoryLock other;
  EXPECT_EQ(TryLockDirectory(dir / "file", other), LockResult::kFailed);
  EXPECT_EQ(TryLockDirectory(dir / "missing", other), LockResult::kFailed);
}

}  // namespace
