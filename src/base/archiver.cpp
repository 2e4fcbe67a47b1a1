// The outside archiver, started as a separate process with an argument vector: no
// command interpreter ever sees a path.
#include "base/archiver.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/work_directory.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/cp1251.h"
#include "platform/directory_lock.h"
#include "platform/disk_names.h"
#include "platform/durable.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace {

// The last part of a target archive's path. A configured archive name is joined to the
// directories as it stands, but a directory part in it ("../b1.zip") must not take the
// archiver's output out of the temporary directory, onto a name that consumers read.
std::string LastNamePart(const std::string& target) {
#ifdef _WIN32
  std::size_t separator = target.find_last_of("\\/");
#else
  std::size_t separator = target.rfind(kPathSeparator);
#endif
  return separator == std::string::npos ? target : target.substr(separator + 1);
}

// The first line of the archiver's error output, blanks at its ends dropped; UTF-8 is
// turned into Windows-1251, other bytes are taken as Windows-1251 already (exarc
// writes the system's names as they are); a line that is not UTF-8 as a whole, a path
// of names in both forms, is turned name by name.
std::string FirstLine(std::string_view output) {
  std::size_t end = output.find_first_of("\r\n");
  std::string_view line = output.substr(0, end);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
    line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  std::optional<std::string> converted = Cp1251FromUtf8(line);
  return converted ? *converted : ShownPath(line);
}

#ifdef _WIN32
// WinRAR's exit codes by its documented meanings; empty for a code without one.
std::string_view ExitCodeMeaning(int code) {
  switch (code) {
    case 1:
      return msg::kWinRarWarning;
    case 2:
      return msg::kWinRarFatal;
    case 3:
      return msg::kWinRarCrc;
    case 4:
      return msg::kWinRarLocked;
    case 5:
      return msg::kWinRarWrite;
    case 6:
      return msg::kWinRarOpen;
    case 7:
      return msg::kWinRarCommandLine;
    case 8:
      return msg::kWinRarMemory;
    case 9:
      return msg::kWinRarCreate;
    case 10:
      return msg::kWinRarNoFiles;
    case 11:
      return msg::kWinRarPassword;
    case 255:
      return msg::kWinRarStopped;
  }
  return {};
}
#else
// exarc's output says what went wrong; its codes carry no meaning of their own.
std::string_view ExitCodeMeaning(int) {
  return {};
}
#endif

bool Succeeded(const ProgramRun& run) {
  return run.exited && run.exitStatus == 0;
}

// The sizes of the regular files at the top of the work directory: what packing reads.
std::uint64_t FilesSize(const std::string& workDirectory) {
  std::vector<DirEntry> entries;
  ListDirectory(workDirectory, entries);
  std::uint64_t total = 0;
  for (const DirEntry& entry : entries) {
    std::uint64_t size = 0;
    if (!entry.isDirectory && RegularFileSize(JoinPath(workDirectory, entry.name), size))
      total += size;
  }
  return total;
}

// Why the archiver did not succeed; path is the archive the call was about.
std::string ArchiverFailure(const ProgramRun& run, const std::string& program,
                            const std::string& path, long long timeLimit) {
  if (run.timedOut)
    return PathReason(std::string(msg::kReasonArchiverTimedOut) + IntToText(timeLimit) +
                          std::string(msg::kReasonSeconds),
                      path);
  if (!run.started) {
    return IsNotFoundError(run.startError)
               ? PathReason(msg::kReasonArchiverMissing, program)
               : PathReason(msg::kReasonArchiverNotStarted, program, run.startError);
  }
  if (!run.exited) {
    std::string reason = run.signal != 0
                             ? std::string(msg::kReasonArchiverSignal) + IntToText(run.signal)
                             : std::string(msg::kReasonArchiverCrashed);
    return PathReason(reason + " (", path);
  }
  std::string reason = std::string(msg::kReasonArchiverCode) + IntToText(run.exitStatus);
  std::string_view meaning = ExitCodeMeaning(run.exitStatus);
  if (!meaning.empty()) {
    reason += ", ";
    reason += meaning;
  }
  reason = PathReason(reason + " (", path);
  std::string line = FirstLine(run.errorOutput);
  if (!line.empty())
    reason += ": " + line;
  return reason;
}

// The program and its switches, then the operands. WinRAR also gets "-p-": with "-ibck"
// nobody would see its prompt, so an encrypted archive fails instead of waiting for a
// password.
std::vector<std::string> CommandLine(std::initializer_list<std::string> words,
                                     std::initializer_list<std::string> operands) {
  std::vector<std::string> argv(words);
#ifdef _WIN32
  argv.push_back("-p-");
#endif
  argv.insert(argv.end(), operands);
  return argv;
}

}  // namespace

long long ArchiverTimeLimit(std::uint64_t bytes, long long fixedSeconds) {
  if (fixedSeconds > 0)
    return fixedSeconds;
  constexpr std::uint64_t kHundredMegabytes = 100'000'000;
  return static_cast<long long>(600 + bytes / kHundredMegabytes * 60 +
                                bytes % kHundredMegabytes * 60 / kHundredMegabytes);
}

ArchiverResult UnpackArchive(const std::string& archiver, const std::string& archivePath,
                             const std::string& workDirectory, long long fixedSeconds,
                             std::string& reason) {
  // The archiver would wait on a FIFO, or read a device, in the archive's place.
  if (KindOfFile(archivePath) == FileKind::kOther) {
    reason = PathReason(msg::kReasonNotRegularFile, archivePath);
    return ArchiverResult::kFailed;
  }
  std::uint64_t size = 0;
  RegularFileSize(archivePath, size);
  const long long timeLimit = ArchiverTimeLimit(size, fixedSeconds);
  const std::vector<std::string> argv =
      CommandLine({archiver, "e", "-y", "-ibck", "-o+"}, {archivePath, "*.*", workDirectory});
  ProgramRun run = RunProgramKeepingErrors(argv, timeLimit);
  if (run.interrupted)
    return ArchiverResult::kInterrupted;
  if (Succeeded(run))
    return ArchiverResult::kDone;
  // An archiver that ran and failed on a missing archive says so in its own words, if
  // at all; this says it plainly.
  SystemError missing;
  if (run.exited && !PathExists(archivePath, missing))
    reason = PathReason(msg::kReasonArchiveMissing, archivePath, missing);
  else
    reason = ArchiverFailure(run, archiver, archivePath, timeLimit);
  return ArchiverResult::kFailed;
}

ArchiverResult PackIntoTarget(const std::string& archiver, const std::string& workDirectory,
                              const std::string& targetDirectory, const std::string& target,
                              long long fixedSeconds, std::string& reason,
                              const std::function<bool()>& mayRename) {
  // A fresh directory inside targetDirectory, under a name that consumers of the
  // target's archives never match, held while in use. A missing targetDirectory is not
  // created.
  std::string temporary;
  HeldDirectory held;
  SystemError error;
  if (!CreateNumberedDirectory(targetDirectory, kTemporaryPlaceStem, temporary, held, error)) {
    SystemError missing;
    reason = PathExists(targetDirectory, missing)
                 ? PathReason(msg::kReasonTemporaryNotMade, temporary, error)
                 : PathReason(msg::kReasonTargetDirMissing, targetDirectory, missing);
    return ArchiverResult::kFailed;
  }
  // The archive keeps its own name in the temporary directory: the archiver picks the
  // format by its extension.
  const std::string packed = JoinPath(temporary, LastNamePart(target));
  const long long timeLimit = ArchiverTimeLimit(FilesSize(workDirectory), fixedSeconds);
  const std::vector<std::string> argv =
      CommandLine({archiver, "a", "-y", "-ibck", "-ep", "-df"}, {packed, workDirectory});
  ProgramRun run = RunProgramKeepingErrors(argv, timeLimit);
  if (run.interrupted) {
    RemoveHeldDirectory(temporary, held);
    return ArchiverResult::kInterrupted;
  }
  bool built = Succeeded(run);
  if (!built)
    reason = ArchiverFailure(run, archiver, target, timeLimit);
  if (built && !PathExists(packed)) {
    built = false;
    reason = PathReason(msg::kReasonNoArchiveMade, packed);
  }
  // The new archive reaches the disk before its name does, and takes over the old one's
  // owner and mode, so that its consumers can still read it.
  bool ready = built && FlushFileToDisk(packed, error);
  if (built && !ready)
    reason = PathReason(msg::kReasonNotFlushed, packed, error);
  if (ready)
    GiveOwnerAndMode(target, packed);
  // Interrupted while it waited: the work directory goes, as the source archive still
  // holds everything.
  if (ready && mayRename && !mayRename()) {
    RemoveHeldDirectory(temporary, held);
    return ArchiverResult::kInterrupted;
  }
  bool ok = ready && RenameOver(packed, target, error);
  if (ready && !ok)
    reason = PathReason(msg::kReasonNotReplaced, target, error);
  // The rename itself reaches the disk: a power cut soon after never brings back the old
  // archive under a base the log shows as delivered.
  if (ok)
    SyncDirectory(targetDirectory);
  // The archiver has deleted what it packed; when the archive cannot take the target's
  // place, its files go back, so that the work directory left behind holds them.
  if (built && !ok) {
    std::string unpackReason;
    UnpackArchive(archiver, packed, workDirectory, fixedSeconds, unpackReason);
  }
  RemoveHeldDirectory(temporary, held);
  return ok ? ArchiverResult::kDone : ArchiverResult::kFailed;
}
