// Held directories on Windows: a handle of the directory that asks for delete access
// and shares everything but deletion, so that every other such handle, and every
// removal of the directory, fails while it is open. The system closes it when the
// process ends; it is not inherited.
#include <windows.h>

#include "platform/directory_lock.h"
#include "platform/remove_tree.h"

HeldDirectory::~HeldDirectory() {
  ReleaseHeldDirectory(*this);
}

HoldResult TryHoldDirectory(const std::string& path, HeldDirectory& held) {
  ReleaseHeldDirectory(held);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND
               ? HoldResult::kHeldElsewhere
               : HoldResult::kFailed;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return HoldResult::kFailed;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                   error == ERROR_FILE_NOT_FOUND
               ? HoldResult::kHeldElsewhere
               : HoldResult::kFailed;
  }
  held.handle = reinterpret_cast<std::intptr_t>(handle);
  return HoldResult::kTaken;
}

void ReleaseHeldDirectory(HeldDirectory& held) {
  if (held.handle != -1)
    CloseHandle(reinterpret_cast<HANDLE>(held.handle));
  held.handle = -1;
}

void RemoveHeldDirectory(const std::string& path, HeldDirectory& held) {
  // The hold keeps the emptied directory itself from going: it goes once the hold is
  // dropped. Meanwhile its name stays taken, and a fresh directory of another run under
  // that name would be held, and so safe from this removal.
  RemoveTree(path);
  ReleaseHeldDirectory(held);
  std::string directory = path;
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
    directory.pop_back();
  RemoveDirectoryA(directory.c_str());
}
