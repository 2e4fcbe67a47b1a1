// A producer of data blocks run on a thread of its own, a few blocks ahead of the one
// who takes them: inflating the next block while the last one is being written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace exarc {

class BlocksAhead {
 public:
  // Fills `block` (its capacity the block size): the bytes put there, 0 at the end, -1
  // on a fault. Called on the thread only (or by Next, without one), until it returns 0
  // or -1.
  using Producer = std::function<long(unsigned char* block, size_t size)>;

  // `depth` blocks ahead; without a thread to be had, each block is produced as Next
  // asks for it.
  BlocksAhead(Producer produce, size_t block_size, size_t depth);
  BlocksAhead(const BlocksAhead&) = delete;
  BlocksAhead& operator=(const BlocksAhead&) = delete;
  // Stops the producer (after the block it is filling) and waits for it.
  ~BlocksAhead();

  // The next block, at *data until the next call: as the producer returned it. After 0
  // or -1 every call returns the same.
  long Next(const unsigned char** data);

 private:
  void Run();

  Producer produce_;
  std::vector<std::vector<unsigned char>> blocks_;
  std::vector<long> sizes_;
  size_t filled_ = 0;  // blocks produced so far
  size_t taken_ = 0;   // blocks handed out so far (the last one still in use)
  bool stop_ = false;
  bool ended_ = false;  // the producer returned 0 or -1 (its block counted in filled_)
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace exarc
