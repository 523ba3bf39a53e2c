// Small LP and MIP models, each exercising a family of language features, solved to the optimum
// of an independent reference: the same problem written in GMPL and solved by glpsol, a brute
// force over the integer points (and a grid of the continuous ones where the optimum lies on it),
// or a computation by hand for the tiny ones. Each case's comment names its reference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "small_model_test_support.h"

namespace {

struct ReferenceCase {
  const char* name;
  const char* model;
  // The data file's text, null for a model without one.
  const char* data;
  KivNum optimum;
};

class ReferenceOptimumTest : public SmallModelTest, public ::testing::WithParamInterface<ReferenceCase> {
protected:
  void TearDown() override {
    if (!dataFile_.empty()) std::filesystem::remove(dataFile_);
    SmallModelTest::TearDown();
  }

  bool generateCase(const ReferenceCase& c) {
    if (c.data != nullptr) {
      dataFile_ = std::filesystem::temp_directory_path() /
                  ("qel_reference_" + std::to_string(::getpid()) + "_" + std::string(c.name) + ".dat");
      std::ofstream(dataFile_) << c.data;
      dataPath_ = dataFile_.string();
    }
    return generate(c.model);
  }

  std::filesystem::path dataFile_;
};

TEST_P(ReferenceOptimumTest, ReachesTheReferenceOptimum) {
  const ReferenceCase& c = GetParam();
  ASSERT_TRUE(generateCase(c)) << out_.str();
  ASSERT_TRUE(sorvo_.solve()) << out_.str();
  EXPECT_NEAR(sorvo_.getObjValue(), c.optimum, 1e-6 * (1 + std::fabs(c.optimum)));
}

// % and div of negative integers, / of integers, generators from a negative range, ?: and if on
// data, an implication on a dexpr: run with two values of k.
const char* const DivisionModel =
    R"qel(int k = ...;
int m1 = -7 % 3;
int d1 = -7 div 2;
float fr = -7 / 2;
dvar float x[-2..2] in 0..1;
dvar float y in 0..5;
dexpr float tot = sum(i in -2..2) x[i];
maximize sum(i in -2..2, j in i..2: (i + j) % 2 == 0) (j - i + 1) * x[i] + ((k > 2) ? y : 2 * y) + m1 + d1 * 10 + fr * 100;
subject to {
  if (k > 2) { y <= 1; } else { y <= 2; }
  (tot >= 2) => (y <= 0.5);
  forall(i in -2..2: i % 2 != 0) x[i] <= 0.5;
}
)qel";

const ReferenceCase ReferenceCases[] = {
    // Arrays of variables of every type and bound kind, longer than a batch of cells, whose optimum
    // uses every bound: shared float bounds, integer bounds with a rounding link, Booleans, float+,
    // a free float that must go negative, fixed floats. The problem is separable by cell; reference:
    // the optimum of each cell by enumeration of its integer values (x at its best bound given y),
    // summed by hand: -102.5 (the LP relaxation, by glpsol: -92).
    {"VariableArraysOfEveryKind",
     R"qel(range R = 1..130;
dvar float x[1..2][R] in -1..2;
dvar int y[1..2][R] in 0..5;
dvar boolean b[R];
dvar float+ z[R];
dvar float w[R];
dvar float f[R] in 2..2;
maximize sum(i in 1..2, r in R) ((r % 3) - 1) * x[i][r]
  + sum(i in 1..2, r in R) ((r % 2 == 0) ? 0.5 : -0.5) * y[i][r]
  + sum(r in R) ((r % 5) - 2) * b[r] - sum(r in R) z[r] + sum(r in R) f[r];
subject to {
  forall(r in R) w[r] + z[r] == r / 10;
  forall(r in R) w[r] <= -1;
  forall(i in 1..2, r in R) y[i][r] - x[i][r] <= 4.5;
}
)qel",
     nullptr, -102.5},
    // A flow over a tuple set of arcs with a float field; slicing patterns <o, v, k> with a bound v; a map
    // over the tuple set computed per tuple. Reference: glpsol on the equivalent GMPL model: 4.75.
    {"TupleArcsWithSlicingPatterns",
     R"qel(tuple Arc { string o; string d; float cost; }
{Arc} Arcs = { <"a","b",3>, <"a","c",1.5>, <"b","c",1>, <"c","d",2.25>, <"b","d",4>, <"c","b",0.5> };
{string} N = {"a","b","c","d"};
float cap[a in Arcs] = (a.o == "a") ? 0.6 : 1;
dvar float+ f[Arcs];
minimize sum(a in Arcs) a.cost * f[a];
subject to {
  sum(<o,d,k> in Arcs: o == "a") f[<o,d,k>] == 1;
  forall(v in N: v != "a" && v != "d")
    sum(<o,v,k> in Arcs) f[<o,v,k>] == sum(<v,d,k> in Arcs) f[<v,d,k>];
  sum(a in Arcs: a.d == "d") f[a] == 1;
  forall(a in Arcs) f[a] <= cap[a];
}
)qel",
     nullptr, 4.75},
    // Tuple-set comprehensions with filters; union, inter, diff, symdiff; card; constants in the
    // objective. Reference: glpsol: 38.1.
    {"TupleSetAlgebra",
     R"qel(tuple P { int a; int b; }
{P} S1 = {<i,j> | i in 1..4, j in 1..4: i < j};
{P} S2 = {<i,j> | i in 1..4, j in 1..4: (i + j) mod 2 == 1};
{P} U = S1 union S2;
{P} I = S1 inter S2;
{P} D = S1 diff S2;
{P} X = S1 symdiff S2;
dvar float x[U] in 0..1;
maximize sum(p in I) (p.a + 2*p.b) * x[p] - sum(p in D) p.a * x[p] + sum(p in X) 0.5 * x[p] + card(U) + 0.1*card(X);
subject to {
  sum(p in U) x[p] <= 3.5;
  forall(p in X) x[p] <= 0.25;
  sum(p in D) x[p] >= 0.5;
}
)qel",
     nullptr, 38.1},
    // First, last, next, prev, ord over an ordered string set and a sorted int set. Reference: glpsol:
    // 112.75.
    {"OrderedAndSortedSetNavigation",
     R"qel({string} W = {"mon","tue","wed","thu","fri"};
sorted {int} K = {9, 2, 7, 4};
int d[W] = [5, 3, 8, 2, 6];
int ends = first(K) + last(K);
dvar float+ s[W];
dvar float+ p[W] in 0..6;
minimize sum(w in W) (ord(W,w)+1) * p[w] + sum(w in W) 0.5*s[w] + 0.25*s[last(W)] + ends + 10*ord(K, 7) + next(K, 4) + prev(K,4);
subject to {
  p[first(W)] == d[first(W)] + s[first(W)];
  forall(w in W: w != first(W)) s[prev(W,w)] + p[w] == d[w] + s[w];
  forall(w in W: w != last(W)) s[w] <= s[next(W,w)] + 4;
  s[last(W)] >= 1;
}
)qel",
     nullptr, 112.75},
    // Generators with ranges from earlier generators, filters on them, sum over an empty set, max/min/prod
    // over filtered sets, nested forall with filters. Reference: glpsol: 70.4.
    {"DependentGeneratorsAndDataAggregates",
     R"qel({int} Odd = {i | i in 1..9: i mod 2 == 1};
{int} Sq = {i*i | i in 1..5};
{int} E = {i | i in 1..5: i > 10};
int allOdd = card({i | i in Odd: i mod 2 == 1}) == card(Odd);
int mx = max(i in 1..6: i mod 4 != 0) (i * 3 mod 7);
int mn = min(i in Odd: i > 2) i * 2;
int pr = prod(i in 1..5: i != 3) i;
dvar float x[1..5][1..5] in 0..1;
maximize sum(i in 1..5, j in i..5: (i+j) mod 3 != 0) (i*j mod 7) * x[i][j]
       - sum(i in 1..5, j in 1..i-1) x[i][j] + sum(i in E) 100 * x[i][i] + allOdd + mx + mn + pr
       + sum(i in Sq: i <= 5) x[i][i];
subject to {
  forall(i in 1..5) sum(j in i..5) x[i][j] <= 1.5;
  forall(j in 1..5) sum(i in 1..j) x[i][j] <= 1;
  forall(i in 1..5, j in 1..5: j < i) x[i][j] >= 0.1 * (i - j);
  sum(i in Odd, j in Odd: j > i && i <= 5 && j <= 5) x[i][j] <= 0.7;
  forall(i in 1..5: i in Odd) forall(j in i..5: j - i >= 2) x[i][j] <= 0.4;
  sum(i in E) x[i][i] >= 0;
}
)qel",
     nullptr, 70.4},
    // Arrays of dexprs, abs, maxl, minl in a minimised objective; a constant. Reference: glpsol with the
    // usual auxiliary variables: 11.6667 (35/3).
    {"ConvexAbsMaxlMinlOfDexprs",
     R"qel(dvar float x[1..3] in -5..5;
dexpr float e[i in 1..3] = x[i] - i;
dexpr float tot = sum(i in 1..3) abs(e[i]);
dexpr float m = maxl(x[1], x[2], x[3]);
minimize tot + 2*m - minl(x[1], x[3]) + 7;
subject to {
  sum(i in 1..3) x[i] == 2;
  x[1] - x[2] >= -1;
}
)qel",
     nullptr, 35.0 / 3},
    // Abs, maxl and minl that need 0-1 variables (maximised), over variables with negative bounds.
    // Reference: brute force over a 0.5 grid of the box: 14.5.
    {"NonConvexAbsMaxlMinl",
     R"qel(dvar float x in -4..3;
dvar float y in -2..6;
dvar float u in -3..1;
maximize abs(x - 1) + maxl(y, -y) - minl(u, -2 * u) + 0.5;
subject to {
  x + y <= 3;
  x - u >= -4.5;
}
)qel",
     nullptr, 14.5},
    // Piecewise with the default anchor, with an anchor (x0, y0) and a negative domain, non-convex and
    // convex. Reference: by hand: 3.6 + 5 + 4.5.
    {"PiecewiseLinearForms",
     R"qel(dvar float x in 0..10;
dvar float y in 0..6;
dvar float v in -4..4;
maximize piecewise{2->1; -1->3; 1} x + 0.2*x + piecewise{1->0; -1}(-2, 3) v - (piecewise{-1->2; 0.5->5; 2} y - 0.8*y);
subject to {
  x <= 5.5;
  v >= -3;
}
)qel",
     nullptr, 13.1},
    // =>, ||, !, == between constraints, != on integer variables with negative bounds, a constraint as a
    // 0-1 value in the objective. Reference: brute force over all integer points (w on a 0.5 grid): 25.
    {"LogicalConstraintsOnIntegers",
     R"qel(dvar int x in -5..5;
dvar int y in -3..7;
dvar float w in -10..10;
dvar boolean b;
dvar int k in -6..-1;
maximize 3*x - 2*y + w + 4*b - k + 5*(x + k >= -2);
subject to {
  (x >= 2) => (y >= 4);
  (y <= 2) || (w <= -3);
  !(x + y >= 9);
  (b == 1) == (x <= -1);
  x != 4;
  k != -1;
  (k <= -4) || (x - y <= -2);
  (x + k >= 0) => (k == -2 && y >= 1);
}
)qel",
     nullptr, 25},
    // Implications on a free variable and on an integer variable with negative bounds, a disjunction
    // inside an implication. Reference: by hand (both values of each Boolean): -165.
    {"ImplicationsOnFreeVariables",
     R"qel(dvar float f;
dvar float+ g;
dvar boolean b;
dvar int h in -20..20;
dvar boolean b2;
minimize f + g - 200*b + h - 30*b2;
subject to {
  f + g >= -50;
  f - g <= 20;
  (b == 1) => (f >= 40);
  g <= 1000000;
  (b2 == 1) => (h >= 5 || f >= 100);
  (b2 == 0) => (h != -20);
}
)qel",
     nullptr, -165},
    // A keyed tuple set with a set field from data, arrays over tuple sets in list and #[ ]# form (keys
    // alone), a 2-D array, a range from data bounds, slicing in a filter. Reference: glpsol: 24.9167
    // (299/12).
    {"TupleFieldsAndArraysFromData",
     R"qel(tuple Item { key string name; float w; int grp; {int} tags; }
{Item} Items = ...;
int lo = ...; int hi = ...;
range R = lo..hi;
float cap[R] = ...;
tuple Pair { string a; int r; }
{Pair} Pairs = ...;
float val[Pairs] = ...;
int lim[Items] = ...;
{string} Names = {i.name | i in Items};
float bonus[Names] = ...;
string best = ...;
int flags[1..3][R] = ...;
dvar float+ x[Items];
dvar float+ y[Pairs] in 0..2;
maximize sum(i in Items) (bonus[i.name] + card(i.tags)) * x[i] + sum(p in Pairs) val[p] * y[p] + bonus[best];
subject to {
  forall(r in R) sum(i in Items: r in i.tags) i.w * x[i] + sum(<a, r> in Pairs) y[<a, r>] <= cap[r];
  forall(i in Items) x[i] <= lim[i];
  forall(g in 1..2) sum(i in Items: i.grp == g) x[i] <= 3 + g;
  forall(p in Pairs: flags[1][p.r] == 1) y[p] <= 1.5;
  forall(p in Pairs: flags[3][p.r] == 0) y[p] <= 0.5;
}
)qel",
     R"qel(lo = 2; hi = 4;
Items = { <"a", 1.5, 1, {2, 3}>, <"b", 2, 2, {3}>, <"c", 0.5, 1, {}>, <"d", 1, 2, {2,3,4}> };
cap = [4, 5.5, 3];
Pairs = { <"p", 2>, <"q", 3>, <"p", 4>, <"r", 2> };
val = [1, 2.5, 0.75, 3];
lim = #[ <"b">: 2, <"a">: 3, <"c">: 1, <"d">: 5 ]#;
bonus = #[ "d": 2, "a": 3, "c": 0.5, "b": 1.25 ]#;
best = "b";
flags = [[1, 0, 1], [0, 0, 0], [0, 1, 1]];
)qel",
     299.0 / 12},
    // Ranges and variable bounds from data expressions (negative), a ranged constraint, float equalities,
    // / of integers. Reference: glpsol: 9.
    {"RangesAndBoundsFromExpressions",
     R"qel(int lo = ...;
int hi = ...;
float flo[1..3] = ...;
range R = lo..hi-1;
dvar int x[R] in lo..hi;
dvar float y[i in 1..3] in flo[i]..flo[i] + 2.5;
dvar float w in lo*2..hi/2;
dexpr float tot = sum(r in R) x[r] + sum(i in 1..3) y[i];
maximize tot - 2*w + (lo + hi) / 4;
subject to {
  -3.5 <= sum(r in R: r mod 2 == 0) x[r] - y[2] <= 4.25;
  2 * w == 0.1 + 0.2 + x[lo];
  forall(r in R: r > lo) x[r] - x[r-1] <= 1;
  y[1] + y[3] == -0.7;
  sum(r in R) x[r] <= 7;
  forall(r in R) -1 <= x[r] - w;
}
)qel",
     R"qel(lo = -2;
hi = 3;
flo = [-1.5, 0.25, -4];
)qel",
     9},
    // A tuple of two sub-tuples (keys), a set of sub-tuples by comprehension and union, nested patterns, a
    // map over sub-tuples in #[ ]# form. Reference: glpsol: 126.
    {"NestedTuplesFromData",
     R"qel(tuple Loc { string city; int zone; }
tuple Route { key Loc src; key Loc dst; float dist; }
{Route} Routes = ...;
{Loc} Locs = {r.src | r in Routes} union {r.dst | r in Routes};
float demand[Locs] = ...;
dvar float+ flow[Routes] in 0..10;
dvar float+ shortfall[Locs];
minimize sum(r in Routes) r.dist * flow[r] + 100 * sum(l in Locs) shortfall[l] + card(Locs);
subject to {
  forall(l in Locs: demand[l] > 0)
    sum(r in Routes: r.dst == l) flow[r] + shortfall[l] >= demand[l];
  forall(l in Locs: demand[l] < 0)
    sum(r in Routes: r.src == l) flow[r] <= -demand[l];
  forall(r in Routes: r.src.zone != r.dst.zone) flow[r] <= 4;
  sum(<<fc, fz>, <cc, zz>, d> in Routes: zz == 2) flow[<<fc, fz>, <cc, zz>, d>] <= 6;
}
)qel",
     R"qel(Routes = { < <"A", 1>, <"B", 1>, 2.5 >, < <"A", 1>, <"C", 2>, 1.0 >, < <"D", 2>, <"C", 2>, 3 >,
           < <"D", 2>, <"B", 1>, 0.5 >, < <"A", 1>, <"E", 2>, 4 > };
demand = #[ <"A", 1>: -9, <"B", 1>: 6, <"C", 2>: 5, <"D", 2>: -3, <"E", 2>: 2 ]#;
)qel",
     126},
    // Counts of satisfied constraints in the objective, an implication on free floats, abs(x - y) >= 2, ==
    // between constraints. Reference: brute force over the integer points, the floats on a 0.5 grid: 10.
    {"CountedConstraintsAndFreeVariables",
     R"qel(dvar int x[1..4] in -3..6;
dvar float f;
dvar float g;
maximize sum(i in 1..4) (x[i] >= 3) + 0.5 * sum(i in 1..3) (x[i] + x[i+1] <= -2) - 0.01 * sum(i in 1..4) x[i] + 0.1*f - 0.05*g;
subject to {
  sum(i in 1..4) x[i] <= 5;
  (f >= 5) => (g >= 30);
  f <= 100;
  g >= -100;
  f - g <= 50;
  abs(x[1] - x[2]) >= 2;
  (x[3] == x[4]) == (f <= 10);
}
)qel",
     nullptr, 10},
    // Arrays of sets from data, a float set, diff/symdiff/inter/union of string sets in generators, not
    // in, first of an array cell, dexprs over them. Reference: glpsol: 24.25.
    {"SetArraysAndSetAlgebraFromData",
     R"qel({string} A = ...;
{string} B = ...;
{int} S[A] = ...;
{float} F = ...;
float coef[A][1..3] = ...;
dvar float+ x[A][1..3] in 0..2;
dexpr float load[a in A] = sum(j in 1..3) coef[a][j] * x[a][j];
dexpr float pen[j in 1..3] = sum(a in A diff B) x[a][j];
maximize sum(a in A) load[a] - sum(j in 1..3) pen[j] * j + sum(f in F: f > 0.5) f + card(A symdiff B) + sum(a in A inter B) card(S[a]);
subject to {
  forall(a in A) sum(j in S[a]) x[a][j] <= 1 + card(S[a]) / 2;
  forall(a in A, j in 1..3: j not in S[a]) x[a][j] == 0;
  forall(j in 1..3) sum(a in A union B: a in A) x[a][j] <= 2.5;
  forall(a in B: a in A) load[a] <= 3;
  sum(a in A: first(S[a]) == 1) x[a][1] >= 0.5;
}
)qel",
     R"qel(A = {"p", "q", "r", "s"};
B = {"q", "s", "t"};
S = [{1, 2}, {2, 3}, {1, 3}, {1, 2, 3}];
F = {0.25, 0.75, 1.5};
coef = [[3, 1, 2], [2, 4, 1], [1, 1, 5], [2.5, 0.5, 3]];
)qel",
     24.25},
    // Piecewise from data arrays with an anchor, min and max aggregates of dexprs in the objective.
    // Reference: brute force on a 0.25 / 0.5 grid: 4.
    {"AggregatePiecewiseAndExtremaOfDexprs",
     R"qel(int nb = 3;
float s[1..nb+1] = [-2, 0.5, 3, -1];
float b[1..nb] = [1, 4, 6];
dvar float x in -2..9;
dvar float y[1..4] in -3..5;
dexpr float d[i in 1..4] = y[i] - i;
dexpr float pw = piecewise(i in 1..nb) { s[i] -> b[i]; s[nb+1] } (2, 1) x;
maximize pw + min(i in 1..4) d[i] - max(i in 1..4) y[i] + 0;
subject to {
  sum(i in 1..4) y[i] <= 6;
  x - y[1] <= 5;
}
)qel",
     nullptr, 4},
    // A tuple from data in list and #< >#  named form, an array of tuples, a 2-D array over a string set,
    // a conditional on a string. Reference: glpsol: 30.7.
    {"TuplesAndArraysOfTuplesFromData",
     R"qel(tuple Cfg { int k; float w; string tag; }
Cfg cfg = ...;
Cfg cfg2 = ...;
{float} FS = ...;
string nm = ...;
{string} Tags = ...;
tuple Arc { string o; string d; }
{Arc} Arcs = ...;
float cost[Arcs] = ...;
float cap[Arcs] = ...;
int mult[Tags][1..2] = ...;
Cfg cfgs[1..2] = ...;
dvar float+ f[Arcs];
maximize sum(a in Arcs) (cost[a] + (a.o == nm ? cfg.w : 0)) * f[a] + cfg.k + cfg2.k * cfg2.w + sum(v in FS) v
  + sum(t in Tags) mult[t][2] + cfgs[2].w;
subject to {
  forall(a in Arcs) f[a] <= cap[a];
  sum(a in Arcs) f[a] <= cfg.k + cfgs[1].k;
  forall(t in Tags: t == cfg.tag) sum(a in Arcs: a.d == t) f[a] <= mult[t][1];
}
)qel",
     R"qel(cfg = <3, 1.5, "y">;
cfg2 = #<w: 0.5, tag: "q", k: 4>#;
FS = {0.25, 1.75};
nm = "x";
Tags = {"y", "z"};
Arcs = {<"x", "y">, <"x", "z">, <"w", "y">};
cost = [2, 1, 4];
cap = #[ <"w", "y">: 1.5, <"x", "y">: 2, <"x", "z">: 3 ]#;
mult = [[1, 5], [2, 7]];
cfgs = [<1, 0.1, "a">, <2, 0.2, "b">];
)qel",
     30.7},
    // An execute block that fills an array declared without value and changes an integer. Reference: by
    // hand: 4.5 + 1.5 + 5.
    {"ExecuteBlockFillsData",
     R"qel(float w[1..3];
int k = 2;
execute {
  for (var i = 1; i <= 3; i++) w[i] = i * 1.5;
  k = k + 3;
}
dvar float+ x[1..3] in 0..1;
maximize sum(i in 1..3) w[i] * x[i] + k;
subject to {
  sum(i in 1..3) x[i] <= 1.5;
}
)qel",
     nullptr, 11},
    // Implications and a disjunction over variables with bounds of 10^7 and a free variable. Reference: by
    // hand: 10^7 - 3 10^6 + max over y of (y / 2 - max(-2y, y - 5)) = 25/6.
    {"LargeBoundsInLogicalConstraints",
     R"qel(dvar int nn in 0..10000000;
dvar float y in -10000000..10000000;
dvar boolean b;
dvar float free1;
maximize nn - 3000000 * b + 0.5 * y - free1;
subject to {
  (b == 0) => (nn <= 0);
  (y >= 1) => (b == 1);
  free1 >= -2 * y;
  free1 >= y - 5;
  (nn >= 2000000) || (free1 <= -7);
}
)qel",
     nullptr, 7000000 + 25.0 / 6},
    // Ord, first, last, next, prev, item over a keyed tuple set and a sorted one from data. Reference:
    // glpsol on the model with the orders written out: 150.
    {"KeyedTupleSetNavigation",
     R"qel(tuple Job { key int id; string kind; float dur; }
{Job} Jobs = ...;
sorted {Job} SJ = {j | j in Jobs: j.dur >= 1};
{Job} Big = {j | j in Jobs: j.kind == "big"};
{int} Ids = {j.id | j in Jobs};
dvar float+ st[Jobs];
minimize sum(j in Jobs) (ord(Jobs, j) + 1) * st[j] + st[last(SJ)] + card(SJ) * 10 + first(SJ).id + ord(SJ, last(Big)) * 100;
subject to {
  forall(j in SJ: j != last(SJ)) st[next(SJ, j)] >= st[j] + j.dur;
  forall(j in Jobs: j != first(Jobs)) st[j] + 4 >= st[prev(Jobs, j)];
  forall(j in Big) st[j] >= 2;
  st[item(Jobs, 2)] >= 3;
}
)qel",
     R"qel(Jobs = { <7, "big", 2>, <3, "small", 0.5>, <5, "big", 1.5>, <1, "mid", 1> };
)qel",
     150},
    // % and div of negative integers, / of integers, generators from a negative range, ?: and if on data,
    // an implication on a dexpr. Reference: brute force (C truncation for % and div): -363.5.
    {"IntegerDivisionModuloAndIfWithSmallK", DivisionModel,
     R"qel(k = 1;
)qel",
     -363.5},
    // The same model with the other branch of the conditions. Reference: brute force: -364.
    {"IntegerDivisionModuloAndIfWithLargeK", DivisionModel,
     R"qel(k = 3;
)qel",
     -364},
    // Cells read down the columns of two dimensions over shifted ranges (the outer index inner in
    // the objective, so that every read is in another row), and through the middle dimension of
    // three, in data and in arrays of variables. Reference: glpsol on the same model in GMPL: 235.5.
    {"CellsReadDownColumnsAndThroughTheMiddleDimension",
     R"qel(range P = 3..5; range M = -1..2; range K = 1..2; range L = 0..1;
float cost[P][M] = [[4, 6, 9, 5], [5, 3, 7, 8], [6, 4, 3, 2]];
float supply[P] = [30, 25, 20];
float demand[M] = [15, 20, 18, 12];
float t[K][P][L] = [[[2.5, 1], [3, 0.5], [1.5, 2]], [[0.25, 3], [1, 2], [4, 1.25]]];
dvar float+ z[P][M];
dvar float u[K][P][L] in 0..2;
minimize sum(m in M, p in P) cost[p][m] * z[p][m] + sum(l in L, p in P, k in K) t[k][p][l] * u[k][p][l];
subject to {
  forall(p in P) sum(m in M) z[p][m] <= supply[p];
  forall(m in M) sum(p in P) z[p][m] >= demand[m];
  forall(k in K, l in L) sum(p in P) u[k][p][l] >= k + l;
}
)qel",
     nullptr, 235.5},
    // An objective of constants only. Reference: by hand: 5.
    // Cells read through three dimensions over shifted and one-value ranges, and through a
    // tuple-indexed level above an integer one, in data and in arrays of variables. By hand: each
    // row takes its largest positive cost, 5 + 7 + 0 over x and 9 + 1.5 + 4 over y.
    {"CellsOfShiftedOneValueAndTupleIndexedLevels",
     R"qel(float c[2..4][1..1][-1..0] = [[[3, 5]], [[7, -2]], [[-1, -4]]];
tuple Arc { int n; string s; }
{Arc} Arcs = {<1, "a">, <2, "b">, <3, "c">};
float w[Arcs][5..6] = [[2, 9], [-3, 1.5], [4, 4]];
dvar float x[2..4][1..1][-1..0] in 0..1;
dvar float y[Arcs][5..6] in 0..1;
maximize sum(i in 2..4, j in 1..1, k in -1..0) c[i][j][k] * x[i][j][k] + sum(a in Arcs, k in 5..6) w[a][k] * y[a][k];
subject to {
  forall(i in 2..4) sum(k in -1..0) x[i][1][k] <= 1;
  forall(a in Arcs) sum(k in 5..6) y[a][k] <= 1;
}
)qel",
     nullptr, 26.5},
    {"ConstantObjective",
     R"qel(dvar float+ x in 0..3;
minimize 5 + 0*x;
subject to { x >= 1; }
)qel",
     nullptr, 5},
    // Max and min aggregates of variables on both sides of their convex and non-convex sense, maxl >=,
    // abs(x - y) >=. Reference: brute force over a 0.5 grid: 1.5.
    {"ExtremaOfVariablesInConstraints",
     R"qel(dvar float x[1..3] in -2..4;
dvar float y[1..3] in -1..6;
maximize sum(i in 1..3) i * x[i] - sum(i in 1..3) y[i];
subject to {
  max(i in 1..3) x[i] <= 3;
  min(i in 1..3) y[i] >= 0.5;
  max(i in 1..3) y[i] >= 2.5;
  min(i in 1..3) x[i] <= -1;
  sum(i in 1..3) x[i] <= 4;
  maxl(x[1], y[1]) >= 3.5;
  abs(x[2] - y[2]) >= 4.5;
}
)qel",
     nullptr, 1.5},
    // Variables indexed by a tuple set read with tuples of other sets (filtered, reversed), a constant
    // tuple pattern as index, a 2-D map over tuples. Reference: glpsol: 34.25.
    {"MapsOverBuiltTupleSets",
     R"qel(tuple Arc { string o; string d; }
{Arc} Arcs = {<"x","y">, <"y","x">, <"x","z">, <"z","w">, <"w","z">, <"y","z">};
{Arc} Sub = {a | a in Arcs: a.o == "x"};
{Arc} Rev = {<a.d, a.o> | a in Arcs};
{string} Nodes = {a.o | a in Arcs} union {a.d | a in Arcs};
float w[Arcs][1..2] = [[1, 2], [3, 4], [5, 6], [7, 8], [9, 10], [11, 12]];
dvar float+ f[Arcs] in 0..1;
dvar float+ g[Arcs][1..2] in 0..1;
maximize sum(a in Arcs, k in 1..2) w[a][k] * g[a][k] + sum(a in Sub) f[a] + sum(b in Rev: b in Arcs) 2 * f[b]
       + sum(<o, d> in Arcs: <d, o> in Arcs) f[<d, o>] - card(Nodes);
subject to {
  forall(a in Arcs) sum(k in 1..2) g[a][k] <= f[a];
  sum(a in Arcs) f[a] <= 3.5;
  forall(v in Nodes) sum(<v, d> in Arcs) f[<v, d>] <= 1;
  g[<"w", "z">][2] <= 0.25;
  f[<"x", "y">] >= 0.5;
}
)qel",
     nullptr, 34.25},
    // Variable bounds from arrays over a tuple set (floats and integers), dexprs indexed by tuples and by
    // groups. Reference: glpsol: -3.15.
    {"BoundsAndDexprsOverTuples",
     R"qel(tuple P { string n; int g; }
{P} Ps = ...;
float lo[Ps] = ...;
float hi[Ps] = ...;
int ilo[Ps] = ...;
dvar float x[p in Ps] in lo[p]..hi[p];
dvar int y[p in Ps] in ilo[p]..ilo[p] + p.g;
dexpr float dx[p in Ps] = x[p] + 2 * y[p];
dexpr float grp[g in 1..2] = sum(p in Ps: p.g == g) dx[p];
minimize sum(g in 1..2) g * grp[g] - 3 * sum(p in Ps) y[p];
subject to {
  forall(g in 1..2) grp[g] >= -12;
  sum(p in Ps) x[p] == 0.3;
  forall(p in Ps) x[p] - y[p] <= 1.25;
}
)qel",
     R"qel(Ps = {<"a", 1>, <"b", 2>, <"c", 1>};
lo = [-3, -1.5, 0];
hi = [2, 4, 1.5];
ilo = [-2, -4, 0];
)qel",
     -3.15},
    // Number forms of data files (exponents, signs), string escapes and a repeated set element. Reference:
    // by hand: 123.501 + 32 + 3.
    {"NumberAndStringForms",
     R"qel(float a[1..5] = ...;
int b[1..3] = ...;
{string} S = ...;
dvar float x[1..5] in 0..1;
maximize sum(i in 1..5) a[i] * x[i] + sum(i in 1..3) b[i] + card(S);
subject to { sum(i in 1..5) x[i] <= 4; }
)qel",
     R"qel(a = [1e-3, -2.5E+2, 0.5, 3.0, 12e1];
b = [-3, +4, 31];
S = {"a\"b", "c\\d", "e f", "a\"b"};
)qel",
     158.501},
    // Arrays from data over a sorted string set, an insertion-ordered and a sorted int set, list and #[ ]#
    // forms. Reference: by hand: 7 + 50 + 100 + 300 + 30.
    {"ArraysOverSortedAndInsertionOrderedSets",
     R"qel(sorted {string} S = ...;
{int} T = ...;
sorted {int} U = ...;
float v[S] = ...;
float wv[T] = ...;
float uv[U] = ...;
float nv[S] = ...;
int ends = 10 * first(T) + last(U);
dvar float x[S] in 0..1;
dvar float y[T] in 0..1;
dvar float u[U] in 0..1;
maximize sum(s in S) (v[s] - nv[s]) * x[s] + sum(t in T) wv[t] * t * y[t] + sum(k in U) uv[k] * k * u[k] + 100 * ord(S, "a") + ends;
subject to {
  sum(s in S) x[s] <= 1;
  sum(t in T) y[t] <= 1;
  sum(k in U) u[k] <= 1;
}
)qel",
     R"qel(S = {"c", "a", "b"};
T = {30, 10, 20};
U = {30, 10, 20};
v = [1, 7, 2];
wv = [1, 5, 2];
uv = [1, 5, 2];
nv = #["c": 0.5, "a": 1, "b": 0]#;
)qel",
     487},
    // If/else inside a forall block, labelled constraints and a labelled forall in a block, foralls and
    // sums over an empty set and over an empty filter. Reference: glpsol: 14.75.
    {"IfAndLabelsInForallBlocks",
     R"qel({int} E = {};
dvar float x[1..4] in 0..10;
dvar float y[1..3][1..3] in 0..5;
maximize sum(i in 1..4) x[i] + sum(i in 1..3, j in 1..3) (i - j) * y[i][j];
subject to {
  forall(i in 1..4) {
    if (i % 2 == 0) { x[i] <= 1; } else { x[i] <= 2 + i; }
  }
  forall(i in E) x[i] >= 100;
  forall(i in 1..3) {
    ctRow: sum(j in 1..3) y[i][j] <= i;
    forall(j in 1..3: j > i) ctUp: y[i][j] >= 0.25;
  }
  forall(i in 1..3, j in 1..3: i == j) y[i][j] == 0.25 * i;
  sum(i in E) x[i] <= 0;
  sum(i in 1..4: i > 10) x[i] >= -1;
}
)qel",
     nullptr, 14.75},
    // Implications, disjunctions, negations and == between comparisons of integer variables with negative
    // bounds, != on sums and differences. Reference: brute force over all integer points: 6.
    {"StrictlyBoundedLogicOnIntegers",
     R"qel(dvar int k in -6..6;
dvar int m in -6..6;
dvar int q in -3..3;
maximize 2 * k + m - q;
subject to {
  (k >= 3) => (m <= -2);
  (k <= -2) || (q >= 2);
  !(m >= 5) || (k <= -1);
  k + m != 3;
  k - q != 5;
  (m >= -3) == (q <= 0);
  k + m + q >= -20;
}
)qel",
     nullptr, 6},
    // Arrays over an insertion-ordered int set in list and #[ ]# form, a 2-D array over a tuple set in #[
    // ]# form, a 2-D array over an int set and a tuple set. Reference: by hand: 102 + 8 + 44.
    {"ArraysOverIntSetsAndTuplesFromData",
     R"qel({int} S = ...;
tuple T { string a; int b; }
{T} Ts = ...;
float v[S] = ...;
float w[S] = ...;
float m2[Ts][1..2] = ...;
float mm[S][Ts] = ...;
dvar float x[S] in 0..1;
dvar float y[Ts][1..2] in 0..1;
maximize sum(s in S) (v[s] * s + w[s]) * x[s] + sum(t in Ts, k in 1..2) m2[t][k] * y[t][k] + sum(s in S, t in Ts) mm[s][t] * s * t.b;
subject to {
  sum(s in S) x[s] <= 1;
  sum(t in Ts, k in 1..2) y[t][k] <= 1;
}
)qel",
     R"qel(S = {5, 2, 9};
Ts = {<"p", 3>, <"a", 1>};
v = [1, 10, 0.5];
w = #[9: 100, 5: 2, 2: 3]#;
m2 = #[<"a", 1>: [7, 1], <"p", 3>: [2, 8]]#;
mm = [[1, 0], [0, 2], [0.5, 1]];
)qel",
     154},
    // Comments in a data file, a string array, a 2-D array over a string set given as nested #[ ]# in
    // another order. Reference: brute force over the assignments: 15 + 1 + 3.
    {"CommentsAndNestedNamedArraysInData",
     R"qel({string} C = ...;
string lab[1..3] = ...;
int tbl[C][C] = ...;
dvar float x[C][C] in 0..1;
maximize sum(a in C, b in C) tbl[a][b] * x[a][b] + sum(i in 1..3: lab[i] in C) i;
subject to {
  forall(a in C) sum(b in C) x[a][b] <= 1;
  forall(b in C) sum(a in C) x[a][b] <= 1;
}
)qel",
     R"qel(// comment line
C = {"r", "s", /* inline */ "t"};
lab = ["s", "zz", "t"]; // trailing
/* block
   comment */
tbl = #[ "t": #["r": 4, "s": 1, "t": 0]#,
         "r": #["r": 0, "s": 5, "t": 2]#,
         "s": #["s": 0, "t": 6, "r": 3]# ]#;
)qel",
     19},
    // Sum, prod, card and max over empty sets in data. Reference: by hand: 0.5 + 0 + 1 + 0 + 1 (the max of
    // nothing is below -10^10).
    {"AggregatesOverEmptySets",
     R"qel({int} E = {i | i in 1..5: i > 7};
int s0 = sum(i in E) i;
int p0 = prod(i in E) i;
int c0 = card(E);
float mx = max(i in 1..5: i > 7) i;
dvar float x in 0..1;
maximize x + s0 + p0 + c0 + (mx <= -1e10);
subject to { x <= 0.5; }
)qel",
     nullptr, 2.5},
    // A labelled constraint array over an ordered string set whose body reads prev of the index in a conditional, a
    // second labelled array. Reference: by hand (the first day carries what the capacity of 4 leaves): 14.5.
    {"LabelledArraysWithPrevInConditional",
     R"qel({string} W = {"a","b","c","d"};
float dem[W] = [3, 5, 2, 4];
dvar float+ x[W];
dvar float+ s[W];
constraint ct[W];
constraint cap[W];
minimize sum(w in W) (x[w] + 0.5*s[w]);
subject to {
  forall(w in W) ct[w]: x[w] + (w == first(W) ? 0 : s[prev(W,w)]) - s[w] == dem[w];
  forall(w in W) cap[w]: x[w] <= 4;
}
)qel",
     nullptr, 14.5},
    // Labelled constraint arrays with a filter and with an offset index, an equality, a ranged constraint with
    // constants on its side, a constraint label on a sum. Reference: glpsol: 28.
    {"FilteredLabelledArraysEqualityAndRange",
     R"qel(range I = 1..4;
float cst[I] = [3, 2, 4, 1];
float lo[I] = [1, 0, 2, 0];
dvar float+ x[I];
minimize sum(i in I) cst[i]*x[i];
constraint single[I];
constraint cov[1..3];
subject to {
  forall(i in I: lo[i] > 0) single[i]: x[i] >= lo[i];
  forall(k in 1..3) cov[k]: x[k] + x[k+1] + 1 >= 4 + k;
  tot: sum(i in I) x[i] <= 20;
  eq: x[1] - x[4] == 0.5;
  rng: 1 <= x[2] - x[3] + 10 <= 30;
}
)qel",
     nullptr, 28},
    // Circular navigation (nextc, prevc) of an ordered string set in constraint indexes, ord in objective
    // coefficients, a labelled forall. Reference: glpsol: 101.
    {"CircularNavigationAndOrdCoefficients",
     R"qel({string} W = {"mon","tue","wed","thu","fri"};
float d[W] = [4, 7, 3, 6, 5];
dvar float+ x[W];
dvar float+ carry[W] in 0..3;
minimize sum(w in W) (ord(W, w) + 2) * x[w] + sum(w in W) carry[w];
subject to {
  forall(w in W) bal: x[w] + carry[prevc(W, w)] - carry[w] == d[w];
  forall(w in W) x[w] + x[nextc(W, w)] >= 8;
  forall(w in W) x[w] <= 6;
}
)qel",
     nullptr, 101},
    // Integer variables with bounds from data arrays, products of Booleans with data, bounds -infinity..infinity,
    // -infinity..4.5 and 2..infinity. Reference: glpsol: 30.
    {"InfiniteBoundsAndIntegerBoundsFromData",
     R"qel(int lo[1..3] = ...;
int hi[1..3] = ...;
float w[1..3] = ...;
float v[1..3] = ...;
dvar int x[i in 1..3] in lo[i]..hi[i];
dvar boolean b[1..3];
dvar float f in -infinity..infinity;
dvar float g in -infinity..4.5;
dvar float h in 2..infinity;
maximize sum(i in 1..3) v[i] * b[i] * w[i] + sum(i in 1..3) x[i] + f + g - h;
subject to {
  sum(i in 1..3) w[i] * b[i] <= 5;
  forall(i in 1..3) x[i] <= 10 * b[i] + lo[i];
  f <= 2 * g - 3;
  f + h <= 10;
  g - h >= -100;
}
)qel",
     R"qel(lo = [-2, 0, 1];
hi = [3, 4, 6];
w = [2, 3, 1.5];
v = [4, 1.5, 3];
)qel",
     30},
    // abs, max and min aggregates of free variables maximised (the non-convex side, bounds given by constraints
    // only). Reference: brute force over a 0.5 grid: 14.
    {"NonConvexAbsMaxMinOfFreeVariables",
     R"qel(dvar float x[1..3];
dvar float f;
dvar float g;
maximize abs(f) + max(i in 1..3) x[i] - min(i in 1..3) x[i] + abs(g - 2);
subject to {
  f <= 2;
  f >= -3;
  forall(i in 1..3) -1 <= x[i] <= i;
  g + f <= 6;
  g - f >= -1;
  g >= -4;
}
)qel",
     nullptr, 14},
    // Set functions of data in constraints: inter, symdiff, union, diff, in, first, last, item, nextc, prevc, ord,
    // sum and max over a set, ?:, pow, abs, minl, lg, ceil, floor, trunc, frac, length, intValue, floatValue and
    // ftoi, the same navigation over a set-valued tuple field, a tuple with a set field as a membership pattern;
    // each family bounds its own row of a. Reference: by hand, the sum of each family's bounds: 35.55 for the
    // rational ones, 77/30 for the rounding family and (1 + log2(3) + 2) / 2 for lg.
    {"DataFunctionsOfSetsStringsAndSetFields",
     R"qel({int} S[1..3] = [{1, 2}, {3}, {1, 3}];
{int} T = {3, 1, 2};
string name = "abc";
tuple Pt { int a; {int} s; }
{Pt} P = {<1, {1, 2}>, <2, {3}>, <3, {2, 3}>};
dvar float a[0..19][1..3] in 0..1;
maximize sum(k in 0..19, i in 1..3) a[k][i];
subject to {
  forall(i in 1..3) a[0][i] <= card(S[i] inter T);
  sum(i in 1..3) (i in T) * a[1][i] <= 2;
  forall(i in 1..3: card(S[i] symdiff T) > 1) a[2][i] <= 0.5;
  a[3][first(T)] + a[3][last(T)] <= 1;
  a[4][item(T, 1)] <= 0.25;
  a[5][nextc(T, 3)] <= 0.5; a[5][prevc(T, 3)] <= 0.25;
  forall(i in 1..3) a[6][i] <= sum(j in S[i]) j / 10;
  forall(i in 1..3) a[7][i] <= ord(T, first(S[i])) + 0.1;
  forall(i in 1..3) a[8][i] <= (i == 2 ? 0.3 : 1) * pow(0.5, i - 1);
  forall(i in 1..3) a[9][i] <= abs(i - 2.5) / 2 + minl(i, 2) / 8;
  forall(i in 1..3) a[10][i] <= max(j in S[i]) j / 4;
  forall(i in 1..3) a[11][i] <= lg(i + 1) / 2;
  forall(i in 1..3) a[12][i] <= ceil(i / 2) / 3 + floor(i / 2) / 5 + trunc(1.7) / 10 + frac(1.25);
  sum(i in 1..3) a[13][i] <= length(name) - intValue("1") + ftoi(floatValue("0.5") * 4);
  forall(t in P) a[14][t.a] <= nextc(t.s, first(t.s)) / 4 + prevc(t.s, last(t.s)) / 8;
  forall(t in P) a[15][t.a] <= item(t.s, 0) / 4 + sum(j in t.s) j / 20;
  forall(t in P, u in P: t.a < u.a) a[16][t.a] + a[16][u.a] <= card(t.s inter u.s) + 0.5;
  forall(t in P) a[17][t.a] <= card(t.s diff S[t.a]) + card(t.s inter {2}) * 0.5 + 0.25;
  forall(t in P) a[18][t.a] <= ord(t.s, last(t.s)) / 4 + card(t.s union {5}) / 10;
  forall(t in P: <t.a, {3}> in P || t.a == 1) a[19][t.a] <= 0.1;
}
)qel",
     nullptr, 37.05 + 77.0 / 30 + std::log2(3.0) / 2},
    // Sums over the rows of tuple sets, taken as runs of rows: bodies that read the row's fields
    // through a map and a function, and the variable indexed by the same set; a run started again
    // for every value of an outer generator, with a body that reads that generator; a filtered
    // walk next to them; one-row and empty sets, and a set other than the variables' own.
    // Reference: glpsol on the equivalent GMPL model: 97.
    {"SumsOverTupleSetRows",
     R"qel(tuple Arc { int p; int m; }
range P = 1..3;
range M = 1..4;
{Arc} Arcs = { <p, m> | p in P, m in M: (p + m) % 3 != 0 };
{Arc} One = { <2, 2> };
{Arc} None = { <p, m> | p in P, m in M: p > 5 };
float cost[P][M] = [[4, 6, 9, 5], [5, 4, 7, 8], [6, 3, 4, 2]];
float supply[P] = [5, 6, 4];
float demand[M] = [3, 4, 2, 5];
dvar float+ z[Arcs];
dvar float+ w;
minimize sum(a in Arcs) (maxl(cost[a.p][a.m], 4) * z[a] + a.m) + sum(a in One) 2 * z[a] + sum(a in None) z[a] + w;
subject to {
  forall(p in P) sum(a in Arcs: a.p == p) z[a] <= supply[p];
  forall(m in M) sum(a in Arcs) ((a.m == m) ? 1 : 0) * z[a] >= demand[m];
  sum(p in P) sum(a in Arcs) ((a.p == p) ? p : 0) * z[a] - w <= 20;
}
)qel",
     nullptr, 97},
    // Constraints of one term per instance of a forall read elements of maps of expressions: a
    // two-dimensional array of variables, a decision-expression array of each kind, an index
    // shifted and one computed; the read goes through the evaluator from the second instance on.
    // Reference: glpsol on the equivalent GMPL model: 66.
    {"ForallRowsReadingMapsOfExpressions",
     R"qel(range P = 1..3;
range M = 1..4;
float cost[P][M] = [[4, 6, 9, 5], [5, 4, 7, 8], [6, 3, 4, 2]];
float cap[P][M] = [[2, 3, 1, 4], [3, 1, 2, 2], [1, 4, 3, 1]];
float supply[P] = [5, 6, 4];
float demand[M] = [3, 4, 2, 5];
dvar float+ z[P][M];
dexpr float out[p in P] = sum(m in M) z[p][m];
dexpr float twice[p in P][m in M] = 2 * z[p][m];
minimize sum(p in P, m in M) cost[p][m] * z[p][m];
subject to {
  forall(p in P, m in M) z[p][m] <= cap[p][m];
  forall(p in P, m in M: m > 1) twice[p][m] - z[p][m - 1] <= 6;
  forall(p in P) out[p] <= supply[p];
  forall(m in M) sum(p in P) z[p][m] >= demand[m];
  forall(m in M) z[(m % 3) + 1][m] >= 0.5;
}
)qel",
     nullptr, 66},
};

INSTANTIATE_TEST_SUITE_P(Models, ReferenceOptimumTest, ::testing::ValuesIn(ReferenceCases),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

}  // namespace
