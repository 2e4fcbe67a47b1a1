// How often a run, the check and the dry run open and read each configuration file:
// once each, for reading and writing in a run and for reading only in the reports. The real program
// runs over large configuration files; inotify counts its opens of each file, and the kernel's
// count of the bytes it read (/proc/PID/io, taken while the ended program is still unreaped) shows
// each file's bytes read once, not once for the rules or the base list and again for the warnings.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run/configuration_files.h"
#include "testing/test_support.h"

extern char** environ;

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kExfilter = testing_support::BuildProgram("exfilter");

struct ChildRun {
  int status = -1;          // as waitpid gives it
  long long bytesRead = 0;  // rchar: every byte the process had read(2) and the like return
};

// Runs exfilter with the arguments, its output thrown away, and reads its byte count
// after it has ended but before it is reaped, when the count is complete and still
// there.
ChildRun RunCounted(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {kExfilter};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, kExfilter.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  EXPECT_EQ(spawned, 0);
  if (spawned != 0)
    return run;
  siginfo_t info{};
  EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:")
      run.bytesRead = value;
  }
  EXPECT_EQ(waitpid(pid, &run.status, 0), pid);
  return run;
}

// What the watched files met, by watch: opens, and closes after an open for writing.
struct FileEvents {
  std::vector<int> opens;
  std::vector<int> writableCloses;
};

FileEvents ReadEvents(int notify, const std::vector<int>& watches) {
  FileEvents events{std::vector<int>(watches.size(), 0), std::vector<int>(watches.size(), 0)};
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(notify, buffer, sizeof buffer);
    if (got <= 0)
      return events;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      for (std::size_t i = 0; i < watches.size(); ++i) {
        if (event->wd != watches[i])
          continue;
        events.opens[i] += (event->mask & IN_OPEN) != 0 ? 1 : 0;
        events.writableCloses[i] += (event->mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// A text of about size bytes, the line repeated.
std::string Repeated(const std::string& head, const std::string& line, std::size_t size) {
  std::string text = head;
  while (text.size() < size)
    text += line;
  return text;
}

TEST(ConfigurationReadsTest, EachFileIsOpenedAndReadOnce) {
  TempDir dir;
  const std::string in = (dir.path / "in").string();
  const std::string out = (dir.path / "out").string();
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(out);
  const std::string prefix = dir.path.string() + "/";
  const std::string rulePath = prefix + kRuleFileName;
  const std::string listPath = prefix + kBaseListName;
  // Large against all else the program reads (its libraries' headers, the locale), and
  // without a warning: the rules name a listed base; every entry is disabled.
  constexpr std::size_t kSize = 512 * 1024;
  const std::string ruleText = Repeated("", "B,1,T,1\r\n", kSize);
  const std::string listText = Repeated(in + "\r\n" + out + "\r\n", "0,B,b.zip\r\n", kSize);
  WriteFile(rulePath, ruleText);
  WriteFile(listPath, listText);
  const long long configurationBytes = static_cast<long long>(ruleText.size() + listText.size());

  struct Mode {
    std::vector<std::string> arguments;
    bool reachesItsEnd;  // exit status 0; the check's depends on the archiver found
    int writableOpens;   // the run opens the files for reading and writing, the reports not
  };
  const Mode modes[] = {
      {{prefix}, true, 1},
      {{"--check", prefix}, false, 0},
      {{"--dry-run", prefix}, true, 0},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.arguments.front());
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(notify, 0);
    // A close between two opens keeps them two events, never merged into one.
    const std::vector<int> watches = {
        inotify_add_watch(notify, rulePath.c_str(), IN_OPEN | IN_CLOSE),
        inotify_add_watch(notify, listPath.c_str(), IN_OPEN | IN_CLOSE)};
    ASSERT_GE(watches[0], 0);
    ASSERT_GE(watches[1], 0);
    const ChildRun run = RunCounted(mode.arguments);
    ASSERT_TRUE(WIFEXITED(run.status));
    if (mode.reachesItsEnd) {
      EXPECT_EQ(WEXITSTATUS(run.status), 0);
    }
    const FileEvents events = ReadEvents(notify, watches);
    EXPECT_EQ(events.opens, (std::vector<int>{1, 1}));
    EXPECT_EQ(events.writableCloses, (std::vector<int>{mode.writableOpens, mode.writableOpens}));
    close(notify);
    EXPECT_GE(run.bytesRead, configurationBytes);
    // A second reading of either file would add at least kSize.
    EXPECT_LT(run.bytesRead, configurationBytes + static_cast<long long>(kSize / 2));
  }
}

}  // namespace

#endif
