// Starting programs on POSIX: posix_spawn with an argument vector, never a shell.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process.h"

extern char** environ;

namespace {

// Owns the spawn attributes and file actions for the length of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool ready = false;

  SpawnSetup() {
    if (posix_spawn_file_actions_init(&actions) != 0)
      return;
    if (posix_spawnattr_init(&attributes) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    ready = true;
  }
  ~SpawnSetup() {
    if (!ready)
      return;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
};

// The child sees the null device on its standard streams (standard error may go to a
// pipe instead, errorPipe), so that nothing it prints reaches the console of an
// unattended run, and an empty signal mask with SIGPIPE at its default, whatever the
// run itself has blocked or ignored.
bool Prepare(SpawnSetup& setup, int errorPipe = -1) {
  if (!setup.ready)
    return false;
  const int flags[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    int result =
        fd == 2 && errorPipe >= 0
            ? posix_spawn_file_actions_adddup2(&setup.actions, errorPipe, fd)
            : posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", flags[fd], 0);
    if (result != 0)
      return false;
  }
  sigset_t empty;
  sigset_t defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  return posix_spawnattr_setsigmask(&setup.attributes, &empty) == 0 &&
         posix_spawnattr_setsigdefault(&setup.attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

std::vector<char*> Pointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for the child; false when waiting failed.
bool Wait(pid_t child, int& status) {
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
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

// Reads the child's standard error until the pipe is closed, or the child has ended
// and nothing more is there right now (a program it left running may hold the pipe:
// after the end, only a bounded amount more is read). Keeps the first `limit` bytes.
void ReadErrors(int fd, pid_t child, std::size_t limit, std::string& kept, int& status,
                bool& ended) {
  constexpr int kReadsAfterTheEnd = 64;
  char chunk[4096];
  for (int afterTheEnd = 0; afterTheEnd < kReadsAfterTheEnd; afterTheEnd += ended ? 1 : 0) {
    pollfd ready{fd, POLLIN, 0};
    int count = poll(&ready, 1, ended ? 0 : 50);
    if (count < 0 && errno != EINTR)
      return;
    if (count > 0) {
      ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        std::size_t room = limit - std::min(limit, kept.size());
        kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR))
        return;
    } else if (ended) {
      return;
    }
    if (!ended) {
      pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child)
        ended = true;
      else if (done < 0 && errno != EINTR)
        return;
    }
  }
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty())
    return -1;
  std::vector<char*> pointers = Pointers(argv);
  SpawnSetup setup;
  if (!Prepare(setup))
    return -1;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0].c_str(), &setup.actions, &setup.attributes, pointers.data(),
                  environ) != 0)
    return -1;
  int status = 0;
  if (!Wait(child, status))
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunProgramKeepingErrors(const std::vector<std::string>& argv, std::size_t errorLimit) {
  ProgramRun run;
  if (argv.empty()) {
    run.startError = {static_cast<unsigned long>(ENOENT)};
    return run;
  }
  std::vector<char*> pointers = Pointers(argv);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    run.startError = LastSystemError();
    return run;
  }
  Descriptor readEnd{ends[0]};
  Descriptor writeEnd{ends[1]};
  SpawnSetup setup;
  if (!Prepare(setup, writeEnd.fd)) {
    run.startError = LastSystemError();
    return run;
  }
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[0].c_str(), &setup.actions, &setup.attributes,
                            pointers.data(), environ);
  if (spawned != 0) {
    run.startError = {static_cast<unsigned long>(spawned)};
    return run;
  }
  run.started = true;
  writeEnd.Close();
  fcntl(readEnd.fd, F_SETFL, fcntl(readEnd.fd, F_GETFL) | O_NONBLOCK);
  int status = 0;
  bool ended = false;
  ReadErrors(readEnd.fd, child, errorLimit, run.errorOutput, status, ended);
  readEnd.Close();
  if (!ended && !Wait(child, status))
    return run;
  if (WIFEXITED(status)) {
    run.exited = true;
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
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
