// Tests of the command line: which words make which mode, and which are refused.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser over a table of argument lists and compares mode, prefix and refusal text in
// full, then checks the usage and version texts against the version macro. The cases are
// independent: each is one call of ParseCommandLine, which gets the words without the program
// name. A new option word or a reworded refusal has to be matched in the table, since the refusal
// lines are compared letter for letter.
TEST(ParseCommandLine, ModesPrefixesAndRefusals) {
  struct Case {
    std::vector<std::string_view> arguments;
    RunMode mode;
    std::string prefix;   // for the modes that take one
    std::string refusal;  // for kRefused
  };
  // The pairs to keep in step are those with and without "--". For {"--check", "--", "--x/"} the
  // prefix index moves from 1 to 2, so "--x/" is taken as it stands, while {"--check", "-x/"}
  // stops at index 1 and is refused.
  const std::vector<Case> cases = {
      {{}, RunMode::kMissingArgument, "", ""},
      {{"/srv/x/"}, RunMode::kRun, "/srv/x/", ""},
      {{""}, RunMode::kRun, "", ""},
      // Further arguments after the prefix are ignored, unless they begin with a dash.
      {{"/srv/x/", "more", "x-", "/x"}, RunMode::kRun, "/srv/x/", ""},
      {{"/srv/x/", "-n"}, RunMode::kRefused, "", "exfilter: -n after the PREFIX"},
      {{"/srv/x/", "more", "--other"}, RunMode::kRefused, "", "exfilter: --other after the PREFIX"},
      {{"/srv/x/", "-"}, RunMode::kRefused, "", "exfilter: - after the PREFIX"},
      {{"/srv/x/", "--help"}, RunMode::kRefused, "", "exfilter: --help after the PREFIX"},
      {{"/srv/x/", "a", "/?"}, RunMode::kRefused, "", "exfilter: /? after the PREFIX"},
      {{"/srv/x/", "--"}, RunMode::kRefused, "", "exfilter: -- after the PREFIX"},
      {{"--help"}, RunMode::kHelp, "", ""},
      {{"-h", "whatever"}, RunMode::kHelp, "", ""},
      {{"/?"}, RunMode::kHelp, "", ""},
      {{"--version"}, RunMode::kVersion, "", ""},
      {{"--"}, RunMode::kRefused, "", "exfilter: -- needs a PREFIX after it"},
      {{"--", "--help"}, RunMode::kRun, "--help", ""},
      {{"--", "-x/", "--version"}, RunMode::kRefused, "", "exfilter: --version after the PREFIX"},
      {{"--helpme"}, RunMode::kRefused, "", "exfilter: unknown option --helpme"},
      {{"--Help"}, RunMode::kRefused, "", "exfilter: unknown option --Help"},
      // Any other word with a dash in front is an unknown option, never a prefix.
      {{"-x/"}, RunMode::kRefused, "", "exfilter: unknown option -x/"},
      {{"-v"}, RunMode::kRefused, "", "exfilter: unknown option -v"},
      {{"-n", "/srv/x/"}, RunMode::kRefused, "", "exfilter: unknown option -n"},
      {{"-"}, RunMode::kRefused, "", "exfilter: unknown option -"},
      {{"--", "-pre/"}, RunMode::kRun, "-pre/", ""},
      {{"--", "-pre/", "-n"}, RunMode::kRefused, "", "exfilter: -n after the PREFIX"},
      {{"--check", "/srv/x/"}, RunMode::kCheck, "/srv/x/", ""},
      {{"--dry-run", "/srv/x/", "extra"}, RunMode::kDryRun, "/srv/x/", ""},
      {{"--check"}, RunMode::kRefused, "", "exfilter: --check needs a PREFIX after it"},
      {{"--dry-run", "--check", "/srv/x/"},
       RunMode::kRefused,
       "",
       "exfilter: --dry-run needs a PREFIX, not --check"},
      {{"--check", "--", "--x/"}, RunMode::kCheck, "--x/", ""},
      {{"--check", "-x/"}, RunMode::kRefused, "", "exfilter: --check needs a PREFIX, not -x/"},
      {{"--dry-run", "--", "-x/"}, RunMode::kDryRun, "-x/", ""},
      {{"--check", "/srv/x/", "--dry-run"},
       RunMode::kRefused,
       "",
       "exfilter: --dry-run after the PREFIX"},
  };
  for (const Case& c : cases) {
    // The brackets keep the word boundaries visible in a failure message: one empty argument shows
    // as "[]", no argument as nothing.
    std::string shown;
    for (std::string_view argument : c.arguments) {
      shown += '[';
      shown += argument;
      shown += ']';
    }
    SCOPED_TRACE(shown);
    CommandLine line = ParseCommandLine(c.arguments);
    // All three fields are compared in every case, so a refusal must leave the prefix empty and an
    // accepted line must carry no refusal text. EXPECT rather than ASSERT lets the remaining cases
    // run after a mismatch.
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.prefix, c.prefix);
    EXPECT_EQ(line.refusal, c.refusal);
  }
}

// EXFILTER_VERSION must be a string literal here too, as it is joined to its neighbours at compile
// time.
TEST(UsageText, NamesTheVersionAndEveryForm) {
  const std::string usage = UsageText();
  EXPECT_TRUE(usage.starts_with("exfilter " EXFILTER_VERSION ": ")) << usage;
  // Each form is searched for as an exact piece of the text, so the column padding and the
  // descriptions may change freely, but not the spacing within a form.
  for (const char* form : {"exfilter PREFIX", "exfilter -- PREFIX", "--help | -h | /?", "--version",
                           "exfilter --check PREFIX", "exfilter --dry-run PREFIX"})
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  EXPECT_EQ(VersionText(), "exfilter " EXFILTER_VERSION "\n");
}

}  // namespace
