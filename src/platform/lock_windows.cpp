// Locks on Windows. A file: LockFileEx on one byte at the far end of the 64-bit offset
// range, where no data ever lies, so that readers and appenders are never stopped. A
// directory: a handle without delete sharing, which makes every other such handle, and
// every removal of the directory, fail while it is open. The system drops both when the handle is
// closed, at the latest when the process ends; the handles are not inherited.
#include <io.h>
#include <windows.h>

#include "platform/lock.h"

namespace {

constexpr DWORD kLockedOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockedOffsetLow = 0xFFFFFFFE;

}  // namespace

LockResult TryLockFile(std::FILE* file) {
  if (file == nullptr)
    return LockResult::kFailed;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE)
    return LockResult::kFailed;
  OVERLAPPED where{};
  where.Offset = kLockedOffsetLow;
  where.OffsetHigh = kLockedOffsetHigh;
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return LockResult::kTaken;
  DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::kHeldElsewhere
                                                                    : LockResult::kFailed;
}

DirectoryLock::~DirectoryLock() {
  ReleaseDirectoryLock(*this);
}

LockResult TryLockDirectory(const std::string& path, DirectoryLock& lock) {
  ReleaseDirectoryLock(lock);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return LockResult::kFailed;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    SetLastError(ERROR_DIRECTORY);
    return LockResult::kFailed;
  }
  // Asking for delete access while sharing everything but deletion: a second such
  // handle conflicts with this one, whoever opens it.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? LockResult::kHeldElsewhere
                                                     : LockResult::kFailed;
  lock.handle = reinterpret_cast<std::intptr_t>(handle);
  return LockResult::kTaken;
}

void ReleaseDirectoryLock(DirectoryLock& lock) {
  if (lock.handle != -1)
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  lock.handle = -1;
}
