// Failure reasons on Windows: the last error code and the system's message for it, in
// the ANSI code page.
#include <windows.h>

#include "platform/system_error.h"

SystemError LastSystemError() {
  return {GetLastError()};
}

void SetLastSystemError(SystemError error) {
  SetLastError(static_cast<DWORD>(error.code));
}

std::string SystemErrorText(SystemError error) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr)
    text.assign(buffer, length);
  if (buffer != nullptr)
    LocalFree(buffer);
  // The system's messages end in a full stop and CR LF; some hold a line break inside.
  for (char& c : text) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty())
    text = "error " + std::to_string(error.code);
  return text;
}

bool IsNotFoundError(SystemError error) {
  return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND ||
         error.code == ERROR_INVALID_NAME || error.code == ERROR_BAD_NETPATH;
}
