// Tests of the program's own text mode: line ends, the end-of-input byte, the open
// modes and the CR LF on writing.
#include "platform/text_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using namespace std::string_literals;

// The flag is copied right after each read, so a case can tell a line closed by its line end from
// one cut off by the end of the input.
struct LineRead {
  std::string text;
  bool atEnd;  // the read that returned the line met the end of the input
};

// Every line ReadLine returns until it returns false.
std::vector<LineRead> ReadAllLines(TextFile& file) {
  std::vector<LineRead> lines;
  // Starts non-empty to show that ReadLine clears its output even when it returns false: for an
  // empty file the first call fails, and the text must still come back as "".
  std::string line = "junk";
  while (ReadLine(file, line))
    lines.push_back({line, file.atEnd});
  EXPECT_TRUE(file.atEnd);
  EXPECT_EQ(line, "");
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<LineRead> lines;
};

// Each case lists the lines expected before ReadLine first returns false. For "a\nb\r" the second
// read keeps b, meets the CR, finds no byte after it, keeps the CR as data and sets atEnd, giving
// {"b\r", true}. For "ab\r\n" followed by 0x1A, the first read stops at the LF, so its flag is
// still false; the next read meets 0x1A with nothing gathered and fails.
TEST(TextFileRead, LineEndsAndEndOfInput) {
  const std::vector<ReadCase> cases = {
      {"empty file", "", {}},
      {"CR LF lines", "a\r\nbc\r\n", {{"a", false}, {"bc", false}}},
      {"LF lines", "a\nbc\n", {{"a", false}, {"bc", false}}},
      {"mixed line ends", "a\r\nb\nc\r\n", {{"a", false}, {"b", false}, {"c", false}}},
      {"last line without a line break", "a\nbc", {{"a", false}, {"bc", true}}},
      {"lone CR is data", "a\rb\r\n", {{"a\rb", false}}},
      {"CR before CR LF", "a\r\r\n", {{"a\r", false}}},
      {"CR as the very last byte", "a\nb\r", {{"a", false}, {"b\r", true}}},
      {"only a CR", "\r", {{"\r", true}}},
      {"LF CR", "a\n\rb\n", {{"a", false}, {"\rb", false}}},
      {"empty lines", "\r\n\n\r\nx\n", {{"", false}, {"", false}, {"", false}, {"x", false}}},
      {"only a line break", "\n", {{"", false}}},
      {"0x1A ends a line",
       "ab\x1A"
       "cd\n",
       {{"ab", true}}},
      {"0x1A after a line end",
       "ab\r\n\x1A"
       "cd\r\n",
       {{"ab", false}}},
      {"0x1A first",
       "\x1A"
       "ab\n",
       {}},
      {"CR before 0x1A is data", "ab\r\x1A\n", {{"ab\r", true}}},
      {"control bytes are data", "a\0b\t\x0B\x0C\x01\n"s, {{"a\0b\t\x0B\x0C\x01"s, false}}},
      {"Windows-1251 bytes",
       "\xD1\xF2\xE0\xF0\xF2.\r\n\xFF\xC0\n",
       {{"\xD1\xF2\xE0\xF0\xF2.", false}, {"\xFF\xC0", false}}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "in.txt", c.bytes);
    // Declared inside the loop so that its destructor closes the handle before the next case
    // rewrites in.txt.
    TextFile file;
    ASSERT_TRUE(OpenTextFile(file, dir / "in.txt", TextOpenMode::kReadWrite));
    std::vector<LineRead> lines = ReadAllLines(file);
    // Stops here on a wrong count, because the loop below indexes c.lines by the number of lines
    // read.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
      EXPECT_EQ(lines[i].atEnd, c.lines[i].atEnd) << "line " << i;
    }
    // Once at the end, every further read fails.
    std::string line;
    EXPECT_FALSE(ReadLine(file, line));
  }
}

TEST(TextFileRead, LongLineWhole) {
  TempDir dir;
  // Far longer than ReadLine's 4096-byte block: 732 full blocks go into the line, and the last
  // 1,728 bytes follow when the line ends. The CR in the middle is followed by an x, so that x has
  // to be pushed back and read again.
  std::string longLine(3'000'000, 'x');
  longLine[1'000'000] = '\r';
  WriteFile(dir / "in.txt", longLine + "\r\nend");
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, dir / "in.txt", TextOpenMode::kReadWrite));
  std::vector<LineRead> lines = ReadAllLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, longLine);
  EXPECT_EQ(lines[1].text, "end");
}

TEST(TextFileRead, ReopeningStartsAfresh) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b\n");
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, dir / "a.txt", TextOpenMode::kReadWrite));
  ASSERT_EQ(ReadAllLines(file).size(), 1u);
  EXPECT_TRUE(CloseTextFile(file));
  EXPECT_FALSE(file.atEnd);
  ASSERT_TRUE(OpenTextFile(file, dir / "b.txt", TextOpenMode::kReadWrite));
  std::string line;
  EXPECT_TRUE(ReadLine(file, line));
  EXPECT_EQ(line, "b");
}

TEST(TextFileWrite, LineFeedsGoOutAsCrLf) {
  TempDir dir;
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, dir / "out.txt", TextOpenMode::kReadWriteTruncate));
  // A CR already in front of a line feed gets no special treatment, so "b\r\n" goes out as
  // "b\r\r\n". In the calls below, 0x1A is written like other bytes, and WriteBytes leaves its
  // line feed alone.
  EXPECT_TRUE(WriteText(file, "a\nb\r\n\n"));
  EXPECT_TRUE(WriteText(file, "\rc\x1A\n"));
  EXPECT_TRUE(WriteBytes(file, "raw\n\r"));
  EXPECT_TRUE(WriteText(file, ""));
  EXPECT_TRUE(CloseTextFile(file));
  EXPECT_EQ(ReadFile(dir / "out.txt"), "a\r\nb\r\r\n\r\n\rc\x1A\r\nraw\n\r");
}

TEST(TextFileWrite, WrittenLinesReadBack) {
  TempDir dir;
  const std::string text = "first\n\nthird with \r inside\n\xC0\xFF\nlast";
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, dir / "out.txt", TextOpenMode::kReadWriteTruncate));
  ASSERT_TRUE(WriteText(file, text));
  ASSERT_TRUE(CloseTextFile(file));
  ASSERT_TRUE(OpenTextFile(file, dir / "out.txt", TextOpenMode::kReadWrite));
  std::string joined;
  for (const LineRead& line : ReadAllLines(file))
    joined += line.text + "\n";
  // The loop puts a line feed after every line, the last one included, and the written text has
  // none there; hence the extra one on the expected side.
  EXPECT_EQ(joined, text + "\n");
}

struct OpenCase {
  const char* name;
  TextOpenMode mode;
  // Also the expected IsOpen after trying a missing file, since a failed open leaves the handle
  // null.
  bool opensMissing;
  std::string afterWritingX;  // the file "old\r\n" after writing "x\n" right after the open
};

// For the first case the file starts as "old\r\n" and writing begins at its first byte: "x\n" goes
// out as the three bytes "x\r\n", which cover "old" and leave the old "\r\n" behind them.
TEST(TextFileOpen, Modes) {
  const std::vector<OpenCase> cases = {
      {"read and write keeps the content", TextOpenMode::kReadWrite, false, "x\r\n\r\n"},
      {"append writes at the end", TextOpenMode::kAppend, true, "old\r\nx\r\n"},
      {"truncate discards the content", TextOpenMode::kReadWriteTruncate, true, "x\r\n"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TextFile file;
    EXPECT_EQ(OpenTextFile(file, dir / "missing.txt", c.mode), c.opensMissing);
    EXPECT_EQ(IsOpen(file), c.opensMissing);
    CloseTextFile(file);

    WriteFile(dir / "old.txt", "old\r\n");
    ASSERT_TRUE(OpenTextFile(file, dir / "old.txt", c.mode));
    EXPECT_TRUE(WriteText(file, "x\n"));
    EXPECT_TRUE(CloseTextFile(file));
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(ReadFile(dir / "old.txt"), c.afterWritingX);

    // A directory never opens, in any mode.
    EXPECT_FALSE(OpenTextFile(file, dir.path.string(), c.mode));
    EXPECT_FALSE(IsOpen(file));
  }
}

// Without a handle the write and flush calls return false before they reach NoteFailure, so failed
// stays false and closing the unopened file still reports success.
TEST(TextFileOpen, ClosedFileRefusesEverything) {
  TextFile file;
  std::string line;
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_FALSE(WriteText(file, "x\n"));
  EXPECT_FALSE(WriteBytes(file, "x"));
  EXPECT_FALSE(FlushTextFile(file));
  EXPECT_TRUE(CloseTextFile(file));
}

TEST(TextFileWrite, FailedWriteIsRemembered) {
#ifdef _WIN32
  GTEST_SKIP() << "the write failure is made with a POSIX file-size limit";
#else
  // A file-size limit of 0 refuses every byte, as a full disk does; SIGXFSZ ignored, the
  // write fails with EFBIG. Only regular files are opened, so /dev/full cannot serve.
  TempDir dir;
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, dir / "out.txt", TextOpenMode::kAppend));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of SIGXFSZ ends the process, so the signal must be ignored before the limit
  // is lowered.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = old;
  // Only the soft limit drops; the hard limit stays, so the old value can be set again without
  // special rights.
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  // The result is not checked: three bytes can sit in the stream's buffer, and the failure then
  // shows only at the flush.
  WriteText(file, "x\n");
  bool flushed = FlushTextFile(file);
  // Read before the close, because CloseTextFile returns the remembered failure and then clears
  // the flag.
  bool remembered = file.failed;
  bool closed = CloseTextFile(file);
  // Limit and handler are put back before the expectations, so that a failing one can still write
  // its report to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(flushed);
  EXPECT_TRUE(remembered);
  EXPECT_FALSE(closed);
#endif
}

}  // namespace
