// The stop signals on POSIX. The handler stores the signal and writes one byte into a
// pipe that the wait on an archiver polls; it never reads the pipe back, so once a stop
// has come the pipe stays readable.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/interruption.h"

namespace {

// Lock-free, so the handler may store it; read by every thread that runs a base.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int wakeRead = -1;
int wakeWrite = -1;

extern "C" void RecordStop(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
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
  const int signal = stopSignal.load();
  return signal == 0 ? std::string() : std::to_string(signal);
}

int InterruptionDescriptor() {
  return wakeRead;
}
