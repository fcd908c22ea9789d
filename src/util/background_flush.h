// Flushing a file that is being written while more of it is made: a thread of its own calls
// fdatasync whenever the writer says new bytes are in the file, so that the writer's last
// flush finds little left for the disk. Linux only; elsewhere nothing is flushed early.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane {

class BackgroundFlush {
 public:
  // For the open file `fd`, which outlives Stop.
  explicit BackgroundFlush(int fd) : fd_(fd) {}
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;
  ~BackgroundFlush() { Stop(); }

  // The file holds new bytes: they are flushed soon. The first call starts the thread; when it
  // cannot be started nothing is flushed early.
  void Poke();
  // Waits for a flush under way and ends the thread. The result is the errno of the first flush
  // that failed (a failed write to the disk, which a later fsync may not tell again), or 0.
  int Stop();

 private:
  void Run();

  const int fd_;
  std::mutex mu_;
  std::condition_variable poked_;
  bool pending_ = false, stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace corvane
