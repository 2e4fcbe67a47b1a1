// exarc e: the regular files of an archive into a work directory, under their bare names.
#include "exarc/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "exarc/deferred_files.h"
#include "exarc/descriptor.h"
#include "exarc/entry_names.h"
#include "exarc/gzip_check.h"
#include "exarc/gzip_reader.h"
#include "exarc/names.h"
#include "exarc/report.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

// A RAR 5 archive that is cut off at an entry boundary reads as complete; only its
// end-of-archive block (last volume) tells.
constexpr unsigned char kRar5EndBlock[] = {0x1D, 0x77, 0x56, 0x51, 0x03, 0x05, 0x04, 0x00};

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// The formats are named one by one: the catch-all would bring the streaming ZIP reader
// (which takes a ZIP cut before its central directory as complete), the "empty" format
// (any 0-byte file) and mtree (a text file that copies any file of the machine in). ar
// is left out too: it has no end mark and no checksums, so an ar archive cut between
// two members reads as complete, and the members binutils' ar writes come without a
// file type and would all be skipped.
bool RegisterFormats(archive* a) {
  using Register = int (*)(archive*);
  constexpr Register kFormats[] = {
      archive_read_support_format_7zip,
      archive_read_support_format_cab,
      archive_read_support_format_cpio,
      archive_read_support_format_iso9660,
      archive_read_support_format_lha,
      archive_read_support_format_rar,
      archive_read_support_format_rar5,
      archive_read_support_format_tar,
      archive_read_support_format_xar,
      archive_read_support_format_zip_seekable,
      // A compressed single file (plain .gz and the like); see IsTrustedFormat.
      archive_read_support_format_raw,
  };
  for (Register add : kFormats) {
    if (add(a) != ARCHIVE_OK)
      return false;
  }
  return archive_read_support_filter_all(a) == ARCHIVE_OK;
}

int BaseFormat(archive* a) {
  return archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
}

// The raw reader takes any input whatever as one file; it is only trusted under a
// decompression filter, which checks its own data (the lowest filter, "none", is the
// file itself).
bool IsTrustedFormat(archive* a) {
  return BaseFormat(a) != ARCHIVE_FORMAT_RAW || archive_filter_count(a) >= 2;
}

// True when the last 8 bytes of the file are the RAR 5 end-of-archive block.
bool EndsWithRar5EndBlock(const std::string& archive_path) {
  FileDescriptor file(open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status;
  if (file.fd < 0 || fstat(file.fd, &status) != 0 ||
      status.st_size < static_cast<off_t>(sizeof kRar5EndBlock))
    return false;
  unsigned char tail[sizeof kRar5EndBlock];
  return pread(file.fd, tail, sizeof tail, status.st_size - sizeof tail) ==
             static_cast<ssize_t>(sizeof tail) &&
         std::memcmp(tail, kRar5EndBlock, sizeof tail) == 0;
}

// libarchive's gzip reader never compares a member's trailer with its data: the file
// itself is checked once more when it is gzip data, and gzip data under another filter,
// which could not be, is refused.
bool GzipDataChecked(archive* a, const std::string& archive_path) {
  int count = archive_filter_count(a);
  for (int i = 0; i < count; ++i) {
    if (archive_filter_code(a, i) != ARCHIVE_FILTER_GZIP)
      continue;
    // The last filter is the file itself ("none"); the one before it reads the file.
    if (i != count - 2) {
      ReportFailure(archive_path, "gzip data inside other compressed data");
      return false;
    }
    return GzipMembersAreIntact(archive_path);
  }
  return true;
}

// Opens `name` in the work directory for writing, never through a link. Whatever is
// there but a plain file of one name (a symbolic link, a FIFO, a device, or a hard link
// to a file that may lie outside the work directory) is removed first and the file is
// created afresh. O_NONBLOCK keeps a FIFO planted in between from blocking the open.
int OpenOutputFile(int directory, const std::string& name) {
  const char* path = name.c_str();
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  struct stat status;
  if (fstatat(directory, path, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
      if (unlinkat(directory, path, 0) != 0)
        return -1;
      flags = (flags & ~O_TRUNC) | O_EXCL;
    }
  } else if (errno != ENOENT) {
    return -1;
  }
  int fd = openat(directory, path, flags, 0644);
  if (fd < 0)
    return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads the current entry's data to its end, each block to `fd` unless it is -1.
// libarchive checks sizes and CRCs as the data goes by and reports a fault as a
// negative result, also a mere warning.
bool CopyEntryData(archive* a, int fd, std::vector<char>& buffer, const std::string& subject) {
  for (;;) {
    la_ssize_t size = archive_read_data(a, buffer.data(), buffer.size());
    if (size == 0)
      return true;
    if (size < 0) {
      ReportArchiveFailure(subject, a);
      return false;
    }
    if (fd >= 0 && !WriteAll(fd, buffer.data(), static_cast<size_t>(size))) {
      ReportSystemFailure(subject);
      return false;
    }
  }
}

// Writes the current entry's data to `name` in `directory`; `shown` names it in the
// error lines.
bool ExtractEntry(archive* a, int directory, const std::string& name, const std::string& shown,
                  std::vector<char>& buffer, const std::string& archive_path) {
  FileDescriptor output(OpenOutputFile(directory, name));
  if (output.fd < 0) {
    ReportSystemFailure(shown);
    return false;
  }
  if (!CopyEntryData(a, output.fd, buffer, archive_path + ": " + shown))
    return false;
  if (!CloseNow(output)) {
    ReportSystemFailure(shown);
    return false;
  }
  return true;
}

// Only a regular file's own data is ever read: reading that of a directory entry fails
// in some formats, and a hard link (which comes as a regular file in tar) has none.
bool IsPlainFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
         archive_entry_symlink(entry) == nullptr;
}

// GNU tar writes the bytes of a name that is not UTF-8 in a pax path record all the
// same; libarchive then warns and keeps the bytes. That warning alone is no fault: the
// name is taken as stored bytes.
bool IsUndecodedPathWarning(archive* a, archive_entry* entry, int result) {
  const char* text = archive_error_string(a);
  return result == ARCHIVE_WARN && BaseFormat(a) == ARCHIVE_FORMAT_TAR && text != nullptr &&
         std::strcmp(text, "Pathname can't be converted from UTF-8 to current locale.") == 0 &&
         archive_entry_pathname_w(entry) == nullptr && archive_entry_pathname(entry) != nullptr;
}

bool HeaderRead(archive* a, archive_entry* entry, int result, const std::string& archive_path) {
  if (result == ARCHIVE_OK || IsUndecodedPathWarning(a, entry, result))
    return true;
  ReportArchiveFailure(archive_path, a);
  return false;
}

NameReading ReadingOf(archive_entry* entry) {
  return {archive_entry_pathname_w(entry), archive_entry_pathname(entry)};
}

// Every entry is written, those whose names are not known yet under stand-in names
// among the deferred files (entry_names.h).
bool ExtractEntries(archive* a, int directory, const std::string& archive_path, ArchiveNames& names,
                    DeferredFiles& deferred_files) {
  std::vector<char> buffer(kBlockSize);
  for (size_t index = 0;; ++index) {
    archive_entry* entry = nullptr;
    int result = archive_read_next_header(a, &entry);
    if (result == ARCHIVE_EOF)
      return true;
    if (!HeaderRead(a, entry, result, archive_path))
      return false;
    if (!IsTrustedFormat(a)) {
      ReportFailure(archive_path, "not an archive, or a damaged one");
      return false;
    }
    if (!IsPlainFile(entry))
      continue;
    names.tie = BaseFormat(a) == ARCHIVE_FORMAT_ZIP ? CodePage::kCp866 : CodePage::kCp1251;
    NameVerdict verdict = NameEntry(names, index, ReadingOf(entry));
    switch (verdict.action) {
      case NameAction::kFail:
        ReportFailure(archive_path, verdict.problem);
        return false;
      case NameAction::kSkip:
        // Still read through, so that its data is checked like any other.
        if (!CopyEntryData(a, -1, buffer, archive_path))
          return false;
        break;
      case NameAction::kDefer: {
        std::string stand_in;
        int held = DeferredDirectory(deferred_files, index, stand_in);
        if (held < 0) {
          ReportSystemFailure(deferred_files.work_path);
          return false;
        }
        const DeferredEntry& deferred = names.deferred.back();
        if (!ExtractEntry(a, held, stand_in, PrintableName(deferred.path, false), buffer,
                          archive_path))
          return false;
        break;
      }
      case NameAction::kWrite:
        if (!ExtractEntry(a, directory, verdict.disk_name, verdict.disk_name, buffer, archive_path))
          return false;
        break;
    }
  }
}

// A FIFO in the archive's place would make the reader wait for a writer, a device would
// be read on: the archive is opened without waiting and refused unless it is a regular
// file.
bool IsRegularArchive(const std::string& archive_path) {
  FileDescriptor file(open(archive_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  return IsOpenRegular(file, status, archive_path, "not a regular file");
}

// A reader of every format named in RegisterFormats, open on the archive (on the tar
// stream that `gzip_tar` inflates, when there is one); null (the failure reported) when
// it cannot be set up or opened.
Reader OpenReader(const std::string& archive_path, GzipTarInput* gzip_tar) {
  Reader reader(archive_read_new());
  archive* a = reader.get();
  if (a == nullptr || !RegisterFormats(a)) {
    ReportFailure(archive_path, "cannot set up the archive reader");
    return nullptr;
  }
  if ((gzip_tar != nullptr
           ? gzip_tar->OpenArchive(a)
           : archive_read_open_filename(a, archive_path.c_str(), kBlockSize)) != ARCHIVE_OK) {
    ReportArchiveFailure(archive_path, a);
    return nullptr;
  }
  return reader;
}

// Gives the deferred files their elected names; those that a later entry of the same
// name replaces stay behind, to go with the private directory.
bool NameDeferredFiles(const ArchiveNames& names, DeferredFiles& deferred_files) {
  for (const DeferredEntry& entry : names.deferred) {
    if (entry.write &&
        !MoveDeferredFile(deferred_files, std::to_string(entry.index), entry.disk_name)) {
      ReportSystemFailure(entry.disk_name);
      return false;
    }
  }
  return true;
}

}  // namespace

bool ExtractArchive(const std::string& archive_path, const std::string& work_directory) {
  if (!IsRegularArchive(archive_path))
    return false;
  FileDescriptor directory(open(work_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd < 0) {
    ReportSystemFailure(work_directory);
    return false;
  }
  // A .tar.gz is inflated once, its gzip trailers checked on the way. The reading sets
  // no header charset: see entry_names.h.
  std::unique_ptr<GzipTarInput> gzip_tar = GzipTarInput::Open(archive_path);
  Reader reader = OpenReader(archive_path, gzip_tar.get());
  archive* a = reader.get();
  ArchiveNames names;
  DeferredFiles deferred_files(directory.fd, work_directory);
  if (a == nullptr || !ExtractEntries(a, directory.fd, archive_path, names, deferred_files))
    return false;
  // An input without entries never showed its format to the loop.
  if (!IsTrustedFormat(a)) {
    ReportFailure(archive_path, "not an archive, or a damaged one");
    return false;
  }
  // libarchive takes a tar archive that just ends, without its end blocks, as complete:
  // then nothing was read after the last entry.
  if (BaseFormat(a) == ARCHIVE_FORMAT_TAR &&
      archive_filter_bytes(a, 0) == archive_read_header_position(a)) {
    ReportFailure(archive_path, "tar archive without its end blocks (cut off)");
    return false;
  }
  if (!GzipDataChecked(a, archive_path) || (gzip_tar && !gzip_tar->ReadToEnd(archive_path)))
    return false;
  if (BaseFormat(a) == ARCHIVE_FORMAT_RAR_V5 &&
      (archive_filter_count(a) != 1 || !EndsWithRar5EndBlock(archive_path))) {
    ReportFailure(archive_path,
                  "RAR 5 archive without its end block (cut off, or not the last "
                  "volume)");
    return false;
  }
  if (archive_read_close(a) != ARCHIVE_OK) {
    ReportArchiveFailure(archive_path, a);
    return false;
  }
  if (names.deferred.empty())
    return true;
  NameDeferredEntries(names);
  return NameDeferredFiles(names, deferred_files);
}

}  // namespace exarc
