// Models in QEL whose cumul function sums pulses with a range of heights, with the heights at the
// intervals' starts and ends in the objective: generated, extracted into a CP solver and solved to
// the optimum found by enumerating every start and height.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "cp_model_support.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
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

}  // namespace cumul_height_range_qel_test
