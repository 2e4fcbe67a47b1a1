// exarc e: the regular files of an archive into a work directory, under their bare names.
#include "exarc/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "exarc/deferred_files.h"
#include "exarc/descriptor.h"
#include "exarc/end_markers.h"
#include "exarc/entry_data.h"
#include "exarc/entry_files.h"
#include "exarc/entry_names.h"
#include "exarc/gzip_check.h"
#include "exarc/gzip_reader.h"
#include "exarc/hard_links.h"
#include "exarc/names.h"
#include "exarc/read_formats.h"
#include "exarc/report.h"
#include "exarc/write_bounds.h"
#include "exarc/zip_data.h"

namespace exarc {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

int BaseFormat(archive* a) {
  return archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
}

// The raw reader takes any input whatever as one file; it is only trusted under a
// decompression filter, which checks its own data (the lowest filter, "none", is the
// file itself).
bool IsTrustedFormat(archive* a) {
  return BaseFormat(a) != ARCHIVE_FORMAT_RAW || archive_filter_count(a) >= 2;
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

// What an entry is to extraction. A hard link (which tar gives without a file type) is
// a name of a file that another entry of the archive holds.
enum class EntryKind { kFile, kLink, kUntyped, kOther };

EntryKind KindOf(archive_entry* entry) {
  bool link =
      archive_entry_hardlink(entry) != nullptr || archive_entry_hardlink_w(entry) != nullptr;
  if (archive_entry_symlink(entry) != nullptr || archive_entry_symlink_w(entry) != nullptr)
    return EntryKind::kOther;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
      return link ? EntryKind::kLink : EntryKind::kFile;
    case 0:
      return link ? EntryKind::kLink : EntryKind::kUntyped;
    default:
      return EntryKind::kOther;
  }
}

std::string ShownPath(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  return path != nullptr ? PrintableName(path, false) : "?";
}

// ZIP's deflated entries are inflated by ZipData, opened at the first ZIP entry.
struct ZipInflater {
  bool tried = false;
  std::unique_ptr<ZipData> data;
};

// The current entry's data: from ZipData when it places the entry exactly, else as
// libarchive reads it. libarchive has just read the entry's header: its position in
// the file is where the data begins.
std::unique_ptr<DataBlocks> BlocksOf(archive* a, archive_entry* entry, const EntryFacts& facts,
                                     const std::string& archive_path, ZipInflater& zip) {
  if (BaseFormat(a) == ARCHIVE_FORMAT_ZIP && archive_filter_count(a) == 1 && facts.size &&
      archive_entry_is_encrypted(entry) == 0) {
    if (!zip.tried) {
      zip.tried = true;
      zip.data = ZipData::Open(archive_path);
    }
    la_int64_t data_start = archive_filter_bytes(a, 0);
    const ZipDataPlace* place =
        zip.data && data_start >= 0
            ? zip.data->EntryAt(static_cast<uint64_t>(data_start), *facts.size)
            : nullptr;
    if (place != nullptr)
      return zip.data->Blocks(*place, static_cast<uint64_t>(data_start));
  }
  return std::make_unique<ArchiveBlocks>(a);
}

// Every entry is written, those whose names are not known yet under stand-in names
// among the deferred files (entry_names.h). `headers` counts the headers read.
bool ExtractEntries(archive* a, int directory, const std::string& archive_path, ArchiveNames& names,
                    DeferredFiles& deferred_files, HardLinks& links, WriteBounds& bounds,
                    size_t& headers) {
  ZipInflater zip;
  for (size_t index = 0;; ++index) {
    headers = index;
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
    std::string key = PathKey(archive_entry_pathname(entry), archive_entry_pathname_w(entry));
    EntryKind kind = KindOf(entry);
    if (kind == EntryKind::kUntyped) {
      ReportFailure(archive_path + ": " + ShownPath(entry), "an entry without a file type");
      return false;
    }
    if (kind == EntryKind::kOther) {
      RecordOtherEntry(links, key);
      continue;
    }
    std::optional<size_t> group;
    if (kind == EntryKind::kLink) {
      std::string target = PathKey(archive_entry_hardlink(entry), archive_entry_hardlink_w(entry));
      // A hard link to a symbolic link, a directory or a device is no file either.
      if (NamesOtherEntry(links, target)) {
        RecordOtherEntry(links, key);
        continue;
      }
      group = GroupOf(links, target);
      if (!group) {
        ReportFailure(archive_path + ": " + ShownPath(entry),
                      "a hard link to a file that the archive does not hold before it");
        return false;
      }
    }
    names.tie = BaseFormat(a) == ARCHIVE_FORMAT_ZIP ? CodePage::kCp866 : CodePage::kCp1251;
    NameVerdict verdict = NameEntry(names, index, ReadingOf(entry));
    EntryFacts facts = FactsOf(entry);
    std::optional<FilePlace> place;
    std::string subject = archive_path;
    switch (verdict.action) {
      case NameAction::kFail:
        ReportFailure(archive_path, verdict.problem);
        return false;
      case NameAction::kSkip:
        break;
      case NameAction::kDefer: {
        std::string stand_in;
        int held = DeferredDirectory(deferred_files, index, stand_in);
        if (held < 0) {
          ReportSystemFailure(deferred_files.work_path);
          return false;
        }
        const DeferredEntry& deferred = names.deferred.back();
        place = FilePlace{held, stand_in, index, facts};
        subject += ": " + PrintableName(deferred.path, false);
        break;
      }
      case NameAction::kWrite:
        place = FilePlace{directory, verdict.disk_name, index, facts};
        subject += ": " + verdict.disk_name;
        break;
    }
    bool carries_data = kind == EntryKind::kFile || archive_entry_size(entry) > 0;
    if (!carries_data) {
      if (!ExtractLink(a, std::move(place), *group, key, facts, subject, links, bounds))
        return false;
      continue;
    }
    std::unique_ptr<DataBlocks> blocks = BlocksOf(a, entry, facts, archive_path, zip);
    if (!ExtractData(*blocks, std::move(place), group, key, facts, subject, links, bounds))
      return false;
  }
}

// A FIFO in the archive's place would make the reader wait for a writer, a device would
// be read on: the archive is opened without waiting and refused unless it is a regular
// file. Its size, returned (-1, the failure reported, when it is not a regular file),
// bounds what it may unpack to.
int64_t RegularArchiveSize(const std::string& archive_path) {
  FileDescriptor file(open(archive_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!IsOpenRegular(file, status, archive_path, "not a regular file"))
    return -1;
  return status.st_size;
}

// A reader of every format read_formats.h names, open on the archive (on the tar
// stream that `gzip_tar` inflates, when there is one); null (the failure reported) when
// it cannot be set up or opened.
Reader OpenReader(const std::string& archive_path, GzipTarInput* gzip_tar) {
  Reader reader(archive_read_new());
  archive* a = reader.get();
  if (a == nullptr || !RegisterReadFormats(a)) {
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
  int64_t archive_size = RegularArchiveSize(archive_path);
  if (archive_size < 0)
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
  HardLinks links{directory.fd, {}, {}, {}, {}};
  WriteBounds bounds = ExtractionBounds(archive_size, directory.fd);
  size_t headers = 0;
  if (a == nullptr ||
      !ExtractEntries(a, directory.fd, archive_path, names, deferred_files, links, bounds, headers))
    return false;
  // An input without entries never showed its format to the loop.
  if (!IsTrustedFormat(a)) {
    ReportFailure(archive_path, "not an archive, or a damaged one");
    return false;
  }
  if (!ArchiveEndedWhole(a, archive_path, gzip_tar == nullptr, headers))
    return false;
  if (!GzipDataChecked(a, archive_path) || (gzip_tar && !gzip_tar->ReadToEnd(archive_path)))
    return false;
  if (archive_read_close(a) != ARCHIVE_OK) {
    ReportArchiveFailure(archive_path, a);
    return false;
  }
  if (!CopyToEarlierNames(links, bounds, archive_path))
    return false;
  if (names.deferred.empty())
    return true;
  NameDeferredEntries(names);
  return NameDeferredFiles(names, deferred_files);
}

}  // namespace exarc
