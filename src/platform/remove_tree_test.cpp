// Removal of work directories: nested trees, read-only entries, links never followed.
#include "platform/remove_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

TEST(RemoveTree, RemovesNestedDirectoriesWithReadOnlyEntries) {
  testing_support::TempDir temp;
  fs::path work = temp.path / "TEMP0";
  fs::create_directories(work / "a" / "b" / "c");
  WriteFile(work / "top.txt", "1");
  WriteFile(work / "a" / "b" / "c" / "deep.txt", "2");
  WriteFile(work / "a" / "readonly.txt", "3");
  fs::permissions(work / "a" / "readonly.txt", fs::perms::owner_read);
  fs::create_directories(work / "locked" / "inner");
  WriteFile(work / "locked" / "inner" / "f", "4");
  // A directory without write permission: deleting in it needs it.
  fs::permissions(work / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec);

  RemoveTree(work.string() + "/");

  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(temp.path));
}

#ifndef _WIN32
// Symbolic links and paths past 260 characters are POSIX cases; the Windows tests have
// their junction and read-only cases.
TEST(RemoveTree, RemovesLinksWithoutFollowingThem) {
  testing_support::TempDir temp;
  fs::path outside = temp.path / "outside";
  fs::create_directory(outside);
  WriteFile(outside / "precious.txt", "keep me");
  fs::path work = temp.path / "TEMP0";
  fs::create_directory(work);
  fs::create_directory_symlink(outside, work / "dirlink");
  fs::create_symlink(outside / "precious.txt", work / "filelink");
  fs::create_symlink(temp.path / "nowhere", work / "dangling");

  RemoveTree(work.string());

  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(testing_support::ReadFile(outside / "precious.txt"), "keep me");
}

TEST(RemoveTree, NeverEmptiesWhatAWorkDirectoryLinkPointsTo) {
  // A link that has taken the work directory's place, passed with the final separator
  // as the pipeline passes it.
  testing_support::TempDir temp;
  fs::path outside = temp.path / "outside";
  fs::create_directories(outside / "sub");
  WriteFile(outside / "precious.txt", "keep me");
  WriteFile(outside / "sub" / "deep.txt", "keep me too");
  fs::create_directory_symlink(outside, temp.path / "TEMP0");

  RemoveTree((temp.path / "TEMP0").string() + "/");

  EXPECT_EQ(testing_support::ReadFile(outside / "precious.txt"), "keep me");
  EXPECT_EQ(testing_support::ReadFile(outside / "sub" / "deep.txt"), "keep me too");
}

#endif

TEST(RemoveTree, MissingDirectoryOrFileIsLeftAlone) {
  testing_support::TempDir temp;
  RemoveTree((temp.path / "missing").string());
  WriteFile(temp.path / "file", "x");
  RemoveTree((temp.path / "file").string());
  EXPECT_TRUE(fs::exists(temp.path / "file"));
}

#ifndef _WIN32
TEST(RemoveTree, HandlesDeepNestingWithoutRecursion) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    testing_support::TempDir temp;
    fs::path work = temp.path / "TEMP0";
    // Deep enough to matter on a small stack, short enough for path limits.
    fs::path deep = work;
    fs::create_directory(deep);
    for (int i = 0; i < 300; ++i)
      fs::create_directory(deep /= "d");
    WriteFile(deep / "f", "x");

    RemoveTree(work.string());

    EXPECT_FALSE(fs::exists(work));
  }));
}
#endif

}  // namespace
