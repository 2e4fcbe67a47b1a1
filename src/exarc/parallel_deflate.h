// Deflate on every core: one raw deflate stream, compressed in fixed-size blocks on
// worker threads and written out in order.
//
// Each block is compressed on its own by libdeflate (a third cheaper than zlib at the
// same level, and smaller), which makes every block a whole stream ending in a final
// block; that block's flag is cleared and the block is ended on a byte boundary by an
// empty stored block instead, as a sync flush does. The blocks are written in order,
// then one final empty block. The block boundaries are fixed, so the stream is the same
// bytes whatever the number of threads. The CRC-32 of the input is combined from the
// blocks' CRCs.
//
// Memory stays bounded: at most two blocks per thread are in flight, whatever the
// length of the input.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace exarc {

// Input bytes per block: large enough that starting each block without the input before
// it costs little (the stream stays smaller than one zlib stream at the same level, also
// with every other block one level lower), small enough that a few blocks per thread fit
// in a few megabytes.
inline constexpr size_t kDeflateBlockSize = size_t{512} << 10;

// The number of threads to compress on: `configured` (EXARC_THREADS, null when it is
// not set) when it holds a number from 1 to 256, otherwise the cores this process may
// run on.
int CompressionThreads(const char* configured);

class ParallelDeflate {
 public:
  // Receives the compressed stream in order, always on the thread that calls Write and
  // Finish; false when the bytes could not be taken, which stops the stream.
  using Sink = std::function<bool(const unsigned char* data, size_t size)>;

  // `level` from 1 to 12, libdeflate's; every other block, from the second on, is
  // compressed one level lower (down to 1). At 6 that costs about a tenth less CPU than
  // every block at 6, and the stream stays smaller than zlib's at 6. Threads start only
  // once the input fills its first block, so a small stream costs no thread at all.
  ParallelDeflate(int threads, int level, Sink sink, size_t block_size = kDeflateBlockSize);
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;
  // Stops and joins the workers, also when the stream was given up midway.
  ~ParallelDeflate();

  // Takes more input. False once the stream has failed: the sink refused its bytes, or
  // compression failed (see Failure).
  bool Write(const void* data, size_t size);

  // Compresses what is left and ends the stream. False as for Write.
  bool Finish();

  // Why the stream failed when the sink did not refuse it; nullptr otherwise.
  const char* Failure() const { return failure_; }

  // The CRC-32 and length of the input so far (all of it after Finish).
  uint32_t Crc() const { return crc_; }
  uint64_t InputSize() const { return input_size_; }
  uint64_t OutputSize() const { return output_size_; }

 private:
  struct Block;
  struct Deflater;

  std::unique_ptr<Block> NewBlock();
  bool Submit(bool more_follows);
  bool EmitDone(bool wait_for_oldest);
  bool Emit(Block& block);
  int AffordableThreads() const;
  void StartWorkers();
  void Work();

  const int threads_;
  const int level_;
  const Sink sink_;
  const size_t block_size_;

  std::unique_ptr<Deflater> deflater_;            // compresses on this thread, no workers
  std::unique_ptr<Block> filling_;                // the block that takes input now
  std::deque<std::unique_ptr<Block>> in_flight_;  // submitted, oldest first
  std::vector<std::unique_ptr<Block>> spare_;     // emitted, for reuse
  std::vector<std::thread> workers_;
  bool failed_ = false;
  const char* failure_ = nullptr;
  uint32_t crc_ = 0;
  uint64_t input_size_ = 0;
  uint64_t output_size_ = 0;
  uint64_t blocks_started_ = 0;

  // Shared with the workers, under `mutex_`.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Block*> pending_;  // submitted, not yet taken by a worker
  bool stopping_ = false;
};

}  // namespace exarc
