// File system primitives the run needs. Paths are byte strings in the system's code
// page (Windows-1251), handed to the platform unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system_error.h"

// True when the path names something that exists, a link followed, as the runtime's
// existence test does: a dangling link names nothing. When false, LastSystemError says
// why.
bool PathExists(const std::string& path);
// The same, with the system's reason in error when false.
bool PathExists(const std::string& path, SystemError& error);

enum class CreateDirResult { kCreated, kNameTaken, kFailed };

// Creates one directory; kNameTaken when something of that name already exists,
// kFailed for every other failure (missing parent, no permission, name too long).
CreateDirResult CreateNewDirectory(const std::string& path);
// The same, with the system's reason in error for kFailed.
CreateDirResult CreateNewDirectory(const std::string& path, SystemError& error);

struct DirEntry {
  std::string name;
  // A real directory: a symbolic link or junction is never reported as a directory,
  // so a walk over entries never follows one.
  bool isDirectory = false;
};

// Lists the entries of a directory, "." and ".." left out. False when the directory
// cannot be listed (missing, not a directory, no permission).
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries);
// The same, with the system's reason in error when false.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries, SystemError& error);

// Deletes a file or a link itself (never what a link points to).
bool DeleteFileEntry(const std::string& path);

// Clears what stops a deletion of the file: the read-only attribute on Windows.
// True when something was changed.
bool ClearReadOnly(const std::string& path);

// Makes a directory's own entries deletable: on POSIX, where deleting depends on the
// directory's permission, adds write and search permission for the owner.
bool MakeDirectoryWritable(const std::string& path);

// Removes an empty directory.
bool RemoveEmptyDirectory(const std::string& path);

// Moves a file over another one on the same volume in one step; readers of the old
// file never see a half-written one.
bool RenameOver(const std::string& from, const std::string& to);
// The same, with the system's reason in error when false.
bool RenameOver(const std::string& from, const std::string& to, SystemError& error);

// Puts a file in another one's place where neither has to survive a crash (files of a
// work directory). On POSIX the old one is deleted first: a rename over an existing file
// makes ext4 write the new file's data through to the disk at once.
bool ReplaceScratchFile(const std::string& from, const std::string& to);
// The same, with the system's reason in error when false.
bool ReplaceScratchFile(const std::string& from, const std::string& to, SystemError& error);

// Reads a whole file as raw bytes. With forWriting the file is opened for reading and
// writing, so that a file that could not be rewritten fails here already. False when it
// cannot be opened or read, and for anything but a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool forWriting = false);
// The same, with the system's reason in error when false.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool forWriting,
                   SystemError& error);

// Opens a file with the C library's binary mode string ("rb", "rb+", "ab+", "wb+"),
// sharing it with other processes for reading and writing; the programs the run starts
// get no handle of it. Only a regular file (a link to one followed) opens: a FIFO, a
// device, a socket or a directory is refused at once, never waited for, read or
// written. Null on failure.
std::FILE* OpenSharedFile(const std::string& path, const char* binaryMode);

// The process's current directory; empty when it cannot be told.
std::string CurrentDirectory();

enum class FileKind {
  kMissing,  // nothing there (a dangling link included), or it cannot be looked at
  kRegular,  // a regular file, or a link to one
  kOther,    // a directory, FIFO, device or socket
};

// What the path names, a link followed. Nothing is opened, so a FIFO or a device in its
// place is neither waited for nor stirred.
FileKind KindOfFile(const std::string& path);
