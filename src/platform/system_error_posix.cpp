// Failure reasons on POSIX: errno and strerror, whose texts follow the process locale.
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

SystemError LastSystemError() {
  return {static_cast<unsigned long>(errno)};
}

void SetLastSystemError(SystemError error) {
  errno = static_cast<int>(error.code);
}

std::string SystemErrorText(SystemError error) {
  std::string text = std::strerror(static_cast<int>(error.code));
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

bool IsNotFoundError(SystemError error) {
  return error.code == ENOENT || error.code == ENOTDIR;
}
