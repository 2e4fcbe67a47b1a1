// Starting programs on POSIX: fork and execv with an argument vector, never a shell.
// Between the two the child only makes async-signal-safe calls.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/interruption.h"
#include "platform/process.h"

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
};

// The child's side of a start. It sees the null device on its standard streams
// (standard error may go to errorPipe instead), so that nothing it prints reaches the
// console of an unattended run; the stop signals and SIGPIPE at their defaults and an
// empty signal mask, whatever the run has set; a process group of its own, so that a
// kill reaches whatever it starts; and SIGKILL once its parent dies. A parent that died
// before that was set is seen by the parent's pid changing. Why exec failed goes back
// through report.
[[noreturn]] void BecomeProgram(char* const* argv, int errorPipe, int report, pid_t parent) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
    sigaction(signal, &standard, nullptr);
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
    _exit(127);
  int error = 0;
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
      dup2(errorPipe >= 0 ? errorPipe : null, 2) < 0) {
    error = errno;
  } else {
    sigset_t empty;
    sigemptyset(&empty);
    sigprocmask(SIG_SETMASK, &empty, nullptr);
    execv(argv[0], argv);
    error = errno;
  }
  [[maybe_unused]] ssize_t written = write(report, &error, sizeof error);
  _exit(127);
}

// Starts the program; its pid, or -1 with startError set. Every signal is blocked
// across the fork, so that no handler of the run's runs in the child.
pid_t Start(const std::vector<std::string>& argv, int errorPipe, SystemError& startError) {
  std::vector<char*> pointers = Pointers(argv);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    startError = LastSystemError();
    return -1;
  }
  Descriptor reportRead{ends[0]};
  Descriptor reportWrite{ends[1]};
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0)
    BecomeProgram(pointers.data(), errorPipe, reportWrite.fd, parent);
  const int forkError = errno;
  if (child > 0)
    setpgid(child, child);  // the child does so too: a kill finds the group either way
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  reportWrite.Close();
  if (child < 0) {
    startError = {static_cast<unsigned long>(forkError)};
    return -1;
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(reportRead.fd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    startError = {static_cast<unsigned long>(error)};
    return -1;
  }
  return child;
}

// Moves what the pipe holds now into kept (up to limit bytes, the rest dropped). False
// once the pipe is closed at the other end or broken.
bool TakeAvailable(int fd, std::size_t limit, std::string& kept, int reads) {
  char chunk[4096];
  for (int n = 0; n < reads; ++n) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      std::size_t room = limit - std::min(limit, kept.size());
      kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
  return true;
}

// A descriptor that becomes readable when the child ends; none (-1) where the system
// has no such thing, and the wait sees the end at its next wake-up.
int ProcessDescriptor(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  return -1;
#endif
}

// Waits for the child, reading its standard error (errorPipe, or none) meanwhile, and
// kills its process group when its time is up or a stop is asked for. The wait wakes
// when the child ends, or at least every 50 ms to see whether it has: its standard
// error closes before it can be waited for, and an end seen only at the next wake-up
// would cost every archiver call up to 50 ms.
void Supervise(pid_t child, int errorPipe, std::size_t errorLimit, long long timeLimitSeconds,
               ProgramRun& run) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeLimitSeconds);
  const Descriptor ended{ProcessDescriptor(child)};
  bool open = errorPipe >= 0;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child)
      break;
    if (done < 0 && errno != EINTR)
      return;
    const bool late = timeLimitSeconds > 0 && Clock::now() >= deadline;
    if (late || Interrupted()) {
      run.timedOut = late && !Interrupted();
      run.interrupted = Interrupted();
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
          return;
      }
      break;
    }
    auto wait = std::chrono::milliseconds(50);
    if (timeLimitSeconds > 0) {
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
      wait = std::max(wait, std::chrono::milliseconds(0));
    }
    pollfd ready[3] = {{open ? errorPipe : -1, POLLIN, 0},
                       {InterruptionDescriptor(), POLLIN, 0},
                       {ended.fd, POLLIN, 0}};
    if (poll(ready, 3, static_cast<int>(wait.count())) > 0 && open &&
        (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
      open = TakeAvailable(errorPipe, errorLimit, run.errorOutput, 1);
  }
  // After the end, only what is there now: a program it left running may hold the pipe.
  if (open)
    TakeAvailable(errorPipe, errorLimit, run.errorOutput, 64);
  if (WIFEXITED(status) && !run.timedOut && !run.interrupted) {
    run.exited = true;
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
}

ProgramRun Execute(const std::vector<std::string>& argv, bool keepErrors,
                   long long timeLimitSeconds, std::size_t errorLimit) {
  ProgramRun run;
  if (argv.empty()) {
    run.startError = {static_cast<unsigned long>(ENOENT)};
    return run;
  }
  if (Interrupted()) {
    run.interrupted = true;
    return run;
  }
  Descriptor readEnd;
  Descriptor writeEnd;
  if (keepErrors) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      run.startError = LastSystemError();
      return run;
    }
    readEnd.fd = ends[0];
    writeEnd.fd = ends[1];
  }
  pid_t child = Start(argv, writeEnd.fd, run.startError);
  if (child < 0)
    return run;
  run.started = true;
  writeEnd.Close();
  if (readEnd.fd >= 0)
    fcntl(readEnd.fd, F_SETFL, fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
  Supervise(child, readEnd.fd, errorLimit, timeLimitSeconds, run);
  return run;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  ProgramRun run = Execute(argv, /*keepErrors=*/false, 0, 0);
  return run.exited ? run.exitStatus : -1;
}

ProgramRun RunProgramKeepingErrors(const std::vector<std::string>& argv, long long timeLimitSeconds,
                                   std::size_t errorLimit) {
  return Execute(argv, /*keepErrors=*/true, timeLimitSeconds, errorLimit);
}

std::string ExecutableDirectory() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0)
      return ".";
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
