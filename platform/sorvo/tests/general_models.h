// Small models with general constraints and their optima, shared by the solve and file tests.
#pragma once

#include "sorvo_fixture.h"

// The three statements of "z1 <= 2 or z1 >= 8" over z1, z2 in [0, bound] with
// min z1 + 100 z2 and z1 + z2 >= 3. The optimum is 8 at z1 = 8 (z1 <= 2 costs 2 + 100 = 102);
// glpsol finds 8 on the same model with the disjunction written by hand with binaries.
enum class Disjunction { Indicators, Absolute, Maximum };

inline void buildDisjunction(SVOENV env, SVOPROB lp, Disjunction form, double bound) {
  SorvoTest::Builder b{env, lp};
  // Columns 0 z1, 1 z2.
  b.cols({1, 100}, {0, 0}, {bound, bound});
  b.row({0, 1}, {1, 1}, 'G', 3);
  double one = 1;
  switch (form) {
    case Disjunction::Indicators: {
      // Columns 2 b1, 3 b2: b1 => z1 <= 2, b2 => z1 >= 8, b1 + b2 >= 1.
      b.cols({0, 0}, {0, 0}, {1, 1}, "BB");
      int z1 = 0;
      ASSERT_EQ(SVOEaddindconstr(env, lp, 2, 0, 1, 2, 'L', &z1, &one, 3, "low"), 0);
      ASSERT_EQ(SVOEaddindconstr(env, lp, 3, 0, 1, 8, 'G', &z1, &one, 3, "high"), 0);
      b.row({2, 3}, {1, 1}, 'G', 1);
      break;
    }
    case Disjunction::Absolute:
      // Columns 2 a = z1 - 5 (free), 3 r = |a| >= 3.
      b.cols({0, 0}, {-kInf, -kInf}, {kInf, kInf});
      b.row({2, 0}, {1, -1}, 'E', -5);
      ASSERT_EQ(SVOEaddabs(env, lp, 3, 2, "dist"), 0);
      b.row({3}, {1}, 'G', 3);
      break;
    case Disjunction::Maximum: {
      // Columns 2 u = z1 - 7, 3 v = 3 - z1, 4 r = max(u, v) >= 1.
      b.cols({0, 0, 0}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf});
      b.row({2, 0}, {1, -1}, 'E', -7);
      b.row({3, 0}, {1, 1}, 'E', 3);
      int beg[] = {0, 1};
      int cols[] = {2, 3};
      double ones[] = {1, 1};
      ASSERT_EQ(SVOEaddmaxexpr(env, lp, 4, -kInf, 2, 2, beg, cols, ones, "far"), 0);
      b.row({4}, {1}, 'G', 1);
      break;
    }
  }
}
