// RemoveTree on Windows: read-only entries, a file held open, and junctions.
#include <windows.h>

#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/remove_tree.h"
#include "testing/test_support.h"
#include "testing/windows_support.h"

namespace {

using testing_support::BuildProgram;
using testing_support::kCyrillicDirectory;
using testing_support::kCyrillicFile;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(WindowsRemoveTree, ReadOnlyFilesAndNestedDirectories) {
  TempDir dir;
  const std::string work = dir / "TEMP0";
  // Grows by one level per pass: a, then a\b b, then the Cyrillic name inside that.
  std::string deepest = work;
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  for (const char* name : {"a", "b b", kCyrillicDirectory.c_str()}) {
    deepest = JoinPath(deepest, name);
    ASSERT_TRUE(CreateDirectoryA(deepest.c_str(), nullptr));
  }
  // The order matters: the attribute calls below pick files by index. The first stays writable,
  // and the other four become read-only at different depths.
  const std::vector<std::string> files = {
      JoinPath(work, "1CV77.DAT"),  JoinPath(work, "noext"),          JoinPath(work, "a\\ro.txt"),
      JoinPath(work, "a\\b b\\rh"), JoinPath(deepest, kCyrillicFile),
  };
  for (const std::string& file : files)
    ASSERT_TRUE(WriteBytes(file, "x")) << file;
  // Windows refuses to delete a read-only file, so each of these fails at the first attempt and
  // goes only after RemoveTree has cleared the attribute. The hidden and system flags check that
  // other attributes do not get in the way.
  SetFileAttributesA(files[1].c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(files[2].c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(files[3].c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(files[4].c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  // A read-only directory refuses RemoveDirectoryA on Windows (Wine keeps no such flag).
  SetFileAttributesA(JoinPath(work, "a").c_str(), FILE_ATTRIBUTE_READONLY);

  // The final separator is stripped before the walk starts; the parent directory must survive.
  RemoveTree(work + "\\");

  EXPECT_FALSE(PathExists(work));
  EXPECT_TRUE(PathExists(dir.Native()));
}

TEST(WindowsRemoveTree, AFileHeldOpenStaysWithTheDirectoriesAboveIt) {
  TempDir dir;
  const std::string work = dir / "TEMP0";
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\held").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\free").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(work + "\\free\\f", "x"));
  ASSERT_TRUE(WriteBytes(work + "\\g", "x"));
  // Held the way a program that does not share deletion holds a file.
  HANDLE held = CreateFileA((work + "\\held\\open.txt").c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // The open file cannot be deleted, so removing held and then TEMP0 fails as well, each being
  // non-empty. The walk goes on regardless, and free and g disappear.
  RemoveTree(work);

  EXPECT_TRUE(PathExists(work + "\\held\\open.txt"));
  EXPECT_FALSE(PathExists(work + "\\free"));
  EXPECT_FALSE(PathExists(work + "\\g"));
  // Once the handle is closed nothing stops the deletion, so a second call clears what the first
  // one left.
  CloseHandle(held);
  RemoveTree(work);
  EXPECT_FALSE(PathExists(work));
}

// Makes path, an empty directory, a junction to target. False when the file system
// (or Wine) cannot hold one.
bool MakeJunction(const std::string& path, const std::string& target) {
  // Backup semantics are required to open a directory at all, and the reparse point flag opens the
  // directory itself rather than anything it leads to.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  wchar_t wideTarget[MAX_PATH];
  // With -1 as the source length the result counts the NUL too, hence length - 1 below.
  int length = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget, MAX_PATH);
  const std::wstring substitute = L"\\??\\" + std::wstring(wideTarget, length - 1);
  const std::wstring print(wideTarget, length - 1);
  // The mount point reparse buffer: tag, sizes, then both names, each NUL-ended.
  const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT printBytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  // Eight bytes of header, eight for four name fields, then the names with their NULs. For the
  // target C:\t the names take 16 and 8 bytes, so the buffer holds 8 + 8 + 16 + 8 + 4 = 44. It
  // starts zeroed, which leaves the reserved bytes 6 and 7 at 0.
  std::vector<BYTE> buffer(8 + 8 + substituteBytes + printBytes + 2 * sizeof(wchar_t));
  auto putUshort = [&](std::size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  // Counts what follows the eight-byte header: 36 of the 44 bytes in the example.
  putUshort(4, static_cast<USHORT>(buffer.size() - 8));  // ReparseDataLength
  putUshort(8, 0);                                       // SubstituteNameOffset
  putUshort(10, substituteBytes);
  // Name offsets count from byte 16, where the names begin, and the lengths leave out the NULs. In
  // the example the print name has offset 18 and so starts at byte 34.
  putUshort(12, static_cast<USHORT>(substituteBytes + sizeof(wchar_t)));  // PrintNameOffset
  putUshort(14, printBytes);
  std::memcpy(&buffer[16], substitute.c_str(), substituteBytes + sizeof(wchar_t));
  std::memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], print.c_str(),
              printBytes + sizeof(wchar_t));
  DWORD returned = 0;
  BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                              static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  // Success of the call is not enough: the directory must also show up as a reparse point.
  return made && (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsRemoveTree, AJunctionIsRemovedNeverFollowed) {
  TempDir dir;
  const std::string target = dir / "elsewhere";
  const std::string work = dir / "TEMP0";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(target + "\\precious", "keep"));
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\link").c_str(), nullptr));
  // A reparse point can be set only on an empty directory, so link is created just before and
  // given no content.
  if (!MakeJunction(work + "\\link", target))
    GTEST_SKIP() << "this system cannot make a junction (FSCTL_SET_REPARSE_POINT)";
  // Without this check the file could survive merely because the junction led nowhere.
  ASSERT_TRUE(PathExists(work + "\\link\\precious")) << "the junction leads to the target";

  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(work, entries));
  ASSERT_EQ(entries.size(), 1u);
  // RemoveTree relies on this flag: an entry not marked as a directory is deleted itself, while a
  // marked one would be listed and emptied, here taking the target's file with it.
  EXPECT_FALSE(entries[0].isDirectory) << "a junction is never walked into";

  RemoveTree(work + "\\");

  EXPECT_FALSE(PathExists(work));
  // Read through the target's own path, as the junction is gone by now.
  EXPECT_EQ(ReadBytes(target + "\\precious"), "keep");
}

}  // namespace
