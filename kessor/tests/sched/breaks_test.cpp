// The breaks of intensity functions: the zero-valued segments of a step function as an interval
// array, built once per function.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sched_support.h"
#include "zovp/sched/functions.h"

namespace {

constexpr std::int64_t Largest = 4503599627370494;  // 2^52 - 2

struct Break {
  std::int64_t start, end;
  bool operator==(const Break&) const = default;
};

std::vector<Break> breaksOf(const ZovsIntervalArrayI* a) {
  std::vector<Break> out;
  for (std::int64_t i = 0; i < a->getCount(); ++i) out.push_back({a->getRecord(i).start, a->getRecord(i).end});
  return out;
}

TEST(SchedBreaks, ZeroSegmentsOfAnIntensityOncePerFunction) {
  SchedFixture f;
  ZovArrayAllocatorCPP heap;
  struct Case {
    std::vector<std::int64_t> xs, vs;
    std::vector<Break> expected;
  };
  const Case cases[] = {
      // 100 before 10, 0 on [10, 20), 100 on [20, 30), 0 from 30 on.
      {{-Largest, 10, 20, 30}, {100, 0, 100, 0}, {{10, 20}, {30, Largest}}},
      // No zero segment.
      {{-Largest, 5}, {50, 100}, {}},
      // The first segment starts at the smallest time; a zero segment ending beyond the largest
      // time ends one before its end.
      {{0, Largest + 1}, {0, 100}, {{-Largest, Largest}}},
  };
  // The functions stay alive together: the breaks are kept by the function's address.
  std::vector<std::unique_ptr<ZovsStepFunctionI>> functions;
  for (const Case& c : cases) {
    functions.push_back(
        std::make_unique<ZovsStepFunctionI>(&heap, static_cast<std::int64_t>(c.xs.size()), c.xs.data(), c.vs.data()));
    const ZovsIntervalArrayI* breaks = f.s->getBreaks(functions.back().get());
    ASSERT_NE(breaks, nullptr);
    EXPECT_EQ(breaksOf(breaks), c.expected);
    EXPECT_EQ(f.s->getBreaks(functions.back().get()), breaks);
  }
  // Two functions with the same values each have their own array.
  std::int64_t xs[] = {0, 10};
  std::int64_t vs[] = {0, 1};
  ZovsStepFunctionI first(&heap, 2, xs, vs);
  ZovsStepFunctionI second(&heap, 2, xs, vs);
  EXPECT_NE(f.s->getBreaks(&first), f.s->getBreaks(&second));
  EXPECT_EQ(breaksOf(f.s->getBreaks(&second)), (std::vector<Break>{{-Largest, 10}}));
}

}  // namespace
