// The command line: a prefix, or one of the option words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class RunMode {
  kRun,              // exfilter PREFIX, or exfilter -- PREFIX
  kMissingArgument,  // no argument at all: the run complains in ./log.txt
  kHelp,             // --help, -h or /?
  kVersion,          // --version
  kCheck,            // --check PREFIX
  kDryRun,           // --dry-run PREFIX
  kRefused,          // any other word that begins with "-", or one after the prefix
};

struct CommandLine {
  RunMode mode = RunMode::kMissingArgument;
  std::string prefix;   // for kRun, kCheck and kDryRun
  std::string refusal;  // for kRefused: one line that says what is wrong
};

// Reads the arguments after the program name. Only the first argument decides; after a
// prefix, any word that begins with "-" (or is "/?") is refused and anything else is
// ignored.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// The usage text, line feeds included; it names the version.
std::string UsageText();

// "exfilter VERSION" and a line feed.
std::string VersionText();
