// The command line of exfilter.
#include "run/command_line.h"

#include <algorithm>

#ifndef EXFILTER_VERSION
#error "EXFILTER_VERSION comes from project() in the top CMakeLists.txt"
#endif

namespace {

// Turns the words after the program name into a CommandLine and supplies the usage and version
// texts. ParseCommandLine looks at the first word alone to choose the mode; WithPrefix then finds
// the prefix and checks the words behind it. A mistake comes back as a kRefused result carrying
// one line of text made by Refused, so nothing here prints or throws on its own.
constexpr std::string_view kHelpWords[] = {"--help", "-h", "/?"};
constexpr std::string_view kOptionWords[] = {"--help",  "-h",        "/?", "--version",
                                             "--check", "--dry-run", "--"};

// Words match whole and with case: "--Help" and "--helpme" are not "--help".
bool IsOneOf(std::string_view word, const auto& words) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

CommandLine Refused(std::string refusal) {
  return {RunMode::kRefused, {}, std::move(refusal)};
}

// The prefix at arguments[at] (after the option word that asks for it, if at > 0),
// with nothing but ignored arguments after it.
CommandLine WithPrefix(RunMode mode, const std::vector<std::string_view>& arguments,
                       std::size_t at) {
  if (at > 0 && arguments[at - 1] != "--") {
    // After --check or --dry-run the prefix is read as the first argument is: "--" takes
    // the next word whatever it is, and a word that begins with a dash is a mistake.
    const std::string option(arguments[at - 1]);
    if (at >= arguments.size())
      return Refused("exfilter: " + option + " needs a PREFIX after it");
    if (arguments[at] == "--") {
      ++at;
    } else if (arguments[at].starts_with("-") || IsOneOf(arguments[at], kOptionWords)) {
      return Refused("exfilter: " + option + " needs a PREFIX, not " + std::string(arguments[at]));
    }
  }
  if (at >= arguments.size())
    return Refused("exfilter: -- needs a PREFIX after it");
  // An option after the prefix would otherwise be ignored, and "exfilter PREFIX -n" would
  // do the real run its writer hoped to preview.
  for (std::size_t i = at + 1; i < arguments.size(); ++i) {
    if (arguments[i].starts_with("-") || IsOneOf(arguments[i], kOptionWords))
      return Refused("exfilter: " + std::string(arguments[i]) + " after the PREFIX");
  }
  return {mode, std::string(arguments[at]), {}};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
  if (arguments.empty())
    return {RunMode::kMissingArgument, {}, {}};
  std::string_view first = arguments[0];
  if (IsOneOf(first, kHelpWords))
    return {RunMode::kHelp, {}, {}};
  if (first == "--version")
    return {RunMode::kVersion, {}, {}};
  if (first == "--check")
    return WithPrefix(RunMode::kCheck, arguments, 1);
  if (first == "--dry-run")
    return WithPrefix(RunMode::kDryRun, arguments, 1);
  if (first == "--")
    return WithPrefix(RunMode::kRun, arguments, 1);
  // A mistyped option must not become a prefix: "exfilter -v" would write "-vlog.txt".
  if (first.starts_with("-"))
    return Refused("exfilter: unknown option " + std::string(first));
  return WithPrefix(RunMode::kRun, arguments, 0);
}

std::string UsageText() {
  return "exfilter " EXFILTER_VERSION
         ": filters the exchange archives of the bases in a base list\n"
         "\n"
         "usage: exfilter PREFIX\n"
         "       exfilter -- PREFIX          a PREFIX that begins with a dash\n"
         "       exfilter --help | -h | /?   this text\n"
         "       exfilter --version          the version\n"
         "       exfilter --check PREFIX     check the configuration, change nothing\n"
         "       exfilter --dry-run PREFIX   what each base would receive, change nothing\n"
         "\n"
         "PREFIX is put unchanged in front of 1C_TELK2.dat (rules), 1C_BASE2.dat (base\n"
         "list) and log.txt (the log); end it with a separator to name a directory.\n"
         "A run prints nothing and reports in the log. Any other first argument that\n"
         "begins with a dash, and any argument after PREFIX that does, is refused.\n"
         "\n"
         "exit status: 0 every enabled base delivered; 1 stopped early or refused;\n"
         "2 a base failed or the log could not be written.\n";
}

std::string VersionText() {
  return "exfilter " EXFILTER_VERSION "\n";
}
