// Tests of what only Windows has: the command line that carries each argument to the
// archiver, the archiver's lookup, Windows-1251 names under the ANSI calls, read-only
// files, junctions, files shared with other processes, the "rus" locale, and whole runs
// of exfilter.exe with the stand-in archiver fake_winrar.exe.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

#include "log/messages.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "platform/remove_tree.h"
#include "testing/test_support.h"

namespace {

using testing_support::LogMessagesFromBytes;

// Used under HKEY_CURRENT_USER by UserAppPathsOverride and under HKEY_LOCAL_MACHINE by
// MachineHasWinRarRegistered. The path of the program is the key's default value.
constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinRAR.exe";

// "Пример" and "Данные.txt" in Windows-1251.
const std::string kCyrillicDirectory = "\xCF\xF0\xE8\xEC\xE5\xF0";
const std::string kCyrillicFile = "\xC4\xE0\xED\xED\xFB\xE5.txt";

std::string Join(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

// Creates the file or replaces its content. The close comes first in the final expression, so the
// handle is released even after a short write, and an error that shows only when buffered bytes
// are flushed still counts.
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = OpenSharedFile(path, "wb+");
  if (file == nullptr)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  // The result is dropped, so a failed read shows up only as content that differs from what the
  // test expects.
  ReadWholeFile(path, bytes);
  return bytes;
}

// Deletes a tree whatever its attributes, without following a reparse point: the
// cleanup of a test must not depend on the code under test.
void ForceRemove(const std::string& root) {
  // One directory on the stack. It comes to the top twice: unlisted, when its entries are deleted
  // or pushed, and listed, when its subdirectories have been dealt with and it can be removed
  // itself.
  struct Pending {
    std::string path;
    bool listed;
  };
  // An explicit stack in place of recursion. For root\a\b the stack grows to root, a, b; then b is
  // removed first, a next and root last.
  std::vector<Pending> pending = {{root, false}};
  while (!pending.empty()) {
    if (pending.back().listed) {
      // A read-only directory refuses RemoveDirectoryA, so its attributes are reset first.
      SetFileAttributesA(pending.back().path.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(pending.back().path.c_str());
      pending.pop_back();
      continue;
    }
    // Marked before the listing is tried: if the listing fails, the next round attempts the
    // removal and pops the entry, so the loop still ends.
    pending.back().listed = true;
    // A copy, because the push_back below can move the vector's elements while the path is still
    // needed.
    const std::string directory = pending.back().path;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(Join(directory, "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
      continue;
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..")
        continue;
      std::string path = Join(directory, name);
      // Taken from the listing, so the tests below see the entry as it was before its attributes
      // are reset.
      DWORD attributes = found.dwFileAttributes;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // Removes the junction itself and leaves the directory it leads to alone. Pushing it on
        // the stack instead would empty the target.
        RemoveDirectoryA(path.c_str());
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back({path, false});
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(listing, &found));
    // An open search handle keeps the directory in use, so it is closed before the round that
    // removes the directory.
    FindClose(listing);
  }
}

// A fresh directory under the system's temporary directory, removed with everything
// in it when the test ends.
struct WinTempDir {
  std::string path;

  // Names are built from the process id and a number that starts at the tick count, for example
  // exfilter-win-4321-100000; a name already taken only moves on to the next number.
  WinTempDir() {
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    std::string prefix =
        std::string(base, length) + "exfilter-win-" + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned number = GetTickCount();; ++number) {
      path = prefix + std::to_string(number);
      if (CreateDirectoryA(path.c_str(), nullptr))
        break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        // Recorded as a failure without a return, since the fatal assertions cannot be used in a
        // constructor. The loop must end here, as another number would not cure an error of this
        // kind.
        ADD_FAILURE() << "cannot make a temporary directory at " << path;
        break;
      }
    }
  }
  ~WinTempDir() { ForceRemove(path); }
  // Not copyable: the destructor of a copy would delete the directory while the first object still
  // uses it.
  WinTempDir(const WinTempDir&) = delete;
  WinTempDir& operator=(const WinTempDir&) = delete;

  std::string operator/(const std::string& name) const { return Join(path, name); }
};

// The helper programs are expected beside the test program, under their target names.
std::string BuildProgram(const std::string& name) {
  return Join(ExecutableDirectory(), name + ".exe");
}

// One call of the stand-in archiver as it recorded it.
struct ArchiverCall {
  std::string streams;  // "null" when its three standard handles were the null device
  std::vector<std::string> arguments;
};

std::vector<ArchiverCall> ReadCalls(const std::string& recordPath) {
  const std::string bytes = ReadBytes(recordPath);
  std::vector<ArchiverCall> calls;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    ArchiverCall call;
    std::size_t blank = bytes.find(' ', pos);
    if (blank == std::string::npos)
      break;
    call.streams = bytes.substr(pos, blank - pos);
    pos = blank + 1;
    while (pos < bytes.size() && bytes[pos] != '\n') {
      std::size_t colon = bytes.find(':', pos);
      // A length without its colon means a damaged record. The unfinished call is left out, so the
      // callers' check of the number of calls fails.
      if (colon == std::string::npos)
        return calls;
      std::size_t length = std::stoul(bytes.substr(pos, colon - pos));
      call.arguments.push_back(bytes.substr(colon + 1, length));
      pos = colon + 1 + length;
    }
    // Steps over the line feed that ends the call, to the first byte of the next one.
    ++pos;
    calls.push_back(call);
  }
  return calls;
}

// Points the stand-in's record at a file for the length of a test.
struct RecordedCalls {
  std::string path;
  explicit RecordedCalls(std::string recordPath) : path(std::move(recordPath)) {
    // Set in this process's environment, from which the archiver inherits it, also when
    // exfilter.exe starts the archiver in between.
    SetEnvironmentVariableA("FAKE_WINRAR_RECORD", path.c_str());
  }
  ~RecordedCalls() { SetEnvironmentVariableA("FAKE_WINRAR_RECORD", nullptr); }
  std::vector<ArchiverCall> Calls() const { return ReadCalls(path); }
};

// The user's App Paths registration of WinRAR, replaced for the length of a test and
// then put back as it was, so that a machine with a real WinRAR keeps it.
struct UserAppPathsOverride {
  // With hadValue this tells three starting states apart: no key, a key without a default value,
  // and a key with one.
  bool hadKey = false;
  bool hadValue = false;
  // Kept with the bytes because the type decides how they are read: a REG_EXPAND_SZ value has its
  // variables expanded, a REG_SZ value does not.
  DWORD oldType = 0;
  std::vector<BYTE> oldValue;

  UserAppPathsOverride() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    hadKey = true;
    DWORD size = 0;
    // Asked twice: the first call has no buffer and yields only the size, the second fetches the
    // bytes. The null name means the key's default value.
    if (RegQueryValueExA(key, nullptr, nullptr, &oldType, nullptr, &size) == ERROR_SUCCESS) {
      oldValue.resize(size);
      hadValue = RegQueryValueExA(key, nullptr, nullptr, &oldType, oldValue.data(), &size) ==
                 ERROR_SUCCESS;
      oldValue.resize(size);
    }
    RegCloseKey(key);
  }

  ~UserAppPathsOverride() {
    if (!hadKey) {
      // There was no key before the test, so the one that Set created goes away whole. If none was
      // created, the call fails and nothing changes.
      RegDeleteKeyA(HKEY_CURRENT_USER, kAppPathsKey);
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
      return;
    if (hadValue) {
      RegSetValueExA(key, nullptr, 0, oldType, oldValue.data(),
                     static_cast<DWORD>(oldValue.size()));
    } else {
      RegDeleteValueA(key, nullptr);
    }
    RegCloseKey(key);
  }

  // Creates the key if needed and replaces its default value. The size counts the ending NUL, as
  // registry strings expect. A fatal assertion in here leaves only this function, not the test
  // that called it.
  void Set(const std::string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void Remove() { RegDeleteKeyA(HKEY_CURRENT_USER, kAppPathsKey); }
};

// Only the presence of the key counts, in the 64-bit or the 32-bit view of the registry, whatever
// path it holds. The ArchiverPath test asks this because a machine-wide registration would be
// found before PATH is searched.
bool MachineHasWinRarRegistered() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_QUERY_VALUE | view, &key) ==
        ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}

// Puts a directory in front of PATH for the length of a test.
struct PathPrefix {
  std::string old;
  explicit PathPrefix(const std::string& directory) {
    // Without a buffer the call returns the size with the ending NUL; the second call returns the
    // length without it. For a PATH of C:\a that is 5, then 4, so the second resize cuts off the
    // NUL, which would otherwise end the string early when it is joined or restored.
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    old.resize(size);
    old.resize(GetEnvironmentVariableA("PATH", old.data(), size));
    SetEnvironmentVariableA("PATH", (directory + ";" + old).c_str());
  }
  ~PathPrefix() { SetEnvironmentVariableA("PATH", old.c_str()); }
};

// ---------------------------------------------------------------------------------
// RunProgram

TEST(WindowsRunProgram, EachArgumentArrivesUnchanged) {
  WinTempDir dir;
  RecordedCalls record(dir / "calls");
  // Chosen for the quoting rules of a Windows command line, where backslashes are special only in
  // front of a quote. "C:\Exchange dir\TEMP0\" needs quotes for its blank, and its last backslash
  // must then be doubled, or it would escape the closing quote. The entries with &, |, ^, % and !
  // would change if a command interpreter took part, and *.* must arrive unexpanded.
  const std::vector<std::string> arguments = {
      "x",  // no command of the stand-in: it records, then exits with 7
      "plain",
      "two words",
      "",
      "  leading and trailing  ",
      "tab\there",
      "\"quoted\"",
      "say \"hi\" now",
      "\"",
      "\\",
      "\\\"",
      "back\\slash",
      "trailing\\",
      "two trailing\\\\",
      "C:\\Exchange dir\\TEMP0\\",
      "C:\\Exchange\\TEMP0\\",
      "\\\\server\\share name\\",
      "end quote\\\"",
      "a&b",
      "a|b",
      "a^b",
      "%PATH%",
      "!PATH!",
      "& | ^ % ! < > ( ) , ;",
      "\"& whoami\" ^& echo",
      "*.*",
      kCyrillicDirectory + " " + kCyrillicFile,
  };
  std::vector<std::string> argv = {BuildProgram("fake_winrar")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  EXPECT_EQ(RunProgram(argv), 7);

  std::vector<ArchiverCall> calls = record.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].streams, "null") << "standard handles of the child";
  // An argument split in two or lost changes the count; stopping here also keeps the loop below
  // within both lists.
  ASSERT_EQ(calls[0].arguments.size(), arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(calls[0].arguments[i], arguments[i]) << "argument " << i;
  }
}

TEST(WindowsRunProgram, ExitStatusAndProgramsThatCannotStart) {
  WinTempDir dir;
  const std::string fake = BuildProgram("fake_winrar");
  ASSERT_TRUE(CreateDirectoryA((dir / "empty").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "directory.exe").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "text.exe", "not a program"));
  struct Case {
    std::vector<std::string> argv;
    int expected;
  };
  const std::vector<Case> cases = {
      {{fake, "x", "y"}, 7},
      {{fake, "e", dir / "missing.rar", "*.*", dir.path + "\\"}, 2},
      {{fake, "a", dir / "packed.rar", dir / "empty\\"}, 10},
      {{}, -1},
      {{dir / "missing.exe"}, -1},
      {{dir / "directory.exe"}, -1},
      {{dir / "text.exe"}, -1},
  };
  for (const Case& c : cases) {
    // back() must not be called on an empty vector, and one case has an empty argument list.
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv.back());
    EXPECT_EQ(RunProgram(c.argv), c.expected);
  }
}

TEST(WindowsExecutableDirectory, HoldsTheRunningProgram) {
  std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  // Join adds its own separator, so the directory has to come without one.
  EXPECT_NE(directory.back(), '\\');
  EXPECT_TRUE(PathExists(Join(directory, "exfilter_tests.exe")));
}

// ---------------------------------------------------------------------------------
// ArchiverPath

TEST(WindowsArchiverPath, UserRegistrationThenMachineThenSearchPath) {
  WinTempDir dir;
  UserAppPathsOverride registration;
  const std::string registered = dir / "WinRAR.exe";
  ASSERT_TRUE(WriteBytes(registered, "stands for the registered program"));
  ASSERT_TRUE(CreateDirectoryA((dir / "on path").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "on path\\winrar.exe", "stands for a program on PATH"));
  // In front of PATH from the start, so the checks of the registration also show that it wins over
  // a program on PATH.
  PathPrefix path(dir / "on path");

  // Quotes around the registered path are not part of it.
  registration.Set('"' + registered + '"');
  EXPECT_EQ(ArchiverPath(), registered);

  // A REG_EXPAND_SZ value is expanded.
  SetEnvironmentVariableA("EXFILTER_TEST_WINRAR_DIR", dir.path.c_str());
  // The variable must exist while ArchiverPath runs; it is removed again right after the check.
  registration.Set("%EXFILTER_TEST_WINRAR_DIR%\\WinRAR.exe", REG_EXPAND_SZ);
  EXPECT_EQ(ArchiverPath(), registered);
  SetEnvironmentVariableA("EXFILTER_TEST_WINRAR_DIR", nullptr);

  // Asked only now, since the user's registration has been found above whatever the machine has;
  // just the remaining checks need a machine without one.
  if (MachineHasWinRarRegistered())
    GTEST_SKIP() << "WinRAR is registered for the machine: the search path is not reached";
  // A registration of a program that is not there is passed over, like none at all.
  registration.Set(dir / "gone\\WinRAR.exe");
  // Compared without regard to case, as Windows treats names that differ only in case as the same
  // file.
  EXPECT_EQ(_stricmp(ArchiverPath().c_str(), (dir / "on path\\winrar.exe").c_str()), 0)
      << ArchiverPath();
  registration.Remove();
  EXPECT_EQ(_stricmp(ArchiverPath().c_str(), (dir / "on path\\winrar.exe").c_str()), 0)
      << ArchiverPath();
}

// ---------------------------------------------------------------------------------
// File system

TEST(WindowsFs, CyrillicNamesReachTheDiskAsCyrillic) {
  WinTempDir dir;
  const std::string directory = dir / kCyrillicDirectory;
  const std::string file = Join(directory, kCyrillicFile);

  // Created with a trailing backslash and then tried again without it: both spellings must mean
  // the same directory, so the second call reports the name as taken.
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

  // Under another code page the ANSI calls turn the same bytes into other letters, so the wide
  // name can be compared only when the code page is 1251.
  if (GetACP() == 1251) {
    // The name on disk is the Russian word, not the bytes taken as another code page.
    WIN32_FIND_DATAW found;
    std::wstring pattern(MAX_PATH, L'\0');
    // Given -1 as the length, the conversion counts the ending NUL as well; the 1 taken off keeps
    // that NUL out of the search pattern.
    pattern.resize(MultiByteToWideChar(CP_ACP, 0, dir.path.c_str(), -1, pattern.data(), MAX_PATH) -
                   1);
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
  // Reported as skipped only at the end, after the checks that hold under every code page have
  // run.
  if (GetACP() != 1251)
    GTEST_SKIP() << "the ANSI code page is " << GetACP()
                 << ", not 1251: the names were checked as bytes only";
}

TEST(WindowsFs, ReadOnlyAttribute) {
  WinTempDir dir;
  const std::string file = dir / "locked.txt";
  ASSERT_TRUE(WriteBytes(file, "x"));
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

  // The refusal has to come first: it shows that the attribute really blocks deletion, so the
  // later success is due to ClearReadOnly.
  EXPECT_FALSE(DeleteFileEntry(file));
  EXPECT_TRUE(ClearReadOnly(file));
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
      << "only the read-only flag is cleared";
  // ClearReadOnly returns true only when it has changed something; a file without the flag and a
  // missing file both give false.
  EXPECT_FALSE(ClearReadOnly(file)) << "nothing left to clear";
  EXPECT_TRUE(DeleteFileEntry(file));
  EXPECT_FALSE(ClearReadOnly(file)) << "gone";
}

TEST(WindowsRemoveTree, ReadOnlyFilesAndNestedDirectories) {
  WinTempDir dir;
  const std::string work = dir / "TEMP0";
  std::string deepest = work;
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  for (const char* name : {"a", "b b", kCyrillicDirectory.c_str()}) {
    deepest = Join(deepest, name);
    ASSERT_TRUE(CreateDirectoryA(deepest.c_str(), nullptr));
  }
  const std::vector<std::string> files = {
      Join(work, "1CV77.DAT"),  Join(work, "noext"),          Join(work, "a\\ro.txt"),
      Join(work, "a\\b b\\rh"), Join(deepest, kCyrillicFile),
  };
  for (const std::string& file : files)
    ASSERT_TRUE(WriteBytes(file, "x")) << file;
  // files[0] stays an ordinary file; the others become read-only at different depths, two of them
  // also hidden or system.
  SetFileAttributesA(files[1].c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(files[2].c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(files[3].c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(files[4].c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  // A read-only directory refuses RemoveDirectoryA on Windows (Wine keeps no such flag).
  SetFileAttributesA(Join(work, "a").c_str(), FILE_ATTRIBUTE_READONLY);

  RemoveTree(work + "\\");

  EXPECT_FALSE(PathExists(work));
  // The directory that holds the removed tree must stay, although the path was given with a
  // trailing backslash.
  EXPECT_TRUE(PathExists(dir.path));
}

TEST(WindowsRemoveTree, AFileHeldOpenStaysWithTheDirectoriesAboveIt) {
  WinTempDir dir;
  const std::string work = dir / "TEMP0";
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\held").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\free").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(work + "\\free\\f", "x"));
  ASSERT_TRUE(WriteBytes(work + "\\g", "x"));
  // Held the way a program that does not share deletion holds a file.
  HANDLE held = CreateFileA((work + "\\held\\open.txt").c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  // Without a valid handle nothing would block the deletion, and the checks below would test
  // something else.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  RemoveTree(work);

  EXPECT_TRUE(PathExists(work + "\\held\\open.txt"));
  // One file that cannot be deleted must not stop the rest: its sibling directory and the file
  // beside it go all the same.
  EXPECT_FALSE(PathExists(work + "\\free"));
  EXPECT_FALSE(PathExists(work + "\\g"));
  CloseHandle(held);
  // With the handle closed a second call finishes the job, so a partly removed tree can simply be
  // removed again.
  RemoveTree(work);
  EXPECT_FALSE(PathExists(work));
}

// Makes path, an empty directory, a junction to target. False when the file system
// (or Wine) cannot hold one.
bool MakeJunction(const std::string& path, const std::string& target) {
  // A directory can be opened only with FILE_FLAG_BACKUP_SEMANTICS; the other flag opens the
  // directory itself, not what it may already lead to.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  wchar_t wideTarget[MAX_PATH];
  int length = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wideTarget, MAX_PATH);
  const std::wstring substitute = L"\\??\\" + std::wstring(wideTarget, length - 1);
  const std::wstring print(wideTarget, length - 1);
  // The mount point reparse buffer: tag, sizes, then both names, each NUL-ended.
  const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  const USHORT printBytes = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  // 8 bytes of header, 8 bytes for four offsets and lengths, then the names. For the target C:\t
  // the substitute name takes 16 bytes and the print name 8, so the buffer has 8 + 8 + 16 + 8 + 4
  // = 44 bytes, ReparseDataLength is 36 and PrintNameOffset is 18. The vector starts zeroed, which
  // leaves the reserved field at 0.
  std::vector<BYTE> buffer(8 + 8 + substituteBytes + printBytes + 2 * sizeof(wchar_t));
  auto putUshort = [&](std::size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  putUshort(4, static_cast<USHORT>(buffer.size() - 8));  // ReparseDataLength
  putUshort(8, 0);                                       // SubstituteNameOffset
  // The two name lengths leave out the ending NUL, while the offset of the print name has to step
  // over it.
  putUshort(10, substituteBytes);
  putUshort(12, static_cast<USHORT>(substituteBytes + sizeof(wchar_t)));  // PrintNameOffset
  putUshort(14, printBytes);
  std::memcpy(&buffer[16], substitute.c_str(), substituteBytes + sizeof(wchar_t));
  std::memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], print.c_str(),
              printBytes + sizeof(wchar_t));
  DWORD returned = 0;
  BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                              static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  // The attribute is read back as well, so that a call which reports success without making a
  // junction still counts as a failure.
  return made && (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsRemoveTree, AJunctionIsRemovedNeverFollowed) {
  WinTempDir dir;
  const std::string target = dir / "elsewhere";
  const std::string work = dir / "TEMP0";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(target + "\\precious", "keep"));
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((work + "\\link").c_str(), nullptr));
  if (!MakeJunction(work + "\\link", target))
    GTEST_SKIP() << "this system cannot make a junction (FSCTL_SET_REPARSE_POINT)";
  // If the link led nowhere, the file in the target would survive whatever RemoveTree did, and the
  // last check would prove nothing.
  ASSERT_TRUE(PathExists(work + "\\link\\precious")) << "the junction leads to the target";

  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(work, entries));
  ASSERT_EQ(entries.size(), 1u);
  // ListDirectory must report the junction as no directory, although Windows gives it the
  // directory attribute.
  EXPECT_FALSE(entries[0].isDirectory) << "a junction is never walked into";

  RemoveTree(work + "\\");

  EXPECT_FALSE(PathExists(work));
  EXPECT_EQ(ReadBytes(target + "\\precious"), "keep");
}

// ---------------------------------------------------------------------------------
// Files shared with other processes

// Opens a file the way a log viewer does: reading, while letting others read, write
// and delete.
HANDLE OpenLikeAViewer(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(HANDLE handle) {
  // Goes back to the start on each call, so a handle opened before the run can read all that was
  // written since.
  SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  return bytes;
}

TEST(WindowsSharedFiles, TheLogWithAReaderThatHoldsItOpen) {
  WinTempDir dir;
  const std::string log = dir / "log.txt";
  // The log does not exist yet; OPEN_ALWAYS creates it empty, so the viewer holds it before the
  // run opens it.
  HANDLE viewer = OpenLikeAViewer(log);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);

  ASSERT_TRUE(OpenRunLog(log));
  WriteLogLine({msg::kStart});
  // While the run has it open, a second reader and a second appender get in too.
  HANDLE second = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  std::FILE* appender = OpenSharedFile(log, "ab+");
  ASSERT_NE(appender, nullptr);
  // Written between the run's two lines. The search for the start line directly followed by this
  // one succeeds only if WriteLogLine has already passed its line to the file, not kept it in a
  // buffer.
  std::fputs("other\r\n", appender);
  std::fclose(appender);
  WriteLogLine({msg::kStop});
  CloseRunLog();

  const std::string seen = ReadAll(viewer);
  const std::string start(msg::kStart);
  const std::string stop(msg::kStop);
  EXPECT_NE(seen.find(start + "\r\nother\r\n"), std::string::npos) << seen;
  // The run's last line must land after the foreign one, at the end of the file; the 2 stands for
  // its CR LF.
  EXPECT_EQ(seen.substr(seen.size() - stop.size() - 2), stop + "\r\n");
  EXPECT_EQ(ReadAll(second), seen);
  // Both handles are closed before the temporary directory goes, as this one does not share
  // deletion and would keep the log on the disk.
  CloseHandle(second);
  CloseHandle(viewer);
}

// ---------------------------------------------------------------------------------
// Whole runs of exfilter.exe, with fake_winrar.exe registered as WinRAR

// A small exchange: two documents and a catalog "214" with one item.
constexpr char kExchange[] =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"}},\r\n"
    "{Inv,\r\n"
    "{\"2\",\"B\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"}}}}\r\n";

// kExchange for base B1, whose rule keeps only document "1"; the eighth field of the 214
// item is rewritten.
constexpr char kFiltered[] =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"0|0|\",\"9\"}}}}\r\n";

std::string Text(std::string_view piece) {
  return std::string(piece);
}

// The ten log lines of one base that succeeds. The counts belong to kExchange under the rule that
// SetUp writes, with two documents before and one after, so other data or another rule needs other
// lines.
std::vector<std::string> SuccessLines(const std::string& name) {
  return {"-" + name + Text(msg::kArchiveStarted), "-" + name + Text(msg::kLoading),
          "-" + name + Text(msg::kDocuments),      Text(msg::kDocumentsBefore) + "2",
          Text(msg::kDocumentsAfter) + "1",        "-" + name + Text(msg::kCatalogs),
          Text(msg::kCatalogItemsBefore) + "2",    Text(msg::kCatalogItemsAfter) + "2",
          "-" + name + Text(msg::kWriteStarted),   "-" + name + Text(msg::kWriteFinished)};
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<DirEntry> entries;
  ListDirectory(directory, entries);
  std::vector<std::string> names;
  for (const DirEntry& entry : entries)
    names.push_back(entry.name);
  // A listing has no promised order. The strings compare as unsigned bytes, which puts TEMP0
  // before names in small Latin letters and Cyrillic names last; the expected lists are written in
  // that order.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a new directory tree and its own registration. MakeArchive and WriteBases prepare
// the input, Run starts exfilter.exe on it, and DataFileIn and Names inspect the result. The
// members depend on their order: root is built from temp, and the later paths from root. Since
// members are destroyed in reverse, the registration is dealt with before the directory
// disappears.
class WindowsWholeRun : public ::testing::Test {
 protected:
  WinTempDir temp;
  // Blanks, the command interpreter's special characters and Cyrillic letters in every
  // path the run meets; the prefix ends in a backslash, as a directory prefix does.
  std::string root = temp / ("run & 100% ^ " + kCyrillicDirectory + "!");
  std::string prefix = root + "\\";
  std::string in = Join(root, "in (" + kCyrillicDirectory + ") & co");
  std::string out = Join(root, "out %PATH% !x! ^");
  std::string fake = BuildProgram("fake_winrar");
  std::string exfilter = BuildProgram("exfilter");
  UserAppPathsOverride registration;

  void SetUp() override {
    // root comes first, because CreateDirectoryA makes only the last part of a path.
    for (const std::string& directory : {root, in, out})
      ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << directory;
    registration.Set(fake);
    ASSERT_TRUE(WriteBytes(Join(root, "1C_TELK2.dat"), "B1,1,Inv,2,2,\"A\"\r\n"));
  }

  void WriteBases(const std::vector<std::string>& entries) {
    // The base list starts with the input and the output directory, one line each; the entries for
    // the bases follow. A second call replaces the list.
    std::string text = in + "\r\n" + out + "\r\n";
    for (const std::string& entry : entries)
      text += entry + "\r\n";
    ASSERT_TRUE(WriteBytes(Join(root, "1C_BASE2.dat"), text));
  }

  void MakeArchive(const std::string& archive, const std::string& data) {
    const std::string pack = Join(root, "pack");
    ASSERT_TRUE(CreateDirectoryA(pack.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(Join(pack, "1CV77.DAT"), data));
    ASSERT_EQ(RunProgram({fake, "a", "-ep", "-df", archive, pack + "\\"}), 0);
    RemoveDirectoryA(pack.c_str());
  }

  // The data file inside an archive, extracted by the stand-in.
  std::string DataFileIn(const std::string& archive) {
    const std::string look = Join(root, "look");
    CreateDirectoryA(look.c_str(), nullptr);
    EXPECT_EQ(RunProgram({fake, "e", archive, "*.*", look + "\\"}), 0);
    std::string bytes = ReadBytes(Join(look, "1CV77.DAT"));
    ForceRemove(look);
    return bytes;
  }

  int Run() { return RunProgram({exfilter, prefix}); }
};

TEST_F(WindowsWholeRun, PathsReachTheArchiverAsOneArgumentEach) {
  const std::string cyrillicArchive = kCyrillicFile + ".rar";  // "Данные.txt.rar"
  MakeArchive(Join(in, "b 1 & 2.rar"), kExchange);
  MakeArchive(Join(in, cyrillicArchive), kExchange);
  WriteBases({"1,B1,b 1 & 2.rar", "1,B1," + cyrillicArchive, "1,B3,missing.rar"});
  // Starts after the archives are made, so the packing calls of MakeArchive stay out of the
  // record.
  RecordedCalls record(temp / "calls");

  // The run ends with 0 although the archive of B3 is missing; that failure appears only in the
  // log.
  EXPECT_EQ(Run(), 0);
  const std::vector<ArchiverCall> calls = record.Calls();

  std::vector<std::string> expected = {Text(msg::kStart), Text(msg::kLoadingRuleFile),
                                       Text(msg::kLoadingBaseList)};
  for (int base = 0; base < 2; ++base) {
    for (const std::string& line : SuccessLines("B1"))
      expected.push_back(line);
  }
  expected.push_back("-B3" + Text(msg::kArchiveStarted));
  expected.push_back("-B3" + Text(msg::kUnpackFailed));
  expected.push_back(Text(msg::kStop));
  EXPECT_EQ(LogMessagesFromBytes(ReadBytes(Join(root, "log.txt"))), expected);

  EXPECT_EQ(DataFileIn(Join(out, "b 1 & 2.rar")), kFiltered);
  EXPECT_EQ(DataFileIn(Join(out, cyrillicArchive)), kFiltered);
  // Both work directories were TEMP0 and are gone; the failed base keeps its own.
  EXPECT_EQ(Names(in), (std::vector<std::string>{"TEMP0", "b 1 & 2.rar", cyrillicArchive}));
  // Nothing could be unpacked from the missing archive, so the directory that stays is empty.
  EXPECT_TRUE(Names(Join(in, "TEMP0")).empty());
  EXPECT_EQ(Names(out), (std::vector<std::string>{"b 1 & 2.rar", cyrillicArchive}));

  const std::string work = Join(in, "TEMP0") + "\\";
  // The new archive is packed under its final name in a directory of its own inside the output
  // directory. The list of names above shows that this directory is gone after the run.
  const std::string packed = Join(Join(out, ".exfilter-tmp0"), "b 1 & 2.rar");
  // Two calls, e and a, for each of the two good bases, and a single e for the missing archive.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"e", "-y", "-ibck", "-o+",
                                                          Join(in, "b 1 & 2.rar"), "*.*", work}));
  EXPECT_EQ(calls[1].arguments,
            (std::vector<std::string>{"a", "-y", "-ibck", "-ep", "-df", packed, work}));
  EXPECT_EQ(calls[4].arguments, (std::vector<std::string>{"e", "-y", "-ibck", "-o+",
                                                          Join(in, "missing.rar"), "*.*", work}));
  for (const ArchiverCall& call : calls)
    EXPECT_EQ(call.streams, "null");
}

TEST_F(WindowsWholeRun, ReadersHoldingTheFilesOpenDoNotStopTheRun) {
  MakeArchive(Join(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  ASSERT_TRUE(WriteBytes(Join(root, "log.txt"), ""));
  const std::vector<std::string> held = {Join(root, "log.txt"), Join(root, "1C_TELK2.dat"),
                                         Join(root, "1C_BASE2.dat")};
  std::vector<HANDLE> viewers;
  for (const std::string& path : held) {
    viewers.push_back(OpenLikeAViewer(path));
    ASSERT_NE(viewers.back(), INVALID_HANDLE_VALUE) << path;
  }

  EXPECT_EQ(Run(), 0);

  std::vector<std::string> expected = {Text(msg::kStart), Text(msg::kLoadingRuleFile),
                                       Text(msg::kLoadingBaseList)};
  for (const std::string& line : SuccessLines("B1"))
    expected.push_back(line);
  expected.push_back(Text(msg::kStop));
  // Read through the handle opened before the run: the lines are there only if the run wrote into
  // that same file and did not put a new one in its place.
  EXPECT_EQ(LogMessagesFromBytes(ReadAll(viewers[0])), expected);
  EXPECT_EQ(DataFileIn(Join(out, "b1.rar")), kFiltered);
  for (HANDLE viewer : viewers)
    CloseHandle(viewer);
}

TEST_F(WindowsWholeRun, AnOldTargetHeldOpenByAConsumerStaysWhole) {
  MakeArchive(Join(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  ASSERT_TRUE(WriteBytes(Join(out, "b1.rar"), "old"));
  // A consumer reading the old archive without sharing its deletion: the new one
  // cannot take its name, so the run reports the packing as failed.
  HANDLE consumer = CreateFileA(Join(out, "b1.rar").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(consumer, INVALID_HANDLE_VALUE);

  // A failed packing, too, leaves the exit status at 0 and is told only by the log.
  EXPECT_EQ(Run(), 0);

  CloseHandle(consumer);
  std::vector<std::string> log = LogMessagesFromBytes(ReadBytes(Join(root, "log.txt")));
  // Protects the index below, which looks at the line before the last one.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "-B1" + Text(msg::kPackFailed));
  EXPECT_EQ(ReadBytes(Join(out, "b1.rar")), "old");
  // Besides the untouched old archive nothing may remain, so the directory used for packing must
  // be cleared away after a failure as well.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"b1.rar"}));
}

// ---------------------------------------------------------------------------------
// Locale

TEST(WindowsLocale, RussianForTheRuntime) {
  // Copied into a string, because a later setlocale call may overwrite the text the pointer leads
  // to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  SetRussianLocale();
  // Only fetched here and checked at the end, after the locale has been changed back, so a failed
  // check cannot leave the Russian locale to later tests.
  const std::string set = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, before.c_str());
  std::locale::global(std::locale::classic());
  // Looks for parts of the name, as the runtime returns a longer one such as Russian_Russia.1251.
  EXPECT_NE(set.find("Russian"), std::string::npos) << set;
  EXPECT_NE(set.find("1251"), std::string::npos) << set;
}

}  // namespace
