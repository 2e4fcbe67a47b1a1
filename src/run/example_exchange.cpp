// The example exchange fixture.
#include "run/example_exchange.h"

#include "platform/cp1251.h"
#include "platform/path.h"

namespace {

const std::string kExamples = EXFILTER_EXAMPLES_DIR;

// Splits at LF and drops one CR before it, so "a\r\n\r\nb\r\n" gives "a", "" and "b": blank lines
// are kept, but a final line end adds no empty element.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    // A last line without LF ends the loop here. Otherwise npos + 1 would wrap to 0, nothing would
    // be removed and the loop would not end.
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string Cp(std::string_view utf8) {
  // The text must be UTF-8 that Windows-1251 can express, as the conversion's result is used
  // directly.
  return *Cp1251FromUtf8(utf8);
}

void ExampleExchange::SetUp() {
  WholeRunTest::SetUp();
  ruleLines = SplitLines(testing_support::ReadBytes(kExamples + "/1C_TELK2.dat"));
  entryLines = SplitLines(testing_support::ReadBytes(kExamples + "/bases.dat"));
  dataFile = testing_support::ReadBytes(kExamples + "/1CV77.DAT");
  const std::string other = testing_support::ReadBytes(kExamples + "/exchange.ini");
  // A failed ASSERT returns from SetUp, so no archive is built from empty example data.
  ASSERT_FALSE(ruleLines.empty());
  ASSERT_FALSE(dataFile.empty());
  for (const std::string& entry : entryLines) {
    // The archive name is what follows the last comma: "1,B1,b1.zip" gives "b1.zip".
    std::string archive = entry.substr(entry.rfind(',') + 1);
    MakeArchive(JoinPath(inDir, archive), {{"1CV77.DAT", dataFile}, {"exchange.ini", other}});
  }
  WriteRuleLines(ruleLines);
  WriteBases(entryLines);
}

void ExampleExchange::WriteRuleLines(const std::vector<std::string>& lines) {
  std::string text;
  // An empty element becomes a blank line, which still counts in the rule numbers a report shows.
  for (const std::string& line : lines)
    text += line + "\r\n";
  WriteRules(text);
}

testing_support::CapturedRun ExampleExchange::RunReport(std::string_view option,
                                                        std::vector<std::string>& lines) const {
  return RunReport(option, lines, exfilter);
}

testing_support::CapturedRun ExampleExchange::RunReport(std::string_view option,
                                                        std::vector<std::string>& lines,
                                                        const std::string& program) const {
  testing_support::CapturedRun run =
      testing_support::RunCaptured({program, std::string(option), prefix}, rootDir);
#ifdef _WIN32
  // Redirected, the report is the Windows-1251 bytes with CR LF line ends.
  std::string report = run.out;
#else
  // Output that does not convert is kept behind a marker, so a failing comparison shows what was
  // printed.
  std::string report = Cp1251FromUtf8(run.out).value_or("[not UTF-8] " + run.out);
#endif
  // Replaces the caller's lines, so one vector can serve several runs.
  lines = SplitLines(report);
  return run;
}
