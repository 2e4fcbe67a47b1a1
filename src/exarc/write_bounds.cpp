// What the archiver may write.
#include "exarc/write_bounds.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exarc/report.h"

namespace exarc {

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kLargestFloor = 64 * kMiB;
constexpr int64_t kLargestStep = 4 * kMiB;

int64_t Capped(__int128 value) {
  return value > INT64_MAX ? INT64_MAX : static_cast<int64_t>(value);
}

// A file system that tells nothing of its size (some network and FUSE ones) is not
// watched.
WriteBounds WithFloor(WriteBounds bounds, int directory) {
  struct statvfs status;
  if (fstatvfs(directory, &status) != 0 || status.f_blocks == 0 || status.f_frsize == 0)
    return bounds;
  int64_t size = Capped(static_cast<__int128>(status.f_blocks) * status.f_frsize);
  bounds.directory = directory;
  bounds.floor = std::max<int64_t>(1, std::min(kLargestFloor, size / 20));
  // Between two looks at most a step is written: the floor never shrinks by more.
  bounds.step = std::min(kLargestStep, bounds.floor);
  return bounds;
}

// In whole MiB, small amounts in KiB.
std::string InMiB(int64_t bytes) {
  if (bytes < 10 * kMiB)
    return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes >> 20) + " MiB";
}

// The free bytes now; INT64_MAX when a file system that cannot be asked any more is
// left to its own errors.
int64_t FreeBytes(WriteBounds& bounds) {
  bounds.unchecked = 0;
  struct statvfs status;
  if (fstatvfs(bounds.directory, &status) != 0)
    return INT64_MAX;
  return Capped(static_cast<__int128>(status.f_bavail) * status.f_frsize);
}

// Whether `free` bytes hold `to_come` more, and a step after them, with the floor left.
bool Holds(const WriteBounds& bounds, int64_t free, int64_t to_come) {
  return static_cast<__int128>(free) >=
         static_cast<__int128>(bounds.floor) + std::max<int64_t>(to_come, 0) + bounds.step;
}

std::string FloorProblem(const WriteBounds& bounds, int64_t free, int64_t to_come) {
  return "the disk would be left with less than " + InMiB(bounds.floor) + " free (" + InMiB(free) +
         " free now, " + InMiB(std::max<int64_t>(to_come, 0)) + " more to write)";
}

bool SpaceHolds(WriteBounds& bounds, int64_t to_come, const std::string& subject) {
  int64_t free = FreeBytes(bounds);
  if (Holds(bounds, free, to_come))
    return true;
  ReportFailure(subject, FloorProblem(bounds, free, to_come));
  return false;
}

}  // namespace

WriteBounds ExtractionBounds(int64_t archive_size, int directory) {
  WriteBounds bounds;
  bounds.most = Capped(static_cast<__int128>(kGiB) + static_cast<__int128>(1000) * archive_size);
  return WithFloor(bounds, directory);
}

WriteBounds PackingBounds(int fd) {
  return WithFloor(WriteBounds{}, fd);
}

bool CountFile(WriteBounds& bounds, int64_t size, const std::string& subject) {
  size = std::max<int64_t>(size, 0);
  if (size > bounds.most - bounds.counted) {
    ReportFailure(subject, "the archive's files would take more than " + InMiB(bounds.most) +
                               ", the most an archive of its size may unpack to");
    return false;
  }
  bounds.counted += size;
  if (bounds.floor == 0)
    return true;
  // Small files are looked at together, a large one before it is begun.
  bounds.unchecked += size;
  return bounds.unchecked < bounds.step || SpaceHolds(bounds, size, subject);
}

bool CountWritten(WriteBounds& bounds, int64_t size, int64_t to_come, const std::string& subject) {
  if (bounds.floor == 0)
    return true;
  bounds.unchecked += size;
  return bounds.unchecked < bounds.step || SpaceHolds(bounds, to_come, subject);
}

bool RoomFor(WriteBounds& bounds, size_t size) {
  if (bounds.floor == 0)
    return true;
  bounds.unchecked += static_cast<int64_t>(std::min<size_t>(size, INT64_MAX));
  if (bounds.unchecked < bounds.step)
    return true;
  int64_t free = FreeBytes(bounds);
  if (Holds(bounds, free, 0))
    return true;
  bounds.problem = FloorProblem(bounds, free, 0);
  errno = ENOSPC;
  return false;
}

bool WriteBounded(int fd, const void* data, size_t size, WriteBounds* bounds,
                  Writeback& writeback) {
  if ((bounds != nullptr && !RoomFor(*bounds, size)) || !WriteAll(fd, data, size))
    return false;
  writeback.Wrote(fd, size);
  return true;
}

std::string WriteProblem(const WriteBounds* bounds, int error) {
  if (bounds != nullptr && !bounds->problem.empty())
    return bounds->problem;
  return std::strerror(error);
}

}  // namespace exarc
