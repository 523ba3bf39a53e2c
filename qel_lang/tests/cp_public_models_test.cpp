// The public problems of the benchmark models (bench/data/qel_cp), as users write them, solved at
// small sizes with the solver's defaults and with a depth-first search: each answer against an
// enumeration written in the test (optima, counts and the solutions themselves), and every
// reported solution checked against the problem's own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cp_model_support.h"

namespace {

using Values = std::vector<KivInt>;
using Grid = std::vector<std::vector<int>>;

#ifndef KIV_QEL_CP_DATA_DIR
#error "KIV_QEL_CP_DATA_DIR must name bench/data/qel_cp"
#endif

// The text of a model of the benchmark's directory; empty when it cannot be read.
std::string benchModel(const char* stem) {
  std::ifstream in(std::filesystem::path(KIV_QEL_CP_DATA_DIR) / (std::string(stem) + ".mod"));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string array(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + "]";
}

std::string matrix(const Grid& rows) {
  std::string s = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ", " : "") + array(rows[i]);
  return s + "]";
}

// Every permutation of 0..n-1 given to the visitor.
void permutations(int n, const std::function<void(const std::vector<int>&)>& visit) {
  std::vector<int> p(n);
  std::iota(p.begin(), p.end(), 0);
  do visit(p);
  while (std::next_permutation(p.begin(), p.end()));
}

class CpPublicModels : public CpModelTest {
protected:
  // A new solver object with the defaults but a quiet log; one worker and a depth-first search
  // when asked.
  void fresh(bool depthFirst) {
    delete model_;
    model_ = nullptr;
    if (!cp_.isEmpty()) cp_.end();
    cp_ = KivCP(env_);
    cp_.setParameter("LogVerbosity", "Quiet");
    if (depthFirst) {
      cp_.setParameter("SearchType", "DepthFirst");
      cp_.setParameter("Workers", 1);
    }
  }
  // The optimum of the model under the defaults and under a depth-first search, each proved, and
  // the solution's values of the named array given to the check, which answers its value.
  void expectOptimum(const char* stem, const std::string& data, const char* name, double optimum,
                     const std::function<double(const Values&)>& value) {
    for (bool depthFirst : {false, true}) {
      SCOPED_TRACE(depthFirst ? "depth-first, one worker" : "defaults");
      fresh(depthFirst);
      ASSERT_TRUE(generate(benchModel(stem), data)) << out_.str();
      try {
        ASSERT_TRUE(cp_.solve());
        EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
        EXPECT_EQ(cp_.getObjValue(), optimum);
        EXPECT_EQ(value(values(name)), optimum);
      } catch (const KivException& e) {
        ADD_FAILURE() << "raised " << e.getMessage();
      }
    }
  }
  // The solutions of the named array: every one the search reports, in order.
  std::vector<Values> enumerateSolutions(const char* name) {
    std::vector<Values> found;
    cp_.startNewSearch();
    while (cp_.next()) found.push_back(values(name));
    cp_.endSearch();
    return found;
  }
  // The depth-first enumeration reports exactly the expected solutions, each once; the defaults
  // report only expected solutions and each of them at least once.
  void expectSolutions(const char* stem, const std::string& data, const char* name, const std::set<Values>& expected) {
    fresh(true);
    ASSERT_TRUE(generate(benchModel(stem), data)) << out_.str();
    const std::vector<Values> depthFirst = enumerateSolutions(name);
    EXPECT_EQ(depthFirst.size(), expected.size());
    EXPECT_EQ(std::set<Values>(depthFirst.begin(), depthFirst.end()), expected);
    fresh(false);
    ASSERT_TRUE(generate(benchModel(stem), data)) << out_.str();
    const std::vector<Values> defaults = enumerateSolutions(name);
    EXPECT_EQ(std::set<Values>(defaults.begin(), defaults.end()), expected);
  }
};

// ---- all-interval series ----

TEST_F(CpPublicModels, AllIntervalSeriesOfSevenAreCounted) {
  const int n = 7;
  std::set<Values> expected;
  permutations(n, [&](const std::vector<int>& p) {
    std::set<int> d;
    for (int i = 0; i + 1 < n; ++i) d.insert(std::abs(p[i + 1] - p[i]));
    if (static_cast<int>(d.size()) == n - 1) expected.insert(Values(p.begin(), p.end()));
  });
  ASSERT_EQ(expected.size(), 32u);
  expectSolutions("allinterval", "n = 7;\n", "x", expected);
}

// ---- nonogram by transition tables ----

// The runs of ones of a line.
std::vector<int> clue(const std::vector<int>& line) {
  std::vector<int> runs;
  int run = 0;
  for (int v : line) {
    if (v) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run) runs.push_back(run);
  return runs;
}

std::vector<int> column(const Grid& g, std::size_t j) {
  std::vector<int> c;
  for (const auto& row : g) c.push_back(row[j]);
  return c;
}

// The automaton of each line's clue as transitions (state, value, next) numbered from one state
// count on, its start and its two final states (the same twice for an empty clue): a gap state
// that loops on 0 before each block and after the last, one state per cell of each block, a
// block left by a 0 into the next gap.
struct Automata {
  std::set<std::vector<int>> transitions;
  std::vector<int> start, finalA, finalB;
  int states = 0;
  void add(const std::vector<int>& runs) {
    const int gap = ++states;
    start.push_back(gap);
    int at = gap, last = gap;
    for (int b : runs) {
      transitions.insert({at, 0, at});
      int one = ++states;
      transitions.insert({at, 1, one});
      for (int k = 1; k < b; ++k) {
        transitions.insert({one, 1, states + 1});
        one = ++states;
      }
      at = ++states;
      transitions.insert({one, 0, at});
      last = one;
    }
    transitions.insert({at, 0, at});
    finalA.push_back(at);
    finalB.push_back(runs.empty() ? at : last);
  }
};

TEST_F(CpPublicModels, NonogramByTransitionTablesHasThePictureOfItsClues) {
  const int n = 6;
  std::mt19937 random(11);
  Grid picture(n, std::vector<int>(n));
  for (auto& row : picture)
    for (int& v : row) v = random() % 3 != 0;
  std::vector<std::vector<int>> rowClues, columnClues;
  Automata automata;
  for (const auto& row : picture) rowClues.push_back(clue(row));
  for (int j = 0; j < n; ++j) columnClues.push_back(clue(column(picture, j)));
  for (const auto& c : rowClues) automata.add(c);
  for (const auto& c : columnClues) automata.add(c);
  std::string data = "n = " + std::to_string(n) + ";\nnbStates = " + std::to_string(automata.states) + ";\nT = {";
  bool first = true;
  for (const auto& t : automata.transitions) {
    data += std::string(first ? "" : ", ") + "<" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " +
            std::to_string(t[2]) + ">";
    first = false;
  }
  data += "};\nstart = " + array(automata.start) + ";\nfinalA = " + array(automata.finalA) +
          ";\nfinalB = " + array(automata.finalB) + ";\n";

  // Every picture of the clues: the rows of their own clue, then the columns checked.
  std::vector<std::vector<Values>> rowsOfClue(n);
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<int> line(n);
    for (int j = 0; j < n; ++j) line[j] = (mask >> j) & 1;
    for (int i = 0; i < n; ++i)
      if (clue(line) == rowClues[i]) rowsOfClue[i].push_back(Values(line.begin(), line.end()));
  }
  std::set<Values> expected;
  Values cells;
  std::function<void(int)> walk = [&](int i) {
    if (i == n) {
      Grid g(n, std::vector<int>(n));
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) g[a][b] = static_cast<int>(cells[a * n + b]);
      for (int j = 0; j < n; ++j)
        if (clue(column(g, j)) != columnClues[j]) return;
      expected.insert(cells);
      return;
    }
    for (const Values& row : rowsOfClue[i]) {
      cells.insert(cells.end(), row.begin(), row.end());
      walk(i + 1);
      cells.resize(cells.size() - n);
    }
  };
  walk(0);
  ASSERT_FALSE(expected.empty());
  expectSolutions("nonogram", data, "x", expected);
}

// ---- open stacks ----

TEST_F(CpPublicModels, OpenStacksHaveTheFewestOfEveryOrder) {
  const int nc = 5, np = 6;
  const Grid orders = {
      {1, 0, 0, 1, 0, 0}, {0, 1, 1, 0, 0, 1}, {1, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 1, 1},
  };
  // The stacks open at once when product p is made at position pos[p] (1-based).
  auto stacks = [&](const Values& pos) {
    KivInt most = 0;
    for (int t = 1; t <= np; ++t) {
      KivInt open = 0;
      for (int c = 0; c < nc; ++c) {
        KivInt lo = np + 1, hi = 0;
        for (int p = 0; p < np; ++p)
          if (orders[c][p]) lo = std::min(lo, pos[p]), hi = std::max(hi, pos[p]);
        open += lo <= t && hi >= t;
      }
      most = std::max(most, open);
    }
    return most;
  };
  KivInt best = nc + 1;
  permutations(np, [&](const std::vector<int>& p) {
    Values pos(p.begin(), p.end());
    for (KivInt& v : pos) ++v;
    best = std::min(best, stacks(pos));
  });
  ASSERT_EQ(best, 3);
  const std::string data =
      "nc = " + std::to_string(nc) + ";\nnp = " + std::to_string(np) + ";\norders = " + matrix(orders) + ";\n";
  expectOptimum("openstacks", data, "pos", static_cast<double>(best), [&](const Values& pos) {
    if (std::set<KivInt>(pos.begin(), pos.end()).size() != pos.size()) return -1.0;
    return static_cast<double>(stacks(pos));
  });
}

// ---- still life ----

// The live cells of a board of n x n inside a dead border when every cell of it (the border's too)
// keeps its state and no line of three cells holds three live ones; -1 otherwise.
double stillLife(const Values& board, int n) {
  const int m = n + 2;
  if (static_cast<int>(board.size()) != m * m) return -1;
  auto at = [&](int i, int j) { return i < 0 || j < 0 || i >= m || j >= m ? 0 : static_cast<int>(board[i * m + j]); };
  int live = 0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      if ((i == 0 || j == 0 || i == m - 1 || j == m - 1) && at(i, j)) return -1;
      int around = 0;
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) around += (a || b) ? at(i + a, j + b) : 0;
      if (at(i, j) ? around < 2 || around > 3 : around == 3) return -1;
      if (i + 2 < m && at(i, j) + at(i + 1, j) + at(i + 2, j) > 2) return -1;
      if (j + 2 < m && at(i, j) + at(i, j + 1) + at(i, j + 2) > 2) return -1;
      live += at(i, j);
    }
  return live;
}

TEST_F(CpPublicModels, StillLifeOfFourIsTheDensestOfEveryBoard) {
  const int n = 4, m = n + 2;
  double best = -1;
  for (int mask = 0; mask < (1 << (n * n)); ++mask) {
    Values board(m * m);
    for (int k = 0; k < n * n; ++k) board[(k / n + 1) * m + k % n + 1] = (mask >> k) & 1;
    best = std::max(best, stillLife(board, n));
  }
  ASSERT_EQ(best, 8);
  expectOptimum("stilllife", "n = 4;\n", "x", best, [&](const Values& x) { return stillLife(x, n); });
}

// ---- travelling salesman by successors ----

TEST_F(CpPublicModels, TourOfSixCitiesIsTheShortestOfEveryTour) {
  const int n = 6;
  std::mt19937 random(5);
  Grid dist(n, std::vector<int>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) dist[i][j] = i == j ? 0 : 10 + static_cast<int>(random() % 90);
  // The length of the tour of successors (1-based), -1 when they make no single tour.
  auto length = [&](const Values& succ) {
    if (static_cast<int>(succ.size()) != n) return -1.0;
    double total = 0;
    int at = 0;
    for (int k = 0; k < n; ++k) {
      const int next = static_cast<int>(succ[at]) - 1;
      if (next < 0 || next >= n || (next == 0) != (k == n - 1)) return -1.0;
      total += dist[at][next];
      at = next;
    }
    return total;
  };
  double best = -1;
  permutations(n - 1, [&](const std::vector<int>& p) {
    Values succ(n);
    int at = 0;
    for (int k : p) succ[at] = k + 2, at = k + 1;
    succ[at] = 1;
    const double l = length(succ);
    if (best < 0 || l < best) best = l;
  });
  ASSERT_GT(best, 0);
  const std::string data = "n = " + std::to_string(n) + ";\ndist = " + matrix(dist) + ";\n";
  expectOptimum("tsp", data, "succ", best, length);
}

// ---- queen-graph colouring ----

TEST_F(CpPublicModels, QueenGraphOfFiveHasEveryColouring) {
  const int n = 5;
  // Row by row, each row a permutation of the colours, no colour twice on a column or diagonal.
  std::set<Values> expected;
  Values cells;
  std::vector<std::vector<int>> rows;
  permutations(n, [&](const std::vector<int>& p) { rows.push_back(p); });
  std::function<void(int)> walk = [&](int i) {
    if (i == n) {
      expected.insert(cells);
      return;
    }
    for (const auto& row : rows) {
      bool fits = true;
      for (int a = 0; a < i && fits; ++a)
        for (int j = 0; j < n && fits; ++j) {
          const KivInt c = row[j] + 1;
          const int d = i - a;
          fits = cells[a * n + j] != c && (j - d < 0 || cells[a * n + j - d] != c) &&
                 (j + d >= n || cells[a * n + j + d] != c);
        }
      if (!fits) continue;
      for (int v : row) cells.push_back(v + 1);
      walk(i + 1);
      cells.resize(cells.size() - n);
    }
  };
  walk(0);
  ASSERT_FALSE(expected.empty());
  expectSolutions("queencolour", "n = 5;\n", "c", expected);
}

// ---- photo alignment ----

TEST_F(CpPublicModels, PhotoOfSixMeetsTheMostPreferences) {
  const int np = 6;
  const Grid pref = {{1, 3}, {1, 5}, {2, 4}, {2, 6}, {3, 4}, {3, 6}, {4, 5}, {5, 6}, {6, 1}};
  auto met = [&](const Values& pos) {
    if (static_cast<int>(pos.size()) != np || std::set<KivInt>(pos.begin(), pos.end()).size() != pos.size() ||
        pos[0] >= pos[1])
      return -1.0;
    double count = 0;
    for (const auto& p : pref) count += std::abs(pos[p[0] - 1] - pos[p[1] - 1]) == 1;
    return count;
  };
  double best = -1;
  permutations(np, [&](const std::vector<int>& p) {
    Values pos(p.begin(), p.end());
    for (KivInt& v : pos) ++v;
    best = std::max(best, met(pos));
  });
  ASSERT_GT(best, 0);
  const std::string data =
      "np = " + std::to_string(np) + ";\nnpref = " + std::to_string(pref.size()) + ";\npref = " + matrix(pref) + ";\n";
  expectOptimum("photo", data, "pos", best, met);
}

}  // namespace
