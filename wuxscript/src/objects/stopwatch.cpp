/*
 * Adds up milliseconds of std::clock time between paired start and stop calls; a _start of 0 means
 * not running.
 */
#include "wuxscript/stopwatch.h"

#include <ctime>

#include "wuxscript/config.h"

int WuxStopwatch::readClock() { return static_cast<int>(static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC); }

void WuxStopwatch::startAt(int clock) {
  WUX_ASSERT(_start == 0, "src/stopwatch");
  // A reading of 0 becomes 1 to keep the watch marked as running.
  _start = clock == 0 ? 1 : clock;
}

void WuxStopwatch::stopAt(int clock) {
  WUX_ASSERT(_start > 0, "src/stopwatch");
  if (clock == 0) clock = 1;
  total += clock - _start;
  _start = 0;
}
