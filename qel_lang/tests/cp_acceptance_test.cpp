// Models that declare the CP engine, solved end to end through the model object bound to a CP
// solver object: counts by depth-first enumeration, optima by solve. Every solution read is checked
// against the model by the test itself, and every expected figure has a source of its own: the
// enumeration or dynamic programme in the test, the known counts and optima of the puzzles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cp_model_support.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/sched/sched_exceptions.h"

namespace {

using CpAcceptance = CpModelTest;

// The models solved by the automatic search under each RandomSeed from 0 to 4: seed 0 with the
// default workers, the other seeds on one worker, where the seed decides the whole road of the
// sequential restart search. Every optimum is proved and every solution checked as under seed 0.
struct SeedCase {
  KivInt seed;
  KivInt workers;  // 0: the default
};

// Every TEST_P of this fixture runs once per SeedCase. The parameters are set on cp_ before the
// test body generates its model.
class CpAcceptanceBySeed : public CpModelTest, public ::testing::WithParamInterface<SeedCase> {
protected:
  static constexpr KivInt RandomSeedParameter = 14;
  void SetUp() override {
    // The base set-up comes first, so the values set below stand over whatever it puts on cp_.
    CpModelTest::SetUp();
    cp_.setParameterValue(RandomSeedParameter, static_cast<KivNum>(GetParam().seed));
    // A case with 0 workers leaves the parameter untouched instead of writing 0 into it.
    if (GetParam().workers > 0) cp_.setParameterValue(WorkersParameter, static_cast<KivNum>(GetParam().workers));
  }
};

INSTANTIATE_TEST_SUITE_P(Seeds, CpAcceptanceBySeed,
                         ::testing::Values(SeedCase{0, 0}, SeedCase{1, 1}, SeedCase{2, 1}, SeedCase{3, 1},
                                           SeedCase{4, 1}),
                         [](const ::testing::TestParamInfo<SeedCase>& info) {
                           // Gives names such as Seed0 and Seed1OneWorker, which have to differ
                           // from one another within the suite.
                           return "Seed" + std::to_string(info.param.seed) + (info.param.workers ? "OneWorker" : "");
                         });

// ---- queens ----------------------------------------------------------------------------------------

const char* const QueensPairsModel = R"(using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
subject to {
  forall(i in R, j in R : i < j) { q[i] != q[j]; q[i] + i != q[j] + j; q[i] - i != q[j] - j; }
}
)";

// q[i] is the row, from 1 to n, of the queen in column i. Two queens d columns apart clash when
// their rows are equal or differ by exactly d: rows 1 and 2 in neighbouring columns give d = 1 and
// are refused.
bool isQueensSolution(const std::vector<KivInt>& q, std::size_t n) {
  if (q.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (q[i] < 1 || q[i] > static_cast<KivInt>(n)) return false;
    for (std::size_t j = i + 1; j < n; ++j) {
      const KivInt d = static_cast<KivInt>(j - i);
      if (q[i] == q[j] || q[j] - q[i] == d || q[i] - q[j] == d) return false;
    }
  }
  return true;
}

// Two formulations of the same puzzle must agree: the all-different model and the pairwise one
// both have 92 solutions at n = 8.
TEST_F(CpAcceptance, QueensCounts) {
  struct Case {
    const char* model;
    int n;
    KivInt solutions;
  };
  for (const Case& c : {Case{QueensModel, 8, 92}, Case{QueensModel, 10, 724}, Case{QueensPairsModel, 8, 92}}) {
    // Compares the pointers, not the texts, which works because the table is filled from the same
    // constants.
    SCOPED_TRACE(std::to_string(c.n) + (c.model == QueensModel ? " all-different" : " pairs"));
    ASSERT_TRUE(generate(c.model, "n = " + std::to_string(c.n) + ";")) << out_.str();
    std::set<std::vector<KivInt>> seen;
    // The callback reads the current solution at each step of the enumeration. The set refuses a
    // repeated board, so a matching count means that many distinct solutions.
    const KivInt count = countSolutions([&] {
      std::vector<KivInt> q = values("q");
      EXPECT_TRUE(isQueensSolution(q, c.n));
      EXPECT_TRUE(seen.insert(q).second);
    });
    EXPECT_EQ(count, c.solutions);
  }
  // Covers all three cases: neither generating nor enumerating may have written a message.
  EXPECT_EQ(out_.str(), "");
}

TEST_P(CpAcceptanceBySeed, ThreeQueensHaveNoSolution) {
  ASSERT_TRUE(generate(QueensModel, "n = 3;")) << out_.str();
  EXPECT_FALSE(cp_.solve());
  // The status separates a proof that no solution exists from a search that merely stopped without
  // finding one.
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Infeasible);
}

// ---- magic squares ----------------------------------------------------------------------------------

const char* const MagicModel = R"(using CP;
int n = ...;
range R = 1..n;
int s = n * (n * n + 1) div 2;
dvar int x[R][R] in 1..n*n;
subject to {
  allDifferent(all(i in R, j in R) x[i][j]);
  forall(i in R) sum(j in R) x[i][j] == s;
  forall(j in R) sum(i in R) x[i][j] == s;
  sum(i in R) x[i][i] == s;
  sum(i in R) x[i][n + 1 - i] == s;
}
)";

// The cells come row by row, so cell (i, j) is x[i * n + j]. The common sum is n * (n * n + 1) /
// 2, which is 15 for n = 3 and 34 for n = 4.
bool isMagicSquare(const std::vector<KivInt>& x, int n) {
  if (x.size() != static_cast<std::size_t>(n * n)) return false;
  const KivInt s = n * (n * n + 1) / 2;
  std::vector<KivInt> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, position k has to hold k + 1. This single test catches repeated, missing and
  // out-of-range values.
  for (int k = 0; k < n * n; ++k)
    if (sorted[k] != k + 1) return false;
  KivInt d1 = 0, d2 = 0;
  for (int i = 0; i < n; ++i) {
    KivInt row = 0, column = 0;
    // One pass adds up row i and column i together by swapping the roles of i and j in the index.
    for (int j = 0; j < n; ++j) {
      row += x[i * n + j];
      column += x[j * n + i];
    }
    if (row != s || column != s) return false;
    d1 += x[i * n + i];
    d2 += x[i * n + (n - 1 - i)];
  }
  return d1 == s && d2 == s;
}

TEST_F(CpAcceptance, MagicSquaresOfThree) {
  ASSERT_TRUE(generate(MagicModel, "n = 3;")) << out_.str();
  std::set<std::vector<KivInt>> seen;
  const KivInt count = countSolutions([&] {
    std::vector<KivInt> x = values("x");
    EXPECT_TRUE(isMagicSquare(x, 3));
    EXPECT_TRUE(seen.insert(x).second);
  });
  // There is one square of order three up to rotation and reflection, and the model breaks no
  // symmetry, so its 8 images are all counted.
  EXPECT_EQ(count, 8);
}

TEST_P(CpAcceptanceBySeed, MagicSquareOfFour) {
  ASSERT_TRUE(generate(MagicModel, "n = 4;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  // Order four has many squares and the one found may differ between seeds, so the test checks the
  // properties and not particular values.
  EXPECT_TRUE(isMagicSquare(values("x"), 4));
}

TEST_P(CpAcceptanceBySeed, EightQueens) {
  ASSERT_TRUE(generate(QueensModel, "n = 8;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_TRUE(isQueensSolution(values("q"), 8));
}

// ---- Golomb ruler -----------------------------------------------------------------------------------

const char* const GolombModel = R"(using CP;
int m = ...;
int nn = m * m;
tuple pair { int i; int j; }
{pair} P = {<i, j> | i in 1..m, j in 1..m : i < j};
dvar int mark[1..m] in 0..nn;
dvar int d[P] in 1..nn;
minimize mark[m];
subject to {
  mark[1] == 0;
  forall(i in 1..m-1) mark[i] < mark[i + 1];
  forall(<i, j> in P) d[<i, j>] == mark[j] - mark[i];
  allDifferent(d);
  d[<1, 2>] < d[<m - 1, m>];
}
)";

// Marks from 0, increasing, with pairwise different distances, the last at the length.
void expectGolombRuler(const std::vector<KivInt>& mark, std::size_t marks, KivInt length) {
  // A failed ASSERT leaves this helper but not the calling test. It protects the accesses to the
  // first and last mark below.
  ASSERT_EQ(mark.size(), marks);
  EXPECT_EQ(mark[0], 0);
  std::set<KivInt> differences;
  for (std::size_t i = 0; i < mark.size(); ++i)
    for (std::size_t j = i + 1; j < mark.size(); ++j) {
      EXPECT_LT(mark[i], mark[j]);
      // Insertion fails on a distance seen before. Marks 0, 1, 4, 6 would pass with distances 1,
      // 4, 6, 3, 5, 2.
      EXPECT_TRUE(differences.insert(mark[j] - mark[i]).second);
    }
  EXPECT_EQ(mark.back(), length);
}

// Eight marks (optimum 34) on one worker; the default workers, which the sanitizers slow most, prove
// seven (optimum 25) unless KIV_LARGE_TESTS is set.
TEST_P(CpAcceptanceBySeed, GolombRulerIsProvedOptimal) {
  const bool eight = GetParam().workers > 0 || std::getenv("KIV_LARGE_TESTS") != nullptr;
  const KivInt optimum = eight ? 34 : 25;
  // The model's last constraint, first gap smaller than last gap, drops one of each ruler and its
  // mirror image. Both have the same length, so the optimum is unaffected.
  ASSERT_TRUE(generate(GolombModel, eight ? "m = 8;" : "m = 7;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), optimum);
  // The objective is the last mark, so the helper compares the same optimum with the variable
  // itself and not just with the reported objective.
  expectGolombRuler(values("mark"), eight ? 8u : 7u, optimum);
}

// ---- SEND + MORE = MONEY -----------------------------------------------------------------------------

TEST_F(CpAcceptance, SendMoreMoneyHasOneSolution) {
  ASSERT_TRUE(generate(R"(using CP;
{string} Letters = {"S", "E", "N", "D", "M", "O", "R", "Y"};
dvar int x[Letters] in 0..9;
subject to {
  allDifferent(x);
  x["S"] >= 1;
  x["M"] >= 1;
  1000 * x["S"] + 100 * x["E"] + 10 * x["N"] + x["D"] + 1000 * x["M"] + 100 * x["O"] + 10 * x["R"] + x["E"]
    == 10000 * x["M"] + 1000 * x["O"] + 100 * x["N"] + 10 * x["E"] + x["Y"];
}
)")) << out_.str();
  // The solutions are kept and checked after the enumeration, once it is known that there is
  // exactly one.
  std::vector<std::vector<KivInt>> found;
  const KivInt count = countSolutions([&] { found.push_back(values("x")); });
  ASSERT_EQ(count, 1);
  // S E N D M O R Y
  const std::vector<KivInt>& x = found.front();
  ASSERT_EQ(x.size(), 8u);
  // The indexes follow the order in which Letters is declared, so x[1] is E in all three words and
  // x[4] is M in the last two. Reordering the set would require changing these lines.
  const KivInt send = 1000 * x[0] + 100 * x[1] + 10 * x[2] + x[3];
  const KivInt more = 1000 * x[4] + 100 * x[5] + 10 * x[6] + x[1];
  const KivInt money = 10000 * x[4] + 1000 * x[5] + 100 * x[2] + 10 * x[1] + x[7];
  EXPECT_EQ(send, 9567);
  EXPECT_EQ(more, 1085);
  EXPECT_EQ(money, 10652);
  EXPECT_EQ(send + more, money);
}

// ---- graph colouring on Mycielski graphs -------------------------------------------------------------

using Edges = std::vector<std::pair<int, int>>;

// The Mycielski construction: vertices 1..n, their shadows n+1..2n and one apex 2n+1.
std::pair<int, Edges> mycielski(int n, const Edges& edges) {
  // The old edges stay. Each edge (u, v) also joins u to the shadow of v and v to the shadow of u,
  // and every shadow is joined to the apex. A graph with n vertices and e edges becomes one with
  // 2n + 1 vertices and 3e + n edges: 5 and 5 become 11 and 20, then 23 and 71.
  Edges next = edges;
  for (const auto& [u, v] : edges) {
    next.emplace_back(u, n + v);
    next.emplace_back(v, n + u);
  }
  for (int i = 1; i <= n; ++i) next.emplace_back(n + i, 2 * n + 1);
  return {2 * n + 1, next};
}

// Writes the data text for the colouring model. Vertices keep their numbering from 1, and the
// separator is put before every edge but the first.
std::string colourData(int n, const Edges& edges) {
  std::string data = "nv = " + std::to_string(n) + ";\nE = {";
  for (std::size_t k = 0; k < edges.size(); ++k)
    data += (k ? ", <" : "<") + std::to_string(edges[k].first) + ", " + std::to_string(edges[k].second) + ">";
  return data + "};\n";
}

// Each step of the construction raises the chromatic number by one without creating a triangle: 2
// for the single edge, 3 for the 5-cycle, then 4 and 5. The largest clique therefore says little
// about the answer, and the optimum has to be proved by search and propagation.
TEST_P(CpAcceptanceBySeed, MycielskiGraphsNeedTheirChromaticNumbers) {
  const char* model = R"(using CP;
int nv = ...;
range V = 1..nv;
tuple edge { int u; int v; }
{edge} E = ...;
dvar int c[V] in V;
minimize max(i in V) c[i];
subject to {
  forall(<u, v> in E) c[u] != c[v];
}
)";
  // From one edge: the 5-cycle, then myciel3 (11 vertices, 20 edges) and myciel4 (23, 71).
  auto [n2, c5] = mycielski(2, Edges{{1, 2}});
  auto [n3, m3] = mycielski(n2, c5);
  auto [n4, m4] = mycielski(n3, m3);
  // The sizes are checked before any model is generated, so a mistake in the construction shows up
  // here and not as a wrong number of colours.
  ASSERT_EQ(std::make_pair(n3, m3.size()), std::make_pair(11, std::size_t{20}));
  ASSERT_EQ(std::make_pair(n4, m4.size()), std::make_pair(23, std::size_t{71}));
  struct Case {
    int n;
    // Points at m3 or m4, which live until the end of the test, so the edges are not copied into
    // the table.
    const Edges* edges;
    KivInt colours;
  };
  for (const Case& c : {Case{n3, &m3, 4}, Case{n4, &m4, 5}}) {
    SCOPED_TRACE(c.n);
    ASSERT_TRUE(generate(model, colourData(c.n, *c.edges))) << out_.str();
    ASSERT_TRUE(cp_.solve());
    EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(cp_.getObjValue(), c.colours);
    std::vector<KivInt> colour = values("c");
    ASSERT_EQ(colour.size(), static_cast<std::size_t>(c.n));
    // Vertices count from 1 and the vector from 0, hence the shift.
    for (const auto& [u, v] : *c.edges) EXPECT_NE(colour[u - 1], colour[v - 1]);
    // Recomputes the objective from the colours read, so the objective value and the solution have
    // to agree.
    EXPECT_EQ(*std::max_element(colour.begin(), colour.end()), c.colours);
  }
}

// ---- knapsack -------------------------------------------------------------------------------------------

const char* const KnapsackModel = R"(using CP;
int n = ...;
int C = ...;
int w[1..n] = ...;
int v[1..n] = ...;
dvar int t[1..n] in 0..1;
maximize sum(i in 1..n) v[i] * t[i];
subject to {
  sum(i in 1..n) w[i] * t[i] <= C;
}
)";

// Twenty items; the best value is 452.
struct KnapsackData {
  const std::vector<int> w{27, 43, 33, 45, 23, 13, 48, 32, 36, 28, 23, 23, 17, 38, 49, 50, 29, 26, 45, 28};
  const std::vector<int> v{60, 34, 48, 22, 12, 58, 48, 30, 12, 10, 16, 30, 36, 18, 16, 14, 20, 34, 16, 54};
  const int capacity = 328;
  // Only the two lists are generated from the members. The literals n = 20 and C = 328 have to be
  // changed together with the vectors and capacity.
  std::string text() const {
    auto list = [](const std::vector<int>& a) {
      std::string t = "[";
      for (std::size_t k = 0; k < a.size(); ++k) t += (k ? ", " : "") + std::to_string(a[k]);
      return t + "]";
    };
    return "n = 20;\nC = 328;\nw = " + list(w) + ";\nv = " + list(v) + ";\n";
  }
  // The items taken fit and are worth the value.
  void expectChoice(const std::vector<KivInt>& t, KivInt value) const {
    // The sizes must match before the loop, which uses the positions of t to index w and v.
    ASSERT_EQ(t.size(), w.size());
    KivInt weight = 0, worth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      weight += w[i] * t[i];
      worth += v[i] * t[i];
    }
    EXPECT_LE(weight, capacity);
    // The value is the caller's: the proved optimum in one test, whatever the multi-point search
    // reached in another.
    EXPECT_EQ(worth, value);
  }
};

TEST_P(CpAcceptanceBySeed, KnapsackAgainstDynamicProgramming) {
  const KnapsackData k;
  const std::vector<int>& w = k.w;
  const std::vector<int>& v = k.v;
  const int capacity = k.capacity;
  // The best value of each capacity, items taken one by one.
  std::vector<int> best(capacity + 1, 0);
  // best[cap] is the best value within weight cap. The capacities run downwards so that best[cap -
  // w[i]] still describes the items before i. Running upwards would let the same item be taken
  // several times.
  for (std::size_t i = 0; i < w.size(); ++i)
    for (int cap = capacity; cap >= w[i]; --cap) best[cap] = std::max(best[cap], best[cap - w[i]] + v[i]);
  // The fixed figure guards the dynamic programme itself, and the solver is then compared with the
  // programme's result.
  ASSERT_EQ(best[capacity], 452);
  ASSERT_TRUE(generate(KnapsackModel, k.text())) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), best[capacity]);
  k.expectChoice(values("t"), best[capacity]);
}

// ---- sudoku ----------------------------------------------------------------------------------------------

TEST_F(CpAcceptance, SudokuHasOneSolution) {
  // The grid row by row, 81 characters with a dot for a blank cell. Cell (i, j) is at i * 9 + j.
  const std::string puzzle = "1....7.9..3..2...8..96..5....53..9...1..8...26....4...3......1..4......7..7...3..";
  std::string data = "g = [";
  for (int i = 0; i < 9; ++i) {
    data += i ? ", [" : "[";
    for (int j = 0; j < 9; ++j) {
      const char ch = puzzle[i * 9 + j];
      // A blank is written as 0, which the model's filter g[i][j] > 0 skips, leaving that cell
      // free. The character is wrapped in a string because adding it to the literal would be
      // pointer arithmetic.
      data += (j ? ", " : "") + std::string(1, ch == '.' ? '0' : ch);
    }
    data += "]";
  }
  data += "];\n";
  ASSERT_TRUE(generate(R"(using CP;
range R = 1..9;
int g[R][R] = ...;
dvar int x[R][R] in R;
subject to {
  forall(i in R, j in R : g[i][j] > 0) x[i][j] == g[i][j];
  forall(i in R) allDifferent(all(j in R) x[i][j]);
  forall(j in R) allDifferent(all(i in R) x[i][j]);
  forall(bi in 0..2, bj in 0..2) allDifferent(all(i in 1..3, j in 1..3) x[3 * bi + i][3 * bj + j]);
}
)",
                       data))
      << out_.str();
  std::vector<std::vector<KivInt>> found;
  const KivInt count = countSolutions([&] { found.push_back(values("x")); });
  ASSERT_EQ(count, 1);
  const std::vector<KivInt>& x = found.front();
  ASSERT_EQ(x.size(), 81u);
  // Every given digit must reappear at its own place in the solution.
  for (int k = 0; k < 81; ++k)
    if (puzzle[k] != '.') {
      EXPECT_EQ(x[k], puzzle[k] - '0') << k;
    }
  for (int a = 0; a < 9; ++a) {
    std::set<KivInt> row, column, box;
    for (int b = 0; b < 9; ++b) {
      row.insert(x[a * 9 + b]);
      column.insert(x[b * 9 + a]);
      // The index a picks the box and b the cell inside it. For a = 4 and b = 5 the row is 3 + 1 =
      // 4 and the column 3 + 2 = 5, which is cell 41.
      box.insert(x[(a / 3 * 3 + b / 3) * 9 + a % 3 * 3 + b % 3]);
    }
    EXPECT_EQ(row.size(), 9u);
    EXPECT_EQ(column.size(), 9u);
    EXPECT_EQ(box.size(), 9u);
  }
  std::string first;
  for (int j = 0; j < 9; ++j) first += std::to_string(x[j]);
  // The first row is compared with known digits, a check that does not depend on the rules tested
  // above.
  EXPECT_EQ(first, "162857493");
}

// ---- car sequencing ----------------------------------------------------------------------------------------

struct CarData {
  // The demands add up to the ten cars. At most capacity[o] of any block[o] consecutive cars may
  // have option o, and require[c][o] says whether class c has it. CarDataText repeats these
  // figures for the model, so the two must be changed together.
  std::vector<int> demand{1, 1, 2, 2, 2, 2};
  std::vector<int> capacity{1, 2, 1, 2, 1};
  std::vector<int> block{2, 3, 3, 5, 5};
  std::vector<std::vector<int>> require{{1, 0, 1, 1, 0}, {0, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                                        {0, 1, 0, 1, 0}, {1, 0, 1, 0, 0}, {1, 1, 0, 0, 0}};
  // Whether a sequence of classes (0-based) keeps every option's capacity in every window.
  bool fits(const std::vector<int>& slot) const {
    const int cars = static_cast<int>(slot.size());
    // Only full windows are examined: ten cars and a block of five give starts 0 to 5, the same
    // six windows as s in 1..6 in the model.
    for (std::size_t o = 0; o < capacity.size(); ++o)
      for (int s = 0; s + block[o] <= cars; ++s) {
        int used = 0;
        for (int j = s; j < s + block[o]; ++j) used += require[slot[j]][o];
        if (used > capacity[o]) return false;
      }
    return true;
  }
};

// The class in each slot is a decision, so require[slot[j]][o] reads the data table at an index
// that is itself a variable.
const char* const CarModel = R"(using CP;
int nbCars = ...;
int nbClasses = ...;
int nbOptions = ...;
range Cars = 1..nbCars;
range Classes = 1..nbClasses;
range Options = 1..nbOptions;
int demand[Classes] = ...;
int capacity[Options] = ...;
int block[Options] = ...;
int require[Classes][Options] = ...;
dvar int slot[Cars] in Classes;
subject to {
  forall(c in Classes) count(slot, c) == demand[c];
  forall(o in Options, s in 1..nbCars - block[o] + 1)
    sum(j in s..s + block[o] - 1) require[slot[j]][o] <= capacity[o];
}
)";

// Ten cars of six classes with five options.
const char* const CarDataText =
    "nbCars = 10;\nnbClasses = 6;\nnbOptions = 5;\ndemand = [1, 1, 2, 2, 2, 2];\n"
    "capacity = [1, 2, 1, 2, 1];\nblock = [2, 3, 3, 5, 5];\n"
    "require = [[1,0,1,1,0], [0,0,0,1,0], [0,1,0,0,1], [0,1,0,1,0], [1,0,1,0,0], [1,1,0,0,0]];\n";

TEST_F(CpAcceptance, CarSequencingAgainstEnumeration) {
  const CarData d;
  // Every arrangement of the demanded classes (226,800), counted by the test.
  std::vector<int> slot;
  // Classes are appended in increasing order. next_permutation needs this sorted start, since it
  // goes on from the current arrangement and stops after the last one.
  for (std::size_t c = 0; c < d.demand.size(); ++c) slot.insert(slot.end(), d.demand[c], static_cast<int>(c));
  KivInt arrangements = 0, fitting = 0;
  do {
    ++arrangements;
    if (d.fits(slot)) ++fitting;
  } while (std::next_permutation(slot.begin(), slot.end()));
  // 10! / (2! * 2! * 2! * 2!) = 3628800 / 16 = 226800, as four of the classes occur twice.
  ASSERT_EQ(arrangements, 226800);
  ASSERT_EQ(fitting, 6);
  ASSERT_TRUE(generate(CarModel, CarDataText)) << out_.str();
  std::set<std::vector<KivInt>> seen;
  const KivInt count = countSolutions([&] {
    std::vector<KivInt> s = values("slot");
    // Inside the callback a failed ASSERT returns from the lambda alone, so the enumeration itself
    // goes on.
    ASSERT_EQ(s.size(), 10u);
    std::vector<int> classes;
    // The model numbers classes from 1 and CarData from 0.
    for (KivInt c : s) classes.push_back(static_cast<int>(c) - 1);
    EXPECT_TRUE(d.fits(classes));
    for (std::size_t c = 0; c < d.demand.size(); ++c)
      EXPECT_EQ(std::count(classes.begin(), classes.end(), static_cast<int>(c)), d.demand[c]);
    EXPECT_TRUE(seen.insert(s).second);
  });
  // The number of solutions must equal the number of arrangements the test accepted on its own,
  // and the set above makes sure that none is counted twice.
  EXPECT_EQ(count, fitting);
}

// ---- warehouse location -------------------------------------------------------------------------------------

const char* const WarehouseModel = R"(using CP;
int nbW = ...;
int nbS = ...;
range W = 1..nbW;
range S = 1..nbS;
int capacity[W] = ...;
int fixed[W] = ...;
int cost[S][W] = ...;
dvar int open[W] in 0..1;
dvar int supplier[S] in W;
minimize sum(w in W) fixed[w] * open[w] + sum(s in S) cost[s][supplier[s]];
subject to {
  forall(s in S) open[supplier[s]] == 1;
  forall(w in W) count(supplier, w) <= capacity[w];
}
)";

// Six warehouses, twelve stores; the least cost is 403.
struct WarehouseData {
  const std::vector<int> capacity{3, 4, 5, 2, 3, 4};
  const std::vector<int> fixed{23, 32, 28, 29, 22, 21};
  const std::vector<std::vector<int>> cost{
      {75, 32, 95, 52, 11, 94}, {43, 72, 45, 96, 45, 86}, {73, 70, 45, 92, 81, 98}, {99, 88, 69, 40, 85, 26},
      {31, 74, 75, 84, 31, 42}, {45, 58, 41, 14, 87, 40}, {39, 14, 31, 50, 25, 12}, {59, 72, 45, 36, 25, 98},
      {61, 32, 47, 30, 27, 94}, {15, 22, 61, 40, 47, 36}, {13, 68, 93, 84, 55, 88}, {25, 74, 99, 32, 13, 76}};
  // The cost table is written from the member, while the sizes, capacities and fixed costs are
  // literals that must stay in step with the members above. Each row of the table is one store.
  std::string text() const {
    std::string rows = "[";
    for (std::size_t s = 0; s < cost.size(); ++s) {
      rows += s ? ", [" : "[";
      for (std::size_t w = 0; w < cost[s].size(); ++w) rows += (w ? ", " : "") + std::to_string(cost[s][w]);
      rows += "]";
    }
    rows += "]";
    return "nbW = 6;\nnbS = 12;\ncapacity = [3, 4, 5, 2, 3, 4];\nfixed = [23, 32, 28, 29, 22, 21];\ncost = " + rows +
           ";\n";
  }
  // Every store supplied by an open warehouse within its capacity, at the cost given.
  void expectPlan(const std::vector<KivInt>& open, const std::vector<KivInt>& supplier, KivInt expected) const {
    ASSERT_EQ(open.size(), 6u);
    ASSERT_EQ(supplier.size(), 12u);
    KivInt total = 0;
    std::vector<int> load(6, 0);
    // A warehouse that is open without supplying any store still pays its fixed cost, as in the
    // model's objective.
    for (std::size_t w = 0; w < 6; ++w) total += fixed[w] * open[w];
    for (std::size_t s = 0; s < 12; ++s) {
      const KivInt w = supplier[s] - 1;
      // The supplier number, shifted to count from 0, is checked before it indexes open, load and
      // cost.
      ASSERT_GE(w, 0);
      ASSERT_LT(w, 6);
      EXPECT_EQ(open[w], 1);
      ++load[w];
      total += cost[s][w];
    }
    for (std::size_t w = 0; w < 6; ++w) EXPECT_LE(load[w], capacity[w]);
    EXPECT_EQ(total, expected);
  }
};

// The model ties stores to warehouses through open[supplier[s]] == 1, an array read at a decision
// variable. The plan is recomputed from both arrays, so a wrong link between them shows up even
// when the objective value is right.
TEST_P(CpAcceptanceBySeed, WarehouseLocationOptimum) {
  const WarehouseData data;
  ASSERT_TRUE(generate(WarehouseModel, data.text())) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  // The optimum of the same problem as a MIP, found by cbc.
  EXPECT_EQ(cp_.getObjValue(), 403);
  data.expectPlan(values("open"), values("supplier"), 403);
}

// ---- interval expressions on the solution ------------------------------------------------------

// After propagation a is fixed at [3, 7) and b present in a window. The default evaluation, which
// the language's hooks use for expressions with a non-ground term, reads times of a, a function at
// its start and its overlap with a window from the engine intervals the language's road made
// (hand-computed); a time of b is not instantiated.
TEST_F(CpAcceptance, IntervalExpressionsAreReadFromTheSolution) {
  // The start of a at 3 and its size 4 fix its end at 7. With the delay of 1, b can start no
  // earlier than 8, and its end at 100 or before leaves starts up to 98.
  const char* model = R"(using CP;
dvar interval a in 0..100 size 4;
dvar interval b in 0..100 size 2;
subject to {
  endBeforeStart(a, b, 1);
  startOf(a) == 3;
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  // Only propagation runs here, without a search. That is what leaves b undecided for the last
  // check of the test.
  ASSERT_TRUE(cp_.getImpl()->propagate()) << out_.str();
  model_->clearCaches(false);
  auto* a = static_cast<KivIntervalVarI*>(model_->getElement("a")->asInterval());
  auto* b = static_cast<KivIntervalVarI*>(model_->getElement("b")->asInterval());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  KivEnvI* env = env_.getImpl();
  KivCPI* solver = cp_.getImpl();
  struct Time {
    KivInt kind;
    KivNum value;
  };
  // One expression per kind of time on the fixed interval: it starts at 3, ends at 7, and its
  // length and size are both 4.
  for (const Time& t : {Time{KivStartTime, 3}, Time{KivEndTime, 7}, Time{KivLengthTime, 4}, Time{KivSizeTime, 4}}) {
    auto* e = new (env) KivIntervalVarExprI(env, a, t.kind, KivInt{0});
    EXPECT_EQ(KivCPEval::intervalValue(solver, e), t.value) << t.kind;
  }
  // One breakpoint at 5 separates two values, so the second array is one longer: 1.5 before 5 and
  // 2.5 from there on. The start of a, 3, reads 1.5 and its end, 7, reads 2.5.
  KivNumArray x(env_, 1);
  x[0] = 5.0;
  KivNumArray values(env_, 2);
  values[0] = 1.5;
  values[1] = 2.5;
  auto* steps = new (env) KivAdvPiecewiseFunctionI(env, x, values, "steps");
  // The language's helper resolves the data function.
  EXPECT_EQ(KivCPEval::functionAtInterval(solver, new (env) KivIntervalVarEvalI(env, a, KivStartTime, steps, nullptr)),
            1.5);
  EXPECT_EQ(KivCPEval::functionAtInterval(solver, new (env) KivIntervalVarEvalI(env, a, KivEndTime, steps, nullptr)),
            2.5);
  // The interval [3, 7) and the window from 5 to 20 share [5, 7), which has length 2.
  EXPECT_EQ(KivCPEval::overlapConst(solver, new (env) KivOverlapConstExprI(env, a, 5, 20, -1)), 2.0);
  auto* ofB = new (env) KivIntervalVarExprI(env, b, KivStartTime, KivInt{0});
  // Written out as a try block because the detail text is checked along with the exception type.
  // Reaching the line after the call means that nothing was thrown, which is reported as a
  // failure.
  try {
    static_cast<void>(KivCPEval::intervalValue(solver, ofB));
    ADD_FAILURE() << "an unfixed interval's start evaluated";
  } catch (const KivsNotInstantiated& e) {
    EXPECT_STREQ(e.getDetail(), "Interval is not instantiated");
  }
}

}  // namespace

namespace {

// ---- the multi-point search ---------------------------------------------------------------------------

// The models above under the multi-point search type on one worker and one seed. That search proves
// no optimum by itself: it stops at a fail limit, and its value is printed beside the optimum and
// checked to be no better than it (equal to it when the status says optimal). Every solution is
// checked by the test itself.
class CpAcceptanceMultiPoint : public CpModelTest {
protected:
  static constexpr KivInt FailLimitParameter = 9;
  static constexpr KivInt RandomSeedParameter = 14;
  static constexpr KivInt RestartPropParameter = 1010;
  static constexpr KivInt MultiPointWorkersInfo = 18;
  static constexpr KivInt MultiPoint = 26;
  void SetUp() override {
    // The base set-up runs first, so the search settings below replace any it makes.
    CpModelTest::SetUp();
    cp_.setParameterValue(SearchTypeParameter, MultiPoint);
    // With a single worker and a fixed seed the value reached does not depend on how threads
    // interleave.
    cp_.setParameterValue(WorkersParameter, 1);
    cp_.setParameterValue(RandomSeedParameter, 1);
    cp_.setParameterValue(FailLimitParameter, 2000);
  }
  // The value reached, printed beside the optimum; no better than it, and equal when proved.
  KivInt reached(const char* what, KivInt optimum, bool minimize) {
    const auto value = static_cast<KivInt>(cp_.getObjValue());
    std::cout << "[ value    ] " << what << " " << value << " (optimum " << optimum << ")" << std::endl;
    // A value beyond the known optimum would mean that an invalid solution was accepted, so the
    // direction of the test follows the direction of the objective.
    EXPECT_TRUE(minimize ? value >= optimum : value <= optimum) << value;
    if (cp_.getStatus() == KivAlgorithm::Optimal) {
      EXPECT_EQ(value, optimum);
    }
    // The caller checks the solution against this value and not against the optimum, which the
    // search may not have reached.
    return value;
  }
};

// The three models are generated one after another on the same solver object, so each solution is
// read before the next generate replaces the model.
TEST_F(CpAcceptanceMultiPoint, SatisfactionModelsReachCheckedSolutions) {
  ASSERT_TRUE(generate(QueensModel, "n = 8;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_TRUE(isQueensSolution(values("q"), 8));
  ASSERT_TRUE(generate(MagicModel, "n = 4;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_TRUE(isMagicSquare(values("x"), 4));
  const CarData d;
  ASSERT_TRUE(generate(CarModel, CarDataText)) << out_.str();
  ASSERT_TRUE(cp_.solve());
  std::vector<int> classes;
  for (KivInt c : values("slot")) classes.push_back(static_cast<int>(c) - 1);
  // Ten slots are required before fits is called, since it takes the number of cars from the
  // vector and would examine fewer windows for a shorter one.
  ASSERT_EQ(classes.size(), 10u);
  EXPECT_TRUE(d.fits(classes));
  for (std::size_t c = 0; c < d.demand.size(); ++c)
    EXPECT_EQ(std::count(classes.begin(), classes.end(), static_cast<int>(c)), d.demand[c]);
}

TEST_F(CpAcceptanceMultiPoint, OptimisationModelsReachCheckedValues) {
  ASSERT_TRUE(generate(GolombModel, "m = 6;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  // The last mark has to equal the objective value just reached, whether or not that is the
  // optimum 17.
  expectGolombRuler(values("mark"), 6, reached("golomb6", 17, true));

  const KnapsackData k;
  ASSERT_TRUE(generate(KnapsackModel, k.text())) << out_.str();
  ASSERT_TRUE(cp_.solve());
  const KivInt gain = reached("knapsack20", 452, false);
  k.expectChoice(values("t"), gain);

  const WarehouseData data;
  ASSERT_TRUE(generate(WarehouseModel, data.text())) << out_.str();
  ASSERT_TRUE(cp_.solve());
  // expectPlan adds up the cost again from the open warehouses and the suppliers, so the value
  // reached must belong to the plan that is read.
  const KivInt cost = reached("warehouse", 403, true);
  data.expectPlan(values("open"), values("supplier"), cost);
}

// Four workers with ParallelRestartProp 0: one Restart and three MultiPoint workers; the optimum is
// proved as without them.
TEST_F(CpAcceptanceMultiPoint, MultiPointWorkersKeepTheOptimum) {
  // Replaces the multi-point type chosen in SetUp, which cannot prove an optimum on its own.
  cp_.setParameterValue(SearchTypeParameter, -1);
  // Raises the limit of 2000 fails from SetUp so far that the proof can run to its end.
  cp_.setParameterValue(FailLimitParameter, 1e9);
  cp_.setParameterValue(WorkersParameter, 4);
  cp_.setParameterValue(RestartPropParameter, 0);
  ASSERT_TRUE(generate(GolombModel, "m = 6;")) << out_.str();
  ASSERT_TRUE(cp_.solve());
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), 17);
  // Checks the division of the workers itself: the optimum alone would not show whether any
  // multi-point worker took part.
  EXPECT_EQ(cp_.getImpl()->getInfoValue(MultiPointWorkersInfo), 3);
  expectGolombRuler(values("mark"), 6, 17);
}

}  // namespace
