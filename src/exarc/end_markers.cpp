// Whether an archive that libarchive read to its end really ended there.
#include "exarc/end_markers.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "exarc/descriptor.h"
#include "exarc/little_endian.h"
#include "exarc/report.h"

namespace exarc {

namespace {

// A RAR 5 archive that is cut off at an entry boundary reads as complete; only its
// end-of-archive block (last volume) tells.
constexpr unsigned char kRar5EndBlock[] = {0x1D, 0x77, 0x56, 0x51, 0x03, 0x05, 0x04, 0x00};
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);
constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr std::string_view k7zSignature("7z\xBC\xAF\x27\x1C", 6);

// How far into a file a self-extracting archive's program may put off the signature.
constexpr size_t kSignatureSearch = size_t{4} << 20;

int BaseFormat(archive* a) {
  return archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
}

// The archive file itself, for the bytes libarchive reads past without a word.
struct ArchiveFile {
  FileDescriptor file;
  off_t size = -1;

  explicit ArchiveFile(const std::string& path)
      : file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat status;
    if (file.fd >= 0 && fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode))
      size = status.st_size;
  }

  // Up to `length` bytes from `offset`; fewer at the end of the file or on a fault.
  std::string Read(int64_t offset, size_t length) const {
    if (size < 0 || offset < 0 || offset >= size)
      return {};
    std::string bytes(std::min<int64_t>(static_cast<int64_t>(length), size - offset), '\0');
    ssize_t got = pread(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
  }
};

unsigned Byte(std::string_view bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

uint64_t Little(std::string_view bytes, size_t at, size_t width) {
  return LittleEndian(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                      static_cast<int>(width));
}

// A RAR 5 variable-length number at `at`, moved past; nullopt when it runs off the
// bytes or past 64 bits.
std::optional<uint64_t> Vint(std::string_view bytes, size_t& at) {
  uint64_t value = 0;
  for (unsigned shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
    unsigned byte = Byte(bytes, at++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0)
      return value;
  }
  return std::nullopt;
}

// RAR 4: from where libarchive found the end of the archive, the blocks that follow the
// last entry (a recovery record, say) up to the end-of-archive block, whose header must
// be whole and not say that another volume follows. The problem, or "" when it is so.
std::string Rar4EndProblem(const ArchiveFile& file, int64_t position) {
  constexpr unsigned kEndBlock = 0x7B, kFileBlock = 0x74, kServiceBlock = 0x7A;
  constexpr unsigned kLongBlock = 0x8000, kLargeFile = 0x0100, kNextVolume = 0x0001;
  constexpr std::string_view kCutOff = "RAR 4 archive without its end block (cut off)";
  while (position >= 0 && position < file.size) {
    std::string head = file.Read(position, 7);
    if (head.size() < 7)
      return std::string(kCutOff);
    unsigned type = Byte(head, 2), flags = Little(head, 3, 2), size = Little(head, 5, 2);
    if (size < 7)
      return std::string(kCutOff);
    if (type == kEndBlock) {
      std::string block = file.Read(position, size);
      if (block.size() != size ||
          (crc32(0, reinterpret_cast<const Bytef*>(block.data()) + 2, size - 2) & 0xFFFF) !=
              Little(block, 0, 2))
        return std::string(kCutOff);
      if (flags & kNextVolume)
        return "one volume of a multi-volume RAR 4 archive";
      return "";
    }
    int64_t data = 0;
    if (flags & kLongBlock) {
      std::string block = file.Read(position, std::max(size, 36u));
      if (block.size() < 11)
        return std::string(kCutOff);
      data = static_cast<int64_t>(Little(block, 7, 4));
      if ((type == kFileBlock || type == kServiceBlock) && (flags & kLargeFile)) {
        if (block.size() < 36)
          return std::string(kCutOff);
        data |= static_cast<int64_t>(Little(block, 32, 4)) << 32;
      }
    }
    position += size + data;
  }
  return std::string(kCutOff);
}

// RAR 5: the archive flags of the main header that follows the signature say whether
// the file is a volume of several after the first (those carry a volume number);
// libarchive 3.6.2 reads a lone last volume as an archive without entries. A first
// volume that is also the last is a whole archive.
bool IsLaterRar5Volume(const ArchiveFile& file) {
  std::string start = file.Read(0, kSignatureSearch);
  for (size_t found = start.find(kRar5Signature); found != std::string::npos;
       found = start.find(kRar5Signature, found + 1)) {
    size_t at = found + kRar5Signature.size() + 4;  // past the header's CRC
    std::optional<uint64_t> size = Vint(start, at), type = Vint(start, at), flags = Vint(start, at);
    if (!size || !type || !flags || *type != 1)
      continue;
    if ((*flags & 0x0001) && !Vint(start, at))  // the extra area's size
      continue;
    if ((*flags & 0x0002) && !Vint(start, at))  // the data area's size
      continue;
    std::optional<uint64_t> archive_flags = Vint(start, at);
    constexpr uint64_t kVolume = 0x0001, kVolumeNumber = 0x0002;
    return archive_flags && (*archive_flags & kVolume) && (*archive_flags & kVolumeNumber);
  }
  return false;
}

// RAR 4: the same in the flags of the main header, which follows the marker block; the
// first volume has a flag of its own.
bool IsLaterRar4Volume(const ArchiveFile& file) {
  constexpr unsigned kMainHeader = 0x73, kVolume = 0x0001, kFirstVolume = 0x0100;
  std::string start = file.Read(0, kSignatureSearch);
  for (size_t found = start.find(kRar4Signature); found != std::string::npos;
       found = start.find(kRar4Signature, found + 1)) {
    size_t head = found + kRar4Signature.size();
    if (head + 7 <= start.size() && Byte(start, head + 2) == kMainHeader)
      return (Little(start, head + 3, 2) & (kVolume | kFirstVolume)) == kVolume;
  }
  return false;
}

bool EndsWithRar5EndBlock(const ArchiveFile& file) {
  std::string tail =
      file.Read(file.size - static_cast<off_t>(sizeof kRar5EndBlock), sizeof kRar5EndBlock);
  return tail.size() == sizeof kRar5EndBlock &&
         std::memcmp(tail.data(), kRar5EndBlock, sizeof kRar5EndBlock) == 0;
}

// 7z: only an archive without a header (32 bytes, the next header's size 0) is empty;
// one with a header that gave no entry is damaged.
bool Is7zWithoutHeader(const ArchiveFile& file) {
  std::string start = file.Read(0, 32);
  return start.size() == 32 && start.compare(0, k7zSignature.size(), k7zSignature) == 0 &&
         Little(start, 20, 8) == 0;
}

}  // namespace

bool ArchiveEndedWhole(archive* a, const std::string& archive_path, bool on_the_file,
                       size_t headers) {
  // Where the reader stood when it found no further entry: in the archive file itself
  // when no filter lies between (the lowest filter is the file).
  int64_t end = archive_read_header_position(a);
  bool unfiltered = on_the_file && archive_filter_count(a) == 1;
  ArchiveFile file(archive_path);
  std::string problem;
  switch (BaseFormat(a)) {
    case ARCHIVE_FORMAT_TAR:
      // The tar reader takes whatever begins with two zero blocks (an ISO 9660 image,
      // whose first 32 KiB are zeros, or a disk image) for an empty archive; no exchange
      // is one.
      if (headers == 0)
        problem = "not an archive, or an empty tar archive";
      // Nothing was read after the last entry: no end blocks.
      else if (archive_filter_bytes(a, 0) == end)
        problem = "tar archive without its end blocks (cut off)";
      break;
    case ARCHIVE_FORMAT_RAR:
      if (!unfiltered)
        problem = "RAR 4 archive inside compressed data";
      else if (IsLaterRar4Volume(file))
        problem = "a later volume of a multi-volume RAR 4 archive, alone";
      else
        problem = Rar4EndProblem(file, end);
      break;
    case ARCHIVE_FORMAT_RAR_V5:
      if (!unfiltered || !EndsWithRar5EndBlock(file))
        problem = "RAR 5 archive without its end block (cut off, or not the last volume)";
      else if (IsLaterRar5Volume(file))
        problem = "a later volume of a multi-volume RAR 5 archive, alone";
      break;
    case ARCHIVE_FORMAT_LHA:
      // The end is one zero byte, which libarchive does not require.
      if (!unfiltered)
        problem = "LHA archive inside compressed data";
      else if (file.Read(end, 1) != std::string(1, '\0'))
        problem = "LHA archive without its end mark (cut off)";
      break;
    case ARCHIVE_FORMAT_7ZIP:
      if (headers == 0 && !(unfiltered && Is7zWithoutHeader(file)))
        problem = "7z archive whose header gave no entry (damaged)";
      break;
    default:
      break;
  }
  if (problem.empty())
    return true;
  ReportFailure(archive_path, problem);
  return false;
}

}  // namespace exarc
