// exarc a: the regular files at the top of a work directory into a new archive.
#include "exarc/pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exarc/descriptor.h"
#include "exarc/gzip_writer.h"
#include "exarc/names.h"
#include "exarc/parallel_deflate.h"
#include "exarc/report.h"
#include "exarc/seven_zip_writer.h"
#include "exarc/write_bounds.h"
#include "exarc/zip_writer.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<archive, WriterDeleter>;

struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

// Where libarchive's output goes: the file, or the gzip layer in front of it. A failed
// write is kept here instead of being handed back: in its fatal state libarchive 3.6.2
// no longer frees its compressors and buffers, and an archive with a failed write is
// removed anyway.
struct Output {
  int fd = -1;
  WriteBounds* bounds = nullptr;
  GzipWriter* gzip = nullptr;  // for ".tar.gz": libarchive writes the tar stream only
  bool failed = false;
  std::string problem;      // why the first write failed
  bool discarding = false;  // set once the archive is given up: the rest goes nowhere
  Writeback writeback;      // ".tar" and ".7z": the disk writes start as the archive grows
};

la_ssize_t WriteOutput(archive*, void* client, const void* data, size_t size) {
  Output& output = *static_cast<Output*>(client);
  if (output.failed || output.discarding)
    return static_cast<la_ssize_t>(size);
  if (output.gzip != nullptr
          ? !output.gzip->Write(data, size)
          : !WriteBounded(output.fd, data, size, output.bounds, output.writeback)) {
    output.failed = true;
    output.problem =
        output.gzip != nullptr ? output.gzip->Problem() : WriteProblem(output.bounds, errno);
  }
  return static_cast<la_ssize_t>(size);
}

bool ReportWriteFault(const Output& output, const std::string& target_path) {
  if (!output.failed)
    return false;
  ReportFailure(target_path, output.problem);
  return true;
}

// Where the entries go: minizip for ZIP, exarc's own 7z writer, the one gzip member of a
// ".gz", libarchive's writer for the other formats.
struct Destination {
  ZipWriter* zip = nullptr;
  SevenZipWriter* seven_zip = nullptr;
  GzipWriter* gzip = nullptr;
  archive* writer = nullptr;
  const Output* output = nullptr;  // with `writer`
};

// A gzip header's time: seconds since 1970 in 32 bits, 0 for none (a file time before
// 1970 or after 2106).
uint32_t GzipTime(time_t seconds) {
  return seconds > 0 && seconds <= static_cast<time_t>(UINT32_MAX) ? static_cast<uint32_t>(seconds)
                                                                   : 0;
}

// Each step reports its own failure. A ".gz" member's header carries the file's name
// as its Windows-1251 bytes on disk (the field holds bytes, which gunzip -N gives back
// as they are) and its time.
bool BeginEntry(const Destination& destination, const std::string& name,
                const std::string& unicode_name, const struct stat& status,
                const std::string& target_path) {
  if (destination.zip != nullptr) {
    if (destination.zip->BeginEntry(unicode_name, status))
      return true;
    ReportFailure(target_path, destination.zip->Problem());
    return false;
  }
  if (destination.seven_zip != nullptr) {
    if (destination.seven_zip->BeginEntry(unicode_name, status))
      return true;
    ReportFailure(target_path, destination.seven_zip->Problem());
    return false;
  }
  if (destination.gzip != nullptr) {
    destination.gzip->SetHeader({name, GzipTime(status.st_mtim.tv_sec)});
    return true;
  }
  archive* a = destination.writer;
  Entry entry(archive_entry_new());
  if (!entry) {
    ReportFailure(name, "out of memory");
    return false;
  }
  // In the C.UTF-8 locale this is the UTF-8 name.
  archive_entry_set_pathname(entry.get(), unicode_name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), status.st_mode & 0777);
  archive_entry_set_size(entry.get(), status.st_size);
  archive_entry_set_mtime(entry.get(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  // A warning here means a name stored in some other form, or a lost attribute.
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
    ReportArchiveFailure(name, a);
    return false;
  }
  return !ReportWriteFault(*destination.output, target_path);
}

bool WriteEntryData(const Destination& destination, const std::string& name, const char* data,
                    size_t size, const std::string& target_path) {
  if (destination.zip != nullptr) {
    if (destination.zip->WriteData(data, size))
      return true;
    ReportFailure(target_path, destination.zip->Problem());
    return false;
  }
  if (destination.seven_zip != nullptr) {
    if (destination.seven_zip->WriteData(data, size))
      return true;
    ReportFailure(target_path, destination.seven_zip->Problem());
    return false;
  }
  if (destination.gzip != nullptr) {
    if (destination.gzip->Write(data, size))
      return true;
    ReportFailure(target_path, destination.gzip->Problem());
    return false;
  }
  if (archive_write_data(destination.writer, data, size) != static_cast<la_ssize_t>(size)) {
    ReportArchiveFailure(name, destination.writer);
    return false;
  }
  // Stop at the first failed write: on a full disk there is no use going on.
  return !ReportWriteFault(*destination.output, target_path);
}

bool EndEntry(const Destination& destination, const std::string& name,
              const std::string& target_path) {
  if (destination.zip != nullptr) {
    if (destination.zip->EndEntry())
      return true;
    ReportFailure(target_path, destination.zip->Problem());
    return false;
  }
  if (destination.seven_zip != nullptr) {
    if (destination.seven_zip->EndEntry())
      return true;
    ReportFailure(target_path, destination.seven_zip->Problem());
    return false;
  }
  if (destination.gzip != nullptr) {
    if (destination.gzip->Finish())
      return true;
    ReportFailure(target_path, destination.gzip->Problem());
    return false;
  }
  if (archive_write_finish_entry(destination.writer) != ARCHIVE_OK) {
    ReportArchiveFailure(name, destination.writer);
    return false;
  }
  return !ReportWriteFault(*destination.output, target_path);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                    [](char wanted, char found) {
                      return std::tolower(static_cast<unsigned char>(found)) == wanted;
                    });
}

// The names of the regular files directly in `directory`, sorted by their bytes;
// nullopt when the directory cannot be read.
std::optional<std::vector<std::string>> RegularFiles(int directory) {
  int fd = dup(directory);
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    if (fd >= 0)
      close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* item = readdir(listing);
    if (item == nullptr)
      break;
    struct stat status;
    if (fstatat(directory, item->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      names.emplace_back(item->d_name);
  }
  bool complete = errno == 0;
  closedir(listing);
  if (!complete)
    return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

// The formats libarchive writes here; ZIP is minizip's, 7z exarc's own.
bool SetFormat(archive* a, PackFormat format) {
  switch (format) {
    case PackFormat::kTar:
    case PackFormat::kTarGz:  // the gzip layer is GzipWriter's
      return archive_write_set_format_pax_restricted(a) == ARCHIVE_OK;
    case PackFormat::kZip:
    case PackFormat::kSevenZip:
    case PackFormat::kGzip:
      break;
  }
  return false;
}

// Streams one file into the archive. The size in the entry's header is the one the
// file had when it was opened: a file that grew or shrank meanwhile fails the run
// rather than leave an entry whose data does not match its header.
bool AddFile(const Destination& destination, int directory, const std::string& name,
             std::vector<char>& buffer, const std::string& target_path) {
  FileDescriptor input(
      openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat before;
  if (!IsOpenRegular(input, before, name, "no longer a regular file"))
    return false;
  std::optional<std::string> unicode_name = Utf8FromCp1251(name);
  if (!unicode_name) {
    ReportFailure(name, "a file name that is not Windows-1251 text");
    return false;
  }
  if (!BeginEntry(destination, name, *unicode_name, before, target_path))
    return false;
  off_t total = 0;
  for (;;) {
    ssize_t size = read(input.fd, buffer.data(), buffer.size());
    if (size < 0 && errno == EINTR)
      continue;
    if (size < 0) {
      ReportSystemFailure(name);
      return false;
    }
    if (size == 0)
      break;
    total += size;
    if (total > before.st_size) {
      ReportFailure(name, "the file grew while it was packed");
      return false;
    }
    if (!WriteEntryData(destination, name, buffer.data(), static_cast<size_t>(size), target_path))
      return false;
  }
  struct stat after;
  if (fstat(input.fd, &after) != 0 || total != before.st_size || after.st_size != before.st_size ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    ReportFailure(name, "the file changed while it was packed");
    return false;
  }
  return EndEntry(destination, name, target_path);
}

// Writes a ZIP or 7z archive through `writer`, the one `destination` names; true only
// when it was closed without a fault.
template <typename ArchiveWriter>
bool WriteOwnFormat(ArchiveWriter& writer, const Destination& destination, int directory,
                    const std::vector<std::string>& names, const std::string& target_path) {
  if (!writer.Open()) {
    ReportFailure(target_path, writer.Problem());
    return false;
  }
  std::vector<char> buffer(kBlockSize);
  for (const std::string& name : names) {
    if (!AddFile(destination, directory, name, buffer, target_path))
      return false;
  }
  if (!writer.Close()) {
    ReportFailure(target_path, writer.Problem());
    return false;
  }
  return true;
}

// Writes the one file in `names` (PackDirectory sees that there is one) as a gzip
// member to `fd`; true only when it was complete without a fault.
bool WriteGzip(int fd, int directory, const std::vector<std::string>& names,
               const std::string& target_path, int threads, WriteBounds& bounds) {
  GzipWriter gzip(fd, threads, &bounds);
  Destination destination;
  destination.gzip = &gzip;
  std::vector<char> buffer(kBlockSize);
  return AddFile(destination, directory, names.front(), buffer, target_path);
}

// Writes a tar or tar.gz archive to `fd`; true only when it was closed without a
// fault.
bool WriteWithLibarchive(int fd, PackFormat format, int directory,
                         const std::vector<std::string>& names, const std::string& target_path,
                         int threads, WriteBounds& bounds) {
  std::optional<GzipWriter> gzip;
  Output output;
  output.fd = fd;
  output.bounds = &bounds;
  if (format == PackFormat::kTarGz) {
    gzip.emplace(fd, threads, &bounds);
    output.gzip = &*gzip;
  }
  Writer writer(archive_write_new());
  archive* a = writer.get();
  // Large blocks for speed, the last one not padded: the archive is as long as its
  // contents.
  if (a == nullptr || !SetFormat(a, format) ||
      archive_write_set_bytes_per_block(a, static_cast<int>(kBlockSize)) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK) {
    ReportFailure(target_path, "cannot set up the archive writer");
    return false;
  }
  if (archive_write_open2(a, &output, nullptr, WriteOutput, nullptr, nullptr) != ARCHIVE_OK) {
    ReportArchiveFailure(target_path, a);
    return false;
  }
  Destination destination;
  destination.writer = a;
  destination.output = &output;
  std::vector<char> buffer(kBlockSize);
  for (const std::string& name : names) {
    if (!AddFile(destination, directory, name, buffer, target_path)) {
      // Closed all the same, so that libarchive frees what it holds; nothing more is
      // written.
      output.discarding = true;
      archive_write_close(a);
      return false;
    }
  }
  if (archive_write_close(a) != ARCHIVE_OK) {
    ReportArchiveFailure(target_path, a);
    return false;
  }
  if (ReportWriteFault(output, target_path))
    return false;
  if (gzip && !gzip->Finish()) {
    ReportFailure(target_path, gzip->Problem());
    return false;
  }
  return true;
}

// The target's file system keeps its floor of free space (write_bounds.h).
bool WriteArchive(int fd, PackFormat format, int directory, const std::vector<std::string>& names,
                  const std::string& target_path, int threads) {
  WriteBounds bounds = PackingBounds(fd);
  switch (format) {
    case PackFormat::kZip: {
      ZipWriter zip(fd, threads, &bounds);
      return WriteOwnFormat(zip, Destination{.zip = &zip}, directory, names, target_path);
    }
    case PackFormat::kGzip:
      return WriteGzip(fd, directory, names, target_path, threads, bounds);
    case PackFormat::kSevenZip: {
      SevenZipWriter seven_zip(fd, threads, &bounds);
      return WriteOwnFormat(seven_zip, Destination{.seven_zip = &seven_zip}, directory, names,
                            target_path);
    }
    case PackFormat::kTar:
    case PackFormat::kTarGz:
      break;
  }
  return WriteWithLibarchive(fd, format, directory, names, target_path, threads, bounds);
}

// Deletes the packed files; the archive holds them all, so it stays even if one of
// them cannot be deleted.
bool DeletePacked(int directory, const std::vector<std::string>& names) {
  bool deleted = true;
  for (const std::string& name : names) {
    if (unlinkat(directory, name.c_str(), 0) != 0) {
      ReportSystemFailure(name);
      deleted = false;
    }
  }
  return deleted;
}

// Makes the archive's name in its directory durable as well as its data, so that after
// a crash the packed files are not gone while the archive's name is.
bool SyncDirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  FileDescriptor file(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (file.fd < 0)
    return false;
  // A file system that cannot sync a directory keeps its names as it can.
  return fsync(file.fd) == 0 || errno == EINVAL;
}

}  // namespace

PackFormat FormatForTarget(std::string_view target_path) {
  std::string_view name = target_path.substr(target_path.find_last_of('/') + 1);
  if (EndsWithNoCase(name, ".7z"))
    return PackFormat::kSevenZip;
  if (EndsWithNoCase(name, ".tar"))
    return PackFormat::kTar;
  if (EndsWithNoCase(name, ".tar.gz") || EndsWithNoCase(name, ".tgz"))
    return PackFormat::kTarGz;
  if (EndsWithNoCase(name, ".gz"))
    return PackFormat::kGzip;
  return PackFormat::kZip;
}

bool PackDirectory(const std::string& target_path, const std::string& work_directory, int threads) {
  FileDescriptor directory(open(work_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd < 0) {
    ReportSystemFailure(work_directory);
    return false;
  }
  std::optional<std::vector<std::string>> names = RegularFiles(directory.fd);
  if (!names) {
    ReportSystemFailure(work_directory);
    return false;
  }
  if (names->empty()) {
    ReportFailure(work_directory, "no files to pack");
    return false;
  }
  PackFormat format = FormatForTarget(target_path);
  if (format == PackFormat::kGzip && names->size() > 1) {
    ReportFailure(target_path,
                  "a .gz holds one file; there are " + std::to_string(names->size()) + " to pack");
    return false;
  }
  // Never an archive that is already there: it is not this run's to replace or remove.
  FileDescriptor output(open(target_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (output.fd < 0) {
    ReportSystemFailure(target_path);
    return false;
  }
  bool complete = WriteArchive(output.fd, format, directory.fd, *names, target_path, threads);
  if (complete && fsync(output.fd) != 0) {
    ReportSystemFailure(target_path);
    complete = false;
  }
  if (!CloseNow(output) && complete) {
    ReportSystemFailure(target_path);
    complete = false;
  }
  if (complete && !SyncDirectoryOf(target_path)) {
    ReportSystemFailure(target_path);
    complete = false;
  }
  if (!complete) {
    unlink(target_path.c_str());
    return false;
  }
  return DeletePacked(directory.fd, *names);
}

}  // namespace exarc
