// Helpers shared by the tests: temporary directories, whole files, the programs of the
// build, and the run log read back, split into time stamps and messages.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh empty directory, removed with everything in it when the object goes.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of name inside the directory, as the text the code under test takes. The
  // name is joined as it stands, so its bytes never go through a conversion.
  std::string operator/(std::string_view name) const;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// A program of this build (exfilter, exarc, ...), by name.
std::string BuildProgram(std::string_view name);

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

// Runs body on a thread of its own with a stack of 512 KiB, and waits for it: a test
// that says nothing recurses on the depth of the data proves it there, whatever stack
// limit the test command was started with. False when the thread could not be started.
bool RunOnSmallStack(const std::function<void()>& body);

}  // namespace testing_support
