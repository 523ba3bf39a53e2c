/*
 * Builds search phases as raw object headers and checks two predicates over lists of them: whether
 * a phase lacks its choosers, and whether a selector in it evaluates impacts. A header refers to
 * the headers of its arguments, so the leaves are declared first and every object lives until the
 * test ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zovp/searchphase/phase_impacts.h"

namespace {

// Intermediate-model objects built for the phase tests.
struct La {
  std::vector<const ZovLaObjectHeader*> argStore;
  ZovLaObjectHeader object{};
  La(std::int32_t kind, std::uint8_t subKind, std::vector<const ZovLaObjectHeader*> args) : argStore(std::move(args)) {
    // The header keeps a pointer into argStore's buffer, so argStore must not change after this; a
    // copied La would still point at the buffer of its source.
    object = ZovLaObjectHeader{kind, subKind, static_cast<std::int64_t>(argStore.size()), argStore.data()};
  }
  // Overloaded so that &vars in an argument list gives the header, not a La*, which the list could
  // not hold.
  const ZovLaObjectHeader* operator&() const { return &object; }
};

TEST(PhaseImpactsTest, PhaseTests) {
  La vars(ZovLaOp_ObjectArray, 0, {});
  La varImpact(ZovLaOp_IntVarEval, 4, {});
  La successRate(ZovLaOp_IntVarEval, 5, {});
  La valueImpact(ZovLaOp_IntValueEval, 1, {});
  La localImpact(ZovLaOp_VarLocalImpact, 0, {});
  La smallestImpact(ZovLaOp_SelectSmallest, 0, {&varImpact});
  La smallestRate(ZovLaOp_SelectSmallest, 0, {&successRate});
  La largestValueImpact(ZovLaOp_SelectLargest, 0, {&valueImpact});
  La largestLocal(ZovLaOp_SelectLargest, 0, {&localImpact});
  La selectorArray(ZovLaOp_ObjectArray, 0, {&smallestRate, &largestLocal});
  La onlyVars(ZovLaOp_SearchPhase, 0, {&vars});
  La intervals(ZovLaOp_SearchPhase, 1, {&vars});
  La impactPhase(ZovLaOp_SearchPhase, 0, {&vars, &smallestImpact, &smallestRate});
  La ratePhase(ZovLaOp_SearchPhase, 0, {&smallestRate, &smallestRate});
  La valueImpactPhase(ZovLaOp_SearchPhase, 0, {&smallestRate, &largestValueImpact});
  La arrayPhase(ZovLaOp_SearchPhase, 0, {&vars, &selectorArray, &smallestRate});
  // Three arguments are not enough: a null chooser still counts as a lacking one.
  La nullChooser(ZovLaOp_SearchPhase, 0, {&vars, nullptr, &smallestRate});
  struct Case {
    std::vector<const ZovLaObjectHeader*> phases;
    bool lack, impacts;
  };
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

}  // namespace
