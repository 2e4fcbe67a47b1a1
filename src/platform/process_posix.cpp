// Starting programs on POSIX: posix_spawn with an argument vector, never a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

// The child sees the null device on its three standard streams, so that nothing it
// prints reaches the console of an unattended run, and an empty signal mask with
// SIGPIPE at its default, whatever the run itself has blocked or ignored.
bool Prepare(SpawnSetup& setup) {
  if (!setup.ready)
    return false;
  const int flags[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", flags[fd], 0) != 0)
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

}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
  if (argv.empty())
    return -1;
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);

  SpawnSetup setup;
  if (!Prepare(setup))
    return -1;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0].c_str(), &setup.actions, &setup.attributes, pointers.data(),
                  environ) != 0)
    return -1;

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// An installed exfilter keeps exarc, its private helper, in a directory of its own
// (EXFILTER_LIBEXEC_FROM_BIN, relative to exfilter's), and that one is taken first, so
// that another program called exarc beside an installed exfilter is never started.
// The build tree keeps both programs side by side.
std::string ArchiverPath() {
  const std::string directory = ExecutableDirectory();
  std::string installed = std::filesystem::path(directory + "/" EXFILTER_LIBEXEC_FROM_BIN "/exarc")
                              .lexically_normal()
                              .string();
  if (access(installed.c_str(), X_OK) == 0)
    return installed;
  return directory + "/exarc";
}
