// Test stand-in for winrar on Windows. It appends its argument vector (without the
// program name) to the file that FAKE_WINRAR_RECORD names, so that tests can see each
// argument as the program received it and whether its standard handles were the null
// device, and carries out the two commands the pipeline
// gives, on an archive format of its own:
//   e SWITCHES ARCHIVE MASKS... DESTINATION\   every stored file into DESTINATION
//   a SWITCHES ARCHIVE SOURCES...              the regular files of each SOURCE
//                                              directory (or the SOURCE file), under
//                                              bare names; -df deletes them once the
//                                              archive is complete
// Exit status as winrar's: 0 done, 2 fatal error (archive missing, damaged or not
// writable), 7 wrong command line, 10 no files to pack. For the tests of what the
// filter makes of an archiver's outcome, FAKE_WINRAR_EXIT names an exit status that "e"
// ends with instead, after writing FAKE_WINRAR_ERROR (if set) on standard error; and
// FAKE_WINRAR_HOLD names a file: "e" creates FILE.started, holding its process id, then
// waits until FILE exists before it goes on.
//
// Format: the line "FAKEWINRAR1", then for each file its name, a line feed, its size in
// decimal digits, a line feed, and its bytes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFatal = 2;
constexpr int kWrongCommandLine = 7;
constexpr int kNoFiles = 10;
constexpr char kMagic[] = "FAKEWINRAR1\n";

struct StoredFile {
  std::string name;
  std::string bytes;
};

bool ReadBytes(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Whether the three standard handles reach no console: input and output the null
// device (a character device that is no console), error that or a pipe (a caller that
// keeps the archiver's error output).
bool StandardHandlesAreNull() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode))
      return false;
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_CHAR && !(which == STD_ERROR_HANDLE && type == FILE_TYPE_PIPE))
      return false;
  }
  return true;
}

// One line per call: "null" or "open" for the standard handles, a blank, then each
// argument as its length, a colon and its bytes; a line feed ends the call.
void Record(int argc, char** argv) {
  const char* recordPath = std::getenv("FAKE_WINRAR_RECORD");
  if (recordPath == nullptr || *recordPath == '\0')
    return;
  std::string record = StandardHandlesAreNull() ? "null " : "open ";
  for (int i = 1; i < argc; ++i) {
    record += std::to_string(std::strlen(argv[i]));
    record += ':';
    record += argv[i];
  }
  record += '\n';
  std::FILE* file = std::fopen(recordPath, "ab");
  if (file == nullptr)
    return;
  std::fwrite(record.data(), 1, record.size(), file);
  std::fclose(file);
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return EndsWithSeparator(directory) ? directory + name : directory + "\\" + name;
}

bool ParseArchive(const std::string& bytes, std::vector<StoredFile>& files) {
  std::size_t pos = std::strlen(kMagic);
  if (bytes.compare(0, pos, kMagic) != 0)
    return false;
  while (pos < bytes.size()) {
    std::size_t nameEnd = bytes.find('\n', pos);
    if (nameEnd == std::string::npos)
      return false;
    std::size_t sizeEnd = bytes.find('\n', nameEnd + 1);
    if (sizeEnd == std::string::npos || sizeEnd == nameEnd + 1)
      return false;
    std::size_t size = 0;
    for (std::size_t i = nameEnd + 1; i < sizeEnd; ++i) {
      if (bytes[i] < '0' || bytes[i] > '9' || size > bytes.size())
        return false;
      size = size * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    if (size > bytes.size() - (sizeEnd + 1))
      return false;
    files.push_back({bytes.substr(pos, nameEnd - pos), bytes.substr(sizeEnd + 1, size)});
    pos = sizeEnd + 1 + size;
  }
  return true;
}

int Extract(const std::string& archive, const std::vector<std::string>& rest) {
  std::string destination;
  if (!rest.empty() && EndsWithSeparator(rest.back()))
    destination = rest.back();
  std::string bytes;
  std::vector<StoredFile> files;
  if (!ReadBytes(archive, bytes) || !ParseArchive(bytes, files))
    return kFatal;
  for (const StoredFile& file : files) {
    std::string path = destination.empty() ? file.name : JoinPath(destination, file.name);
    if (!WriteBytes(path, file.bytes))
      return kFatal;
  }
  return kDone;
}

// The regular files directly inside a directory, by their paths.
void ListFiles(const std::string& directory, std::vector<std::string>& paths) {
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA(JoinPath(directory, "*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE)
    return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      paths.push_back(JoinPath(directory, found.cFileName));
  } while (FindNextFileA(listing, &found));
  FindClose(listing);
}

std::string BareName(const std::string& path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

int Pack(const std::string& archive, const std::vector<std::string>& sources, bool deleteFiles) {
  std::vector<std::string> paths;
  for (const std::string& source : sources) {
    DWORD attributes = GetFileAttributesA(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      continue;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ListFiles(source, paths);
    } else {
      paths.push_back(source);
    }
  }
  if (paths.empty())
    return kNoFiles;
  std::string bytes = kMagic;
  for (const std::string& path : paths) {
    std::string content;
    if (!ReadBytes(path, content))
      return kFatal;
    bytes += BareName(path) + "\n" + std::to_string(content.size()) + "\n" + content;
  }
  if (!WriteBytes(archive, bytes))
    return kFatal;
  if (deleteFiles) {
    for (const std::string& path : paths)
      DeleteFileA(path.c_str());
  }
  return kDone;
}

}  // namespace

// What the environment asks of an "e": a wait, then possibly a given outcome. -1 when
// the command is to be carried out.
int PlannedOutcome() {
  if (const char* hold = std::getenv("FAKE_WINRAR_HOLD"); hold != nullptr && *hold != '\0') {
    WriteBytes(std::string(hold) + ".started", std::to_string(GetCurrentProcessId()));
    while (GetFileAttributesA(hold) == INVALID_FILE_ATTRIBUTES)
      Sleep(20);
  }
  const char* status = std::getenv("FAKE_WINRAR_EXIT");
  if (status == nullptr || *status == '\0')
    return -1;
  if (const char* error = std::getenv("FAKE_WINRAR_ERROR"); error != nullptr) {
    std::fputs(error, stderr);
    std::fflush(stderr);
  }
  return std::atoi(status);
}

int main(int argc, char** argv) {
  Record(argc, argv);
  if (argc < 3)
    return kWrongCommandLine;
  const std::string command = argv[1];
  bool deleteFiles = false;
  std::vector<std::string> words;  // the archive, then the masks, sources, destination
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (words.empty() && word.size() > 1 && word[0] == '-') {
      deleteFiles = deleteFiles || word == "-df";
      continue;
    }
    words.push_back(word);
  }
  if (words.empty())
    return kWrongCommandLine;
  const std::string archive = words.front();
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (command == "e") {
    int planned = PlannedOutcome();
    return planned >= 0 ? planned : Extract(archive, rest);
  }
  if (command == "a")
    return Pack(archive, rest, deleteFiles);
  return kWrongCommandLine;
}
