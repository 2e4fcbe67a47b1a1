// File system primitives on POSIX. Nothing here follows a symbolic link unless the
// operation is about the file a path names (opening, reading).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/path.h"

namespace {

// Closes a descriptor when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0)
      close(fd);
  }
};

struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir != nullptr)
      closedir(dir);
  }
};

// Whether an entry is a real directory; a link to one is not.
bool IsRealDirectory(const std::string& directory, const dirent& entry) {
#ifdef _DIRENT_HAVE_D_TYPE
  if (entry.d_type != DT_UNKNOWN)
    return entry.d_type == DT_DIR;
#endif
  struct stat info;
  std::string path = JoinPath(directory, entry.d_name);
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ClearAndFail(std::string& bytes) {
  bytes.clear();
  return false;
}

// Opens a regular file (a link to one followed) with the flags, close-on-exec, so that
// the programs the run starts get no descriptor of it. The open never waits: a FIFO
// without a writer, or a device, opens at once and is then refused, as is a directory or
// a socket; a terminal in a file's place never becomes the run's controlling terminal.
// -1 with errno set on failure (EISDIR for a directory, EINVAL for anything
// else that is not a regular file).
int OpenRegularFile(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0)
    return -1;
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  // Reads and writes of the file itself block as usual.
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

CreateDirResult CreateNewDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0)
    return CreateDirResult::kCreated;
  // EEXIST also covers a file and a dangling link of that name.
  return errno == EEXIST ? CreateDirResult::kNameTaken : CreateDirResult::kFailed;
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) {
  entries.clear();
  // A link named by the path is not listed, so that a walk never goes through one that
  // has taken a directory's place; a final "/" still resolves it, as lookups do.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  DirCloser listing{fdopendir(fd)};
  if (listing.dir == nullptr) {
    close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    dirent* entry = readdir(listing.dir);
    if (entry == nullptr)
      return errno == 0;
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    entries.push_back({std::move(name), IsRealDirectory(path, *entry)});
  }
}

bool DeleteFileEntry(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

// A file's own mode never stops its deletion on POSIX; the directory's does.
bool ClearReadOnly(const std::string&) {
  return false;
}

bool MakeDirectoryWritable(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  mode_t wanted = (info.st_mode & 07777) | S_IRWXU;
  if (wanted == (info.st_mode & 07777))
    return true;
  // Refuses a link that has taken the directory's place since the lstat.
  return fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool ReplaceScratchFile(const std::string& from, const std::string& to) {
  // The old one goes only when there is a new one to take its place.
  struct stat info;
  if (lstat(from.c_str(), &info) != 0)
    return false;
  if (unlink(to.c_str()) != 0 && errno != ENOENT)
    return false;
  return RenameOver(from, to);
}

namespace {

// A large buffer is filled front to back at once. Linux is asked to back it with huge
// pages where it can: for a data file of hundreds of megabytes that saves nearly all of
// its page faults, which cost more than the reading itself.
void AskForHugePages(const char* memory, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  if (size < 4 * kHugePage)
    return;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, bool forWriting) {
  bytes.clear();
  FdCloser file{OpenRegularFile(path, forWriting ? O_RDWR : O_RDONLY)};
  if (file.fd < 0)
    return false;
  struct stat info;
  if (fstat(file.fd, &info) != 0)
    return false;
  // One allocation of the size the file has now (a file that grows meanwhile is read on
  // to its end), filled from a chunk that stays in the cache: cheaper than zeroing the
  // whole string first and reading over it.
  if (info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    AskForHugePages(bytes.data(), bytes.capacity());
  }
  std::vector<char> chunk(1 << 20);
  for (;;) {
    ssize_t got = read(file.fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return ClearAndFail(bytes);
    if (got == 0)
      return true;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

std::FILE* OpenSharedFile(const std::string& path, const char* binaryMode) {
  // Every open on POSIX lets others open the file too.
  const std::string_view mode = binaryMode;
  int flags = mode.front() == 'r' ? O_RDONLY : O_WRONLY;
  if (mode.find('+') != std::string_view::npos)
    flags = O_RDWR;
  if (mode.front() == 'a')
    flags |= O_CREAT | O_APPEND;
  if (mode.front() == 'w')
    flags |= O_CREAT;
  int fd = OpenRegularFile(path, flags);
  if (fd < 0)
    return nullptr;
  // Truncated only once it is known to be a regular file, and only when it holds
  // something: ext4 writes a file truncated to nothing through to the disk when it is
  // closed, which a new file in a work directory, soon packed and deleted, must not cost.
  struct stat info;
  if (mode.front() == 'w' && (fstat(fd, &info) != 0 || info.st_size != 0) &&
      ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, binaryMode);
  if (file == nullptr)
    close(fd);
  return file;
}

FileKind KindOfFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return FileKind::kMissing;
  return S_ISREG(info.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}
