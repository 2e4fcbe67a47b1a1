// Which archiver the pipeline starts.
#include "base/archiver_program.h"

#include <filesystem>

#include "platform/path_state.h"
#include "platform/process.h"

#ifdef _WIN32

std::string FindArchiver() {
  for (const std::string& registered : RegisteredProgramPaths("WinRAR.exe")) {
    // A registration of a program that is not there is passed over, like none at all.
    if (IsRunnableProgram(registered))
      return registered;
  }
  std::string searched = SearchedProgramPath("winrar.exe");
  return searched.empty() ? "winrar.exe" : searched;
}

#else

// An installed exfilter keeps exarc, its private helper, in a directory of its own
// (EXFILTER_LIBEXEC_FROM_BIN, relative to exfilter's), and that one is taken first, so
// that another program called exarc beside an installed exfilter is never started.
// The build tree keeps both programs side by side.
std::string FindArchiver() {
  const std::string directory = ExecutableDirectory();
  std::string installed = std::filesystem::path(directory + "/" EXFILTER_LIBEXEC_FROM_BIN "/exarc")
                              .lexically_normal()
                              .string();
  if (IsRunnableProgram(installed))
    return installed;
  return directory + "/exarc";
}

#endif
