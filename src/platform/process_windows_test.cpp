// Windows programs: the command line that carries each argument to the archiver
// unchanged, exit statuses, the directory of the running program, and where the
// archiver is found.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/archiver_program.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "testing/test_support.h"
#include "testing/windows_support.h"

namespace {

using testing_support::ArchiverCall;
using testing_support::BuildProgram;
using testing_support::kCyrillicDirectory;
using testing_support::kCyrillicFile;
using testing_support::MachineHasWinRarRegistered;
using testing_support::ReadBytes;
using testing_support::RecordedCalls;
using testing_support::TempDir;
using testing_support::UserAppPathsOverride;
using testing_support::WriteBytes;

// Puts a directory in front of PATH for the length of a test.
struct PathPrefix {
  // PATH as it stood before the test, without a terminating NUL; the destructor puts it back.
  std::string old;
  explicit PathPrefix(const std::string& directory) {
    // Given no buffer, the call returns the length with the terminating NUL; the second call,
    // which fills the buffer, returns it without. For a PATH of C:\a that is 5, then 4, so the
    // second resize cuts the NUL off.
    DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    old.resize(size);
    old.resize(GetEnvironmentVariableA("PATH", old.data(), size));
    SetEnvironmentVariableA("PATH", (directory + ";" + old).c_str());
  }
  ~PathPrefix() { SetEnvironmentVariableA("PATH", old.c_str()); }
};

TEST(WindowsRunProgram, EachArgumentArrivesUnchanged) {
  TempDir dir;
  RecordedCalls record(dir / "calls");
  // Windows hands a child one command line, which its C runtime splits again. An empty argument
  // survives only as a pair of quotes, and backslashes before a quote must be doubled: the one
  // ending "C:\Exchange dir\TEMP0\", quoted for its blank, would otherwise escape the closing
  // quote. %PATH% and the & | ^ cases would change if a command interpreter came in between.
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
  // Fatal on a mismatch, since calls[0] is read next.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].streams, "null") << "standard handles of the child";
  // A dropped, split or merged argument shows up here, before the loop indexes both lists.
  ASSERT_EQ(calls[0].arguments.size(), arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(calls[0].arguments[i], arguments[i]) << "argument " << i;
  }
}

TEST(WindowsRunProgram, ExitStatusAndProgramsThatCannotStart) {
  TempDir dir;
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
      {{fake, "e", dir / "missing.rar", "*.*", dir / ""}, 2},
      {{fake, "a", dir / "packed.rar", dir / "empty\\"}, 10},
      {{}, -1},
      {{dir / "missing.exe"}, -1},
      {{dir / "directory.exe"}, -1},
      {{dir / "text.exe"}, -1},
  };
  for (const Case& c : cases) {
    // back() is undefined on an empty vector, so the case without a program gets its own label.
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv.back());
    EXPECT_EQ(RunProgram(c.argv), c.expected);
  }
}

TEST(WindowsExecutableDirectory, HoldsTheRunningProgram) {
  std::string directory = ExecutableDirectory();
  // Fatal, because back() must not be called on an empty string.
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), '\\');
  EXPECT_TRUE(PathExists(JoinPath(directory, "exfilter_tests.exe")));
}

TEST(WindowsFindArchiver, UserRegistrationThenMachineThenSearchPath) {
  TempDir dir;
  UserAppPathsOverride registration;
  const std::string registered = dir / "WinRAR.exe";
  ASSERT_TRUE(WriteBytes(registered, "stands for the registered program"));
  ASSERT_TRUE(CreateDirectoryA((dir / "on path").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(dir / "on path\\winrar.exe", "stands for a program on PATH"));
  // PATH offers its own program from here on, so the next two expectations also show that the
  // user's registration wins over it.
  PathPrefix path(dir / "on path");

  // Quotes around the registered path are not part of it.
  registration.Set('"' + registered + '"');
  EXPECT_EQ(FindArchiver(), registered);

  // A REG_EXPAND_SZ value is expanded.
  SetEnvironmentVariableA("EXFILTER_TEST_WINRAR_DIR", dir.Native().c_str());
  registration.Set("%EXFILTER_TEST_WINRAR_DIR%\\WinRAR.exe", REG_EXPAND_SZ);
  EXPECT_EQ(FindArchiver(), registered);
  SetEnvironmentVariableA("EXFILTER_TEST_WINRAR_DIR", nullptr);

  // Checked only now, so that the user registration cases above run on every machine.
  if (MachineHasWinRarRegistered())
    GTEST_SKIP() << "WinRAR is registered for the machine: the search path is not reached";
  // A registration of a program that is not there is passed over, like none at all.
  registration.Set(dir / "gone\\WinRAR.exe");
  // Compared without regard to case, as Windows treats file names, so the spelling of the name
  // found does not matter.
  EXPECT_EQ(_stricmp(FindArchiver().c_str(), (dir / "on path\\winrar.exe").c_str()), 0)
      << FindArchiver();
  registration.Remove();
  EXPECT_EQ(_stricmp(FindArchiver().c_str(), (dir / "on path\\winrar.exe").c_str()), 0)
      << FindArchiver();
}

}  // namespace
