// Starting programs on Windows: CreateProcessA with a command line built from the
// argument vector, never a command interpreter, so that no character of a path has a
// meaning to anyone but the program that receives it.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/interruption.h"
#include "platform/process.h"

namespace {

constexpr char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Appends one argument so that a program splitting its command line under the usual
// Windows rules gets it back unchanged. Inside double quotes, backslashes are literal
// unless a double quote follows them: then each of them is doubled, and the quote that
// belongs to the argument gets one more backslash. The closing quote counts too, so a
// final backslash (every work directory path has one) is doubled before it.
void AppendQuoted(std::string& commandLine, const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    commandLine += argument;
    return;
  }
  commandLine += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      commandLine.append(2 * backslashes + 1, '\\');
    } else {
      commandLine.append(backslashes, '\\');
    }
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(2 * backslashes, '\\');
  commandLine += '"';
}

}  // namespace

std::string BuildCommandLine(const std::vector<std::string>& argv) {
  std::string commandLine;
  for (const std::string& argument : argv) {
    if (!commandLine.empty())
      commandLine += ' ';
    AppendQuoted(commandLine, argument);
  }
  return commandLine;
}

namespace {

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};

// The attribute list that restricts what the child inherits to the handles named in it.
struct InheritList {
  std::vector<char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  std::vector<HANDLE> handles;  // UpdateProcThreadAttribute keeps a pointer to these

  InheritList() = default;
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  ~InheritList() {
    if (list != nullptr)
      DeleteProcThreadAttributeList(list);
  }
  bool Set(std::vector<HANDLE> only) {
    handles = std::move(only);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0)
      return false;
    storage.resize(size);
    auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(candidate, 1, 0, &size))
      return false;
    list = candidate;
    return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
};

// The default value of an App Paths registration, environment strings expanded, or
// the empty text when there is none.
std::string RegisteredPath(HKEY root, REGSAM view, const std::string& fileName) {
  HKEY key = nullptr;
  const std::string name = kAppPathsKey + fileName;
  if (RegOpenKeyExA(root, name.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return {};
  std::string value;
  DWORD size = 0;
  // RRF_RT_REG_SZ also takes a REG_EXPAND_SZ value, expanded.
  LSTATUS status = RegGetValueA(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    value.resize(size);
    status = RegGetValueA(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_SUCCESS) {
      value.resize(size > 0 ? size - 1 : 0);  // the size counts the final NUL
      break;
    }
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS)
    return {};
  value.resize(std::min(value.size(), value.find('\0')));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string SearchedPath(const std::string& fileName) {
  std::string found(MAX_PATH, '\0');
  for (;;) {
    DWORD length = SearchPathA(nullptr, fileName.c_str(), nullptr, static_cast<DWORD>(found.size()),
                               found.data(), nullptr);
    if (length == 0)
      return {};
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);  // too small: length is the size needed, the final NUL included
  }
}

// The job that holds every program this process starts. It kills what it holds once its
// last handle closes, which the system does when this process ends, however it ends; the
// handle is never closed before that. Null when the system gave none.
HANDLE ProgramsJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    if (made == nullptr)
      return made;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      return HANDLE{nullptr};
    }
    return made;
  }();
  return job;
}

// Starts the program with its standard input and output on the null device and its
// standard error on errorOutput (the null device too when that is null), inside
// ProgramsJob: it is started suspended and runs only once the job holds it. True when
// it was started; started then holds its process and thread.
bool Start(const std::vector<std::string>& argv, HANDLE nullDevice, HANDLE errorOutput,
           PROCESS_INFORMATION& started) {
  std::string commandLine = BuildCommandLine(argv);
  if (errorOutput == nullptr)
    errorOutput = nullDevice;
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullDevice;
  startup.StartupInfo.hStdOutput = nullDevice;
  startup.StartupInfo.hStdError = errorOutput;
  DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
  InheritList inherit;
  std::vector<HANDLE> inherited = {nullDevice};
  if (errorOutput != nullDevice)
    inherited.push_back(errorOutput);
  if (inherit.Set(inherited)) {
    startup.lpAttributeList = inherit.list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
  }
  // No application name: the first word of the command line names the program, and a
  // bare name is looked up in the search path.
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup.StartupInfo, &started))
    return false;
  // Windows 7 does not nest jobs: under a job of its own that forbids leaving it (a
  // scheduler's), the program stays in that one only, which the scheduler ends with
  // the task; refusing to start it would fail every base.
  if (HANDLE job = ProgramsJob(); job != nullptr)
    AssignProcessToJobObject(job, started.hProcess);
  ResumeThread(started.hThread);
  return true;
}

HANDLE OpenNullDevice() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

// Moves what the pipe holds now into kept (up to limit bytes, the rest dropped). False
// once the pipe is closed at the other end.
bool TakeAvailable(HANDLE pipe, std::size_t limit, std::string& kept) {
  char chunk[4096];
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
      return false;
    if (available == 0)
      return true;
    DWORD got = 0;
    DWORD wanted = std::min<DWORD>(available, sizeof chunk);
    if (!ReadFile(pipe, chunk, wanted, &got, nullptr))
      return false;
    std::size_t room = limit - std::min(limit, kept.size());
    kept.append(chunk, std::min<std::size_t>(room, got));
  }
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty())
    return -1;
  HandleCloser nullDevice{OpenNullDevice()};
  if (nullDevice.handle == INVALID_HANDLE_VALUE)
    return -1;
  PROCESS_INFORMATION started{};
  if (!Start(argv, nullDevice.handle, nullptr, started))
    return -1;
  HandleCloser process{started.hProcess};
  HandleCloser thread{started.hThread};

  DWORD exitCode = 0;
  if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(started.hProcess, &exitCode))
    return -1;
  // A crash ends the program with its exception code (0xC0000005 and the like), which
  // is no exit status of its own.
  return exitCode > static_cast<DWORD>(INT_MAX) ? -1 : static_cast<int>(exitCode);
}

ProgramRun RunProgramKeepingErrors(const std::vector<std::string>& argv, long long timeLimitSeconds,
                                   std::size_t errorLimit) {
  ProgramRun run;
  if (argv.empty()) {
    run.startError = {ERROR_FILE_NOT_FOUND};
    return run;
  }
  if (Interrupted()) {
    run.interrupted = true;
    return run;
  }
  HandleCloser nullDevice{OpenNullDevice()};
  if (nullDevice.handle == INVALID_HANDLE_VALUE) {
    run.startError = LastSystemError();
    return run;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    run.startError = LastSystemError();
    return run;
  }
  HandleCloser reading{readEnd};
  HandleCloser writing{writeEnd};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION started{};
  if (!Start(argv, nullDevice.handle, writeEnd, started)) {
    run.startError = LastSystemError();
    return run;
  }
  run.started = true;
  HandleCloser process{started.hProcess};
  HandleCloser thread{started.hThread};
  CloseHandle(writing.handle);
  writing.handle = nullptr;

  // The pipe is emptied while the program runs, so that it never waits on a full one;
  // after its end, what is there is taken and nothing more is waited for. Past its time
  // limit, or once a stop is asked for, the program is killed.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeLimitSeconds) * 1000;
  HANDLE stop = InterruptionEvent();
  HANDLE watched[] = {started.hProcess, stop};
  bool open = true;
  for (;;) {
    open = open && TakeAvailable(readEnd, errorLimit, run.errorOutput);
    const bool late = timeLimitSeconds > 0 && GetTickCount64() >= deadline;
    if (late || Interrupted()) {
      run.interrupted = Interrupted();
      run.timedOut = late && !run.interrupted;
      TerminateProcess(started.hProcess, 1);
      WaitForSingleObject(started.hProcess, INFINITE);
      return run;
    }
    DWORD wait = open ? 20 : 200;
    if (const ULONGLONG now = GetTickCount64(); timeLimitSeconds > 0)
      wait = static_cast<DWORD>(std::min<ULONGLONG>(wait, deadline > now ? deadline - now : 0));
    DWORD waited = WaitForMultipleObjects(stop != nullptr ? 2 : 1, watched, FALSE, wait);
    if (waited == WAIT_OBJECT_0)
      break;
    if (waited != WAIT_TIMEOUT && waited != WAIT_OBJECT_0 + 1)
      return run;
  }
  if (open)
    TakeAvailable(readEnd, errorLimit, run.errorOutput);
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(started.hProcess, &exitCode) || exitCode > static_cast<DWORD>(INT_MAX))
    return run;
  run.exited = true;
  run.exitStatus = static_cast<int>(exitCode);
  return run;
}

std::string ExecutableDirectory() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return ".";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // the name was cut to the buffer
  }
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "." : path.substr(0, separator);
}

std::vector<std::string> RegisteredProgramPaths(const std::string& fileName) {
  const struct {
    HKEY root;
    REGSAM view;
  } registrations[] = {
      {HKEY_CURRENT_USER, 0},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
      {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
  };
  std::vector<std::string> paths;
  for (const auto& registration : registrations) {
    std::string path = RegisteredPath(registration.root, registration.view, fileName);
    if (!path.empty())
      paths.push_back(std::move(path));
  }
  return paths;
}

std::string SearchedProgramPath(const std::string& fileName) {
  return SearchedPath(fileName);
}
