// Durable replacement on Windows. The archiver (WinRAR) may leave the packed archive in
// the system's cache; it is flushed here before the rename, which MoveFileExA writes
// through.
#include <windows.h>

#include "platform/durable.h"

bool FlushFileToDisk(const std::string& path) {
  // FlushFileBuffers needs a handle with write access.
  HANDLE handle = CreateFileA(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool flushed = FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  return flushed;
}

bool SyncDirectory(const std::string&) {
  return true;
}

void GiveOwnerAndMode(const std::string&, const std::string&) {}
