// Deflate on every core: one raw deflate stream, compressed in fixed-size blocks on
// worker threads and written out in order.
#include "exarc/parallel_deflate.h"

#include <libdeflate.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include "exarc/deflate_blocks.h"

namespace exarc {

namespace {

constexpr int kMaxThreads = 256;
constexpr int kBlocksInFlightPerThread = 2;

// A stored block that is not final ends a block's data on a byte boundary (the sync
// flush); this fixed-code block, final and empty, ends the whole stream.
constexpr unsigned char kFinalEmptyBlock[] = {0x03, 0x00};
// A stored block's length and its complement, after its header: zero bytes.
constexpr unsigned char kSyncFlushTail[] = {0x00, 0x00, 0xff, 0xff};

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

// Bytes that are not set when the buffer grows: every block's output is written over by
// the compressor, and zeroing its whole bound first costs as much as a copy.
struct UnsetBytes {
  std::unique_ptr<unsigned char[]> bytes;
  size_t capacity = 0;
  size_t size = 0;

  unsigned char* data() const { return bytes.get(); }
  // Makes room for `wanted` bytes; what was there before is not kept.
  void Reserve(size_t wanted) {
    if (wanted > capacity) {
      bytes = std::make_unique_for_overwrite<unsigned char[]>(wanted);
      capacity = wanted;
    }
  }
};

struct ParallelDeflate::Block {
  std::vector<unsigned char> input;
  UnsetBytes output;
  uint32_t crc = 0;
  bool lighter = false;  // compressed one level lower
  bool done = false;     // under the mutex while workers run
  const char* failure = nullptr;

  size_t OwnSize() const { return input.size(); }
};

// The libdeflate compressors of the two levels (each compresses whole buffers only, into
// a stream that ends with a final block) and the walk that finds that final block, for
// every block.
// zlib's inflater finds it too, should the walk ever refuse libdeflate's stream: it is
// set up only then.
struct ParallelDeflate::Deflater {
  libdeflate_compressor* compressor = nullptr;
  libdeflate_compressor* lighter_compressor = nullptr;
  DeflateWalkTables walk_tables;
  z_stream inflater = {};
  bool inflater_ready = false;
  std::vector<unsigned char> scratch;

  explicit Deflater(int level)
      : compressor(libdeflate_alloc_compressor(std::clamp(level, 1, 12))),
        lighter_compressor(libdeflate_alloc_compressor(std::clamp(level - 1, 1, 12))) {}
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    libdeflate_free_compressor(compressor);
    libdeflate_free_compressor(lighter_compressor);
    if (inflater_ready)
      inflateEnd(&inflater);
  }

  bool FindFinalBlock(const unsigned char* stream, size_t size, FinalBlock& found) {
    if (WalkToFinalBlock(walk_tables, stream, size, found))
      return true;
    if (!inflater_ready)
      inflater_ready = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
    return inflater_ready && InflateToFinalBlock(inflater, stream, size, scratch, found);
  }

  // Compresses the block's own bytes into blocks none of which is final, ending on a
  // byte boundary: the final block's flag is cleared (its header is found by the walk),
  // and an empty stored block, not final, pads the end to a byte as a sync flush does.
  void Compress(Block& block) {
    block.failure = nullptr;
    block.output.size = 0;
    libdeflate_compressor* const used = block.lighter ? lighter_compressor : compressor;
    if (used == nullptr) {
      block.failure = "cannot set up the compressor";
      return;
    }
    try {
      const unsigned char* own = block.input.data();
      size_t own_size = block.OwnSize();
      block.crc = libdeflate_crc32(0, own, own_size);
      const size_t room =
          libdeflate_deflate_compress_bound(used, own_size) + sizeof kSyncFlushTail + 1;
      block.output.Reserve(room);
      size_t produced = libdeflate_deflate_compress(used, own, own_size, block.output.data(), room);
      FinalBlock final_block;
      if (produced == 0 || !FindFinalBlock(block.output.data(), produced, final_block)) {
        block.failure = "compression failed";
        return;
      }
      unsigned char* out = block.output.data();
      out[final_block.start / 8] &= static_cast<unsigned char>(~(1u << (final_block.start % 8)));
      // The stored block's three header bits, all zero, then zeros to the byte boundary.
      uint64_t end = final_block.end;
      out[end / 8] &= static_cast<unsigned char>((1u << (end % 8)) - 1);
      size_t aligned = static_cast<size_t>((end + 3 + 7) / 8);
      if (aligned > produced)
        out[produced] = 0;  // the header spills into one more byte
      std::copy(std::begin(kSyncFlushTail), std::end(kSyncFlushTail), out + aligned);
      block.output.size = aligned + sizeof kSyncFlushTail;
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
    block->input.reserve(block_size_);
  } else {
    block = std::move(spare_.back());
    spare_.pop_back();
    block->input.clear();
  }
  block->lighter = blocks_started_++ % 2 == 1;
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

// Hands the filling block on; when `more_follows`, starts the next one.
bool ParallelDeflate::Submit(bool more_follows) {
  std::unique_ptr<Block> block = std::move(filling_);
  input_size_ += block->OwnSize();
  if (more_follows) {
    filling_ = NewBlock();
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
  if (!sink_(block.output.data(), block.output.size)) {
    failed_ = true;
    return false;
  }
  crc_ =
      static_cast<uint32_t>(crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.OwnSize())));
  output_size_ += block.output.size;
  return true;
}

namespace {

// The address space this process has mapped already (libraries, heap, stacks); 0 when it
// cannot be read.
size_t MappedBytes() {
  unsigned long long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr)
    return 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  return read ? static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

// Under an address-space limit every thread's stack takes its whole size of it, used or
// not: no more threads than half of what the limit leaves holds with their stacks and
// blocks, so that the blocks and compressor of this thread still find room. (The threads
// then share one malloc arena: exarc's main sets that up, see ShareOneArenaUnderALimit.)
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
  // The compressors and the walk's tables (or the inflater), the blocks in flight with their
  // output, and the inflater's output.
  const size_t each = stack + (size_t{2} << 20) + (2 * kBlocksInFlightPerThread + 1) * block_size_;
  const size_t limit = static_cast<size_t>(space.rlim_cur);
  const size_t mapped = MappedBytes();
  const size_t left = mapped == 0 ? limit / 2 : (mapped < limit ? limit - mapped : 0);
  return static_cast<int>(std::min<size_t>(threads_, left / 2 / each));
}

void ParallelDeflate::StartWorkers() {
  // This thread's compressor comes first: it takes over the blocks of a worker that
  // found no memory for its own, so under an address-space limit it must not be the one
  // left without.
  if (!deflater_)
    deflater_ = std::make_unique<Deflater>(level_);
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
