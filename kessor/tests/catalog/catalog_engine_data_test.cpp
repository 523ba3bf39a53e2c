// Calls that hold an engine object of the scheduling engine (step and segmented functions,
// interval arrays, transition matrices) compare and hash by that object's data: two calls with
// equal data are equal, a different value tells them apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/functions.h"

namespace {

// One kind of call in three copies. The first two are made separately from equal arguments, so
// they can match only by their data and not by address, while the third differs in its values or,
// for the transition matrix, in its size.
struct EngineDataCase {
  const char* what;
  ZovLaObject* first;
  ZovLaObject* same;
  ZovLaObject* other;
};

// Goes past the call to the engine object that getFunction() returns and hashes that. The cast is
// unchecked, so Call has to be the class whose make function built the object.
template <class Call>
std::uint64_t engineHash(const ZovLaObject* call) {
  return static_cast<const Call*>(call)->getFunction()->hashData();
}

TEST(LaCallEngineData, FunctionLikeCallsCompareTheirEngineObjects) {
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};
  const std::int64_t points[] = {0, 4}, values[] = {1, 7}, otherValues[] = {1, 8};
  const std::int64_t windows[] = {0, 5, 7, 9}, otherWindows[] = {0, 5, 7, 10};
  const double xs[] = {2.0}, ys[] = {1.0}, slopes[] = {0.5}, otherYs[] = {2.0};
  const EngineDataCase cases[] = {
      {"step function", ZovLaStepFunction::make(&model, 2, points, values),
       ZovLaStepFunction::make(&model, 2, points, values), ZovLaStepFunction::make(&model, 2, points, otherValues)},
      {"interval array", ZovLaIntervalArray::make(&model, 2, windows), ZovLaIntervalArray::make(&model, 2, windows),
       ZovLaIntervalArray::make(&model, 2, otherWindows)},
      {"segmented function", ZovLaSegmentedFunction::makeFromArrays(&model, 1, 0.0, 0.0, xs, ys, slopes),
       ZovLaSegmentedFunction::makeFromArrays(&model, 1, 0.0, 0.0, xs, ys, slopes),
       ZovLaSegmentedFunction::makeFromArrays(&model, 1, 3.0, 0.0, xs, otherYs, slopes)},
      {"transition matrix", ZovLaTransitionMatrix::makeWithSize(&model, 2),
       ZovLaTransitionMatrix::makeWithSize(&model, 2), ZovLaTransitionMatrix::makeWithSize(&model, 3)},
  };
  for (const EngineDataCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.first, nullptr);
    ASSERT_NE(c.first->findCatalogRecord(), nullptr);
    EXPECT_EQ(c.first->compareData(*c.same), 0);
    EXPECT_EQ(c.first->compare(*c.same), 0);
    EXPECT_EQ(c.first->hashData(), c.same->hashData());
    EXPECT_EQ(c.first->hash(), c.same->hash());
    EXPECT_NE(c.first->compareData(*c.other), 0);
    // The sign must flip when the two sides swap: -1 one way requires 1 the other way. Two zeros
    // would pass here as well, and only the line above rules them out. No hash is compared with
    // the third object, because unequal data may still share a hash.
    EXPECT_EQ(c.first->compareData(*c.other), -c.other->compareData(*c.first));
  }
  // The hash is the engine object's own.
  EXPECT_EQ(cases[0].first->hashData(), engineHash<ZovLaStepFunction>(cases[0].first));
  // The indexes follow the row order of the table above: row 1 is the interval array, so moving a
  // row means changing the matching cast.
  EXPECT_EQ(cases[1].first->hashData(), engineHash<ZovLaIntervalArray>(cases[1].first));
  EXPECT_EQ(cases[2].first->hashData(), engineHash<ZovLaSegmentedFunction>(cases[2].first));
  EXPECT_EQ(cases[3].first->hashData(), engineHash<ZovLaTransitionMatrix>(cases[3].first));
}

}  // namespace
