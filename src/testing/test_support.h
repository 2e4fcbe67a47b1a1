// Helpers shared by the tests: temporary directories, whole files, the programs of the
// build, and the run log read back without its time stamps.
#pragma once

#include <filesystem>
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
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// A program of this build (exfilter, exarc, ...), by name.
std::string BuildProgram(std::string_view name);

// The lines of a log file with each line's time stamp cut off; a line whose stamp
// has not the shape "Y:M:D:h:m:s: " (plain digits, no leading zeros) is returned with
// "BAD STAMP: " in front, so that a comparison shows it.
std::vector<std::string> LogMessages(const std::filesystem::path& logPath);

// Joins message pieces into one expected log message.
std::string Message(std::initializer_list<std::string_view> pieces);

}  // namespace testing_support
