// Locks on Windows: LockFileEx on one byte at the far end of the 64-bit offset range,
// where no data ever lies, so that readers and appenders are never stopped. The system
// drops it when the handle is closed, at the latest when the process ends; the handles
// are not inherited.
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
