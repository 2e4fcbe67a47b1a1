// Entry point of exfilter: the command line decides what runs.
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "run/command_line.h"
#include "run/exit_status.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  // Skips the program name. With argc 0 both ends of the range are argv, which gives an empty
  // vector instead of a range that starts past its end.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine command = ParseCommandLine(arguments);
  switch (command.mode) {
    case RunMode::kRun:
      return RunExfilter(command.prefix);
    case RunMode::kMissingArgument:
      WriteConsoleText(ConsoleStream::kError, UsageText());
      // The usage text goes to the console, while the complaint in the log and the exit status
      // come from the driver.
      return RunWithoutArgument();
    case RunMode::kHelp:
      WriteConsoleText(ConsoleStream::kOutput, UsageText());
      return kExitDelivered;
    case RunMode::kVersion:
      WriteConsoleText(ConsoleStream::kOutput, VersionText());
      return kExitDelivered;
    case RunMode::kCheck:
    case RunMode::kDryRun:
      // Not in this build yet.
      command.refusal = "exfilter: unknown option " + std::string(arguments[0]);
      [[fallthrough]];
    case RunMode::kRefused:
      WriteConsoleText(ConsoleStream::kError, command.refusal + "\n\n" + UsageText());
      return kExitStopped;
  }
  // Reached only if the mode matches no case. Falling off the end of main would return 0, the
  // status of a delivered run.
  return kExitStopped;
}
