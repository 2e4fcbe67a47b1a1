// Held directories on Windows: a handle of the directory that shares everything but
// deletion, so that every handle asking for delete access (a removal of the directory,
// another run's question whether it is held) fails while it is open. The system closes
// it when the process ends; it is not inherited. A run holds only a directory it has
// just created, or a leftover that no one held when it asked, so a directory that a
// run works in is never held by another.
#include <windows.h>

#include "platform/directory_lock.h"
#include "platform/remove_tree.h"

HeldDirectory::~HeldDirectory() {
  ReleaseHeldDirectory(*this);
}

namespace {

// What a failed open says about the directory: another process holds it (or it is on
// its way out), or the hold cannot be tried.
LockResult FailedOpen() {
  DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                 error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
             ? LockResult::kHeldElsewhere
             : LockResult::kFailed;
}

constexpr DWORD kDirectoryFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

}  // namespace

LockResult TryHoldDirectory(const std::string& path, HeldDirectory& held) {
  ReleaseHeldDirectory(held);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return FailedOpen();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return LockResult::kFailed;
  // First the question whether a removal would be let through: a holder's handle
  // shares everything but deletion, so asking for delete access fails while it is open.
  HANDLE probe =
      CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, kDirectoryFlags, nullptr);
  if (probe == INVALID_HANDLE_VALUE)
    return FailedOpen();
  CloseHandle(probe);
  // The hold itself asks for read access only, so that listings of the directory (which
  // do not all share deletion) still open, and shares everything but deletion.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, kDirectoryFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return FailedOpen();
  held.handle = reinterpret_cast<std::intptr_t>(handle);
  return LockResult::kTaken;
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
