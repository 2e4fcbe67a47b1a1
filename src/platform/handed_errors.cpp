// The file system calls that hand their error back with their result: the system's
// error is taken at once after the call that failed, before anything else can change
// it, so that a caller never reads it after calls of its own.
#include "platform/durable.h"
#include "platform/fs.h"

namespace {

// result, with error set from the system when it says the call failed.
template <typename Result>
Result Handed(Result result, bool failed, SystemError& error) {
  if (failed)
    error = LastSystemError();
  return result;
}

}  // namespace

bool PathExists(const std::string& path, SystemError& error) {
  bool exists = PathExists(path);
  return Handed(exists, !exists, error);
}

CreateDirResult CreateNewDirectory(const std::string& path, SystemError& error) {
  CreateDirResult result = CreateNewDirectory(path);
  return Handed(result, result == CreateDirResult::kFailed, error);
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, SystemError& error) {
  bool listed = ListDirectory(path, entries);
  return Handed(listed, !listed, error);
}

bool RenameOver(const std::string& from, const std::string& to, SystemError& error) {
  bool renamed = RenameOver(from, to);
  return Handed(renamed, !renamed, error);
}

bool ReplaceScratchFile(const std::string& from, const std::string& to, SystemError& error) {
  bool replaced = ReplaceScratchFile(from, to);
  return Handed(replaced, !replaced, error);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, bool forWriting,
                   SystemError& error) {
  bool read = ReadWholeFile(path, bytes, forWriting);
  return Handed(read, !read, error);
}

bool FlushFileToDisk(const std::string& path, SystemError& error) {
  bool flushed = FlushFileToDisk(path);
  return Handed(flushed, !flushed, error);
}
