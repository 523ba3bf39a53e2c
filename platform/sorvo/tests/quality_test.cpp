// The quality figures of a solution against a hand computation: the largest violation of the
// column bounds, of the rows and of integrality.
#include <gtest/gtest.h>

#include <vector>

#include "problem.h"
#include "quality.h"
#include "sorvo_fixture.h"

namespace {

// Columns x continuous in [0, 4], y integer in [0, 10], s semi-continuous in {0} or [2, 5], n
// semi-integer in {0} or [1, 3]; rows x + y <= 6, x - y >= -1, x + 2y = 7.
class SolutionQualityTest : public SorvoTest {
protected:
  void build() {
    Builder b{env, lp};
    b.cols({1, 1, 0, 0}, {0, 0, 2, 1}, {4, 10, 5, 3}, "CISN");
    b.row({0, 1}, {1, 1}, 'L', 6);
    b.row({0, 1}, {1, -1}, 'G', -1);
    b.row({0, 1}, {1, 2}, 'E', 7);
  }
};

TEST_F(SolutionQualityTest, FiguresAreTheLargestViolations) {
  build();
  struct Case {
    std::vector<double> x;
    double bound, row, integrality;
  } cases[] = {
      // x 0.5 above its bound, s 0.5 from 0; x + 2y = 9 is 2 off; y 0.25 from 2.
      {{4.5, 2.25, -0.5, 0}, 0.5, 2, 0.25},
      // s = 1 is 1 from both 0 and 2; x - y = -2 is 1 below; n 0.4 from 3.
      {{1, 3, 1, 2.6}, 1, 1, 0.4},
      // n = 0.2 is 0.2 from 0 (below its bound 1 by 0.8) and 0.2 from 0 as an integer.
      {{3, 2, 0, 0.2}, 0.2, 0, 0.2},
      // Everything holds.
      {{3, 2, 5, 3}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const sorvo::SolutionQuality q = sorvo::solutionQuality(*lp, c.x);
    EXPECT_NEAR(q.bound, c.bound, 1e-12);
    EXPECT_NEAR(q.row, c.row, 1e-12);
    EXPECT_NEAR(q.integrality, c.integrality, 1e-12);
  }
}

}  // namespace
