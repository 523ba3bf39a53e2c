/*
 * Checks four kernel pieces in isolation: two predicates over search phases, the undo of a
 * settings reset, and the links inside a cell block. The phase test assembles argument trees by
 * hand from a small wrapper, so no model is involved. The settings test needs a manager, since the
 * reset goes through its trail once search has begun.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace {

// Intermediate-model objects built for the phase tests.
struct La {
  // The inner object points into this vector's buffer, so the vector must not change after
  // construction and must outlive every use of the object.
  std::vector<const ZovLaObject*> argStore;
  ZovLaObject object{};
  La(std::int32_t kind, std::uint8_t subKind, std::vector<const ZovLaObject*> args) : argStore(std::move(args)) {
    object = ZovLaObject{kind, subKind, static_cast<std::int64_t>(argStore.size()), argStore.data()};
  }
  // Taking the address of a wrapper yields the wrapped object, which lets the lists below be
  // written as {&vars, &smallestRate}.
  const ZovLaObject* operator&() const { return &object; }
};

TEST(KernelRecordsTest, PhaseTests) {
  La vars(ZovLaArray, 0, {});
  La varImpact(ZovLaVarEvaluator, 4, {});
  La successRate(ZovLaVarEvaluator, 5, {});
  La valueImpact(ZovLaValueEvaluator, 1, {});
  La localImpact(ZovLaVarLocalImpact, 0, {});
  La smallestImpact(ZovLaSelectSmallest, 0, {&varImpact});
  La smallestRate(ZovLaSelectSmallest, 0, {&successRate});
  La largestValueImpact(ZovLaSelectLargest, 0, {&valueImpact});
  La largestLocal(ZovLaSelectLargest, 0, {&localImpact});
  La selectorArray(ZovLaArray, 0, {&smallestRate, &largestLocal});
  La onlyVars(ZovLaSearchPhase, 0, {&vars});
  La intervals(ZovLaSearchPhase, 1, {&vars});
  La impactPhase(ZovLaSearchPhase, 0, {&vars, &smallestImpact, &smallestRate});
  La ratePhase(ZovLaSearchPhase, 0, {&smallestRate, &smallestRate});
  La valueImpactPhase(ZovLaSearchPhase, 0, {&smallestRate, &largestValueImpact});
  La arrayPhase(ZovLaSearchPhase, 0, {&vars, &selectorArray, &smallestRate});
  La nullChooser(ZovLaSearchPhase, 0, {&vars, nullptr, &smallestRate});
  struct Case {
    std::vector<const ZovLaObject*> phases;
    bool lack, impacts;
  };
  // The hit can lie several levels down: arrayPhase uses impacts only through selectorArray, then
  // largestLocal, then localImpact. A null in the second operand counts as a missing chooser,
  // while an interval phase with the array alone lacks nothing.
  std::vector<Case> cases = {
      {{}, false, false},           {{&intervals}, false, false},
      {{&onlyVars}, true, false},   {{&impactPhase}, false, true},
      {{&ratePhase}, false, false}, {{&valueImpactPhase}, false, true},
      {{&arrayPhase}, false, true}, {{&nullChooser}, true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto n = static_cast<std::int64_t>(c.phases.size());
    EXPECT_EQ(ZovPhasesLackChoosers(n, c.phases.data()), c.lack) << i;
    EXPECT_EQ(ZovPhasesUseImpacts(n, c.phases.data()), c.impacts) << i;
  }
}

TEST(KernelRecordsTest, SettingsRecordResetIsReversibleDuringSearch) {
  ZovManagerI m;
  ZovSolverSettingsRecord record(nullptr);
  EXPECT_EQ(record.values[0], 2);
  std::uint64_t before = m.getTrail()->getIndex();
  record.reset(&m);  // edit mode: nothing recorded
  EXPECT_EQ(m.getTrail()->getIndex(), before);
  EXPECT_EQ(record.values[0], 1);
  // Written directly, so this 9 is the value that popState must bring back, not the 2 set by the
  // constructor.
  record.values[0] = 9;
  m.leaveEditMode();
  m.pushState();
  record.reset(&m);
  EXPECT_EQ(record.values[0], 1);
  m.popState();
  EXPECT_EQ(record.values[0], 9);
  EXPECT_EQ(record.values[5], 0);
}

TEST(KernelRecordsTest, CellBlockLinksItsCells) {
  ZovCellBlock::Cell last{};
  auto* first = new ZovCellBlock(nullptr, nullptr);
  auto* block = new ZovCellBlock(first, &last);
  int steps = 0;
  ZovCellBlock::Cell* c = &block->cells[0];
  // From cell 0 to cell 255 takes 255 steps; the last cell then leads on to the one handed to the
  // constructor.
  while (c != &block->cells[255]) {
    c = c->next;
    ++steps;
  }
  EXPECT_EQ(steps, 255);
  EXPECT_EQ(c->next, &last);
  EXPECT_EQ(block->previous, first);
  delete block;
  delete first;
}

}  // namespace
