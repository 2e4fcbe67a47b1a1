// The stop signals on POSIX. The handler stores the signal and writes one byte into a
// pipe that the wait on an archiver polls; it never reads the pipe back, so once a stop
// has come the pipe stays readable.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/interruption.h"

namespace {

volatile sig_atomic_t stopSignal = 0;
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void RecordStop(int signal) {
  if (stopSignal == 0)
    stopSignal = signal;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(wakeWrite, &byte, 1);
  errno = saved;
}

}  // namespace

void WatchForInterruption() {
  if (wakeRead >= 0)
    return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  wakeRead = ends[0];
  wakeWrite = ends[1];
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // A signal that the run was started ignoring (nohup, a shell's background job) stays
  // ignored: whoever started it asked for that.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      continue;
    sigaction(signal, &action, nullptr);
  }
}

bool Interrupted() {
  return stopSignal != 0;
}

std::string InterruptionName() {
  return stopSignal == 0 ? std::string() : std::to_string(stopSignal);
}

int InterruptionDescriptor() {
  return wakeRead;
}
