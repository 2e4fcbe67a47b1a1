// Files in the program's own text mode, the same bytes on every platform: on reading,
// CR LF and a lone LF end a line, a lone CR is data (also as the very last byte), and a
// byte 0x1A ends the input; on writing, every line feed goes out as CR LF. Every open
// lets other processes open the same file at the same time.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

enum class TextOpenMode {
  kRead,               // "r": the file must exist; it is never opened for writing
  kReadWrite,          // "r+": the file must exist; its content stays
  kAppend,             // "a+": created when missing; every write goes to the end
  kReadWriteTruncate,  // "w+": created when missing; the old content is discarded
};

struct TextFile {
  std::FILE* handle = nullptr;
  bool atEnd = false;   // a read has met the end of the input
  bool failed = false;  // a write or flush has failed
  SystemError error;    // why the first failed write, flush or close failed

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// Opens the file; false (and the file left closed) when the open fails, with
// LastSystemError saying why. A directory never opens.
bool OpenTextFile(TextFile& file, const std::string& path, TextOpenMode mode);

// Closes the file if it is open; false when the close (or a write before it) failed,
// with the reason in error.
bool CloseTextFile(TextFile& file);

bool IsOpen(const TextFile& file);

// Reads one line without its line end, like std::getline: true when a line was read
// (a line end was found, or bytes were read before the end of the input); false when
// the input was already at its end. Sets atEnd once a read meets the end of the input.
bool ReadLine(TextFile& file, std::string& line);

// Writes text, each line feed as CR LF. False on failure (also remembered in failed).
bool WriteText(TextFile& file, std::string_view text);

// Writes bytes unchanged.
bool WriteBytes(TextFile& file, std::string_view bytes);

bool FlushTextFile(TextFile& file);

// Reads the whole file once more from its start, as raw bytes, whatever has been read
// of it; the file is then at its end. False when the file is not open or a read
// failed.
bool ReadAllBytes(TextFile& file, std::string& bytes);

// The lines of text already in memory as this text mode reads them: the text ends at a
// byte 0x1A, CR LF and a lone LF end a line, a lone CR is data, and a line break at the
// very end gives no further line. The views point into text.
std::vector<std::string_view> SplitTextLines(std::string_view text);
