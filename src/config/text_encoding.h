// Which encoding a text is in, by the signs that Windows-1251 text never shows: the one
// test behind the warnings about the configuration files and about the data file.
#pragma once

#include <string_view>

enum class TextEncoding {
  kWindows1251,  // or plain ASCII: nothing says otherwise
  kUtf8,         // valid UTF-8 with at least one character outside ASCII
  kUtf16,        // a UTF-16 byte-order mark at the start, or a zero byte anywhere
};

// The verdict on a text as the run reads it: the UTF-8 test stops at a byte 0x1A (the
// end of the input in text mode) and passes over a UTF-8 byte-order mark at the start.
// With opening, bytes are only the beginning of a longer text: a character that their
// end cuts in two is not held against them.
TextEncoding DetectTextEncoding(std::string_view bytes, bool opening = false);
