// Path states and tree sizes on POSIX: links are never followed into, and what a
// process may write is what the kernel says.
#include "platform/path_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs.h"
#include "platform/temporary_directory.h"
#include "testing/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(PathState, WhatStandsAtAPath) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / "file", "12345"));
  PathState file = InspectPath(dir / "file");
  EXPECT_TRUE(file.exists && file.isRegularFile && !file.isDirectory);
  EXPECT_EQ(file.size, 5u);
  PathState directory = InspectPath(dir.path.string());
  EXPECT_TRUE(directory.exists && directory.isDirectory && directory.writable);
  // When stat fails, InspectPath returns the default state: every flag false and size 0.
  EXPECT_FALSE(InspectPath(dir / "missing").exists);
  // A link is followed, as an open follows it.
  ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(InspectPath(dir / "link").isRegularFile);
  // The new file has no execute bit, so access with X_OK refuses it until the chmod below.
  EXPECT_FALSE(IsRunnableProgram(dir / "file"));
  ASSERT_EQ(chmod((dir / "file").c_str(), 0755), 0);
  EXPECT_TRUE(IsRunnableProgram(dir / "file"));
}

TEST(PathState, TreeSizeCountsRegularFilesAndFollowsNoLink) {
  TempDir outside;
  // Far larger than the tree itself, so a followed link would show in the sum: 100010 through one
  // link, 200010 through both.
  ASSERT_TRUE(WriteBytes(outside / "big", std::string(100000, 'x')));
  TempDir dir;
  ASSERT_EQ(CreateNewDirectory(dir / "a"), CreateDirResult::kCreated);
  ASSERT_EQ(CreateNewDirectory(dir / "a/b"), CreateDirResult::kCreated);
  ASSERT_TRUE(WriteBytes(dir / "top", "123"));
  ASSERT_TRUE(WriteBytes(dir / "a/b/deep", "1234567"));
  ASSERT_EQ(symlink((outside / "big").c_str(), (dir / "a/file-link").c_str()), 0);
  ASSERT_EQ(symlink(outside.path.c_str(), (dir / "a/dir-link").c_str()), 0);
  std::uint64_t bytes = 0;
  ASSERT_TRUE(MeasureTree(dir.path.string(), bytes));
  // 3 bytes of top and 7 of a/b/deep; directories add nothing of their own, and lstat sees both
  // links as links, not regular files.
  EXPECT_EQ(bytes, 10u);
  // Only a starting directory that cannot be listed gives false; a subdirectory that cannot be
  // listed is passed over.
  EXPECT_FALSE(MeasureTree(dir / "missing", bytes));
}

TEST(PathState, PrivateTemporaryDirectory) {
  std::string path;
  ASSERT_TRUE(CreatePrivateTemporaryDirectory("exfilter-test-private-", path));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits, leaving the permissions: everything for the owner, nothing
  // for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(path.find("exfilter-test-private-"), std::string::npos);
  // No TempDir owns this directory, so the test removes it itself.
  EXPECT_TRUE(RemoveEmptyDirectory(path));
}

}  // namespace
