#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "zovp/kessor.h"
#include "zovp/vars/int_set_var.h"

namespace {

using Events = std::vector<std::vector<std::int64_t>>;

// A demon that records the values newly required (into the test's storage: the demon lives on the
// engine heap, and the failure jumps past its frame) and fails when told to.
struct Recorder : ZovKSRDemonI {
  Recorder(ZovManagerI* m, ZovKSRIntSetVarI* s, Events* e) : ZovKSRDemonI(m), set(s), events(e) {}
  void propagate() override {
    events->emplace_back();
    ZovKSRIntDeltaRequiredIterator it(set);
    std::int64_t v;
    while (it.next(v)) events->back().push_back(v);
    if (failNext) {
      failNext = false;
      manager_->fail();
    }
  }
  ZovKSRIntSetVarI* set;
  Events* events;
  bool failNext = false;
};

// A failure inside a demon of the set variable leaves no change of the failed branch behind.
TEST(IntSetVarDeltaTest, FailedBranchLeavesNoDelta) {
  ZovManagerI m;
  m.leaveEditMode();
  const std::int64_t values[] = {0, 1, 2, 3};
  auto* set = m.make<ZovKSRIntSetVarI>(&m, 4, values);
  Events events;
  auto* recorder = m.make<Recorder>(&m, set, &events);
  set->whenDomain(recorder);
  struct Data {
    ZovKSRIntSetVarI* set;
    Recorder* recorder;
  } data{set, recorder};
  auto requireTwo = [](ZovManagerI*, void* d) -> ZovKSRGoalI* {
    auto* data = static_cast<Data*>(d);
    data->recorder->failNext = true;
    data->set->addRequired(2);
    return nullptr;
  };
  auto requireOne = [](ZovManagerI*, void* d) -> ZovKSRGoalI* {
    static_cast<Data*>(d)->set->addRequired(1);
    return nullptr;
  };
  EXPECT_EQ(countSolutions(m, ZovOr(makeGoal(&m, requireTwo, &data), makeGoal(&m, requireOne, &data))), 1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (std::vector<std::int64_t>{2}));
  EXPECT_EQ(events[1], (std::vector<std::int64_t>{1}));
}

}  // namespace
