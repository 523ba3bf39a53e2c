// Models in QEL whose cumul function sums pulses with a range of heights, with the heights at the
// intervals' starts and ends in the objective: generated, extracted into a CP solver and solved to
// the optimum found by enumerating every start and height.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/map.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/parameters.h"

namespace cumul_height_range_qel_test {

// a of size 2 and b of size 3 start in 0..4 and 0..3; a's pulse takes a height in 1..3, b's in
// 2..4; f is their sum. The best of weightA * height of a + weightB * height of b - end of a - end
// of b over the starts and heights with f at most cap wherever the two overlap, and, when
// windowMax >= 0, f at most windowMax over [2, 4).
int bestByEnumeration(int weightA, int weightB, int cap, int windowMax) {
  int best = std::numeric_limits<int>::min();
  for (int sa = 0; sa <= 4; ++sa)
    for (int sb = 0; sb <= 3; ++sb)
      for (int ha = 1; ha <= 3; ++ha)
        for (int hb = 2; hb <= 4; ++hb) {
          bool feasible = true;
          for (int t = 0; t < 6 && feasible; ++t) {
            const int level = (sa <= t && t < sa + 2 ? ha : 0) + (sb <= t && t < sb + 3 ? hb : 0);
            if (level > cap || (windowMax >= 0 && 2 <= t && t < 4 && level > windowMax)) feasible = false;
          }
          if (feasible) best = std::max(best, weightA * ha + weightB * hb - (sa + 2) - (sb + 3));
        }
  return best;
}

class CumulHeightRangeQel : public CpModelTest {
protected:
  struct Case {
    const char* height;  // heightAtStart or heightAtEnd: a pulse counts at the start only
    int weightA, weightB, cap, windowMax;
  };
  void solveAndCompare(const Case& c) {
    SCOPED_TRACE(std::string(c.height) + " weights " + std::to_string(c.weightA) + " " + std::to_string(c.weightB) +
                 " cap " + std::to_string(c.cap) + " window " + std::to_string(c.windowMax));
    const bool atStart = std::string(c.height) == "heightAtStart";
    const std::string window = c.windowMax >= 0 ? "alwaysIn(f, 2, 4, 0, " + std::to_string(c.windowMax) + ");" : "";
    const std::string model = std::string(R"(using CP;
dvar interval a in 0..6 size 2;
dvar interval b in 0..6 size 3;
cumulFunction f = pulse(a, 1, 3) + pulse(b, 2, 4);
maximize )") + std::to_string(c.weightA) +
                              " * " + c.height + "(a, f) + " + std::to_string(c.weightB) + " * " + c.height +
                              "(b, f) - endOf(a) - endOf(b);\n" + "subject to {\n  f <= " + std::to_string(c.cap) +
                              ";\n  " + window + "\n}\n";
    ASSERT_TRUE(generate(model)) << out_.str();
    ASSERT_TRUE(cp_.solve()) << out_.str();
    // At an end a pulse no longer counts: only the ends weigh then.
    const int best = atStart ? bestByEnumeration(c.weightA, c.weightB, c.cap, c.windowMax)
                             : bestByEnumeration(0, 0, c.cap, c.windowMax);
    EXPECT_EQ(cp_.getObjValue(), best) << out_.str();
  }
};

// Levels that leave every height free (or heights that do not count).
TEST_F(CumulHeightRangeQel, HeightsOfPulsesWithHeightRanges) {
  const Case cases[] = {{"heightAtStart", 3, 2, 7, -1}, {"heightAtEnd", 3, 2, 4, -1}, {"heightAtEnd", 1, 1, 5, 3}};
  for (const Case& c : cases) solveAndCompare(c);
}

// Levels that bound the heights: the function's levels and the heights read of it meet the same
// demands (each reading of the function once made demands of its own, which no level bounded).
TEST_F(CumulHeightRangeQel, HeightsBoundedByTheLevel) {
  const Case cases[] = {{"heightAtStart", 3, 2, 4, -1}, {"heightAtStart", 3, 3, 7, 3}};
  for (const Case& c : cases) solveAndCompare(c);
}

// The same models under the restart search on 4 workers, and on one.
TEST_F(CumulHeightRangeQel, HeightsBoundedByTheLevelUnderRestarts) {
  const Case cases[] = {{"heightAtStart", 3, 2, 4, -1}, {"heightAtStart", 1, 4, 5, -1}, {"heightAtStart", 3, 3, 7, 3}};
  for (const KivInt workers : {4, 1}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    for (const Case& c : cases) {
      cp_.setParameterValue(SearchTypeParameter, ZovRestart);
      cp_.setParameterValue(WorkersParameter, workers);
      solveAndCompare(c);
    }
  }
}

// Heights equal to decision variables that the objective weighs: the variables are decided, and
// the level must bound the heights they equal.
TEST_F(CumulHeightRangeQel, HeightsEqualToDecisionVariables) {
  for (const KivNum searchType : {DepthFirst, static_cast<KivNum>(ZovRestart)}) {
    for (const KivInt workers : {1, 4}) {
      SCOPED_TRACE("search type " + std::to_string(searchType) + " workers " + std::to_string(workers));
      cp_.setParameterValue(SearchTypeParameter, searchType);
      cp_.setParameterValue(WorkersParameter, workers);
      ASSERT_TRUE(generate(R"(using CP;
dvar interval a in 0..6 size 2;
dvar interval b in 0..6 size 3;
dvar int ha in 0..3;
dvar int hb in 0..4;
cumulFunction f = pulse(a, 1, 3) + pulse(b, 2, 4);
maximize 3 * ha + 2 * hb - endOf(a) - endOf(b);
subject to {
  f <= 4;
  heightAtStart(a, f) == ha;
  heightAtStart(b, f) == hb;
}
)")) << out_.str();
      ASSERT_TRUE(cp_.solve()) << out_.str();
      EXPECT_EQ(cp_.getObjValue(), bestByEnumeration(3, 2, 4, -1)) << out_.str();
    }
  }
}

// The same models under the automatic search on the default number of workers, on 2, 4 and one:
// the master completes a worker's solution to the worker's objective value, and the replay of the
// best solution reaches its recorded value (the heights are in neither record).
TEST_F(CumulHeightRangeQel, HeightsBoundedByTheLevelUnderTheAutomaticSearch) {
  const Case cases[] = {{"heightAtStart", 1, 4, 5, -1}, {"heightAtStart", 3, 3, 7, 3}};
  for (const KivInt workers : {0, 2, 4, 1}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    if (workers > 0) cp_.setParameterValue(WorkersParameter, workers);
    for (const Case& c : cases) solveAndCompare(c);
  }
}

// The height over a sum written in the objective itself, read of its own copy of the sum, under
// the default search and the restart search on 4 workers and on one.
TEST_F(CumulHeightRangeQel, HeightOverASumWrittenInTheObjective) {
  for (const KivInt workers : {0, 4, 1}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    if (workers > 0) {
      cp_.setParameterValue(SearchTypeParameter, ZovRestart);
      cp_.setParameterValue(WorkersParameter, workers);
    }
    ASSERT_TRUE(generate(R"(using CP;
dvar interval a in 0..6 size 2;
dvar interval b in 0..6 size 3;
maximize heightAtStart(a, pulse(a, 1, 3) + pulse(b, 2, 4));
subject to {
  pulse(a, 1, 3) + pulse(b, 2, 4) <= 4;
}
)")) << out_.str();
    ASSERT_TRUE(cp_.solve()) << out_.str();
    EXPECT_EQ(cp_.getObjValue(), 3);
  }
}

// Models generated one after another on one solver object: the ground atom that an atom with a
// range of heights stands for goes when the model ends, whichever of the atom and its interval
// ends first, so that the atom and interval of a later model made at their addresses do not meet
// it (they met the ended atom, or an object made since in its place, and the search answered for
// another model).
TEST_F(CumulHeightRangeQel, AGroundAtomGoesWithItsModel) {
  struct EndCase {
    const char* what;
    bool intervalFirst;  // the interval ends before the model object, else the model object alone
  };
  const EndCase cases[] = {{"the model object ends", false}, {"the interval ends, then the model object", true}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(generate(R"(using CP;
dvar interval a in 0..6 size 2;
cumulFunction f = pulse(a, 1, 3);
maximize heightAtStart(a, f) - endOf(a);
subject to {
  f <= 2;
}
)")) << out_.str();
    cp_.setParameterValue(SearchTypeParameter, DepthFirst);
    cp_.setParameterValue(WorkersParameter, 1);
    ASSERT_TRUE(cp_.solve()) << out_.str();
    // The height 2 at the earliest end, 2.
    EXPECT_EQ(cp_.getObjValue(), 0);
    auto* atom = element<KivAdvCumulVarAtomI>("f");
    auto* interval = element<KivIntervalVarI>("a");
    auto* extractor = dynamic_cast<KivLaQelExtractorI*>(cp_.getImpl()->getLaExtractor());
    ASSERT_NE(atom, nullptr);
    ASSERT_NE(interval, nullptr);
    ASSERT_NE(extractor, nullptr);
    const KivLaQelExtractorI::GroundAtomKey key{atom, interval, atom->getKind(), 1, 3};
    ASSERT_NE(extractor->findGroundAtom(key), nullptr);
    if (c.intervalFirst) {
      interval->end();
      EXPECT_EQ(extractor->findGroundAtom(key), nullptr);
    }
    // The next model ends this one.
    ASSERT_TRUE(generate("using CP;\ndvar int x in 0..1;\nsubject to {\n  x == 1;\n}\n")) << out_.str();
    EXPECT_EQ(extractor->findGroundAtom(key), nullptr);
    ASSERT_TRUE(cp_.solve());
  }
}

// Two families of atoms with ranges of heights over the same intervals: each of the 2 x 3
// combinations of atom and interval is one ground atom in the extractor's cache.
const char* const TwoAtomFamilies = R"(using CP;
dvar interval a[i in 1..3] in 0..8 size 2;
cumulFunction f = sum(i in 1..3) pulse(a[i], 1, 3) + sum(i in 1..3) stepAtStart(a[i], 1, 2);
subject to {
  f <= 9;
}
)";

class CumulGroundAtomCache : public CumulHeightRangeQel {
protected:
  // The intervals a[1..3] and the two atoms of the generated model, in that order.
  std::vector<KivExtractableI*> parts() {
    std::vector<KivExtractableI*> found;
    model_->clearCaches(false);
    auto* map = static_cast<KivMapI*>(model_->getElement("a")->asIntervalMap().getImpl());
    for (KivInt i = 0; i < map->getSize(); ++i)
      found.push_back(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
    auto* sum = element<KivAddCumulFunctionsI>("f");
    for (KivCumulFunctionExprI* side : {sum->getLeft(), sum->getRight()})
      found.push_back(static_cast<KivAggregateCumulExprI*>(side)->getBody());
    return found;
  }
  KivLaQelExtractorI* extractor() { return dynamic_cast<KivLaQelExtractorI*>(cp_.getImpl()->getLaExtractor()); }
  // The keys of atom k (0 the pulse, 1 the step) on interval i of the parts, at 3 * k + i.
  static std::vector<KivLaQelExtractorI::GroundAtomKey> keys(const std::vector<KivExtractableI*>& parts) {
    std::vector<KivLaQelExtractorI::GroundAtomKey> found;
    for (int k = 0; k < 2; ++k) {
      auto* atom = static_cast<KivAdvCumulVarAtomI*>(parts[3 + k]);
      for (int i = 0; i < 3; ++i) found.emplace_back(atom, parts[i], atom->getKind(), 1, k == 0 ? 3 : 2);
    }
    return found;
  }
  void generateAndExtract() {
    ASSERT_TRUE(generate(TwoAtomFamilies)) << out_.str();
    cp_.setParameter("LogVerbosity", "Quiet");
    cp_.setParameterValue(SearchTypeParameter, DepthFirst);
    cp_.setParameterValue(WorkersParameter, 1);
    ASSERT_TRUE(cp_.solve()) << out_.str();
    ASSERT_NE(extractor(), nullptr);
    ASSERT_EQ(extractor()->getGroundAtomCount(), 6U);
  }
};

// The intervals and atoms ended in every order, one by one, and in groups ended together: after
// each destruction the cache holds the ground atom of a combination exactly while its atom and
// interval stand (the same object as a fresh extraction made), and nothing else; the next model
// leaves it empty.
TEST_F(CumulGroundAtomCache, GroundAtomsGoWithTheirPartsInEveryEndingOrder) {
  // Groups of the parts (0..2 the intervals, 3 and 4 the atoms) in the order they end: the
  // intervals and the pulse one by one in every order (the step ends with the model object), and
  // groups ended together.
  std::vector<std::vector<std::vector<int>>> plans;
  std::vector<int> order(4);
  std::iota(order.begin(), order.end(), 0);
  do {
    std::vector<std::vector<int>> plan;
    for (int part : order) plan.push_back({part});
    plans.push_back(plan);
  } while (std::next_permutation(order.begin(), order.end()));
  plans.push_back({{0, 1, 2, 3, 4}});
  plans.push_back({{2, 0}, {4}, {1, 3}});
  plans.push_back({{3, 1}, {0, 2, 4}});
  plans.push_back({{4}, {1}, {3}});
  for (const auto& plan : plans) {
    std::string text;
    for (const auto& group : plan) {
      text += "{";
      for (int part : group) text += std::to_string(part);
      text += "}";
    }
    SCOPED_TRACE("ending " + text);
    generateAndExtract();
    if (HasFatalFailure()) return;
    const std::vector<KivExtractableI*> all = parts();
    const std::vector<KivLaQelExtractorI::GroundAtomKey> atomKeys = keys(all);
    std::vector<KivCumulAtomI*> fresh;
    for (const auto& k : atomKeys) fresh.push_back(extractor()->findGroundAtom(k));
    for (KivCumulAtomI* ground : fresh) ASSERT_NE(ground, nullptr);
    std::vector<bool> ended(5, false);
    for (const auto& group : plan) {
      KivExtractableArray together(env_, 0);
      for (int part : group) {
        together.addPointer(all[part]);
        ended[part] = true;
      }
      together.endElements();
      std::size_t standing = 0;
      for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
          const bool stands = !ended[i] && !ended[3 + k];
          standing += stands ? 1 : 0;
          EXPECT_EQ(extractor()->findGroundAtom(atomKeys[3 * k + i]), stands ? fresh[3 * k + i] : nullptr)
              << "atom " << k << " interval " << i;
        }
      EXPECT_EQ(extractor()->getGroundAtomCount(), standing);
    }
    ASSERT_TRUE(generate("using CP;\ndvar int x in 0..1;\nsubject to {\n  x == 1;\n}\n")) << out_.str();
    EXPECT_EQ(extractor()->getGroundAtomCount(), 0U);
  }
}

// The ground atoms themselves ended, one and then the other or both together, while their
// intervals and atoms stand: each takes its entry alone, and the next search extracts the model
// again, makes the ground atoms anew and reaches the optimum of the enumeration, on 1, 2 and 4
// workers in both parallel modes.
TEST_F(CumulGroundAtomCache, EndedGroundAtomsAreMadeAgainByTheNextExtraction) {
  const std::vector<std::vector<int>> plans[] = {{{0}, {1}}, {{1}, {0}}, {{0, 1}}};
  const struct { KivInt workers, mode; } settings[] = {{1, 0}, {2, 0}, {2, 1}, {4, 0}, {4, 1}};
  const int best = bestByEnumeration(3, 2, 4, -1);
  for (std::size_t p = 0; p < std::size(plans); ++p) {
    for (const auto& setting : settings) {
      SCOPED_TRACE("plan " + std::to_string(p) + ", " + std::to_string(setting.workers) + " workers, mode " +
                   std::to_string(setting.mode));
      ASSERT_TRUE(generate(R"(using CP;
dvar interval a in 0..6 size 2;
dvar interval b in 0..6 size 3;
cumulFunction f = pulse(a, 1, 3) + pulse(b, 2, 4);
maximize 3 * heightAtStart(a, f) + 2 * heightAtStart(b, f) - endOf(a) - endOf(b);
subject to {
  f <= 4;
}
)")) << out_.str();
      cp_.setParameter("LogVerbosity", "Quiet");
      cp_.setParameterValue(WorkersParameter, setting.workers);
      cp_.setParameterValue(ZovParamParallelMode, setting.mode);
      ASSERT_TRUE(cp_.solve()) << out_.str();
      EXPECT_EQ(cp_.getObjValue(), best);
      KivLaQelExtractorI* x = extractor();
      ASSERT_NE(x, nullptr);
      auto* sum = element<KivAddCumulFunctionsI>("f");
      std::vector<KivLaQelExtractorI::GroundAtomKey> keys;
      for (int k = 0; k < 2; ++k) {
        auto* atom = static_cast<KivAdvCumulVarAtomI*>(k == 0 ? sum->getLeft() : sum->getRight());
        keys.push_back({atom, atom->getInterval(), atom->getKind(), 1 + k, 3 + k});
      }
      std::vector<KivCumulAtomI*> ground;
      for (const auto& k : keys) ground.push_back(x->findGroundAtom(k));
      ASSERT_NE(ground[0], nullptr);
      ASSERT_NE(ground[1], nullptr);
      std::vector<bool> ended(2, false);
      for (const auto& group : plans[p]) {
        KivExtractableArray together(env_, 0);
        for (int which : group) {
          together.addPointer(ground[which]);
          ended[which] = true;
        }
        together.endElements();
        for (int k = 0; k < 2; ++k) EXPECT_EQ(x->findGroundAtom(keys[k]), ended[k] ? nullptr : ground[k]);
        EXPECT_EQ(x->getGroundAtomCount(), (ended[0] ? 0U : 1U) + (ended[1] ? 0U : 1U));
      }
      ASSERT_TRUE(cp_.solve()) << out_.str();
      EXPECT_EQ(cp_.getObjValue(), best);
      EXPECT_EQ(x->getGroundAtomCount(), 2U);
      for (const auto& k : keys) EXPECT_NE(x->findGroundAtom(k), nullptr);
    }
  }
}

}  // namespace cumul_height_range_qel_test
