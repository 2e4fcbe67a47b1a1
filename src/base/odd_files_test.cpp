// Whole runs with a FIFO, a directory, a socket or a device node in place of each file
// the run opens: refused at once, with the usual line and its reason, never waited on,
// read or written.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstring>

#include "base/testing/fault_runs.h"

namespace {

using namespace fault_runs;
using testing_support::Files;
using testing_support::WriteFile;

enum class Odd { kFifo, kDirectory, kSocket, kDevice };

const char* Name(Odd odd) {
  switch (odd) {
    case Odd::kFifo:
      return "FIFO";
    case Odd::kDirectory:
      return "directory";
    case Odd::kSocket:
      return "socket";
    case Odd::kDevice:
      return "device node";
  }
  return "?";
}

// Puts an odd file at the path; false (with the reason in why) when this system does
// not let the tests make one.
bool PlaceOdd(const fs::path& path, Odd odd, std::string& why) {
  fs::remove_all(path);
  int result = 0;
  switch (odd) {
    case Odd::kFifo:
      result = mkfifo(path.c_str(), 0666);
      break;
    case Odd::kDirectory:
      result = mkdir(path.c_str(), 0777);
      break;
    case Odd::kDevice:
      // The null device, which reads as an empty file.
      result = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
      break;
    case Odd::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof address.sun_path) {
        why = "socket path too long";
        close(fd);
        return false;
      }
      std::strcpy(address.sun_path, path.c_str());
      result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      close(fd);  // the socket file stays
      break;
    }
  }
  if (result != 0)
    why = std::strerror(errno);
  return result == 0;
}

class OddFiles : public Faults {
 protected:
  // Each file the run opens, with an odd file in its place: refused at once, the
  // refusal logged with its reason, and nothing read from or written into it.
  void CheckOddFilesAreRefused(Odd odd) {
    enum class Place { kRuleFile, kBaseList, kSourceArchive, kLog };
    for (Place place : {Place::kRuleFile, Place::kBaseList, Place::kSourceArchive, Place::kLog}) {
      const std::string rules = prefix + "1C_TELK2.dat";
      const std::string bases = prefix + "1C_BASE2.dat";
      const std::string log = prefix + "log.txt";
      const std::string archive = (in / "b1.zip").string();
      fs::remove_all(log);
      fs::remove_all(out / "b2.zip");
      WriteRules("B1,1,Inv,2,2,\"A\"\r\nB2,1,Inv,2,2,\"A\"\r\n");
      WriteBases({"1,B1,b1.zip", "1,B2,b2.zip"});
      fs::remove_all(archive);
      MakeArchive(archive, {{"1CV77.DAT", std::string(kExchange)}});
      fs::remove_all(in / "b2.zip");
      MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
      const std::string path = place == Place::kRuleFile   ? rules
                               : place == Place::kBaseList ? bases
                               : place == Place::kLog      ? log
                                                           : archive;
      SCOPED_TRACE(std::string(Name(odd)) + " as " + path);
      std::string why;
      ASSERT_TRUE(PlaceOdd(path, odd, why)) << why;
      // A reader attached to a FIFO log: it must receive nothing.
      int reader = -1;
      if (place == Place::kLog && odd == Odd::kFifo)
        reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);

      CapturedRun run = RunBounded({.alarmSeconds = 5});

      // A run that blocked on the odd file would meet the 5 s alarm; the margin below
      // it is for a loaded machine, where two bases take well over a second.
      EXPECT_LT(run.elapsed.count(), 3000);
      EXPECT_EQ(run.signal, 0);
      const std::string reason = Reason({msg::kReasonNotRegularFile, path, ")"});
      std::vector<std::string> lines;
      if (place != Place::kLog)
        lines = Log();
      switch (place) {
        case Place::kRuleFile:
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(lines,
                    (std::vector<std::string>{std::string(msg::kStart),
                                              std::string(msg::kCannotOpenRuleFile), reason}));
          break;
        case Place::kBaseList:
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(lines, (std::vector<std::string>{
                               std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                               std::string(msg::kCannotOpenBaseList), reason}));
          break;
        case Place::kSourceArchive: {
          EXPECT_EQ(run.status, kWithFailures);
          std::vector<std::string> expected = {
              std::string(msg::kStart),           std::string(msg::kLoadingRuleFile),
              std::string(msg::kLoadingBaseList), Line("B1", msg::kArchiveStarted),
              Line("B1", msg::kUnpackFailed),     reason};
          for (std::string& line : DeliveredLines("B2", "b2.zip"))
            expected.push_back(line);
          expected.push_back(SummaryLine({1, 1, 0}));
          expected.push_back(std::string(msg::kStop));
          EXPECT_EQ(lines, expected);
          EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip"}));
          break;
        }
        case Place::kLog:
          // The bases are still processed; the run says on standard error that it has no
          // log.
          EXPECT_EQ(run.status, kWithFailures);
          EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
          EXPECT_EQ(ReadArchive((out / "b2.zip").string()),
                    (Files{{"1CV77.DAT", std::string(kFiltered)}}));
          EXPECT_FALSE(fs::is_regular_file(log));
          break;
      }
      if (reader >= 0) {
        char byte;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the FIFO log received bytes";
        close(reader);
      }
      fs::remove_all(path);
    }
  }
};

TEST_F(OddFiles, FifoDirectoryAndSocketInPlaceOfEachFileAreRefusedAtOnce) {
  for (Odd odd : {Odd::kFifo, Odd::kDirectory, Odd::kSocket})
    CheckOddFilesAreRefused(odd);
}

TEST_F(OddFiles, DeviceNodeInPlaceOfEachFileIsRefusedAtOnce) {
  std::string why;
  if (!PlaceOdd(root / "probe", Odd::kDevice, why))
    GTEST_SKIP() << "device nodes cannot be made here: " << why;
  fs::remove(root / "probe");
  CheckOddFilesAreRefused(Odd::kDevice);
}

}  // namespace
