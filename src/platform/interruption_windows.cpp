// The console's control events on Windows. The handler runs on a thread of its own: it
// stores the event and sets an event object that the wait on an archiver watches. For a
// closed console, a logoff or a shutdown the system ends the process once the handler
// returns, so the handler then waits, and the run's own end (which ends the process
// with its exit status) comes first.
#include <windows.h>

#include <atomic>

#include "platform/interruption.h"

namespace {

std::atomic<bool> claimed{false};
std::atomic<DWORD> stopEvent{0};
std::atomic<bool> stopped{false};
HANDLE wake = nullptr;

BOOL WINAPI RecordStop(DWORD event) {
  if (!claimed.exchange(true)) {
    stopEvent = event;
    stopped = true;
  }
  if (wake != nullptr)
    SetEvent(wake);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void WatchForInterruption() {
  if (wake != nullptr)
    return;
  wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(RecordStop, TRUE);
}

bool Interrupted() {
  return stopped;
}

std::string InterruptionName() {
  if (!stopped)
    return {};
  switch (stopEvent.load()) {
    case CTRL_C_EVENT:
      return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT:
      return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT:
      return "CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT:
      return "CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT:
      return "CTRL_SHUTDOWN_EVENT";
  }
  return std::to_string(stopEvent.load());
}

void* InterruptionEvent() {
  return wake;
}
