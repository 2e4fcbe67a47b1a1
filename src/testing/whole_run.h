// The fixture of whole runs: exfilter over a prefix in a temporary directory, with its
// source and target directories, the configuration files a test writes, archives made
// and read by the platform's stand-in archiver, and the run's log read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_support.h"
#ifdef _WIN32
#include "testing/windows_support.h"
#endif

namespace testing_support {

using Files = std::map<std::string, std::string>;  // name -> content

class WholeRunTest : public ::testing::Test {
 protected:
  // The names of the prefix's directory and of the source and target directories in
  // it, joined as they stand: a test may put blanks, special characters and Cyrillic
  // letters in every path the run meets.
  explicit WholeRunTest(std::string_view rootName = "run", std::string_view inName = "in",
                        std::string_view outName = "out");

  // Creates the three directories and, on Windows, registers the stand-in as WinRAR.
  void SetUp() override;

  void WriteRules(std::string_view text);
  // Writes the base list over the two directories and the given entry lines.
  void WriteBases(const std::vector<std::string>& entries);

  // Packs the files into the archive with the stand-in, and unpacks an archive's files.
  void MakeArchive(const std::string& archive, const Files& files);
  Files ReadArchive(const std::string& archive);

  // Runs the program (exfilter unless another copy is named) over the prefix.
  int Run(const std::string& program);
  int Run() { return Run(exfilter); }

  // The messages of the log's lines, time stamps cut off.
  std::vector<std::string> Log() const;

#ifndef _WIN32
  // A copy of exfilter beside a stand-in archiver (a shell script), for what exarc
  // itself never does: the filter starts the archiver found beside itself.
  std::string WithArchiver(std::string_view script);
#endif

  TempDir temp;
  const std::string rootDir;  // the prefix's directory
  const std::string prefix;   // rootDir and a separator: the run's argument
  const std::string inDir;    // the source directory of the base list
  const std::string outDir;   // its target directory
  const std::string exfilter = BuildProgram("exfilter");
  // The archiver that makes and reads the tests' archives: exarc on POSIX, the stand-in
  // fake_winrar on Windows, where it is what the run finds as WinRAR.
#ifdef _WIN32
  const std::string archiver = BuildProgram("fake_winrar");
  UserAppPathsOverride registration;
#else
  const std::string archiver = BuildProgram("exarc");
#endif
};

}  // namespace testing_support
