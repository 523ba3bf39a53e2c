// The stack check of extraction against the bounds the C library gives for the calling thread: a
// frame in the lowest quarter of the stack raises the binding's error, a frame above it or outside
// the stack goes on. On the main thread the first check only sets a floor above that quarter, and
// a frame below the floor looks the bounds up.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kiv/lpmip.h"
#include "stack_reserve.h"

namespace {

struct Bounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  std::uintptr_t reserve = 0;
};

// The calling thread's stack as the C library reports it, with the top of its reserved quarter.
Bounds threadBounds() {
  Bounds b;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0) {
    b.low = reinterpret_cast<std::uintptr_t>(address);
    b.high = b.low + size;
    b.reserve = b.low + size / 4;
  }
  pthread_attr_destroy(&attr);
  return b;
}

// Whether the check of a frame at `frame` raises the binding's error.
bool raises(std::uintptr_t frame) {
  try {
    KivCheckExtractionFrame(frame);
  } catch (const KivSorvo::Exception& e) {
    return std::string(e.getMessage()) == "Expression nested too deeply to extract";
  }
  return false;
}

// What is wrong with the checks of the calling thread from its first one on, "" when nothing is;
// `provisional`: whether the first check may leave a floor above the reserve.
std::string checkThread(bool provisional) {
  const Bounds b = threadBounds();
  if (b.low == 0) return "no bounds";
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (raises(here)) return "the first frame raised";
  const std::uintptr_t floor = KivStackReserveFloor;
  if (floor < b.reserve || floor > here) return "first floor outside [reserve, frame]";
  if (!provisional && floor != b.reserve) return "first floor not the reserve";
  // Just under a provisional floor (still above the reserve): the bounds are looked up.
  if (floor > b.reserve + 64) {
    if (raises(floor - 64)) return "a frame above the reserve raised";
    if (KivStackReserveFloor != b.reserve) return "floor not the reserve after the look-up";
  }
  if (raises(b.reserve + 16)) return "a frame just above the reserve raised";
  if (!raises(b.reserve - 16)) return "a frame in the reserve went on";
  if (!raises(b.low + 16)) return "a frame at the bottom went on";
  // Frames outside the stack run on stacks of their own making.
  if (raises(b.low - 4096) || raises(b.high + 4096)) return "a frame outside the stack raised";
  return "";
}

TEST(ExtractionStackTest, MainThreadChecksAgainstItsBounds) {
  // In a process of its own: the check keeps what it found for the thread's life.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string wrong = checkThread(true);
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ExtractionStackTest, OtherThreadsCheckAgainstTheirBoundsFromTheFirstCheck) {
  // A thread with a small stack of its own and one with the default size.
  for (const std::size_t stackBytes : {std::size_t{256} << 10, std::size_t{0}}) {
    std::string wrong = "not run";
    pthread_attr_t attr;
    ASSERT_EQ(0, pthread_attr_init(&attr));
    if (stackBytes != 0) {
      ASSERT_EQ(0, pthread_attr_setstacksize(&attr, stackBytes));
    }
    pthread_t thread;
    auto body = [](void* out) -> void* {
      *static_cast<std::string*>(out) = checkThread(false);
      return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attr, body, &wrong));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ("", wrong) << stackBytes;
  }
}

}  // namespace
