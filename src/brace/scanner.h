// Cuts brace text into tokens as it arrives in chunks, in the program's text mode: CR LF
// and LF dropped, 0x1A ends the input. A handler receives each token with the brace
// after it; it chooses, before each token, the string the token's bytes are gathered
// in, so that a text it keeps needs no further copy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define EXFILTER_SCANNER_SSE2 1
#endif

// Where the bytes come from: one reading from the start of the input.
struct ChunkSource {
  virtual ~ChunkSource() = default;
  // Fills up to room bytes; 0 at the end of the input or after a failed read.
  virtual std::size_t Read(char* into, std::size_t room) = 0;
  // Whether a read failed (rather than met the end).
  virtual bool Failed() const { return false; }
  // The next bytes, up to room of them, empty at the end: read into buffer, or a view
  // of the source's own that stays valid until the next call, which saves a copy.
  virtual std::string_view Next(char* buffer, std::size_t room) {
    return {buffer, Read(buffer, room)};
  }
};

// One token: its bytes, line breaks taken out, are (*sink)[begin, sink->size()); the
// text it gives, a comma stripped on each side, starts at text and is length long.
// kept is false for a token that is dropped (empty, or one comma).
struct BraceToken {
  std::string* sink;
  std::size_t begin;
  std::size_t text;
  std::size_t length;
  bool kept;
  std::string_view View() const { return {sink->data() + text, length}; }
};

inline constexpr char kBraceEndOfInput = 0x1A;

// The size of the chunks a scanner reads.
inline constexpr std::size_t kBraceChunkBytes = std::size_t{1} << 20;

// Handler: std::string* Sink() gives where the next token gathers; bool Open(token) and
// bool Close(token) take a token before "{" and "}", false to stop the read there.
template <typename Handler>
class BraceScanner {
 public:
  BraceScanner(Handler& handler, ChunkSource& source, std::size_t chunk = kBraceChunkBytes)
      : handler_(handler), source_(source), chunk_(chunk < 1 ? 1 : chunk) {}

  // Reads on until the handler says stop (true), or to the end of the input or a byte
  // 0x1A (false). A later call goes on after the token the handler stopped at.
  bool Run() {
    if (buffer_ == nullptr) {
      buffer_.reset(new char[chunk_ + kBlock]);
      sink_ = handler_.Sink();
      begin_ = sink_->size();
    }
    for (;;) {
      const char* const start = data_;
      while (offset_ < size_) {
        while (mask_ != 0) {
          const char* const stop = start + offset_ + std::countr_zero(mask_);
          mask_ &= mask_ - 1;
          if (!Take(stop, start))
            return !ended_;
        }
        offset_ += kBlock;
        if (offset_ < size_)
          mask_ = StopMask(start + offset_, size_ - offset_);
      }
      if (ended_)
        return false;
      if (size_ > 0) {
        // The rest of the chunk belongs to the token; a CR at its very end may be that
        // of a CR LF split by the chunk boundary.
        const char* const end = start + size_;
        Keep(end);
        crCarried_ = end > segment_ && end[-1] == '\r';
      }
      const std::string_view next = source_.Next(buffer_.get(), chunk_);
      data_ = next.data();
      size_ = next.size();
      offset_ = 0;
      if (size_ == 0) {
        ended_ = true;
        return false;
      }
      segment_ = data_;
      mask_ = StopMask(data_, size_);
    }
  }

 private:
  static constexpr std::size_t kBlock = 64;

  static bool StopsTheScan(char byte) {
    return byte == '{' || byte == '}' || byte == '\n' || byte == kBraceEndOfInput;
  }

  // The stops of the block as bits; bytes past left give none. A block is wide enough
  // that a short line takes about one.
  static std::uint64_t StopMask(const char* block, std::size_t left) {
#ifdef EXFILTER_SCANNER_SSE2
    if (left >= kBlock) {
      std::uint64_t mask = 0;
      for (std::size_t part = 0; part < kBlock; part += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + part));
        const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')),
                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
        const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kBraceEndOfInput)));
        mask |= static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(braces, others))))
                << part;
      }
      return mask;
    }
#endif
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlock && i < left; ++i) {
      if (StopsTheScan(block[i]))
        mask |= std::uint64_t{1} << i;
    }
    return mask;
  }

  void Keep(const char* until) {
    if (until > segment_)
      sink_->append(segment_, static_cast<std::size_t>(until - segment_));
  }

  bool Take(const char* stop, const char* chunkStart) {
    if (*stop == '\n') {
      // The CR of a CR LF goes with the LF, also when the chunk boundary fell between.
      if (stop > segment_) {
        Keep(stop[-1] == '\r' ? stop - 1 : stop);
      } else if (stop == chunkStart && crCarried_) {
        sink_->pop_back();
      }
      crCarried_ = false;
      segment_ = stop + 1;
      return true;
    }
    crCarried_ = false;
    if (*stop == kBraceEndOfInput) {
      ended_ = true;
      offset_ = size_;
      return false;
    }
    Keep(stop);
    segment_ = stop + 1;

    BraceToken token{sink_, begin_, begin_, sink_->size() - begin_, false};
    // A token that is empty or one comma is dropped; any other loses one comma at its
    // start and then one at its end.
    const char* bytes = sink_->data() + begin_;
    token.kept = token.length > 1 || (token.length == 1 && *bytes != ',');
    if (token.kept) {
      if (bytes[0] == ',') {
        ++token.text;
        --token.length;
      }
      if (token.length > 0 && (*sink_)[token.text + token.length - 1] == ',')
        --token.length;
    }
    const bool more = *stop == '{' ? handler_.Open(token) : handler_.Close(token);
    sink_ = handler_.Sink();
    begin_ = sink_->size();
    return more;
  }

  Handler& handler_;
  ChunkSource& source_;
  const std::size_t chunk_;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;  // the bytes in hand: the buffer's or the source's own
  std::size_t size_ = 0;        // bytes in hand
  std::size_t offset_ = 0;      // the block being taken
  std::uint64_t mask_ = 0;      // its stops not yet taken
  bool ended_ = false;
  std::string* sink_ = nullptr;
  std::size_t begin_ = 0;
  const char* segment_ = nullptr;
  bool crCarried_ = false;
};
