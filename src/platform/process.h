// Starting another program. No command interpreter ever sees the arguments: each one
// reaches the program as it stands, whatever blanks or special characters it holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/system_error.h"

// Every program started here goes down with the process that started it, however that
// ends (POSIX: a kill on the parent's death, set before the program is loaded;
// Windows: a job object that kills what it holds once its last handle closes).

// Runs argv[0] with the arguments argv, with standard input, output and error on the
// null device, and waits for it. Returns its exit status, or -1 when it could not be
// started or did not end normally.
int RunProgram(const std::vector<std::string>& argv);

// How a program run with RunProgramKeepingErrors went.
struct ProgramRun {
  bool started = false;      // false: it could not be started, for startError
  SystemError startError;    //
  bool exited = false;       // it ended with an exit status (not by a signal or a crash)
  int exitStatus = -1;       // that status
  int signal = 0;            // POSIX: the signal that ended it
  std::string errorOutput;   // the first bytes it wrote on standard error
  bool timedOut = false;     // it ran past its time limit and was killed
  bool interrupted = false;  // a stop was asked for (interruption.h): it was killed, or
                             // not started
};

// Like RunProgram, but what the program writes on standard error comes through a pipe:
// its first errorLimit bytes are kept and the rest is read and dropped, so a program
// that writes a lot never waits on a full pipe. Once the program has ended, whatever
// may still hold the pipe open (a program it left running) is not waited for. A program
// still running timeLimitSeconds after its start (0: no limit), or when a stop is asked
// for, is killed, with what it started (POSIX: its process group).
ProgramRun RunProgramKeepingErrors(const std::vector<std::string>& argv,
                                   long long timeLimitSeconds = 0, std::size_t errorLimit = 4096);

// The directory that holds the running executable, without a final separator.
std::string ExecutableDirectory();

#ifdef _WIN32
// The command line that gives a program argv back unchanged when it splits it under the
// usual Windows rules (the C runtime's, and CommandLineToArgvW's).
std::string BuildCommandLine(const std::vector<std::string>& argv);

// The paths that the program's App Paths registrations give, as the command
// interpreter's start command reads them: for the user, then for the machine (its
// 64-bit view, then its 32-bit one), each one that is there, with its environment
// strings expanded and without quotes around it.
std::vector<std::string> RegisteredProgramPaths(const std::string& fileName);

// Where the system's search for a program finds it: the running program's own
// directory, the system directories, the current directory, then those of PATH. Empty
// when it is in none of them.
std::string SearchedProgramPath(const std::string& fileName);
#endif
