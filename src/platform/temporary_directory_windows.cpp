// The private temporary directory on Windows: a fresh directory in the user's own
// temporary directory, whose access list already keeps other users out.
#include <windows.h>

#include <string>

#include "platform/temporary_directory.h"

bool CreatePrivateTemporaryDirectory(std::string_view stem, std::string& path) {
  char root[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof root, root);
  if (length == 0 || length > MAX_PATH)
    return false;
  const std::string base =
      std::string(root, length) + std::string(stem) + std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned attempt = 0; attempt < 100000; ++attempt) {
    std::string candidate = base + std::to_string(attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return false;
}
