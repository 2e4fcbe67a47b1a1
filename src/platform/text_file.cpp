// The program's own text mode over a binary file handle: the same bytes on every
// platform, whatever the C library's text mode would do there.
#include "platform/text_file.h"

#include <cstring>

#include "platform/fs.h"

namespace {

const char* BinaryMode(TextOpenMode mode) {
  switch (mode) {
    case TextOpenMode::kRead:
      return "rb";
    case TextOpenMode::kReadWrite:
      return "rb+";
    case TextOpenMode::kAppend:
      return "ab+";
    case TextOpenMode::kReadWriteTruncate:
      return "wb+";
  }
  return "rb+";
}

// One byte from the stream's own buffer without taking its lock: the run has one
// thread, and a locked call per byte would dominate the reading of a large file.
int NextByte(std::FILE* handle) {
#ifdef _WIN32
  return _getc_nolock(handle);
#else
  return getc_unlocked(handle);
#endif
}

constexpr int kEndOfInputByte = 0x1A;

// Remembers the first failure of a write, flush or close, with its reason.
void NoteFailure(TextFile& file) {
  if (!file.failed)
    file.error = LastSystemError();
  file.failed = true;
}

bool WriteRaw(TextFile& file, const char* data, std::size_t size) {
  if (size == 0)
    return true;
  if (std::fwrite(data, 1, size, file.handle) != size) {
    NoteFailure(file);
    return false;
  }
  return true;
}

}  // namespace

TextFile::~TextFile() {
  CloseTextFile(*this);
}

bool OpenTextFile(TextFile& file, const std::string& path, TextOpenMode mode) {
  CloseTextFile(file);
  file.handle = OpenSharedFile(path, BinaryMode(mode));
  return file.handle != nullptr;
}

bool CloseTextFile(TextFile& file) {
  if (file.handle != nullptr && std::fclose(file.handle) != 0)
    NoteFailure(file);
  bool ok = !file.failed;
  file.handle = nullptr;
  file.atEnd = false;
  file.failed = false;
  return ok;
}

bool IsOpen(const TextFile& file) {
  return file.handle != nullptr;
}

bool ReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.handle == nullptr || file.atEnd) {
    file.atEnd = true;
    return false;
  }
  // Bytes gather in a local block before they go into the line; an ordinary byte
  // (above CR, and not 0x1A) costs the stream's buffer test and two comparisons.
  char block[4096];
  std::size_t used = 0;
  auto keep = [&](char byte) {
    block[used++] = byte;
    if (used == sizeof block) {
      line.append(block, used);
      used = 0;
    }
  };
  for (;;) {
    int c = NextByte(file.handle);
    if (c > '\r' && c != kEndOfInputByte) {
      keep(static_cast<char>(c));
      continue;
    }
    if (c == '\n')
      break;
    if (c == EOF || c == kEndOfInputByte) {
      file.atEnd = true;
      break;
    }
    if (c != '\r') {
      keep(static_cast<char>(c));
      continue;
    }
    // A CR directly before LF is part of the line end; any other CR, the very last
    // byte included, is data.
    int next = NextByte(file.handle);
    if (next == '\n')
      break;
    keep('\r');
    if (next == EOF) {
      file.atEnd = true;
      break;
    }
    std::ungetc(next, file.handle);
  }
  line.append(block, used);
  return !file.atEnd || !line.empty();
}

bool WriteText(TextFile& file, std::string_view text) {
  if (file.handle == nullptr)
    return false;
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const void* found = std::memchr(data, '\n', left);
    if (found == nullptr)
      return WriteRaw(file, data, left);
    std::size_t before = static_cast<const char*>(found) - data;
    if (!WriteRaw(file, data, before) || !WriteRaw(file, "\r\n", 2))
      return false;
    data += before + 1;
    left -= before + 1;
  }
  return true;
}

bool WriteBytes(TextFile& file, std::string_view bytes) {
  if (file.handle == nullptr)
    return false;
  return WriteRaw(file, bytes.data(), bytes.size());
}

bool FlushTextFile(TextFile& file) {
  if (file.handle == nullptr)
    return false;
  if (std::fflush(file.handle) != 0) {
    NoteFailure(file);
    return false;
  }
  return !file.failed;
}

bool ReadAllBytes(TextFile& file, std::string& bytes) {
  bytes.clear();
  if (file.handle == nullptr || std::fseek(file.handle, 0, SEEK_SET) != 0)
    return false;
  char chunk[4096];
  for (;;) {
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file.handle);
    bytes.append(chunk, got);
    if (got < sizeof chunk)
      break;
  }
  file.atEnd = true;
  return std::ferror(file.handle) == 0;
}

std::vector<std::string_view> SplitTextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  text = text.substr(0, text.find(static_cast<char>(kEndOfInputByte)));
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}
