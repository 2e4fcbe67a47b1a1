// Windows file system calls: Windows-1251 names under the ANSI calls, and the
// read-only attribute.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(WindowsFs, CyrillicNamesReachTheDiskAsCyrillic) {
  TempDir dir;
  const std::string directory = dir / kCyrillicDirectory;
  const std::string file = JoinPath(directory, kCyrillicFile);

  // Created with a final separator and asked for again without one: both spellings must name the
  // same directory.
  ASSERT_EQ(CreateNewDirectory(directory + "\\"), CreateDirResult::kCreated);
  EXPECT_EQ(CreateNewDirectory(directory), CreateDirResult::kNameTaken);
  ASSERT_TRUE(WriteBytes(file, "\xC0\xC1\xC2"));
  EXPECT_TRUE(PathExists(file));
  EXPECT_EQ(ReadBytes(file), "\xC0\xC1\xC2");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(directory, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, kCyrillicFile);
  EXPECT_FALSE(entries[0].isDirectory);

  // Only under code page 1251 do the ANSI calls turn these bytes into the Cyrillic letters
  // expected below. The wide calls show the name as stored; an ANSI listing would convert it back
  // through the same code page and hide a wrong conversion.
  if (GetACP() == 1251) {
    // The name on disk is the Russian word, not the bytes taken as another code page.
    WIN32_FIND_DATAW found;
    std::wstring pattern(MAX_PATH, L'\0');
    // With a length of -1 the returned count includes the terminating NUL, so one is taken off;
    // otherwise the NUL would sit in the pattern before "\\*".
    pattern.resize(
        MultiByteToWideChar(CP_ACP, 0, dir.Native().c_str(), -1, pattern.data(), MAX_PATH) - 1);
    HANDLE listing = FindFirstFileW((pattern + L"\\*").c_str(), &found);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
      names.push_back(found.cFileName);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    EXPECT_NE(std::find(names.begin(), names.end(),
                        std::wstring(L"\u041F\u0440\u0438\u043C"
                                     L"\u0435\u0440")),
              names.end());
  }

  RemoveTree(directory + "\\");
  EXPECT_FALSE(PathExists(directory));
  // Skipping comes last, so the byte checks above have run and their failures still count.
  if (GetACP() != 1251)
    GTEST_SKIP() << "the ANSI code page is " << GetACP()
                 << ", not 1251: the names were checked as bytes only";
}

TEST(WindowsFs, ReadOnlyAttribute) {
  TempDir dir;
  const std::string file = dir / "locked.txt";
  ASSERT_TRUE(WriteBytes(file, "x"));
  // The hidden flag is there to be kept: with it left over, ClearReadOnly writes the remaining
  // flags back and does not fall back to FILE_ATTRIBUTE_NORMAL.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  EXPECT_FALSE(DeleteFileEntry(file));
  EXPECT_TRUE(ClearReadOnly(file));
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
      << "only the read-only flag is cleared";
  EXPECT_FALSE(ClearReadOnly(file)) << "nothing left to clear";
  EXPECT_TRUE(DeleteFileEntry(file));
  // For a missing file GetFileAttributesA returns INVALID_FILE_ATTRIBUTES, which has every bit
  // set; HasAttribute rules that value out first, or the read-only flag would seem to be set.
  EXPECT_FALSE(ClearReadOnly(file)) << "gone";
}

}  // namespace
