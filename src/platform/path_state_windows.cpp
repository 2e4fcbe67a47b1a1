// Path states on Windows, through the ANSI calls. Whether a directory takes new
// entries is asked by opening it for exactly those rights, which the system grants or
// refuses by its access list as it would for a creation; nothing is created.
#include <windows.h>

#include "platform/path_state.h"

namespace {

// Opens only what already exists and closes it at once, so the answer is the system's own. Sharing
// everything lets the probe succeed beside other handles that allow it; a holder that denies the
// requested access makes it false.
bool CanOpen(const std::string& path, DWORD access, DWORD flags) {
  HANDLE handle =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  return true;
}

std::uint64_t SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined:
  // high 1 and low 5 give 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The volume and file index of a directory, a link or junction followed.
bool DirectoryIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for metadata only, so no right to read the contents is needed; a directory opens
  // only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  // A plain file opens here too, and is turned away by its attributes.
  return known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

PathState InspectPath(const std::string& path) {
  PathState state;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return state;
  state.exists = true;
  state.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  state.isRegularFile = !state.isDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  if (state.isRegularFile) {
    state.size = SizeOf(data);
    // The read-only attribute settles the answer before any open is tried.
    state.writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0 &&
                     CanOpen(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  } else if (state.isDirectory) {
    // All three rights must be granted together: a directory that takes new entries but refuses
    // deleting them counts as not writable.
    state.writable = CanOpen(path, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD,
                             FILE_FLAG_BACKUP_SEMANTICS);
  }
  return state;
}

bool SameDirectory(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION other;
  // A file index is unique only within its volume, so the serial number must match too. Neither
  // structure is read unless both lookups succeeded.
  return DirectoryIdentity(first, one) && DirectoryIdentity(second, other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

bool FileSystemSpace(const std::string& path, std::uint64_t& available, std::uint64_t& total) {
  ULARGE_INTEGER free;
  ULARGE_INTEGER size;
  // The first figure is what the caller may use, quotas included; on failure both outputs stay
  // untouched.
  if (!GetDiskFreeSpaceExA(path.c_str(), &free, &size, nullptr))
    return false;
  available = free.QuadPart;
  total = size.QuadPart;
  return true;
}

bool IsRunnableProgram(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // Attributes alone decide, and nothing is opened.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RegularFileSize(const std::string& path, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // These attributes are a link's own, so the reparse point test keeps links out of MeasureTree's
  // sum.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  size = SizeOf(data);
  return true;
}
