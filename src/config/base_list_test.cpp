// The base list: an ordinary list, its end-of-file cases and the entry lines.
#include "config/base_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_file.h"
#include "testing/test_support.h"

namespace {

struct ExpectedEntry {
  bool enabled;
  std::string name;
  std::string archiveName;
};

struct BaseListCase {
  std::string bytes;
  std::string sourceDirectory;
  std::string targetDirectory;
  std::vector<ExpectedEntry> entries;
};

class BaseListTest : public ::testing::Test {
 protected:
  BaseList Read(const std::string& bytes) {
    std::string path = (dir_.path / "1C_BASE2.dat").string();
    testing_support::WriteFile(path, bytes);
    TextFile file;
    EXPECT_TRUE(OpenTextFile(file, path, TextOpenMode::kReadWrite));
    // The file read as the run reads it: its bytes once, unchanged.
    std::string text;
    EXPECT_TRUE(ReadAllBytes(file, text));
    EXPECT_EQ(text, bytes);
    return ParseBaseList(text);
  }

  testing_support::TempDir dir_;
};

TEST_F(BaseListTest, ReadsDirectoriesAndEntries) {
  const std::vector<BaseListCase> cases = {
      // An ordinary list: five lines, no line break after the last.
      {"C:\\Exchange\\In\nC:\\Exchange\\Out\n1,Shop1,shop1.rar\n0,Shop2,shop2.rar\n"
       "1,Shop3,shop3.rar,old",
       "C:\\Exchange\\In",
       "C:\\Exchange\\Out",
       {{true, "Shop1", "shop1.rar"}, {false, "Shop2", "shop2.rar"}, {true, "Shop3", "shop3.rar"}}},
      // End of file.
      {"", "", "", {}},
      {"in", "in", "", {}},
      {"in\n", "in", "", {}},
      {"in\nout", "in", "out", {}},
      {"in\nout\n", "in", "out", {{false, "", ""}}},
      {"in\nout\n1,A,a.rar", "in", "out", {{true, "A", "a.rar"}}},
      {"in\nout\n1,A,a.rar\n", "in", "out", {{true, "A", "a.rar"}, {false, "", ""}}},
      {"in\r\nout\r\n1,A,a.rar\r\n", "in", "out", {{true, "A", "a.rar"}, {false, "", ""}}},
      {"in\nout\n1,A,a.rar\n\n",
       "in",
       "out",
       {{true, "A", "a.rar"}, {false, "", ""}, {false, "", ""}}},
      {"in\nout\n\n1,A,a.rar", "in", "out", {{false, "", ""}, {true, "A", "a.rar"}}},
      // A byte 0x1A ends the input.
      {"in\nout\n1,A,a.rar\x1a\n1,B,b.rar\n", "in", "out", {{true, "A", "a.rar"}}},
      // Only the first character is the flag.
      {"in\nout\n10,A,a.rar\n 1,B,b.rar\n2,C,c.rar\n1",
       "in",
       "out",
       {{true, "A", "a.rar"}, {false, "B", "b.rar"}, {false, "C", "c.rar"}, {true, "", ""}}},
      // Fields after the third are ignored; quoted fields keep quotes and commas.
      {"in\nout\n1,\"Shop, North\",\"a,b.rar\",x,y",
       "in",
       "out",
       {{true, "\"Shop, North\"", "\"a,b.rar\""}}},
      // Fewer than three fields.
      {"in\nout\n1,A", "in", "out", {{true, "A", ""}}},
      // Directory lines are taken whole: blanks, commas and quotes included.
      {"C:\\In \n\"C:\\a,b\"\n", "C:\\In ", "\"C:\\a,b\"", {{false, "", ""}}},
  };
  for (const BaseListCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    BaseList list = Read(c.bytes);
    EXPECT_EQ(list.sourceDirectory, c.sourceDirectory);
    EXPECT_EQ(list.targetDirectory, c.targetDirectory);
    ASSERT_EQ(list.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      EXPECT_EQ(list.entries[i].enabled, c.entries[i].enabled);
      EXPECT_EQ(list.entries[i].name, c.entries[i].name);
      EXPECT_EQ(list.entries[i].archiveName, c.entries[i].archiveName);
      // Lines 1 and 2 are the directories.
      EXPECT_EQ(list.entries[i].line, static_cast<int>(i) + 3);
    }
  }
}

TEST(BaseListClosedFileTest, AClosedFileGivesNothingAndEnds) {
  TextFile file;
  std::string text = "left over";
  EXPECT_FALSE(ReadAllBytes(file, text));
  EXPECT_EQ(text, "");
  BaseList list = ParseBaseList(text);
  EXPECT_EQ(list.sourceDirectory, "");
  EXPECT_EQ(list.targetDirectory, "");
  EXPECT_TRUE(list.entries.empty());
}

}  // namespace
