// Helpers of the exarc tests: running the archiver and the real tools, and the files of
// a directory.
#include "exarc/exarc_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// Runs a program to its end and hands back its exit status and output, and moves directory
// contents to and from in-memory maps so that tests can compare them. The two command builders
// only assemble argument vectors, which RunTool then starts directly, without a shell. Output
// travels through a temporary file, read back once the wait for the child is over.
extern char** environ;

namespace exarc_testing {

namespace fs = std::filesystem;

Finished RunTool(const std::vector<std::string>& argv, const fs::path& directory,
                 const std::map<std::string, std::string>& environment) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string text = *variable;
    // Inherited variables that `environment` also names are left out, so "PATH=/bin" is dropped
    // when the map has the key PATH and the child gets one PATH, not two.
    if (environment.count(text.substr(0, text.find('='))) == 0)
      variables.push_back(text);
  }
  for (const auto& [key, value] : environment)
    variables.push_back(key + "=" + value);
  // Pointers are taken only once the vector is full: growing it could move the strings and leave
  // them dangling.
  std::vector<char*> variable_pointers;
  for (std::string& variable : variables)
    variable_pointers.push_back(variable.data());
  variable_pointers.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments)
    argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);

  char output_template[] = "/tmp/exarc-test-output-XXXXXX";
  int output_fd = mkstemp(output_template);
  if (output_fd < 0)
    return {-3, "mkstemp failed"};
  close(output_fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_template, O_WRONLY | O_TRUNC, 0);
  // Duplicating descriptor 1 instead of opening the file twice gives both streams one file offset,
  // so neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t child = 0;
  int started = posix_spawnp(&child, arguments[0].c_str(), &actions, nullptr,
                             argument_pointers.data(), variable_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // Status -3 stays when the program could not be started, as when mkstemp fails.
  Finished finished{-3, ""};
  if (started == 0) {
    // A hang (a FIFO opened for writing, say) must fail the test, not stall it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      // The child has not been reaped yet, so its process id cannot have passed to another
      // process; the blocking wait then collects it.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      finished.status = -2;
    } else {
      finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  std::ifstream output(output_template, std::ios::binary);
  finished.output.assign(std::istreambuf_iterator<char>(output), {});
  unlink(output_template);
  return finished;
}

std::vector<std::string> ExtractCommand(const fs::path& archive, const fs::path& work) {
  // No shell expands "*.*": the archiver receives it literally.
  return {kExarc, "e", "-y", "-ibck", "-o+", archive.string(), "*.*", work.string() + "/"};
}
std::vector<std::string> PackCommand(const fs::path& target, const fs::path& work) {
  return {kExarc, "a", "-y", "-ibck", "-ep", "-df", target.string(), work.string() + "/"};
}

Files RegularFilesIn(const fs::path& directory, std::set<std::string>* others) {
  Files files;
  for (const fs::directory_entry& item : fs::directory_iterator(directory)) {
    std::string name = item.path().filename().string();
    // is_regular_file follows links, so the second test is what sends a link to a regular file to
    // `others`.
    if (item.is_regular_file() && !item.is_symlink())
      files[name] = ReadBytes(item.path());
    else if (others != nullptr)
      others->insert(name);
  }
  return files;
}

void WriteFiles(const fs::path& directory, const Files& files) {
  for (const auto& [name, content] : files)
    WriteBytes(directory / name, content);
}

}  // namespace exarc_testing
