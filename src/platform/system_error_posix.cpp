// Failure reasons on POSIX: errno and strerror, whose texts follow the process locale.
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/system_error.h"

SystemError LastSystemError() {
  return {static_cast<unsigned long>(errno)};
}

void SetLastSystemError(SystemError error) {
  errno = static_cast<int>(error.code);
}

std::string SystemErrorText(SystemError error) {
  std::string_view text = std::strerror(static_cast<int>(error.code));
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

bool IsNotFoundError(SystemError error) {
  return error.code == ENOENT || error.code == ENOTDIR;
}
