// Helpers shared by the tests: temporary directories, whole files, the programs of the
// build, and the run log read back, split into time stamps and messages.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh empty directory, removed with everything in it when the object goes: read-only
// entries included, and links (junctions on Windows) removed without being followed.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's path as the text the code under test takes.
  std::string Native() const;
  // The path of name inside the directory, joined with the platform's separator. The
  // name is joined as it stands, so its bytes never go through a conversion.
  std::string operator/(std::string_view name) const;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Whole files under paths given as the system's own bytes (Windows-1251 names on
// Windows), through the platform's calls: no conversion of the name on the way.
bool WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

// A program of this build (exfilter, exarc, ...), by name: it lies beside the test
// binary.
std::string BuildProgram(std::string_view name);

// What a program left when it ended.
struct CapturedRun {
  int status = -1;  // its exit status; -1 when it did not exit normally
  int signal = 0;   // POSIX: the signal that ended it
  std::string out;  // what it wrote on standard output
  std::string err;  // and on standard error
  std::chrono::milliseconds elapsed{0};
};

// Runs argv (the program's path first) in the working directory, its standard output
// and error captured apart.
CapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& workingDir);

#ifdef _WIN32
// A program started and not waited for, its argument vector carried as the run carries
// the archiver's; its handles are closed when it goes. Standard output and error go
// to the handles given (inheritable ones), else they are the test's own.
struct StartedProgram {
  void* process = nullptr;  // HANDLE; null when it did not start
  void* thread = nullptr;
  explicit StartedProgram(const std::vector<std::string>& argv, const std::string& workingDir = {},
                          void* out = nullptr, void* err = nullptr);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  // Waits for its end, at most timeoutMs milliseconds; its exit status, else -1.
  int Wait(unsigned long timeoutMs = 0xFFFFFFFF);
};
#else
// The same, with inChild called in the new process just before the program starts (to
// set a limit, an alarm or a signal's disposition, which the program keeps).
CapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& workingDir,
                        const std::function<void()>& inChild);

// Whether the process is gone: not there, or a zombie that its new parent has not
// reaped yet (it runs no more).
bool ProcessGone(long pid);

// Starts `program argument` without waiting: in a process group of its own (so that
// the group can be signalled), its signals at their defaults, its output on the null
// device, each of `environment`'s variables set, and an alarm a minute on so that a
// test gone wrong leaves nothing running. The child's pid.
int StartInOwnGroup(const std::string& program, const std::string& argument,
                    const std::vector<std::pair<std::string, std::string> >& environment = {});
#endif

// Waits up to ten seconds for something to appear at the path; false when nothing did.
bool WaitForFile(const std::string& path);

// One line of a log, without its CR LF.
struct LogLine {
  std::string timestamp;  // "year:month:day:hour:minute:second: ", or empty if malformed
  std::string message;    // the rest of the line
};

// Whether text is exactly one time stamp: "Y:M:D:h:m:s: ", six plain numbers without
// leading zeros or grouping, the year of any length and the others of one or two digits.
bool IsTimestamp(std::string_view text);

// Splits a log's bytes at CR LF. A line that does not start with a time stamp keeps its
// whole text as the message and an empty stamp; bytes after the last CR LF come back
// as a last line with the stamp "<unterminated>".
std::vector<LogLine> SplitLog(std::string_view bytes);

// The lines of a log file with each line's time stamp cut off; a line without a good
// stamp is returned with "BAD STAMP: " in front, and bytes after the last CR LF with
// "NO CR LF: ", so that a comparison shows them.
std::vector<std::string> LogMessages(const std::filesystem::path& logPath);

// The same for a log's bytes, with the marks "[bad stamp ''] " and
// "[bad stamp '<unterminated>'] ".
std::vector<std::string> LogMessagesFromBytes(std::string_view bytes);

// Joins message pieces into one expected log message.
std::string Message(std::initializer_list<std::string_view> pieces);

// An ASCII text in UTF-16LE with its byte order mark: a zero byte after each byte.
std::string Utf16OfAscii(std::string_view ascii);

#ifndef _WIN32
// The system's text for an errno value as a run writes it in its log: in the Russian
// locale (Windows-1251) that the run sets, else in the classic one, without a final
// full stop.
std::string RunSystemText(int errnum);
#endif

// Every entry below the directory, one sorted line each: its path relative to the
// directory, and for a file its size and a hash of its bytes; so that two listings
// are equal only when nothing was added, removed or changed.
std::string TreeListing(const std::filesystem::path& directory);

// Runs body on a thread of its own with a stack of 512 KiB, and waits for it: a test
// that says nothing recurses on the depth of the data proves it there, whatever stack
// limit the test command was started with. False when the thread could not be started.
bool RunOnSmallStack(const std::function<void()>& body);

}  // namespace testing_support
