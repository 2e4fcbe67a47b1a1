// Deflate on every core: one raw deflate stream, compressed in fixed-size blocks on
// worker threads and written out in order.
#include "exarc/parallel_deflate.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

namespace exarc {

namespace {

constexpr size_t kWindowSize = size_t{32} << 10;  // deflate looks back this far
constexpr int kMaxThreads = 256;
constexpr int kBlocksInFlightPerThread = 2;

// A stored block that is not final ends a block's data on a byte boundary (the sync
// flush); this fixed-code block, final and empty, ends the whole stream.
constexpr unsigned char kFinalEmptyBlock[] = {0x03, 0x00};

}  // namespace

int CompressionThreads(const char* configured) {
  if (configured != nullptr) {
    char* end = nullptr;
    long value = std::strtol(configured, &end, 10);
    if (end != configured && *end == '\0' && value >= 1 && value <= kMaxThreads)
      return static_cast<int>(value);
  }
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return std::min(CPU_COUNT(&cores), kMaxThreads);
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int>(std::min<unsigned>(count, kMaxThreads));
}

struct ParallelDeflate::Block {
  std::vector<unsigned char> input;  // the dictionary, then the block's own bytes
  size_t dictionary = 0;
  std::vector<unsigned char> output;
  uint32_t crc = 0;
  bool done = false;  // under the mutex while workers run
  const char* failure = nullptr;

  size_t OwnSize() const { return input.size() - dictionary; }
};

// One zlib compressor, reset for every block.
struct ParallelDeflate::Deflater {
  z_stream stream = {};
  bool ready = false;

  explicit Deflater(int level) {
    ready = deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready)
      deflateEnd(&stream);
  }

  // Compresses the block's own bytes after its dictionary, ending on a byte boundary.
  void Compress(Block& block) {
    block.failure = nullptr;
    block.output.clear();
    if (!ready) {
      block.failure = "cannot set up the compressor";
      return;
    }
    try {
      const unsigned char* own = block.input.data() + block.dictionary;
      size_t own_size = block.OwnSize();
      block.crc = static_cast<uint32_t>(crc32(0, own, static_cast<uInt>(own_size)));
      if (deflateReset(&stream) != Z_OK ||
          (block.dictionary > 0 &&
           deflateSetDictionary(&stream, block.input.data(), static_cast<uInt>(block.dictionary)) !=
               Z_OK)) {
        block.failure = "compression failed";
        return;
      }
      // The bound covers the data; the flush marker and a little more may follow.
      block.output.resize(deflateBound(&stream, static_cast<uLong>(own_size)) + 64);
      stream.next_in = const_cast<unsigned char*>(own);
      stream.avail_in = static_cast<uInt>(own_size);
      size_t produced = 0;
      for (;;) {
        stream.next_out = block.output.data() + produced;
        stream.avail_out = static_cast<uInt>(block.output.size() - produced);
        int result = deflate(&stream, Z_SYNC_FLUSH);
        produced = block.output.size() - stream.avail_out;
        if (result != Z_OK && result != Z_BUF_ERROR) {
          block.failure = "compression failed";
          return;
        }
        if (stream.avail_out != 0)
          break;
        block.output.resize(block.output.size() * 2);
      }
      block.output.resize(produced);
    } catch (const std::bad_alloc&) {
      block.failure = "out of memory";
    }
  }
};

ParallelDeflate::ParallelDeflate(int threads, int level, Sink sink, size_t block_size)
    : threads_(std::clamp(threads, 1, kMaxThreads)),
      level_(level),
      sink_(std::move(sink)),
      block_size_(std::max<size_t>(block_size, 1)) {}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

std::unique_ptr<ParallelDeflate::Block> ParallelDeflate::NewBlock() {
  std::unique_ptr<Block> block;
  if (spare_.empty()) {
    block = std::make_unique<Block>();
    block->input.reserve(kWindowSize + block_size_);
  } else {
    block = std::move(spare_.back());
    spare_.pop_back();
    block->input.clear();
  }
  block->dictionary = 0;
  block->done = false;
  block->failure = nullptr;
  return block;
}

bool ParallelDeflate::Write(const void* data, size_t size) {
  if (failed_)
    return false;
  const unsigned char* next = static_cast<const unsigned char*>(data);
  try {
    while (size > 0) {
      if (!filling_)
        filling_ = NewBlock();
      size_t take = std::min(size, block_size_ - filling_->OwnSize());
      filling_->input.insert(filling_->input.end(), next, next + take);
      next += take;
      size -= take;
      if (filling_->OwnSize() == block_size_ && !Submit(true))
        return false;
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
    failure_ = "out of memory";
    return false;
  }
  return true;
}

bool ParallelDeflate::Finish() {
  if (failed_)
    return false;
  try {
    if (filling_ && filling_->OwnSize() > 0 && !Submit(false))
      return false;
    while (!in_flight_.empty()) {
      if (!EmitDone(true))
        return false;
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
    failure_ = "out of memory";
    return false;
  }
  if (!sink_(kFinalEmptyBlock, sizeof kFinalEmptyBlock)) {
    failed_ = true;
    return false;
  }
  output_size_ += sizeof kFinalEmptyBlock;
  return true;
}

// Hands the filling block on; when `more_follows`, the next one starts with the last
// 32 KiB of the input so far as its dictionary.
bool ParallelDeflate::Submit(bool more_follows) {
  std::unique_ptr<Block> block = std::move(filling_);
  input_size_ += block->OwnSize();
  if (more_follows) {
    filling_ = NewBlock();
    size_t dictionary = std::min(kWindowSize, block->input.size());
    filling_->input.assign(block->input.end() - static_cast<ptrdiff_t>(dictionary),
                           block->input.end());
    filling_->dictionary = dictionary;
    // A stream longer than one block is worth the threads.
    if (workers_.empty() && threads_ > 1)
      StartWorkers();
  }
  if (workers_.empty()) {
    if (!deflater_)
      deflater_ = std::make_unique<Deflater>(level_);
    deflater_->Compress(*block);
    bool emitted = Emit(*block);
    spare_.push_back(std::move(block));
    return emitted;
  }
  Block* handed = block.get();
  in_flight_.push_back(std::move(block));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(handed);
  }
  work_ready_.notify_one();
  // Write out what is finished; wait only when too much is in flight.
  while (!in_flight_.empty()) {
    // Bounded by the threads that did start, not by those asked for.
    bool full =
        in_flight_.size() >= static_cast<size_t>(kBlocksInFlightPerThread) * workers_.size();
    size_t before = in_flight_.size();
    if (!EmitDone(full))
      return false;
    if (in_flight_.size() == before)
      break;
  }
  return true;
}

// Writes out the oldest block in flight if it is done, or after waiting for it when
// `wait_for_oldest`; false when it failed or the sink refused it.
bool ParallelDeflate::EmitDone(bool wait_for_oldest) {
  Block& oldest = *in_flight_.front();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait_for_oldest)
      work_done_.wait(lock, [&] { return oldest.done; });
    else if (!oldest.done)
      return true;
  }
  bool emitted = Emit(oldest);
  spare_.push_back(std::move(in_flight_.front()));
  in_flight_.pop_front();
  return emitted;
}

bool ParallelDeflate::Emit(Block& block) {
  // A worker that could not get the memory for its compressor or the block (under an
  // address-space limit, where every thread's stack takes its share) leaves the block to
  // this thread: fewer threads, the same stream. It fails only when this one cannot.
  if (block.failure != nullptr && !workers_.empty()) {
    if (!deflater_)
      deflater_ = std::make_unique<Deflater>(level_);
    deflater_->Compress(block);
  }
  if (block.failure != nullptr) {
    failed_ = true;
    failure_ = block.failure;
    return false;
  }
  if (!sink_(block.output.data(), block.output.size())) {
    failed_ = true;
    return false;
  }
  crc_ =
      static_cast<uint32_t>(crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.OwnSize())));
  output_size_ += block.output.size();
  return true;
}

// Under an address-space limit every thread's stack takes its whole size of it, used or
// not: no more threads than a quarter of the limit holds with their stacks and blocks,
// so that the blocks and compressors of this thread still find room. (The threads then
// share one malloc arena: exarc's main sets that up, see ShareOneArenaUnderALimit.)
int ParallelDeflate::AffordableThreads() const {
  rlimit space;
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
    return threads_;
  size_t stack = size_t{8} << 20;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  const size_t each =
      stack + (size_t{1} << 20) + 2 * kBlocksInFlightPerThread * (kWindowSize + block_size_);
  return static_cast<int>(std::min<size_t>(threads_, space.rlim_cur / 4 / each));
}

void ParallelDeflate::StartWorkers() {
  const int count = AffordableThreads();
  if (count < 2)
    return;  // this thread compresses
  try {
    for (int i = 0; i < count; ++i)
      workers_.emplace_back(&ParallelDeflate::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads, or none (then this thread compresses): the same stream.
  }
}

void ParallelDeflate::Work() {
  Deflater deflater(level_);
  for (;;) {
    Block* block = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_)
        return;
      block = pending_.front();
      pending_.pop_front();
    }
    deflater.Compress(*block);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block->done = true;
    }
    work_done_.notify_one();
  }
}

}  // namespace exarc
