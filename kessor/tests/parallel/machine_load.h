// Threads that keep the machine busy, for the tests of the parallel search that must hold whatever
// the timing of its threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Threads that keep the machine busy while they live.
class Load {
public:
  explicit Load(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ull + 1;
      });
  }
  ~Load() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
