// Tests of the POSIX file system primitives, symbolic links above all: nothing that a
// directory walk uses may follow one.
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using namespace std::string_literals;

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type bits and keeps the permission, set-id and sticky bits, so results compare directly with
// octal values such as 0750. If lstat fails, the expectation records it and the zeroed struct
// gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// As the runtime's existence test: links are followed, so a dangling one names nothing.
TEST(FsExists, WhatThePathNamesWithLinksFollowed) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  // A relative link target is resolved from the directory holding the link, so this one leads to a
  // name inside the temporary directory that nothing creates.
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir / "to file").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "to sub").c_str()), 0);
  EXPECT_TRUE(PathExists(dir / "file"));
  EXPECT_TRUE(PathExists(dir / "sub"));
  EXPECT_TRUE(PathExists(dir / "to file"));
  EXPECT_TRUE(PathExists(dir / "to sub"));
  EXPECT_FALSE(PathExists(dir / "dangling"));
  EXPECT_FALSE(PathExists(dir / "missing"));
  // A regular file in the middle of a path makes stat fail with ENOTDIR rather than ENOENT; any
  // stat failure counts as not existing.
  EXPECT_FALSE(PathExists(dir / "file/below"));
}

TEST(FsCreateDirectory, TakenNamesApartFromOtherFailures) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(mkdir((dir / "existing").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("existing", (dir / "link").c_str()), 0);
  struct Case {
    std::string name;
    CreateDirResult expected;
  };
  // Only mkdir's EEXIST becomes kNameTaken, whatever kind of entry holds the name. The failures at
  // the end differ in cause: a missing parent, a parent that is a file, and a name of 300 bytes,
  // over the 255 that common file systems allow.
  const std::vector<Case> cases = {
      {"fresh", CreateDirResult::kCreated},
      {"with final separator/", CreateDirResult::kCreated},
      {"existing", CreateDirResult::kNameTaken},
      {"existing/", CreateDirResult::kNameTaken},
      {"file", CreateDirResult::kNameTaken},
      {"dangling", CreateDirResult::kNameTaken},
      {"link", CreateDirResult::kNameTaken},
      {"missing/child", CreateDirResult::kFailed},
      {"file/child", CreateDirResult::kFailed},
      {std::string(300, 'n'), CreateDirResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateNewDirectory(dir / c.name), c.expected);
  }
  struct stat info {};
  ASSERT_EQ(stat((dir / "fresh").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The dangling link was not resolved into a new directory.
  EXPECT_FALSE(PathExists(dir / "nowhere"));
}

TEST(FsListDirectory, LinksAreNeverDirectories) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/inner", "x");
  WriteFile(dir / "file", "x");
  WriteFile(dir / ".hidden", "x");
  // The bytes are not valid UTF-8; the listing has to hand them back unchanged.
  WriteFile(dir / "\xD4\xE0\xE9\xEB", "x");  // a Windows-1251 name
  ASSERT_EQ(symlink("sub", (dir / "link to dir").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir / "link to file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);

  // Starts with a leftover entry to show that the listing replaces the vector's contents rather
  // than adding to them.
  std::vector<DirEntry> entries = {{"stale", true}};
  ASSERT_TRUE(ListDirectory(dir.path.string(), entries));
  // readdir promises no order, so the entries are sorted before comparing. std::string compares
  // bytes as unsigned, which puts the name starting with 0xD4 after "sub".
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, bool>> got;
  for (const DirEntry& entry : entries)
    got.emplace_back(entry.name, entry.isDirectory);
  const std::vector<std::pair<std::string, bool>> expected = {
      {".hidden", false},          {"dangling", false},     {"file", false},
      {"link to dir", false},      {"link to file", false}, {"sub", true},
      {"\xD4\xE0\xE9\xEB", false},
  };
  EXPECT_EQ(got, expected);
}

TEST(FsListDirectory, EmptyAndUnlistable) {
  TempDir dir;
  std::vector<DirEntry> entries;
  // An empty directory still yields "." and ".." from readdir; with both skipped, success comes
  // with no entries, which sets it apart from the failures below.
  ASSERT_TRUE(ListDirectory(dir.path.string(), entries));
  EXPECT_TRUE(entries.empty());
  WriteFile(dir / "file", "x");
  EXPECT_FALSE(ListDirectory(dir / "missing", entries));
  EXPECT_FALSE(ListDirectory(dir / "file", entries));
}

TEST(FsDelete, LinkGoesTargetStays) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/file", "x");
  ASSERT_EQ(symlink("sub/file", (dir / "link to file").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "link to dir").c_str()), 0);
  // unlink acts on the link itself, so a link to a directory is deleted like one to a file.
  EXPECT_TRUE(DeleteFileEntry(dir / "link to file"));
  EXPECT_TRUE(DeleteFileEntry(dir / "link to dir"));
  EXPECT_FALSE(PathExists(dir / "link to file"));
  EXPECT_FALSE(PathExists(dir / "link to dir"));
  EXPECT_EQ(ReadFile(dir / "sub/file"), "x");
  EXPECT_FALSE(DeleteFileEntry(dir / "missing"));
  // unlink refuses a real directory; that takes RemoveEmptyDirectory.
  EXPECT_FALSE(DeleteFileEntry(dir / "sub"));
  EXPECT_TRUE(DeleteFileEntry(dir / "sub/file"));
  EXPECT_FALSE(PathExists(dir / "sub/file"));
}

TEST(FsMakeDirectoryWritable, AddsOwnerPermissionsToDirectoriesOnly) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
  // The owner has no permission at all here, yet may still change the mode, as chmod depends on
  // ownership and not on the mode bits.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0050), 0);
  ASSERT_EQ(mkdir((dir / "target").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "target").c_str(), 0500), 0);
  ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
  WriteFile(dir / "file", "x");
  ASSERT_EQ(chmod((dir / "file").c_str(), 0400), 0);

  EXPECT_TRUE(MakeDirectoryWritable(dir / "locked"));
  // 0050 with the owner's 0700 added gives 0750: the group's bits stay as they were.
  EXPECT_EQ(ModeOf(dir / "locked"), 0750u);
  EXPECT_TRUE(MakeDirectoryWritable(dir / "locked"));  // nothing left to add
  // lstat sees a link and not a directory, so the call stops before any chmod and the target keeps
  // its 0500.
  EXPECT_FALSE(MakeDirectoryWritable(dir / "link"));
  EXPECT_EQ(ModeOf(dir / "target"), 0500u);
  EXPECT_FALSE(MakeDirectoryWritable(dir / "file"));
  EXPECT_EQ(ModeOf(dir / "file"), 0400u);
  EXPECT_FALSE(MakeDirectoryWritable(dir / "missing"));
  ASSERT_EQ(chmod((dir / "target").c_str(), 0755), 0);
}

TEST(FsRemoveEmptyDirectory, OnlyEmptyOnes) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "empty").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "full").c_str(), 0755), 0);
  WriteFile(dir / "full/file", "x");
  EXPECT_TRUE(RemoveEmptyDirectory(dir / "empty"));
  EXPECT_FALSE(PathExists(dir / "empty"));
  // rmdir fails on a directory with entries, so a wrong call cannot take files with it.
  EXPECT_FALSE(RemoveEmptyDirectory(dir / "full"));
  EXPECT_EQ(ReadFile(dir / "full/file"), "x");
}

TEST(FsRenameOver, NewContentUnderTheOldName) {
  TempDir dir;
  WriteFile(dir / "new", "new content");
  WriteFile(dir / "old", "old content");
  EXPECT_TRUE(RenameOver(dir / "new", dir / "old"));
  EXPECT_EQ(ReadFile(dir / "old"), "new content");
  EXPECT_FALSE(PathExists(dir / "new"));
  // A rename whose source is missing fails before it touches the destination, so the old content
  // must still be there.
  EXPECT_FALSE(RenameOver(dir / "missing", dir / "old"));
  EXPECT_EQ(ReadFile(dir / "old"), "new content");
}

// The same without waiting for the old contents to go: a missing old file is no
// failure, a missing new one leaves the old one, and the aside name never stays.
TEST(FsRenameOverLettingGo, NewContentUnderTheOldName) {
  TempDir dir;
  SystemError error;
  WriteFile(dir / "new", "new content");
  WriteFile(dir / "old", "old content");
  EXPECT_TRUE(RenameOverLettingGo(dir / "new", dir / "old", dir / "aside", error));
  EXPECT_EQ(ReadFile(dir / "old"), "new content");
  EXPECT_FALSE(PathExists(dir / "new"));
  EXPECT_FALSE(PathExists(dir / "aside"));
  EXPECT_FALSE(RenameOverLettingGo(dir / "missing", dir / "old", dir / "aside", error));
  EXPECT_EQ(ReadFile(dir / "old"), "new content");
  EXPECT_FALSE(PathExists(dir / "aside"));
  // "old" holds the new content since the first move; here it is the source, and "other" does not
  // exist yet.
  EXPECT_TRUE(RenameOverLettingGo(dir / "old", dir / "other", dir / "aside", error));
  EXPECT_EQ(ReadFile(dir / "other"), "new content");
  EXPECT_FALSE(PathExists(dir / "old"));
}

TEST(FsReadWholeFile, RawBytes) {
  TempDir dir;
  // The literal is split because a hex escape takes every hex digit after it: "\x1Ae" would be
  // read as one escape. The s suffix covers the joined literal and keeps the bytes after the
  // embedded zero, where a plain C string would end.
  std::string bytes =
      "a\r\nb\rc\0d\x1A"
      "e\n\xFF"s;
  bytes += std::string(200'000, 'z');
  WriteFile(dir / "file", bytes);
  WriteFile(dir / "empty", "");
  // The old text must be gone after the read, since ReadWholeFile clears the string before it
  // opens the file.
  std::string got = "stale";
  EXPECT_TRUE(ReadWholeFile(dir / "file", got));
  EXPECT_EQ(got, bytes);
  // With size 0 nothing is reserved and the first read returns 0, which is success with no bytes
  // and not a failure.
  EXPECT_TRUE(ReadWholeFile(dir / "empty", got));
  EXPECT_EQ(got, "");
  EXPECT_FALSE(ReadWholeFile(dir / "missing", got));
  // A directory can be opened read-only, so it is the fstat check after the open that refuses it.
  EXPECT_FALSE(ReadWholeFile(dir.path.string(), got));
  // A file that reports no size is read to its end all the same.
  EXPECT_TRUE(ReadWholeFile("/proc/self/status", got));
  EXPECT_NE(got.find("Pid:"), std::string::npos);
}

TEST(FsOpenSharedFile, DirectoriesNeverOpen) {
  TempDir dir;
  for (const char* mode : {"rb", "rb+", "ab+", "wb+"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(OpenSharedFile(dir.path.string(), mode), nullptr);
  }
  std::FILE* file = OpenSharedFile(dir / "new", "wb+");
  ASSERT_NE(file, nullptr);
  // Another open of the same file while this one is open.
  std::FILE* second = OpenSharedFile(dir / "new", "rb+");
  EXPECT_NE(second, nullptr);
  // EXPECT_NE lets the test go on after a failure, and fclose must not be given a null pointer.
  if (second != nullptr)
    std::fclose(second);
  std::fclose(file);
}

// The write-only modes open as the C library's own fopen would: "wb" empties the file,
// "ab" adds at its end.
TEST(FsOpenSharedFile, WriteOnlyModes) {
  TempDir dir;
  const std::string path = dir / "file";
  // The first round creates the file and each "ab" round adds two bytes at its end: "xy", "xyxy",
  // "xyxyxy".
  for (const char* mode : {"wb", "ab", "ab"}) {
    SCOPED_TRACE(mode);
    std::FILE* file = OpenSharedFile(path, mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputs("xy", file), 1);
    EXPECT_EQ(std::fclose(file), 0);
  }
  EXPECT_EQ(ReadFile(path), "xyxyxy");
  // The file now holds six bytes, so this open does truncate it; the first "wb" above met an empty
  // new file and skipped that step.
  std::FILE* file = OpenSharedFile(path, "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(ReadFile(path), "");
}

}  // namespace
