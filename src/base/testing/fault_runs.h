// The whole runs of the fault tests: exfilter started as a real process with a bound
// on its time and, where a test asks, on its address space; a large exchange of short
// records beside the shared small one.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "log/messages.h"
#include "run/exit_status.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace fault_runs {

namespace fs = std::filesystem;
using testing_support::CapturedRun;
using testing_support::Message;
using testing_support::ReadFile;
using namespace testing_support::exchange;

// The exit statuses of a run that reached its end: every base delivered, or not.
constexpr int kCompleted = kExitDelivered;
constexpr int kWithFailures = kExitWithFailures;

// A large exchange of short records, one group per line: documents rows of about 80
// bytes, as real exchanges are.
inline std::string LargeExchange(std::size_t bytes) {
  std::string text = "{\"HDR\",\r\n{\"Documents\",\r\n";
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    text += "{Inv,\r\n{\"" + std::to_string(n) +
            "\",\"A\",\"2026-12-22\",\"shop 17\",\"paid\",\"0.00\",\"x\"}},\r\n";
  }
  text += "{Inv,\r\n{\"last\",\"A\"}}},\r\n{\"References\",\r\n{214,\r\n{\"1\"}}}}\r\n";
  return text;
}

// A data file of a single document whose record is size bytes long.
inline std::string OneLargeRecord(std::size_t size) {
  return "{H,\r\n{\"Documents\",\r\n{T,\r\n{" + std::string(size, 'x') + "}}}}\r\n";
}

// Whether a sanitizer that reserves much address space is built in: the tests under an
// address-space limit cannot run then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct LaunchOptions {
  rlim_t addressSpace = RLIM_INFINITY;  // RLIMIT_AS of the run and its archiver
  unsigned alarmSeconds = 20;           // a run that hangs is ended by SIGALRM
  std::string jobs = {};                // EXFILTER_JOBS of the run; empty: as inherited
};

class Faults : public testing_support::WholeRunTest {
 protected:
  fs::path root = rootDir;
  fs::path in = inDir;
  fs::path out = outDir;

  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules("B1,1,Inv,2,2,\"A\"\r\nB2,1,Inv,2,2,\"A\"\r\nB3,1,Inv,2,2,\"A\"\r\n");
  }

  // The lines of a base of kExchange delivered to out/archive.
  std::vector<std::string> DeliveredLines(std::string_view name, const std::string& archive) {
    return testing_support::exchange::DeliveredLines(name, 1, (out / archive).string());
  }

  // Runs argv in the prefix's directory and waits for it, within the options' bounds.
  CapturedRun Launch(const std::vector<std::string>& argv, const LaunchOptions& options = {}) {
    return testing_support::RunCaptured(argv, rootDir, [options] {
      if (!options.jobs.empty())
        setenv("EXFILTER_JOBS", options.jobs.c_str(), 1);
      rlimit limit{options.addressSpace, options.addressSpace};
      setrlimit(RLIMIT_AS, &limit);
      alarm(options.alarmSeconds);  // kept across exec
    });
  }

  CapturedRun RunBounded(const LaunchOptions& options = {}) {
    return Launch({exfilter, prefix}, options);
  }

  // A test's next round: no log, and an empty target directory.
  void StartAfresh() {
    fs::remove(root / "log.txt");
    fs::remove_all(out);
    fs::create_directory(out);
  }

  // Bases B2, B1 and B3 in that order, B1's data file one record of 40 MiB that runs
  // out of memory under a limit which the small bases and the archiver fit in.
  void MakeBasesWithALargeOne() {
    MakeArchive((in / "big.zip").string(), {{"1CV77.DAT", OneLargeRecord(40 << 20)}});
    MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
    MakeArchive((in / "b3.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
    WriteBases({"1,B2,b2.zip", "1,B1,big.zip", "1,B3,b3.zip"});
  }
};

}  // namespace fault_runs
