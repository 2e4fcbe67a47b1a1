// The bundled example exchange as a whole-run fixture: its rule file, its base list
// over the fixture's directories, and one archive per entry holding the example's data
// file and one more file; and the reports of --check and --dry-run read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/test_support.h"
#include "testing/whole_run.h"

class ExampleExchange : public testing_support::WholeRunTest {
 protected:
  void SetUp() override;

  // The example's rule lines and base list entry lines, as the files hold them
  // (Windows-1251), without line ends.
  std::vector<std::string> ruleLines;
  std::vector<std::string> entryLines;
  std::string dataFile;  // the example's 1CV77.DAT

  // Writes rule lines or entry lines, each followed by CR LF.
  void WriteRuleLines(const std::vector<std::string>& lines);

  // Runs exfilter with the option over the prefix; the report comes back in
  // Windows-1251, one line per element, whatever the platform printed it in.
  testing_support::CapturedRun RunReport(std::string_view option,
                                         std::vector<std::string>& lines) const;
  testing_support::CapturedRun RunReport(std::string_view option, std::vector<std::string>& lines,
                                         const std::string& program) const;
};

// UTF-8 text of a test in Windows-1251, as the configuration files and the log hold it.
std::string Cp(std::string_view utf8);
