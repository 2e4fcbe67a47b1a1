// The whole runs of the fault tests: exfilter started as a real process with a bound
// on its time and, where a test asks, on its address space, its standard error kept;
// a small exchange and a large one of short records; the log lines of a delivered base.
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
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace fault_runs {

namespace fs = std::filesystem;
using testing_support::Message;
using testing_support::ReadFile;

// The exit statuses of a run that reached its end: every base delivered, or not.
constexpr int kCompleted = kExitDelivered;
constexpr int kWithFailures = kExitWithFailures;

// An added line: the time stamp's five blanks, then the pieces.
inline std::string Reason(std::initializer_list<std::string_view> pieces) {
  return "     " + Message(pieces);
}

inline std::string Summary(int delivered, int failed, int disabled) {
  return Message({msg::kSummaryDelivered, std::to_string(delivered), msg::kSummaryFailed,
                  std::to_string(failed), msg::kSummaryDisabled, std::to_string(disabled)});
}

// A small exchange: one document that the rules keep, one catalog item.
inline constexpr std::string_view kExchange =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"}}}}\r\n";

inline std::string Filtered() {
  std::string text(kExchange);
  const std::string_view field8 = "\"8\",\"9\"";
  return text.replace(text.find(field8), field8.size(), "\"0|0|\",\"9\"");
}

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

inline std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Launched {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it
  std::string err;  // what it wrote on standard error
  std::chrono::milliseconds elapsed{0};
};

struct LaunchOptions {
  rlim_t addressSpace = RLIM_INFINITY;  // RLIMIT_AS of the run and its archiver
  unsigned alarmSeconds = 20;           // a run that hangs is ended by SIGALRM
};

// Runs argv and waits for it, its standard error kept, its output on the null device.
inline Launched Launch(const std::vector<std::string>& argv, const LaunchOptions& options = {}) {
  char errPath[] = "/tmp/exfilter-faults-err-XXXXXX";
  int errFd = mkstemp(errPath);
  std::vector<char*> pointers;
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    rlimit limit{options.addressSpace, options.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
    alarm(options.alarmSeconds);  // kept across exec
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  Launched run;
  int status = 0;
  waitpid(child, &status, 0);
  run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    run.signal = WTERMSIG(status);
  close(errFd);
  run.err = ReadFile(errPath);
  unlink(errPath);
  return run;
}

class Faults : public testing_support::WholeRunTest {
 protected:
  fs::path root = rootDir;
  fs::path in = inDir;
  fs::path out = outDir;

  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules("B1,1,Inv,2,2,\"A\"\r\nB2,1,Inv,2,2,\"A\"\r\nB3,1,Inv,2,2,\"A\"\r\n");
  }

  std::string Line(std::string_view name, std::string_view message) {
    return Message({"-", name, message});
  }

  // The lines of a base delivered to out/archive.
  std::vector<std::string> DeliveredLines(std::string_view name, const std::string& archive) {
    const fs::path target = out / archive;
    return {Line(name, msg::kArchiveStarted),
            Line(name, msg::kLoading),
            Line(name, msg::kDocuments),
            Message({msg::kDocumentsBefore, "1"}),
            Message({msg::kDocumentsAfter, "1"}),
            Line(name, msg::kCatalogs),
            Message({msg::kCatalogItemsBefore, "2"}),
            Message({msg::kCatalogItemsAfter, "2"}),
            Line(name, msg::kWriteStarted),
            Line(name, msg::kWriteFinished),
            Reason({msg::kDelivered, target.string(), msg::kDeliveredBytes,
                    std::to_string(fs::file_size(target))})};
  }

  Launched RunBounded(const LaunchOptions& options = {}) {
    return Launch({exfilter, prefix}, options);
  }
};

}  // namespace fault_runs
