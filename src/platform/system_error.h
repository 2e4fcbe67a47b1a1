// The reason a platform call failed, as the system gives it: errno on POSIX, the last
// error code on Windows (where the C runtime's calls set it too).
#pragma once

#include <string>

struct SystemError {
  unsigned long code = 0;
};

// The error of the call that failed last; taken at once, before another call can
// change it.
SystemError LastSystemError();

// Makes error the one that LastSystemError gives next.
void SetLastSystemError(SystemError error);

// Whether the error says that nothing exists at the path (or at a directory on it).
bool IsNotFoundError(SystemError error);

// The system's own description of the error, in the system's code page (Windows-1251
// where the Russian locale is set), on one line and without a final full stop.
std::string SystemErrorText(SystemError error);
