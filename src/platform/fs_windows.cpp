// File system primitives on Windows, through the ANSI calls: every path is handed over
// as the Windows-1251 bytes it is, and the system's code page turns it into a name.
// A reparse point (junction, symbolic link) is never treated as a directory, so no walk
// ever goes through one.
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cstdio>

#include "platform/fs.h"

namespace {

bool HasAttribute(DWORD attributes, DWORD flag) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & flag) != 0;
}

bool IsDirectoryReparsePoint(DWORD attributes) {
  return HasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY) &&
         HasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT);
}

// Writes the attributes back without the read-only flag. True when the flag was set
// and is now cleared.
bool ClearReadOnlyAttribute(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (!HasAttribute(attributes, FILE_ATTRIBUTE_READONLY))
    return false;
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // FILE_ATTRIBUTE_NORMAL is the one way to say "no flags at all".
  return SetFileAttributesA(path.c_str(), cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared) != 0;
}

// A rename over a file fails for a moment while another program (a virus scanner, an
// indexer, a consumer of the archives) has that file open; such a failure passes.
bool IsPassingFailure(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplacePauseMilliseconds = 100;

}  // namespace

bool PathExists(const std::string& path) {
  return _access(path.c_str(), 0) == 0;
}

CreateDirResult CreateNewDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr))
    return CreateDirResult::kCreated;
  // Also the answer when a file holds the name.
  return GetLastError() == ERROR_ALREADY_EXISTS ? CreateDirResult::kNameTaken
                                                : CreateDirResult::kFailed;
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) {
  entries.clear();
  if (path.empty())
    return false;
  // A junction or link named by the path is not listed, so that a walk never goes
  // through one that has taken a directory's place; a final separator still resolves
  // it, as on POSIX.
  if (path.back() != '\\' && path.back() != '/') {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        HasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT))
      return false;
  }
  // "*.*" matches every name here, names without a dot included.
  std::string pattern = path;
  if (pattern.back() != '\\' && pattern.back() != '/')
    pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA(pattern.c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE)
    return false;
  bool complete = false;
  for (;;) {
    std::string name = found.cFileName;
    if (name != "." && name != "..") {
      bool isDirectory = HasAttribute(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) &&
                         !HasAttribute(found.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
      entries.push_back({std::move(name), isDirectory});
    }
    // FindNextFileA ends the listing both when no entry is left and on an error.
    if (!FindNextFileA(listing, &found)) {
      complete = GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  FindClose(listing);
  return complete;
}

bool DeleteFileEntry(const std::string& path) {
  // A junction or a symbolic link to a directory is itself a directory entry: it goes
  // with RemoveDirectoryA, which removes the link and never touches what it points to.
  if (IsDirectoryReparsePoint(GetFileAttributesA(path.c_str())))
    return RemoveDirectoryA(path.c_str()) != 0;
  return DeleteFileA(path.c_str()) != 0;
}

bool ClearReadOnly(const std::string& path) {
  return ClearReadOnlyAttribute(path);
}

// The entries of a directory can always be deleted on Windows; what stops the removal
// of the directory itself is its own read-only attribute, so that is cleared here.
bool MakeDirectoryWritable(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (!HasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY) ||
      HasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  if (!HasAttribute(attributes, FILE_ATTRIBUTE_READONLY))
    return true;
  return ClearReadOnlyAttribute(path);
}

bool RemoveEmptyDirectory(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    if (attempt == kReplaceAttempts || !IsPassingFailure(GetLastError()))
      return false;
    Sleep(kReplacePauseMilliseconds);
  }
}

bool ReplaceScratchFile(const std::string& from, const std::string& to) {
  return RenameOver(from, to);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, bool forWriting) {
  bytes.clear();
  std::FILE* file = OpenSharedFile(path, forWriting ? "rb+" : "rb");
  if (file == nullptr)
    return false;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes.append(chunk, got);
    if (got < sizeof chunk) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok)
    bytes.clear();
  return ok;
}

std::FILE* OpenSharedFile(const std::string& path, const char* binaryMode) {
  // _SH_DENYNO lets other processes read and write the file while it is open here. A
  // directory never opens: the runtime refuses it. Opening a pipe or a device does not
  // wait; it is refused right after.
  std::FILE* file = _fsopen(path.c_str(), binaryMode, _SH_DENYNO);
  if (file == nullptr)
    return nullptr;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    return nullptr;
  }
  // The programs the run starts get no handle of this file.
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  return file;
}

FileKind KindOfFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return FileKind::kMissing;
  if (HasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return FileKind::kOther;
  // No data access is asked for, so nothing is read or stirred; a pipe is told apart
  // from a file by the handle's type.
  HANDLE handle = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return FileKind::kMissing;
  bool regular = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return regular ? FileKind::kRegular : FileKind::kOther;
}

std::string CurrentDirectory() {
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0)
    return {};
  std::string path(size, '\0');
  DWORD written = GetCurrentDirectoryA(size, path.data());
  if (written == 0 || written >= size)
    return {};
  path.resize(written);
  return path;
}
