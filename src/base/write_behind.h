// A file's chunks written on a thread of their own, one chunk in flight while the
// next is made: the system's work of taking the bytes in overlaps the pass's own. The
// chunk is the caller's, not copied.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/system_error.h"

class WriteBehind {
 public:
  WriteBehind() : thread_([this] { Serve(); }) {}
  ~WriteBehind() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes bytes, to be written to file once the chunk before is out; they must stay as
  // they are until the next Write or Wait. False when a write has failed since the last
  // Forget.
  bool Write(std::FILE* file, std::string_view bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    if (failed_)
      return false;
    chunk_ = bytes;
    file_ = file;
    busy_ = true;
    wake_.notify_all();
    return true;
  }

  // Waits until every chunk taken is written; false when one failed, Error then
  // saying why.
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    return !failed_;
  }
  SystemError Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  // A failure is forgotten when the output starts anew in a fresh file.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = false;
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stopping_; });
      if (!busy_)
        return;
      lock.unlock();
      const bool written = std::fwrite(chunk_.data(), 1, chunk_.size(), file_) == chunk_.size();
      // The reason is this thread's own, taken before anything else can change it.
      const SystemError error = written ? SystemError() : LastSystemError();
      lock.lock();
      if (!written && !failed_) {
        failed_ = true;
        error_ = error;
      }
      busy_ = false;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::string_view chunk_;
  std::FILE* file_ = nullptr;
  bool busy_ = false;
  bool stopping_ = false;
  bool failed_ = false;
  SystemError error_;
  std::thread thread_;  // last: it starts once everything it uses is made
};
