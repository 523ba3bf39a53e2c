// Feasibility relaxation by the sides of ranges and the bounds of variables, the relaxation's
// outcome statuses and conflict statuses by list; each relaxation is checked by its cost, worked
// out by hand for models small enough to see.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_run.h"
#include "lpmip_test_support.h"
#include "sort_by_key.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoFeasOptTest : public SorvoEnvTest {
protected:
  // x + y == 10 with 0 <= x, y <= 3, and 2 <= z <= 5 with z >= 7: infeasible twice over.
  void build() {
    x_ = KivNumVar(env_, 0.0, 3.0, "x");
    y_ = KivNumVar(env_, 0.0, 3.0, "y");
    z_ = KivNumVar(env_, 7.0, 20.0, "z");
    sum_ = KivRange(env_, 10.0, x_ + y_, 10.0, "sum");
    window_ = KivRange(env_, 2.0, z_, 5.0, "window");
    KivModel model(env_);
    model.add(sum_);
    model.add(window_);
    model.add(KivMinimize(env_, x_ + y_ + z_));
    sorvo_ = KivSorvo(env_);
    sorvo_.extract(model);
  }
  KivSorvoI* solver() { return sorvo_.getImpl(); }
  char senseOf(const KivRange& range) {
    const int row = solver()->getRowIndex(range.getImpl());
    char sense = '?';
    EXPECT_EQ(SVOLgetsense(solver()->getSorvoEnv(), solver()->getSorvoProblem(), &sense, row, row), 0);
    return sense;
  }

  KivNumVar x_, y_, z_;
  KivRange sum_, window_;
  KivSorvo sorvo_;
};

TEST_F(SorvoFeasOptTest, EachSideOfARangeMovesOnItsOwn) {
  build();
  using Sides = KivSorvoI::FeasOptSides;
  const Sides noVariables;
  struct Case {
    const char* what;
    std::vector<KivNum> lower, upper;
    bool relaxed;
    double cost;
  };
  // sum may go below 10 (cost 4: x = y = 3); window may go above 5 (cost 2: z = 7). A side that
  // cannot help leaves the model infeasible.
  const Case cases[] = {
      {"both lower sides", {1.0, 1.0}, {}, false, 0},
      {"both upper sides", {}, {1.0, 1.0}, false, 0},
      {"sum lower, window upper", {1.0, 0.0}, {0.0, 1.0}, true, 6.0},
      {"halved preference doubles the cost", {0.5, 0.0}, {0.0, 1.0}, true, 10.0},
  };
  for (const Case& c : cases) {
    Sides ranges{{sum_.getImpl(), window_.getImpl()}, c.lower, c.upper};
    EXPECT_EQ(solver()->feasOpt(ranges, noVariables) != 0, c.relaxed) << c.what;
    if (c.relaxed) {
      EXPECT_NEAR(sorvo_.getObjValue(), c.cost, 1e-6) << c.what;
      EXPECT_NEAR(sorvo_.getValue(z_), 7.0, 1e-6) << c.what;
    }
  }
  // The equality that was given a side is now a range of width zero, and stays one.
  EXPECT_EQ(senseOf(sum_), 'R');
  EXPECT_EQ(senseOf(window_), 'R');
}

TEST_F(SorvoFeasOptTest, VariableBoundsAndFurtherConstraints) {
  build();
  using Sides = KivSorvoI::FeasOptSides;
  // z's lower bound may move (to 5, cost 2) and x's and y's upper bounds (x + y = 10, cost 4).
  const Sides vars{{x_.getImpl(), y_.getImpl(), z_.getImpl()}, {0.0, 0.0, 1.0}, {1.0, 1.0, 0.0}};
  EXPECT_TRUE(solver()->feasOpt(Sides{}, vars));
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-6);
  EXPECT_NEAR(sorvo_.getValue(z_), 5.0, 1e-6);
  // The window handed as a further constraint joins the ranges: its upper side moves instead of z.
  const Sides ranges{{sum_.getImpl()}, {1.0}, {}};
  const Sides further{{window_.getImpl()}, {}, {0.5}};
  EXPECT_TRUE(solver()->feasOpt(ranges, Sides{}, &further));
  EXPECT_NEAR(sorvo_.getObjValue(), 4.0 + 2.0 / 0.5, 1e-6);
}

TEST_F(SorvoFeasOptTest, FailuresLeaveTheSolverUsable) {
  build();
  using Sides = KivSorvoI::FeasOptSides;
  KivNumVar stranger(env_, 0.0, 1.0, "stranger");
  KivRange unextracted = stranger <= 1.0;
  EXPECT_THROW(solver()->feasOpt(Sides{{unextracted.getImpl()}, {1.0}, {}}, Sides{}),
               KivAlgorithm::NotExtractedException);
  EXPECT_THROW(solver()->feasOpt(Sides{}, Sides{{stranger.getImpl()}, {1.0}, {}}), KivAlgorithm::NotExtractedException);
  EXPECT_THROW(solver()->feasOpt(Sides{{sum_.getImpl(), window_.getImpl()}, {1.0}, {}}, Sides{}), KivWrongUsage);
  // No handle left anything installed: the model still solves (infeasibly) and relaxes.
  EXPECT_FALSE(sorvo_.solve());
  EXPECT_TRUE(solver()->feasOpt({sum_.getImpl(), window_.getImpl()}, {1.0, 1.0}));
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-6);
  unextracted.end();
  stranger.end();
}

TEST_F(SorvoFeasOptTest, ConflictStatusesByList) {
  build();
  std::vector<KivExtractableI*> both{window_.getImpl(), sum_.getImpl()};
  EXPECT_TRUE(solver()->refineConflict(both, {1.0, 1.0}));
  // Either range is infeasible on its own with the bounds: one of them makes the minimal conflict.
  const std::vector<int> statuses = solver()->getConflictStatuses(both);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ((statuses[0] == 3) + (statuses[1] == 3), 1);
  // A constraint listed twice takes two groups; the statuses still answer by id.
  EXPECT_TRUE(solver()->refineConflict({sum_.getImpl(), window_.getImpl(), sum_.getImpl()}, {1.0, 1.0, 1.0}));
  EXPECT_EQ(solver()->getConflictStatuses({sum_.getImpl()}).size(), 1u);
}

// Every size class of the sort (compare-and-swap, Shell sort, heap sort) against std::sort, with
// many equal keys; payloads keep their key.
TEST(SorvoSortByKey, AgreesWithStdSortAtEverySize) {
  std::mt19937_64 random(7);
  for (size_t n : {0, 1, 2, 3, 4, 5, 17, 100, 499, 500, 501, 2048}) {
    for (int round = 0; round < 5; ++round) {
      std::vector<std::pair<long long, size_t>> items;
      for (size_t i = 0; i < n; ++i) items.emplace_back(static_cast<long long>(random() % (n / 2 + 2)) - 3, i);
      std::vector<long long> expected;
      for (const auto& item : items) expected.push_back(item.first);
      std::sort(expected.begin(), expected.end());
      const auto original = items;
      KivSortByKey(items, [](const std::pair<long long, size_t>& item) { return item.first; });
      std::vector<long long> keys;
      std::vector<char> seen(n, 0);
      for (const auto& item : items) {
        keys.push_back(item.first);
        ASSERT_EQ(original[item.second].first, item.first);
        ASSERT_FALSE(seen[item.second]);
        seen[item.second] = 1;
      }
      EXPECT_EQ(keys, expected) << n;
    }
  }
}

TEST(SorvoFeasOptStatus, OutcomesThatCountAsRelaxed) {
  for (int status : {1, 5, 6, 14, 15, 101, 102, 131}) EXPECT_TRUE(KivSorvoIsFeasOptSuccess(status)) << status;
  for (int status : {0, 2, 3, 4, 30, 103, 132}) EXPECT_FALSE(KivSorvoIsFeasOptSuccess(status)) << status;
}

}  // namespace
