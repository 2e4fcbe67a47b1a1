// The writer's buffered output: large chunks to a sink, with the last bytes kept back so
// that closing a list can write over the comma of the line before.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "brace/tree.h"
#include "brace/writer.h"

// Buffered output to a sink. The last kTail bytes written always stay in the buffer:
// closing a list looks at the byte three before the end and may write over it. Two
// buffers take turns, so that the bytes handed to the sink stay as they are until its
// next call (ByteSink): a sink that writes them meanwhile needs no copy of its own.
struct Output {
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kTail = 3;

  const ByteSink& sink;
  std::unique_ptr<char[]> buffer{new char[kChunk + kTail]};
  std::unique_ptr<char[]> spare{};  // made at the first hand-over
  std::size_t used = 0;
  bool failed = false;

  // Hands all but the tail to the sink; the tail goes on in the other buffer.
  void Drain() {
    if (failed || used <= kTail)
      return;
    const std::size_t sent = used - kTail;
    if (!sink(std::string_view(buffer.get(), sent))) {
      failed = true;
      return;
    }
    if (spare == nullptr)
      spare.reset(new char[kChunk + kTail]);
    std::memcpy(spare.get(), buffer.get() + sent, kTail);
    buffer.swap(spare);
    used = kTail;
  }

  void Put(std::string_view bytes) {
    if (bytes.empty())
      return;  // an empty text may have no bytes at all to copy from
    if (bytes.size() <= kChunk + kTail - used) {
      std::memcpy(buffer.get() + used, bytes.data(), bytes.size());
      used += bytes.size();
      return;
    }
    PutInParts(bytes);
  }

  // The short fixed pieces of the layout, copied without a call.
  template <std::size_t N>
  void Put(const char (&piece)[N]) {
    if (N - 1 <= kChunk + kTail - used) {
      std::memcpy(buffer.get() + used, piece, N - 1);
      used += N - 1;
      return;
    }
    PutInParts(std::string_view(piece, N - 1));
  }

  void PutInParts(std::string_view bytes) {
    while (!bytes.empty() && !failed) {
      if (used == kChunk + kTail)
        Drain();
      const std::size_t room = kChunk + kTail - used;
      const std::size_t part = bytes.size() < room ? bytes.size() : room;
      std::memcpy(buffer.get() + used, bytes.data(), part);
      used += part;
      bytes.remove_prefix(part);
    }
  }

  void PutLine(std::string_view text) {
    Put(text);
    Put(",\r\n");
  }

  // Whether the output ends in "," CR LF. An output shorter than three bytes has no
  // such byte and counts as not ending in a comma.
  bool EndsInCommaLine() const { return used >= kTail && buffer[used - 3] == ','; }

  // Turns the final "," CR LF into "}," CR LF: a list closed inside another list.
  void CloseInnerList() {
    if (!EndsInCommaLine())
      return;
    used -= 3;
    Put("},\r\n");
  }

  // Turns the final "," CR LF into "}" CR LF: the end of the root list.
  void CloseRootList() {
    if (EndsInCommaLine())
      buffer[used - 3] = '}';
  }

  bool Finish() {
    if (!failed && used > 0 && !sink(std::string_view(buffer.get(), used)))
      failed = true;
    used = 0;
    return !failed;
  }
};

// A list below the root list being written: the walk over it, and whether its opening
// brace is out yet.
struct WrittenList {
  BraceItem next;  // the next child to write; kNoItem when all are written
  BraceItem end;
  bool braceWritten;
};

// An item of a list below the root list, the list's own brace already out: a text item,
// an empty group or a group of one text item is written at once (true); any other group
// is left to the caller (false).
bool WriteShortItem(Output& out, const BraceTree& tree, BraceItem item);

// The same item, whatever it is, with everything under it; open is work space for the
// lists being written, kept by the caller so that an item costs no allocation.
void WriteListItem(Output& out, const BraceTree& tree, BraceItem item,
                   std::vector<WrittenList>& open);
