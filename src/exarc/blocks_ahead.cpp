// A producer of data blocks a few blocks ahead, on a thread of its own.
#include "exarc/blocks_ahead.h"

#include <system_error>

namespace exarc {

BlocksAhead::BlocksAhead(Producer produce, size_t block_size, size_t depth)
    : produce_(std::move(produce)),
      blocks_(depth + 1, std::vector<unsigned char>(block_size)),
      sizes_(depth + 1, 0) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had (memory has run short): Next produces each block itself.
  }
}

BlocksAhead::~BlocksAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void BlocksAhead::Run() {
  size_t count = blocks_.size();
  for (;;) {
    size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The block handed out last is still being read: `count - 1` may be ahead of it.
      changed_.wait(lock, [&] { return stop_ || filled_ < taken_ + count - 1; });
      if (stop_)
        return;
      slot = filled_ % count;
    }
    long size = produce_(blocks_[slot].data(), blocks_[slot].size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sizes_[slot] = size;
      ++filled_;
      ended_ = size <= 0;
    }
    changed_.notify_all();
    if (size <= 0)
      return;
  }
}

long BlocksAhead::Next(const unsigned char** data) {
  *data = blocks_[0].data();
  if (!thread_.joinable()) {
    if (!ended_) {
      sizes_[0] = produce_(blocks_[0].data(), blocks_[0].size());
      ended_ = sizes_[0] <= 0;
    }
    return sizes_[0];
  }
  size_t count = blocks_.size();
  std::unique_lock<std::mutex> lock(mutex_);
  // After the end, the last result again.
  if (ended_ && taken_ == filled_) {
    *data = blocks_[(filled_ - 1) % count].data();
    return sizes_[(filled_ - 1) % count];
  }
  changed_.wait(lock, [&] { return filled_ > taken_; });
  size_t slot = taken_ % count;
  ++taken_;
  lock.unlock();
  changed_.notify_all();
  *data = blocks_[slot].data();
  return sizes_[slot];
}

}  // namespace exarc
