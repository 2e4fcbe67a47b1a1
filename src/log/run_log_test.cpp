// Tests of the run log: the time stamp's digits, the line layout on disk, appending,
// the flush of every line, and the catalogue's Windows-1251 bytes.
#include "log/run_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "log/messages.h"
#include "testing/test_support.h"

namespace {

using testing_support::IsTimestamp;
using testing_support::LogLine;
using testing_support::LogMessagesFromBytes;
using testing_support::ReadFile;
using testing_support::SplitLog;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(RunLogTimestamp, PlainDigits) {
  struct Case {
    LocalTime time;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{2009, 3, 7, 9, 5, 2}, "2009:3:7:9:5:2: "},
      {{2026, 12, 31, 23, 59, 59}, "2026:12:31:23:59:59: "},
      {{1999, 10, 1, 0, 0, 0}, "1999:10:1:0:0:0: "},
      {{2024, 2, 29, 10, 20, 60}, "2024:2:29:10:20:60: "},
      {{65535, 1, 1, 1, 1, 1}, "65535:1:1:1:1:1: "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimestamp(c.time), c.expected);
}

TEST(RunLogTimestamp, CurrentTimeHasTheShape) {
  std::string text = "old text";
  MakeTimestamp(text);
  EXPECT_TRUE(IsTimestamp(text)) << text;
  std::time_t now = std::time(nullptr);
  const std::tm* parts = std::localtime(&now);
  ASSERT_NE(parts, nullptr);
  // The year agrees with the clock unless the test straddles New Year.
  EXPECT_EQ(text.substr(0, text.find(':')), std::to_string(parts->tm_year + 1900));
}

// A numpunct that groups every three digits with a dot, as some locales do.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(RunLogNumbers, NoGroupingWhateverTheLocale) {
  std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  std::ostringstream check;
  check << 1234567;
  std::string grouped = check.str();
  std::string timestamp = FormatTimestamp({2009, 3, 7, 9, 5, 2});
  std::vector<std::string> numbers;
  for (long long value : {0LL, 7LL, -5LL, 1000LL, 1234567LL, LLONG_MAX, LLONG_MIN})
    numbers.push_back(IntToText(value));
  std::locale::global(previous);

  ASSERT_EQ(grouped, "1.234.567") << "the grouping locale took effect";
  EXPECT_EQ(timestamp, "2009:3:7:9:5:2: ");
  const std::vector<std::string> expected = {
      "0", "7", "-5", "1000", "1234567", "9223372036854775807", "-9223372036854775808"};
  EXPECT_EQ(numbers, expected);
}

TEST(RunLogLines, LayoutOnDisk) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  WriteFile(path, "earlier run\r\n");
  ASSERT_TRUE(OpenRunLog(path));
  WriteLogLine({msg::kStart});
  // Flushed at once: the line is on disk before the log is closed.
  std::vector<LogLine> lines = SplitLog(ReadFile(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].message, "\xD1\xF2\xE0\xF0\xF2.");
  WriteLogLine({"-", "", msg::kArchiveStarted});
  WriteLogLine({msg::kDocumentsBefore, IntToText(0)});
  WriteLogLine({"-", "B1", msg::kDataOpenFailed, "/x/TEMP0/1CV77.DAT", msg::kPathClose});
  WriteLogLine({});
  CloseRunLog();

  std::string bytes = ReadFile(path);
  lines = SplitLog(bytes);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].timestamp, "");
  EXPECT_EQ(lines[0].message, "earlier run");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(IsTimestamp(lines[i].timestamp)) << lines[i].timestamp;
  }
  EXPECT_EQ(lines[2].message, std::string("--") + std::string(msg::kArchiveStarted).substr(1));
  EXPECT_EQ(lines[3].message, std::string(msg::kDocumentsBefore) + "0");
  EXPECT_EQ(lines[4].message,
            "-B1-\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF "
            "\xF4\xE0\xE9\xEB\xE0 \xE4\xE0\xED\xED\xFB\xF5 (/x/TEMP0/1CV77.DAT)!");
  EXPECT_EQ(lines[5].message, "");
  // Nothing but CR LF ends a line, and no lone LF slipped in.
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(RunLogLines, ClosedOrUnopenableLogDropsLines) {
  TempDir dir;
  EXPECT_FALSE(OpenRunLog(dir / "missing/log.txt"));
  WriteLogLine({"lost"});
  EXPECT_FALSE(OpenRunLog(dir.path.string()));
  WriteLogLine({"lost"});
  ASSERT_TRUE(OpenRunLog(dir / "log.txt"));
  WriteLogLine({"kept"});
  CloseRunLog();
  WriteLogLine({"lost"});
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(dir / "log.txt")), std::vector<std::string>{"kept"});
}

TEST(RunLogLines, ReasonLinesStayOneLineAndFailuresAreRemembered) {
  TempDir dir;
  ASSERT_TRUE(OpenRunLog(dir / "log.txt"));
  EXPECT_FALSE(RunLogFailed());
  WriteReasonLine({"first\nsecond\r", "\tthird"});
  WriteReasonLine("alone");
  CloseRunLog();
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(dir / "log.txt")),
            (std::vector<std::string>{"     first second  third", "     alone"}));
  EXPECT_FALSE(RunLogFailed());
  // A log that does not open is remembered as a failure until the next open.
  EXPECT_FALSE(OpenRunLog(dir / "missing/log.txt"));
  EXPECT_TRUE(RunLogFailed());
  ASSERT_TRUE(OpenRunLog(dir / "log.txt"));
  EXPECT_FALSE(RunLogFailed());
  CloseRunLog();
}

// The catalogue is written as Windows-1251 bytes; a few lines checked byte for byte,
// the count lines for their five leading blanks and the closing blank.
TEST(RunLogCatalogue, Windows1251Bytes) {
  EXPECT_EQ(std::string_view(msg::kStart), "\xD1\xF2\xE0\xF0\xF2.");
  EXPECT_EQ(std::string_view(msg::kStop), "\xD1\xF2\xEE\xEF.");
  EXPECT_EQ(std::string_view(msg::kNoRuleFile),
            "\xCD\xE5\xF2 \xE4\xEE\xF1\xF2\xF3\xEF\xE0 \xEA \xF4\xE0\xE9\xEB\xF3 - 1C_TELK2.dat");
  EXPECT_EQ(std::string_view(msg::kTooFewArguments).substr(0, 2), " \xCF");
  for (std::string_view count :
       {std::string_view(msg::kDocumentsBefore), std::string_view(msg::kDocumentsAfter),
        std::string_view(msg::kCatalogItemsBefore), std::string_view(msg::kCatalogItemsAfter)}) {
    EXPECT_EQ(count.substr(0, 6), "     \xCA");
    EXPECT_EQ(count.substr(count.size() - 3), " - ");
  }
}

}  // namespace
