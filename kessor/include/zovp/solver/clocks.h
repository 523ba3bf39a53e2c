// The solver's clocks: a clock of accumulated seconds and the process clocks it reads.
#pragma once

#include <mutex>

// Accumulated seconds, the start time (negative while stopped) and the clock read.
// The workers of a parallel search read their master's clocks while the master's thread starts and
// stops them: every reading and change takes the clock's own lock.
struct ZovSolverClock {
  double seconds = 0;
  double start = -1;
  double (*now)() = nullptr;
  ZovSolverClock() = default;
  ZovSolverClock(double s, double st, double (*clock)()) : seconds(s), start(st), now(clock) {}
  ZovSolverClock(const ZovSolverClock& other) {
    std::lock_guard<std::mutex> guard(other.lock_);
    seconds = other.seconds;
    start = other.start;
    now = other.now;
  }
  ZovSolverClock& operator=(const ZovSolverClock& other) {
    if (this == &other) return *this;
    const ZovSolverClock copy(other);
    std::lock_guard<std::mutex> guard(lock_);
    seconds = copy.seconds;
    start = copy.start;
    now = copy.now;
    return *this;
  }
  double read() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seconds + (start >= 0 ? now() - start : 0);
  }
  void begin() {
    std::lock_guard<std::mutex> guard(lock_);
    if (start < 0) start = now();
  }
  void stop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (start >= 0) seconds += now() - start;
    start = -1;
  }

private:
  mutable std::mutex lock_;
};
// Process CPU time and elapsed time, in seconds.
double ZovCpuSeconds();
double ZovElapsedSeconds();
