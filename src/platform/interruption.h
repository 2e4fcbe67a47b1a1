// A stop asked for from outside: SIGTERM, SIGINT and SIGHUP on POSIX, the console's
// control events on Windows. The handler only records what came and wakes whoever waits;
// the run acts on it where it waits for an archiver and between its bases.
#pragma once

#include <string>

// Installs the handlers, once, where a run starts.
void WatchForInterruption();

// Whether a stop was asked for since WatchForInterruption.
bool Interrupted();

// What asked for it: the signal's number (POSIX) or the control event's name (Windows);
// empty when nothing did.
std::string InterruptionName();

#ifdef _WIN32
// An event that is set once a stop is asked for; null before WatchForInterruption.
void* InterruptionEvent();
#else
// A descriptor that becomes readable once a stop is asked for, and stays so; -1 before
// WatchForInterruption.
int InterruptionDescriptor();
#endif
