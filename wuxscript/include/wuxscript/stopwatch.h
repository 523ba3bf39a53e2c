// Accumulates processor time of several runs, in milliseconds.
#pragma once

struct WuxStopwatch {
  int total = 0;
  int _start = 0;  // 0 while not running

  void start() { startAt(readClock()); }
  void stop() { stopAt(readClock()); }
  int elapsed() const { return total; }
  // The same with a given clock reading.
  void startAt(int clock);
  void stopAt(int clock);
  static int readClock();
};
