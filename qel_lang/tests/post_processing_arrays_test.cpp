// Arrays of data declared after the constraints, whose cells read the last solution: values of
// variables and of expressions over them, duals, slacks and reduced costs, integer, string and
// two-dimensional arrays, a set filtered on the solution. Each cell is the value in the solution,
// as a scalar of the same expression is.
#include <gtest/gtest.h>

#include <string>

#include "script_test_support.h"

namespace {

class PostProcessingArraysTest : public KivQelScriptTest {};

// A product-mix LP with a unique primal and dual solution. Reference: glpsol on the same model in
// GMPL: optimum 13, z = [2 0 1]; the rows r1 and r3 are tight with duals 1 and 1, r2 has slack 1
// and dual 0; the reduced costs are [0 -3 0].
const char* const ProductMix = R"qel({string} P = {"p1", "p2", "p3"};
{string} R = {"r1", "r2", "r3"};
float prof[P] = [5, 4, 3];
float use[R][P] = [[2, 3, 1], [4, 1, 2], [3, 4, 2]];
float cap[R] = [5, 11, 8];
dvar float+ z[P];
maximize sum(p in P) prof[p] * z[p];
subject to {
  r1: sum(p in P) use["r1"][p] * z[p] <= cap["r1"];
  r2: sum(p in P) use["r2"][p] * z[p] <= cap["r2"];
  r3: sum(p in P) use["r3"][p] * z[p] <= cap["r3"];
}
float val[p in P] = z[p];
float twice[p in P] = 2 * z[p] + 1;
float used[r in R] = sum(p in P) use[r][p] * z[p];
float du[k in 1..3] = (k == 1) * dual(r1) + (k == 2) * dual(r2) + (k == 3) * dual(r3);
float sl[k in 1..3] = round(((k == 1) * slack(r1) + (k == 2) * slack(r2) + (k == 3) * slack(r3)) * 1000) / 1000;
float rc[p in P] = reducedCost(z[p]);
int on[p in P] = z[p] >= 0.5;
string state[p in P] = z[p] > 0.5 ? "made" : "idle";
{string} Made = {p | p in P: z[p] > 0.5};
float grid[p in P][k in 1..2] = k * z[p];
float head = val["p1"];
execute {
  writeln("val ", val, " twice ", twice, " used ", used);
  writeln("du ", du, " sl ", sl, " rc ", rc);
  writeln("on ", on, " state ", state, " made ", Made, " grid ", grid["p1"], grid["p3"], " head ", head);
}
)qel";

TEST_F(PostProcessingArraysTest, CellsReadTheSolutionItsDualsSlacksAndReducedCosts) {
  const std::string out = run(ProductMix);
  EXPECT_NEAR(sorvo_.getObjValue(), 13, 1e-9);
  EXPECT_EQ(out,
            "val [2 0 1] twice [5 1 3] used [5 10 8]\n"
            "du [1 0 1] sl [0 1 0] rc [0 -3 0]\n"
            "on [1 0 1] state [\"made\" \"idle\" \"made\"] made {\"p1\" \"p3\"} grid [2 4][1 2] head 2\n");
}

// The arrays follow the solution of each solve: the post-processing block raises the capacity of
// r1 to 6 for the next solve. Reference: glpsol with cap["r1"] = 6: optimum 40/3, z = [8/3 0 0],
// duals [0 0 5/3], slacks [2/3 1/3 0], reduced costs [0 -8/3 -1/3].
TEST_F(PostProcessingArraysTest, CellsFollowTheSolutionOfEachSolve) {
  const std::string model = std::string(ProductMix) + R"qel(execute {
  writeln("rounded ", Math.round(val["p1"] * 1000), " ", Math.round(du[3] * 1000), " ", Math.round(sl[1] * 1000), " ",
          Math.round(rc["p2"] * 1000), " ", Math.round(rc["p3"] * 1000), " ", Made);
  r1.UB = 6;
}
)qel";
  KivQelModelI* m = makeModel(model);
  out_.str("");
  m->generate();
  ASSERT_TRUE(sorvo_.solve());
  m->postProcess();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 40.0 / 3, 1e-9);
  m->postProcess();
  const std::string out = out_.str();
  EXPECT_NE(out.find("rounded 2000 1000 0 -3000 0 {\"p1\" \"p3\"}\n"), std::string::npos) << out;
  EXPECT_NE(out.find("du [0 0 1.6667] sl [0.667 0.333 0] rc [0 -2.6667 -0.33333]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rounded 2667 1667 667 -2667 -333 {\"p1\"}\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// Duals and slacks of labelled constraint arrays, one with a filter (its left-out cells are null) and
// one with an offset index, of an equality and of a ranged constraint with a constant on its side.
// Reference: glpsol on the same LP: optimum 28, x = [2.75 1.25 3.75 2.25]; duals single[1] 0,
// single[3] 0, cov [1 1 3], tot 0, eq 2, rng 0; row activities single 2.75 and 3.75, tot 10, rng
// -2.5 (x[2] - x[3] over -9..20). A slack is the row's bound less its activity, the lower bound for
// a >= row and for a ranged row.
TEST_F(PostProcessingArraysTest, DualsAndSlacksOfLabelledArraysEqualitiesAndRanges) {
  const std::string out = run(R"qel(range I = 1..4;
float cst[I] = [3, 2, 4, 1];
float lo[I] = [1, 0, 2, 0];
dvar float+ x[I];
minimize sum(i in I) cst[i] * x[i];
constraint single[I];
constraint cov[1..3];
subject to {
  forall(i in I: lo[i] > 0) single[i]: x[i] >= lo[i];
  forall(k in 1..3) cov[k]: x[k] + x[k + 1] + 1 >= 4 + k;
  tot: sum(i in I) x[i] <= 20;
  eq: x[1] - x[4] == 0.5;
  rng: 1 <= x[2] - x[3] + 10 <= 30;
}
execute {
  function r(v) { return Math.round(v * 1000) / 1000; }
  writeln("single ", r(single[1].dual), " ", r(single[1].slack), " ", single[2], " ", r(single[3].dual), " ",
          r(single[3].slack));
  writeln("cov ", r(cov[1].dual), " ", r(cov[2].dual), " ", r(cov[3].dual), " ", r(cov[3].slack));
  writeln("tot ", r(tot.dual), " ", r(tot.slack), " eq ", r(eq.dual), " rng ", r(rng.dual), " ", r(rng.slack));
}
)qel");
  EXPECT_NEAR(sorvo_.getObjValue(), 28, 1e-9);
  EXPECT_EQ(out,
            "single 0 -1.75 null 0 -1.75\n"
            "cov 1 1 3 0\n"
            "tot 0 10 eq 2 rng 0 -6.5\n");
}

}  // namespace

namespace {

// The rows of a forall belong to the solver, which ends them when its extraction is cleared (here
// when the model is deleted, before the model's own objects): duals and slacks asked of them in
// post-processing drop their pointer then, and the model ends cleanly. Reference, by hand:
// minimize z1 + 2 z2 subject to z[i] >= i and z[i] <= 10 gives z = [1 2], duals [1 2] on res,
// slacks [9 8] on cap.
TEST_F(PostProcessingArraysTest, DualsAndSlacksOfForallRowsOutliveTheRows) {
  const std::string out = run(R"qel(dvar float+ z[1..2];
minimize z[1] + 2 * z[2];
subject to {
  forall(i in 1..2) res: z[i] >= i;
  forall(i in 1..2) cap: z[i] <= 10;
}
float d = dual(res[1]);
float ds[k in 1..2] = dual(res[k]);
float s = slack(cap[2]);
execute { writeln("d ", d, " ds ", ds, " s ", s); }
)qel");
  EXPECT_NEAR(sorvo_.getObjValue(), 5, 1e-9);
  EXPECT_EQ(out, "d 1 ds [1 2] s 8\n");
}

}  // namespace
