// The data file's lookup among a work directory's names, and in a real directory.
#include "base/data_file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::WriteFile;

TEST(LookUpDataFile, FirstNameThenSecondLetterCaseAsideAndTwins) {
  struct Case {
    std::vector<std::string> names;
    DataFileNames expected;
  };
  const std::vector<Case> cases = {
      {{"1CV77.DAT"}, {"1CV77.DAT", "", "", ""}},
      {{"1Cv77Chs.dat"}, {"1Cv77Chs.dat", "", "", ""}},
      {{"1cv77.dat", "notes.txt"}, {"1cv77.dat", "", "", ""}},
      {{"1CV77CHS.DAT"}, {"1CV77CHS.DAT", "", "", ""}},
      // Beside the first name, the second is packed unfiltered.
      {{"1cv77chs.DAT", "1CV77.DAT"}, {"1CV77.DAT", "1cv77chs.DAT", "", ""}},
      // Two spellings of one name, of either name: both are named, in byte order.
      {{"1cv77.dat", "1CV77.DAT"}, {"1CV77.DAT", "", "1CV77.DAT", "1cv77.dat"}},
      {{"1CV77.DAT", "1cv77chs.dat", "1Cv77Chs.dat"},
       {"1CV77.DAT", "1Cv77Chs.dat", "1Cv77Chs.dat", "1cv77chs.dat"}},
      {{"1Cv77Chs.dat", "1CV77CHS.DAT"}, {"1CV77CHS.DAT", "", "1CV77CHS.DAT", "1Cv77Chs.dat"}},
      // Names that only contain or resemble a data file name.
      {{"1CV77.DAT.bak", "x1CV77.DAT", "1CV77", "1CV77.DA", "1CV77_DAT"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    const DataFileNames names = LookUpDataFile(c.names);
    EXPECT_EQ(names.found, c.expected.found);
    EXPECT_EQ(names.unfiltered, c.expected.unfiltered);
    EXPECT_EQ(names.twin, c.expected.twin);
    EXPECT_EQ(names.otherTwin, c.expected.otherTwin);
  }
}

TEST(FindDataFile, ListsTheWorkDirectory) {
  testing_support::TempDir temp;
  WriteFile(temp.path / "1Cv77Chs.dat", "x");
  WriteFile(temp.path / "readme.txt", "x");
  const std::string work = temp.path.string() + "/";
  DataFileNames names;
  SystemError error;
  EXPECT_EQ(FindDataFile(work, names, error), DataFileSearch::kFound);
  EXPECT_EQ(names.found, "1Cv77Chs.dat");
#ifndef _WIN32  // two files only where letter case tells names apart
  WriteFile(temp.path / "1CV77CHS.DAT", "x");
  EXPECT_EQ(FindDataFile(work, names, error), DataFileSearch::kTwins);
  EXPECT_EQ(names.twin, "1CV77CHS.DAT");
  EXPECT_EQ(names.otherTwin, "1Cv77Chs.dat");
#endif
  testing_support::TempDir empty;
  EXPECT_EQ(FindDataFile(empty.path.string() + "/", names, error), DataFileSearch::kNotThere);
  // A directory that cannot be listed hands its reason back.
  EXPECT_EQ(FindDataFile("/nonexistent-work-directory/", names, error), DataFileSearch::kUnlisted);
  EXPECT_TRUE(IsNotFoundError(error));
}

}  // namespace
