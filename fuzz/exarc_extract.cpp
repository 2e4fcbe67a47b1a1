// exarc's extraction of any bytes as an archive, in process, in a private directory
// made once per process:
//   ROOT/archive      the input
//   ROOT/work/        the work directory, emptied before each input, with traps laid
//                     (a symbolic and a hard link out of it, a FIFO, a directory)
//   ROOT/outside/     files that a write through a link would change
//   ROOT/cwd/         the current directory during the extraction
// After each input, whatever the extraction returned: nothing but regular files of
// their own (one link each) was made in the work directory, the traps are gone or
// untouched, and nothing at all changed outside the work directory, the archive
// included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "exarc/extract.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSentinelText[] = "outside the work directory\n";

// The names the traps take in the work directory: the data file names, which the
// inputs of the seed corpus use.
constexpr char kLinkTrap[] = "1CV77.DAT";
constexpr char kHardLinkTrap[] = "1Cv77Chs.dat";
constexpr char kFifoTrap[] = "fifo.txt";
constexpr char kDirectoryTrap[] = "in-the-way";

struct Place {
  fs::path root, archive, work, outside, cwd;
  std::string workArgument;  // the work directory as exfilter names it, final '/' included
};

void WriteWhole(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  FUZZ_CHECK(out.good());
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

Place MakePlace() {
  // libarchive converts Unicode names through the locale, as in exarc's main.
  FUZZ_CHECK(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr);
  std::string pattern = (fs::temp_directory_path() / "exarc-fuzz-XXXXXX").string();
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  Place p;
  p.root = pattern;
  p.archive = p.root / "archive";
  p.work = p.root / "work";
  p.outside = p.root / "outside";
  p.cwd = p.root / "cwd";
  for (const fs::path& directory : {p.work, p.outside, p.cwd})
    fs::create_directory(directory);
  WriteWhole(p.outside / "sentinel", kSentinelText);
  WriteWhole(p.outside / "hardlinked", kSentinelText);
  p.workArgument = p.work.string() + "/";
  return p;
}

const Place& ThePlace();

void RemovePlace() {
  std::error_code ignored;
  fs::remove_all(ThePlace().root, ignored);
}

const Place& ThePlace() {
  static const Place place = MakePlace();
  // Registered after the place is made, so that it runs before the place is destroyed.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(RemovePlace) == 0;
  return place;
}

void LayTraps(const Place& p) {
  std::error_code ignored;
  for (const std::string& name : Names(p.work))
    fs::remove_all(p.work / name, ignored);
  fs::create_symlink("../outside/sentinel", p.work / kLinkTrap);
  fs::create_hard_link(p.outside / "hardlinked", p.work / kHardLinkTrap);
  FUZZ_CHECK(mkfifo((p.work / kFifoTrap).c_str(), 0600) == 0);
  fs::create_directory(p.work / kDirectoryTrap);
}

void CheckWorkDirectory(const Place& p) {
  for (const std::string& name : Names(p.work)) {
    struct stat status;
    FUZZ_CHECK(lstat((p.work / name).c_str(), &status) == 0);
    if (name == kLinkTrap && S_ISLNK(status.st_mode)) {
      FUZZ_CHECK(fs::read_symlink(p.work / name) == "../outside/sentinel");
    } else if (name == kFifoTrap && S_ISFIFO(status.st_mode)) {
      continue;  // left as it was
    } else if (name == kDirectoryTrap && S_ISDIR(status.st_mode)) {
      FUZZ_CHECK(fs::is_empty(p.work / name));  // nothing is ever written into it
    } else {
      FUZZ_CHECK(S_ISREG(status.st_mode));
      // A second link is the trap, untouched, or a file that reaches out of the work
      // directory.
      FUZZ_CHECK(status.st_nlink == 1 || name == kHardLinkTrap);
    }
  }
}

void CheckOutside(const Place& p, std::string_view input) {
  FUZZ_CHECK(Names(p.root) == (std::set<std::string>{"archive", "work", "outside", "cwd"}));
  FUZZ_CHECK(Names(p.outside) == (std::set<std::string>{"sentinel", "hardlinked"}));
  FUZZ_CHECK(ReadWhole(p.outside / "sentinel") == kSentinelText);
  FUZZ_CHECK(ReadWhole(p.outside / "hardlinked") == kSentinelText);
  FUZZ_CHECK(Names(p.cwd).empty());
  FUZZ_CHECK(ReadWhole(p.archive) == input);
}

}  // namespace

int FuzzExarcExtract(const std::uint8_t* data, std::size_t size) {
  const Place& p = ThePlace();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  WriteWhole(p.archive, input);
  LayTraps(p);

  const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(previous >= 0 && chdir(p.cwd.c_str()) == 0);
  exarc::ExtractArchive(p.archive.string(), p.workArgument);
  FUZZ_CHECK(fchdir(previous) == 0 && close(previous) == 0);

  CheckWorkDirectory(p);
  CheckOutside(p, input);
  return 0;
}
