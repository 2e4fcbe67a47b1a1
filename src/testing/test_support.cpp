// Helpers shared by the tests.
#include "testing/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// Gives tests what they need around the code they check: scratch directories, whole-file reading
// and writing, child processes with captured output, and run logs cut into stamps and messages.
// RunCaptured ties several of these together: it makes a TempDir, sends the child's output to
// files there, waits, and reads them back before the directory goes. The log functions share one
// parser, StampLength, through SplitLog, and differ only in how they mark bad lines. Process
// handling and directory cleanup have separate Windows and POSIX versions, so a change to one
// usually needs a look at the other.
constexpr std::size_t kSmallStackBytes = 512 * 1024;

#ifdef _WIN32
DWORD WINAPI RunBody(LPVOID body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}
#else
void* RunBody(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}
#endif

}  // namespace

bool RunOnSmallStack(const std::function<void()>& body) {
  // The thread gets a pointer to the caller's function, not a copy. That holds because this
  // function does not return before the thread has ended. The cast only fits the void* parameter;
  // RunBody casts back to const.
  void* argument = const_cast<std::function<void()>*>(&body);
#ifdef _WIN32
  // Without the reservation flag the size would set only the memory committed at first, and the
  // thread would reserve the executable's default stack, so deep recursion could go unnoticed.
  HANDLE thread = CreateThread(nullptr, kSmallStackBytes, RunBody, argument,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr)
    return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  pthread_t thread;
  // The && keeps a thread from starting with the default stack when the size is refused. The join
  // below likewise runs only if started is true, since thread has no value otherwise.
  bool started = pthread_attr_setstacksize(&attributes, kSmallStackBytes) == 0 &&
                 pthread_create(&thread, &attributes, RunBody, argument) == 0;
  // The attributes matter only while the thread is created, so they can go while it is still
  // running.
  pthread_attr_destroy(&attributes);
  return started && pthread_join(thread, nullptr) == 0;
#endif
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path base = fs::temp_directory_path();
  for (;;) {
    path = base / ("exfilter-test-" + std::to_string(random()));
    // create_directory returns false when the name is already taken, and the loop then draws
    // another number. Other failures throw, so they do not keep the loop going.
    if (fs::create_directory(path))
      break;
  }
}

#ifdef _WIN32
namespace {

// Deletes a tree whatever its attributes, without following a reparse point: the
// cleanup of a test must not depend on the code under test.
void RemoveWholeTree(const std::string& root) {
  struct Pending {
    std::string path;
    bool listed;
  };
  // A stack in place of recursion. Each directory is met twice: first it is listed and its
  // subdirectories are pushed above it, and once they are gone it is on top again and can be
  // removed. For root/a/b the removals run b, a, root.
  std::vector<Pending> pending = {{root, false}};
  while (!pending.empty()) {
    if (pending.back().listed) {
      // The read-only attribute would make the removal fail, so it is cleared first.
      SetFileAttributesA(pending.back().path.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(pending.back().path.c_str());
      pending.pop_back();
      continue;
    }
    // Set before the listing is tried: a directory that cannot be listed then goes to removal on
    // the next round and is not tried forever.
    pending.back().listed = true;
    // A copy, because the push_back below can move the vector's elements and leave a reference
    // into it dangling.
    const std::string directory = pending.back().path;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(JoinPath(directory, "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE)
      continue;
    do {
      std::string name = found.cFileName;
      // Following these two would lead back to the directory itself and to its parent, outside the
      // tree to be deleted.
      if (name == "." || name == "..")
        continue;
      std::string entry = JoinPath(directory, name);
      DWORD attributes = found.dwFileAttributes;
      SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A junction or directory link is removed as an entry of its own. Pushing it on the stack
      // would empty the directory it points to.
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryA(entry.c_str());
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back({entry, false});
      } else {
        DeleteFileA(entry.c_str());
      }
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
  }
}

}  // namespace

TempDir::~TempDir() {
  RemoveWholeTree(Native());
}
#else
TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make read-only files and directories: give every directory its write
  // permission back before removing the tree.
  for (auto it = fs::recursive_directory_iterator(path, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test the permissions of a directory
    // outside the tree could change. The change comes before the iterator moves on, because that
    // step is the one that opens the directory.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path, ignored);
}
#endif

std::string TempDir::Native() const {
  return path.string();
}

std::string TempDir::operator/(std::string_view name) const {
  return JoinPath(Native(), name);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty text, with no error; ProcessGone relies on this.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = OpenSharedFile(path, "wb+");
  if (file == nullptr)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

std::string BuildProgram(std::string_view name) {
#ifdef _WIN32
  return JoinPath(ExecutableDirectory(), std::string(name) + ".exe");
#else
  return std::string(EXFILTER_BIN_DIR) + "/" + std::string(name);
#endif
}

#ifdef _WIN32
StartedProgram::StartedProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                               void* out, void* err) {
  if (argv.empty())
    return;
  std::string commandLine = BuildCommandLine(argv);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Handles are inherited only when an output is redirected; otherwise the child gets none of the
  // test's inheritable handles.
  const bool redirected = out != nullptr || err != nullptr;
  if (redirected) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // With STARTF_USESTDHANDLES all three standard handles are taken from this structure, so one
    // that was not given has to be filled with the test's own.
    startup.hStdOutput = out != nullptr ? out : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = err != nullptr ? err : GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION started{};
  // If the start fails, process and thread stay null, which is what Wait and the destructor test
  // for.
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, redirected, CREATE_NO_WINDOW,
                     nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &startup,
                     &started)) {
    process = started.hProcess;
    thread = started.hThread;
  }
}

StartedProgram::~StartedProgram() {
  if (process != nullptr)
    CloseHandle(process);
  if (thread != nullptr)
    CloseHandle(thread);
}

// The result is -1 if the program never started, if the time ran out or if the status could not be
// read. Running out of time does not end the program.
int StartedProgram::Wait(unsigned long timeoutMs) {
  DWORD exitCode = 0;
  if (process == nullptr || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process, &exitCode))
    return -1;
  return static_cast<int>(exitCode);
}

CapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& workingDir) {
  CapturedRun run;
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  // The TRUE makes the two file handles inheritable, without which the child could not write to
  // them.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto create = [&](const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE out = create(outPath);
  HANDLE err = create(errPath);
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    const auto start = std::chrono::steady_clock::now();
    StartedProgram program(argv, workingDir, out, err);
    CloseHandle(out);
    CloseHandle(err);
    // Marks both as closed, so that the checks below do not close them again. Those checks matter
    // when just one of the two files could be created.
    out = err = INVALID_HANDLE_VALUE;
    run.status = program.Wait();
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  }
  if (out != INVALID_HANDLE_VALUE)
    CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE)
    CloseHandle(err);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}
#else
CapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& workingDir) {
  return RunCaptured(argv, workingDir, [] {});
}

int StartInOwnGroup(const std::string& program, const std::string& argument,
                    const std::vector<std::pair<std::string, std::string> >& environment) {
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    // An ignored signal stays ignored across exec, so a program started from a test that ignores
    // one of these would not react to it.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
      ::signal(signal, SIG_DFL);
    for (const auto& [name, value] : environment)
      setenv(name.c_str(), value.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    // A pending alarm survives exec, so it still ends the program after the test itself is gone.
    alarm(60);
    execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  // Also here, so that the group exists before the caller signals it.
  setpgid(child, child);
  // This is -1 when fork failed.
  return child;
}

CapturedRun RunCaptured(const std::vector<std::string>& argv, const std::string& workingDir,
                        const std::function<void()>& inChild) {
  TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<char*> pointers;
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  // execv finds the end of the arguments by this null. The other pointers lead into argv's own
  // strings, which live until the call returns.
  pointers.push_back(nullptr);
  CapturedRun run;
  if (argv.empty())
    return run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    // The child opens the files itself, so the parent has no descriptors to close.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed setup ends with 126 and a failed execv with 127. Both arrive in run.status like an
    // exit status of the program itself.
    if (out < 0 || err < 0 || chdir(workingDir.c_str()) != 0)
      _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    // Called after the redirection and the change of directory, so anything it prints is captured
    // and relative paths start from workingDir.
    inChild();
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    // An ended child has either exited or been killed by a signal, so status stays -1 in the
    // second case and signal stays 0 in the first.
    if (WIFEXITED(status))
      run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
      run.signal = WTERMSIG(status);
  }
  run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}
#endif

#ifndef _WIN32
bool ProcessGone(long pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The program's name stands in parentheses and may itself contain ")", so the last one is
  // searched for. In "42 (a) b) Z 1" the state is the character two places after it: Z, a zombie.
  // A missing file reads as empty and counts as gone.
  const std::size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}
#endif

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    // The path is looked at before the first sleep, so one that is already there costs no wait.
    // True says only that it exists; its writer may not have finished.
    if (PathExists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

namespace {

constexpr std::string_view kUnterminated = "<unterminated>";

// Length of a time stamp at the start of line, or 0 when there is none.
std::size_t StampLength(std::string_view line) {
  // For "2024:1:5:9:3:7: x" the six numbers with their colons take 15 characters and the blank
  // makes 16. "2024:1:5:9:03:7: " gives 0 because of the leading zero in "03".
  std::size_t pos = 0;
  for (int number = 0; number < 6; ++number) {
    std::size_t digits = 0;
    // Digits are counted and not converted, so a year of any length cannot overflow.
    while (pos + digits < line.size() && line[pos + digits] >= '0' && line[pos + digits] <= '9') {
      ++digits;
    }
    // The year has as many digits as it needs; month, day and time at most two.
    if (digits == 0 || (digits > 1 && line[pos] == '0') || (number > 0 && digits > 2))
      return 0;
    pos += digits;
    if (pos >= line.size() || line[pos] != ':')
      return 0;
    ++pos;
  }
  if (pos >= line.size() || line[pos] != ' ')
    return 0;
  // The blank belongs to the stamp. The shortest stamp has 13 characters, so 0 is free to mean
  // that there is none.
  return pos + 1;
}

// The messages of the log's lines, a line without a good stamp marked in front.
std::vector<std::string> MarkedMessages(std::string_view bytes, std::string_view badStamp,
                                        std::string_view unterminated) {
  std::vector<std::string> messages;
  for (const LogLine& line : SplitLog(bytes)) {
    // The marker cannot be mistaken for a real stamp, which starts with a digit.
    if (line.timestamp == kUnterminated)
      messages.push_back(std::string(unterminated) + line.message);
    else if (line.timestamp.empty())
      messages.push_back(std::string(badStamp) + line.message);
    else
      messages.push_back(line.message);
  }
  return messages;
}

}  // namespace

bool IsTimestamp(std::string_view text) {
  // StampLength gives 0 for empty text, which would equal its size, so emptiness is ruled out
  // first.
  return !text.empty() && StampLength(text) == text.size();
}

std::vector<LogLine> SplitLog(std::string_view bytes) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  // A log that ends in CR LF leaves start at the end, so no empty last line is added, and an empty
  // log gives no lines. An empty line between two CR LFs is kept, and a lone LF stays inside its
  // message.
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string_view::npos) {
      // The remainder is not searched for a stamp; a stamp it may have stays in the message.
      lines.push_back({std::string(kUnterminated), std::string(bytes.substr(start))});
      break;
    }
    std::string_view line = bytes.substr(start, end - start);
    std::size_t stamp = StampLength(line);
    // With a stamp length of 0 the first part is empty and the second is the whole line, so a
    // malformed line needs no branch of its own.
    lines.push_back({std::string(line.substr(0, stamp)), std::string(line.substr(stamp))});
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> LogMessages(const fs::path& logPath) {
  return MarkedMessages(ReadFile(logPath), "BAD STAMP: ", "NO CR LF: ");
}

std::vector<std::string> LogMessagesFromBytes(std::string_view bytes) {
  return MarkedMessages(bytes, "[bad stamp ''] ", "[bad stamp '<unterminated>'] ");
}

std::string Message(std::initializer_list<std::string_view> pieces) {
  std::string message;
  for (std::string_view piece : pieces)
    message += piece;
  return message;
}

std::string Utf16OfAscii(std::string_view ascii) {
  // Starts with the two bytes of the little-endian mark, so "ab" becomes 6 bytes. The zero after
  // each byte is right only for characters below 0x80.
  std::string utf16 = "\xFF\xFE";
  for (char c : ascii) {
    utf16 += c;
    utf16 += '\0';
  }
  return utf16;
}

std::string TreeListing(const fs::path& directory) {
  std::vector<std::string> lines;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string line = fs::relative(it->path(), directory).generic_string();
    // is_regular_file follows links, so links are excluded here and below: they are listed by path
    // alone and their targets are not read.
    if (it->is_regular_file(error) && !it->is_symlink(error)) {
      std::string bytes = ReadFile(it->path());
      std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
      for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be widened with its sign and change the
        // upper bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
      }
      line += ' ';
      line += std::to_string(bytes.size());
      line += ' ';
      line += std::to_string(hash);
    } else if (it->is_directory(error) && !it->is_symlink(error)) {
      line += "/";
    }
    lines.push_back(std::move(line));
  }
  // Directory iteration has no fixed order, so two listings of the same tree could differ without
  // the sort.
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines)
    listing += line + "\n";
  return listing;
}

#ifndef _WIN32
std::string RunSystemText(int errnum) {
  locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.CP1251", static_cast<locale_t>(0));
  // newlocale gives 0 when the Russian locale is not installed on the system; the classic one then
  // takes its place.
  locale_t used = russian != static_cast<locale_t>(0)
                      ? russian
                      : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Copied into a string before the locale is freed, because the returned text may belong to it.
  std::string text = strerror_l(errnum, used);
  freelocale(used);
  while (!text.empty() && text.back() == '.')
    text.pop_back();
  return text;
}
#endif

}  // namespace testing_support
