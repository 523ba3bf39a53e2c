// The compact column store against a plain vector-per-column reference, under long random sequences
// of appends, inserts, erasures, batches, deletions and compactions; and the library's matrix read
// back after interleaved changes, and after solves that lend it to the optimiser, against a dense
// reference.
#include "column_store.h"
#include "sorvo/sorvo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using sorvo::ColumnStore;
using sorvo::Entry;
using Reference = std::vector<std::vector<Entry>>;

void expectSame(const ColumnStore& store, const Reference& ref) {
  ASSERT_EQ(store.size(), ref.size());
  long long total = 0;
  for (size_t j = 0; j < ref.size(); ++j) {
    ASSERT_EQ(store[j].size(), ref[j].size()) << "column " << j;
    size_t k = 0;
    for (const Entry& e : store[j]) {
      EXPECT_EQ(e.ind, ref[j][k].ind) << "column " << j << " entry " << k;
      EXPECT_EQ(e.val, ref[j][k].val) << "column " << j << " entry " << k;
      ++k;
    }
    total += static_cast<long long>(ref[j].size());
  }
  EXPECT_EQ(store.nonzeros(), total);
  // The COIN form describes the same entries.
  for (size_t j = 0; j < ref.size(); ++j) {
    ASSERT_EQ(static_cast<size_t>(store.lengths()[j]), ref[j].size());
    for (size_t k = 0; k < ref[j].size(); ++k) EXPECT_EQ(store.rowIndices()[store.begin(j) + k], ref[j][k].ind);
  }
  // Columns never overlap.
  std::vector<std::pair<long long, long long>> spans;
  for (size_t j = 0; j < ref.size(); ++j)
    if (!ref[j].empty()) spans.emplace_back(store.begin(j), store.begin(j) + store.lengths()[j]);
  std::sort(spans.begin(), spans.end());
  for (size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].second, spans[k].first);
}

TEST(ColumnStore, RandomOperationsMatchReference) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    ColumnStore store;
    Reference ref;
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int step = 0; step < 4000; ++step) {
      const unsigned op = rng() % 100;
      if (ref.empty() || op < 5) {
        const size_t count = 1 + pick(seed % 2 ? 3 : 40);
        store.addColumns(count);
        ref.resize(ref.size() + count);
      } else if (op < 55) {
        const size_t j = pick(ref.size());
        const int row = static_cast<int>(rng() % 1000);
        const double val = static_cast<double>(step) + 0.5;
        store.append(j, row, val);
        ref[j].push_back(Entry{row, val});
      } else if (op < 65) {
        const size_t j = pick(ref.size());
        const size_t k = pick(ref[j].size() + 1);
        store.insert(j, k, step, -1.0 * step);
        ref[j].insert(ref[j].begin() + static_cast<long>(k), Entry{step, -1.0 * step});
      } else if (op < 72) {
        const size_t j = pick(ref.size());
        if (ref[j].empty()) continue;
        const size_t k = pick(ref[j].size());
        store.erase(j, k);
        ref[j].erase(ref[j].begin() + static_cast<long>(k));
      } else if (op < 76) {
        const size_t j = pick(ref.size());
        const size_t count = pick(ref[j].size() + 1);
        store.truncate(j, count);
        ref[j].resize(count);
      } else if (op < 80) {
        const size_t j = pick(ref.size());
        std::vector<Entry> entries(pick(12));
        for (Entry& e : entries) e = Entry{static_cast<int>(rng() % 50), 2.0 * step};
        store.assign(j, entries.data(), entries.size());
        ref[j] = entries;
      } else if (op < 84) {
        // A batch: room first, then appends to many columns.
        std::vector<int> extra(ref.size(), 0);
        std::vector<size_t> targets;
        for (size_t t = 0, n = pick(3 * ref.size() + 1); t < n; ++t) {
          targets.push_back(pick(ref.size()));
          ++extra[targets.back()];
        }
        store.reserveMore(extra);
        for (size_t j : targets) {
          store.append(j, 7, 7.0);
          ref[j].push_back(Entry{7, 7.0});
        }
      } else if (op < 88) {
        std::vector<int> map(ref.size());
        int next = 0;
        for (int& m : map) m = rng() % 5 == 0 ? -1 : next++;
        store.keepColumns(map.data());
        Reference kept;
        for (size_t j = 0; j < ref.size(); ++j)
          if (map[j] >= 0) kept.push_back(ref[j]);
        ref.swap(kept);
      } else if (op < 92) {
        std::vector<int> map(4096);  // beyond every row used
        int next = 0;
        for (int& m : map) m = rng() % 7 == 0 ? -1 : next++;
        store.remapRows(map.data());
        for (auto& column : ref) {
          std::vector<Entry> out;
          for (const Entry& e : column)
            if (map[static_cast<size_t>(e.ind)] >= 0) out.push_back(Entry{map[static_cast<size_t>(e.ind)], e.val});
          column.swap(out);
        }
      } else if (op < 94) {
        store.pack();
        EXPECT_TRUE(store.packed());
        EXPECT_EQ(static_cast<long long>(store.slots()), store.nonzeros());
      } else if (op < 95) {
        ColumnStore copy = store;
        store = copy;
      } else {
        const size_t j = pick(ref.size());
        if (ref[j].empty()) continue;
        const size_t k = pick(ref[j].size());
        store.valuesOf(j)[k] = 0.25;
        ref[j][k].val = 0.25;
      }
      if (step % 500 == 0) expectSame(store, ref);
    }
    expectSame(store, ref);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.nonzeros(), 0);
  }
}

// A column grown one entry at a time among many others leaves its old room behind; the store gives
// that room back, so what it holds stays within a small multiple of its entries.
TEST(ColumnStore, GrowthOneEntryAtATimeStaysCompact) {
  ColumnStore store;
  const size_t columns = 5000;
  store.addColumns(columns);
  for (int round = 0; round < 40; ++round)
    for (size_t j = 0; j < columns; ++j) store.append(j, round, 1.0);
  EXPECT_EQ(store.nonzeros(), 40 * static_cast<long long>(columns));
  EXPECT_LE(store.slots(), 4 * static_cast<size_t>(store.nonzeros()));
  for (size_t j = 0; j < columns; j += 997) {
    int expected = 0;
    for (const Entry& e : store[j]) EXPECT_EQ(e.ind, expected++);
  }
}

// Entries put in place in cache-sized blocks: every entry ends at its place, with its row and value,
// for permutations of many sizes and shapes, with small blocks and radixes so that several passes
// run (and the sizes around a block's and a pass's edges); blocks written from a copy of themselves,
// and blocks too large for a copy, whose cycles are followed.
TEST(ColumnStore, EntriesArePutInPlaceByBlocks) {
  struct Shape {
    const char* name;
    std::vector<int> (*make)(size_t count, std::mt19937& rng);
  };
  const Shape shapes[] = {
      {"random",
       [](size_t count, std::mt19937& rng) {
         std::vector<int> p(count);
         for (size_t k = 0; k < count; ++k) p[k] = static_cast<int>(k);
         std::shuffle(p.begin(), p.end(), rng);
         return p;
       }},
      {"in place",
       [](size_t count, std::mt19937&) {
         std::vector<int> p(count);
         for (size_t k = 0; k < count; ++k) p[k] = static_cast<int>(k);
         return p;
       }},
      {"reversed",
       [](size_t count, std::mt19937&) {
         std::vector<int> p(count);
         for (size_t k = 0; k < count; ++k) p[k] = static_cast<int>(count - 1 - k);
         return p;
       }},
      // A transportation matrix's row-ordered entries put in column order (two entries a column).
      {"transposed",
       [](size_t count, std::mt19937&) {
         const size_t columns = count / 2, width = 7;
         std::vector<int> p(count);
         for (size_t k = 0; k < columns; ++k) p[k] = static_cast<int>(2 * k);
         // The second entries of the columns come market by market.
         size_t at = columns;
         for (size_t m = 0; m < width; ++m)
           for (size_t j = m; j < columns; j += width) p[at++] = static_cast<int>(2 * j + 1);
         for (; at < count; ++at) p[at] = static_cast<int>(at);  // an odd count's last entry
         return p;
       }},
  };
  struct Params {
    unsigned blockBits, radixBits;
  };
  const Params params[] = {{0, 1}, {2, 1}, {2, 3}, {3, 8}, {13, 8}, {15, 8}, {4, 20}, {17, 8}, {17, 2}};
  const size_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 255, 256, 257, 1000, 4097, 70001};
  std::mt19937 rng(3);
  for (const Shape& shape : shapes)
    for (const Params& param : params)
      for (size_t count : counts) {
        SCOPED_TRACE(std::string(shape.name) + " block bits " + std::to_string(param.blockBits) + " radix bits " +
                     std::to_string(param.radixBits) + " count " + std::to_string(count));
        const std::vector<int> places = shape.make(count, rng);
        std::vector<int> rows(count), moved = places;
        std::vector<double> values(count);
        for (size_t k = 0; k < count; ++k) {
          rows[k] = static_cast<int>(k);
          values[k] = static_cast<double>(k) + 0.5;
        }
        sorvo::placeEntries(rows.data(), moved.data(), values.data(), count, param.blockBits, param.radixBits);
        size_t wrong = 0;
        for (size_t k = 0; k < count; ++k) {
          const size_t to = static_cast<size_t>(places[k]);
          wrong += rows[to] != static_cast<int>(k) || values[to] != static_cast<double>(k) + 0.5 ||
                   moved[to] != static_cast<int>(to);
        }
        EXPECT_EQ(wrong, 0u);
      }
}

// Pending entries taken over by a store without entries: each column holds its entries in the order
// they were given, against a reference filled one entry at a time (columns of very different
// lengths, empty ones, and enough entries for several blocks). A store made for columns alone keeps
// no begins until it takes entries over (the column indices' memory then holds them); with fewer
// entries than columns, or begins made before, the column indices are given back.
TEST(ColumnStore, AdoptedEntriesKeepTheirOrderWithinColumns) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    const size_t columns = seed == 1 ? 1 : seed == 4 ? 90000 : 3000 * seed, count = 40000 * seed / (seed == 4 ? 2 : 1);
    ColumnStore store;
    store.addColumns(columns / 2);
    store.addColumns(columns - columns / 2);
    EXPECT_FALSE(store.hasBegins());
    EXPECT_EQ(store.begin(columns - 1), 0u);
    // Begins made before (seed 3), or by adopt itself for fewer entries than columns (seed 4).
    if (seed == 3) store.makeBegins();
    EXPECT_EQ(store.hasBegins(), seed == 3);
    Reference ref(columns);
    auto* rows = static_cast<int*>(KivBigMemory::allocate(count * sizeof(int)));
    auto* cols = static_cast<int*>(KivBigMemory::allocate(count * sizeof(int)));
    auto* vals = static_cast<double*>(KivBigMemory::allocate(count * sizeof(double)));
    ASSERT_TRUE(rows && cols && vals);
    for (size_t k = 0; k < count; ++k) {
      // A few long columns and many short ones, and columns left empty.
      const size_t j = rng() % 4 == 0 ? rng() % 7 : (rng() % columns) / 2 * 2;
      rows[k] = static_cast<int>(rng() % 500);
      cols[k] = static_cast<int>(j % columns);
      vals[k] = static_cast<double>(k);
      ref[j % columns].push_back(Entry{rows[k], vals[k]});
    }
    size_t longest = 0;
    for (const auto& column : ref) longest = std::max(longest, column.size());
    store.countEntries(cols, count);
    EXPECT_EQ(store.longestColumn(), longest);
    store.adopt(rows, cols, vals, count, count);
    EXPECT_TRUE(store.hasBegins());
    expectSame(store, ref);
    EXPECT_TRUE(store.packed());
    // Entries added afterwards go where the begins say.
    store.append(columns - 1, 7, 0.5);
    ref[columns - 1].push_back(Entry{7, 0.5});
    expectSame(store, ref);
  }
}

// Pending entries already in column order (columns rising, each column's rows in any order, empty
// columns between and at either end) are taken over where they lie, against a reference filled one
// entry at a time; with fewer entries than columns the begins are made first.
TEST(ColumnStore, AdoptedEntriesInColumnOrderStayInTheirOrder) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    const size_t columns = seed == 4 ? 50000 : 2000 * seed, count = seed == 4 ? 20000 : 30000 * seed;
    ColumnStore store;
    store.addColumns(columns);
    Reference ref(columns);
    auto* rows = static_cast<int*>(KivBigMemory::allocate(count * sizeof(int)));
    auto* cols = static_cast<int*>(KivBigMemory::allocate(count * sizeof(int)));
    auto* vals = static_cast<double*>(KivBigMemory::allocate(count * sizeof(double)));
    ASSERT_TRUE(rows && cols && vals);
    std::vector<int> sorted(count);
    // Columns drawn from the middle part only: the first and last ones stay empty.
    for (size_t k = 0; k < count; ++k) sorted[k] = static_cast<int>(columns / 8 + rng() % (columns * 3 / 4));
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < count; ++k) {
      rows[k] = static_cast<int>(rng() % 300);
      cols[k] = sorted[k];
      vals[k] = static_cast<double>(k) - 0.25;
      ref[static_cast<size_t>(sorted[k])].push_back(Entry{rows[k], vals[k]});
    }
    store.countEntries(cols, count);
    store.adopt(rows, cols, vals, count, count, true);
    EXPECT_TRUE(store.hasBegins());
    expectSame(store, ref);
    EXPECT_TRUE(store.packed());
    EXPECT_EQ(store.rowIndices(), rows);  // taken over, not copied
    store.append(0, 3, 1.5);
    store.append(columns - 1, 4, 2.5);
    ref[0].push_back(Entry{3, 1.5});
    ref[columns - 1].push_back(Entry{4, 2.5});
    expectSame(store, ref);
  }
}

// The matrix read back through the library, column by column (ascending rows, exactly the
// non-zeros), against a dense reference.
void expectMatrix(SVOENV env, SVOPROB lp, const std::vector<std::vector<double>>& dense) {
  const int nrows = static_cast<int>(dense.size());
  const int ncols = nrows > 0 ? static_cast<int>(dense[0].size()) : 0;
  long long expectedNonZeros = 0;
  for (const auto& row : dense)
    for (double v : row) expectedNonZeros += v != 0.0;
  ASSERT_EQ(SVOLgetnumnz(env, lp), expectedNonZeros);
  SVOSIZE nz = 0, surplus = 0;
  std::vector<SVOSIZE> beg(static_cast<size_t>(ncols));
  std::vector<int> ind(static_cast<size_t>(expectedNonZeros) + 1);
  std::vector<double> val(ind.size());
  ASSERT_EQ(SVOLgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), static_cast<SVOSIZE>(ind.size()), &surplus, 0,
                        ncols - 1),
            0);
  ASSERT_EQ(nz, expectedNonZeros);
  for (int j = 0; j < ncols; ++j) {
    const SVOSIZE end = j + 1 < ncols ? beg[static_cast<size_t>(j) + 1] : nz;
    int previous = -1;
    for (SVOSIZE t = beg[static_cast<size_t>(j)]; t < end; ++t) {
      const int i = ind[static_cast<size_t>(t)];
      EXPECT_GT(i, previous);
      previous = i;
      EXPECT_EQ(val[static_cast<size_t>(t)], dense[static_cast<size_t>(i)][static_cast<size_t>(j)]) << i << "," << j;
    }
  }
}

// Entries given back and taken again come back in the same columns, packed; the digest tells a
// changed entry; a store whose entries are dropped keeps its columns, all empty.
TEST(ColumnStore, ReleasedEntriesComeBackPacked) {
  std::mt19937 rng(7);
  ColumnStore store;
  Reference ref(60);
  store.addColumns(ref.size());
  // Columns grown one entry at a time in turn leave room between them.
  for (int round = 0; round < 9; ++round)
    for (size_t j = 0; j < ref.size(); ++j) {
      if (rng() % 3 == 0) continue;
      const Entry e{static_cast<int>(ref[j].size()), static_cast<double>(rng() % 1000) / 8 - 60};
      store.append(j, e.ind, e.val);
      ref[j].push_back(e);
    }
  ASSERT_FALSE(store.packed());
  const unsigned long long digest = store.digest();
  store.releaseEntries();
  EXPECT_TRUE(store.entriesReleased());
  EXPECT_LT(store.slots(), 1u);
  store.restoreEntries([&](size_t j, int* rows, double* values) {
    for (size_t k = 0; k < ref[j].size(); ++k) {
      rows[k] = ref[j][k].ind;
      values[k] = ref[j][k].val;
    }
  });
  EXPECT_FALSE(store.entriesReleased());
  expectSame(store, ref);
  EXPECT_EQ(store.digest(), digest);
  EXPECT_TRUE(store.packed());
  // Still a working store: it grows and compacts as before.
  store.append(3, 999, 2.5);
  ref[3].push_back(Entry{999, 2.5});
  expectSame(store, ref);
  EXPECT_NE(store.digest(), digest);
  store.pack();
  expectSame(store, ref);
  store.releaseEntries();
  store.dropEntries();
  EXPECT_FALSE(store.entriesReleased());
  expectSame(store, Reference(ref.size()));
}

// A random LP from a dense matrix (rows a x <= b with b >= 0, bounds keeping x = 0 feasible and the
// optimum finite), with an optional convex quadratic term 1/2 x'Qx (Q diagonal): its optimum, solved
// in a problem of its own with the given method.
struct LoanProblem {
  std::vector<std::vector<double>> dense;  // [row][column]
  std::vector<double> obj, lb, ub, rhs, qdiag;
  int objsen = SVO_MIN;

  int ncols() const { return static_cast<int>(obj.size()); }
  int nrows() const { return static_cast<int>(rhs.size()); }
  void build(SVOENV env, SVOPROB lp) const {
    ASSERT_EQ(SVOLnewcols(env, lp, ncols(), obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    for (int i = 0; i < nrows(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < ncols(); ++j)
        if (dense[static_cast<size_t>(i)][static_cast<size_t>(j)] != 0.0) {
          ind.push_back(j);
          val.push_back(dense[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        }
      const char sense = 'L';
      const SVOSIZE beg = 0;
      ASSERT_EQ(SVOLaddrows(env, lp, 0, 1, static_cast<SVOSIZE>(ind.size()), &rhs[static_cast<size_t>(i)], &sense, &beg,
                            ind.data(), val.data(), nullptr, nullptr),
                0);
    }
    ASSERT_EQ(SVOLchgobjsen(env, lp, objsen), 0);
    if (!qdiag.empty()) copyQuad(env, lp);
  }
  void copyQuad(SVOENV env, SVOPROB lp) const {
    std::vector<SVOSIZE> beg(obj.size());
    std::vector<int> cnt(obj.size()), ind;
    std::vector<double> val;
    for (int j = 0; j < ncols(); ++j) {
      beg[static_cast<size_t>(j)] = static_cast<SVOSIZE>(ind.size());
      if (qdiag[static_cast<size_t>(j)] == 0.0) continue;
      cnt[static_cast<size_t>(j)] = 1;
      ind.push_back(j);
      val.push_back(qdiag[static_cast<size_t>(j)]);
    }
    ASSERT_EQ(SVOLcopyquad(env, lp, beg.data(), cnt.data(), ind.data(), val.data()), 0);
  }
  // Every column's objective and bounds read back bit for bit.
  void expectColumns(SVOENV env, SVOPROB lp) const {
    std::vector<double> o(obj.size()), l(obj.size()), u(obj.size());
    ASSERT_EQ(SVOLgetobj(env, lp, o.data(), 0, ncols() - 1), 0);
    ASSERT_EQ(SVOLgetlb(env, lp, l.data(), 0, ncols() - 1), 0);
    ASSERT_EQ(SVOLgetub(env, lp, u.data(), 0, ncols() - 1), 0);
    for (size_t j = 0; j < obj.size(); ++j) {
      EXPECT_EQ(std::memcmp(&o[j], &obj[j], sizeof(double)), 0) << "objective of column " << j;
      EXPECT_EQ(std::memcmp(&l[j], &lb[j], sizeof(double)), 0) << "lower bound of column " << j;
      EXPECT_EQ(std::memcmp(&u[j], &ub[j], sizeof(double)), 0) << "upper bound of column " << j;
    }
  }
};

// Clp's quadratic simplex may end on a point within the tolerances only before unscaling.
void expectOptimal(SVOENV env, SVOPROB lp, bool quadratic) {
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_STAT_OPTIMAL || (quadratic && stat == SVO_STAT_OPTIMAL_INFEAS)) << "status " << stat;
}

double freshOptimum(const LoanProblem& problem, int method) {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  SVOPROB lp = SVOLcreateprob(env, &status, "fresh");
  problem.build(env, lp);
  double objective = 0;
  if (problem.qdiag.empty()) {
    EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_ROOTALG, method), 0);
    EXPECT_EQ(SVOLlpopt(env, lp), 0);
  } else {
    EXPECT_EQ(SVOLsetintparam(env, SVO_PARAM_QPALG, method), 0);
    EXPECT_EQ(SVOLqpopt(env, lp), 0);
  }
  expectOptimal(env, lp, !problem.qdiag.empty());
  EXPECT_EQ(SVOLgetobjval(env, lp, &objective), 0);
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
  return objective;
}

// While the optimiser runs, the problem's matrix, objective and bounds live in the optimiser's copy
// only: after each solve, by every method, they read back as they were (also a matrix with room
// between columns and one with an element too small for the optimiser to keep, infinite and negative
// bounds, a maximisation, -0.0 values, a quadratic objective with a column that has no matrix
// entry), changes after the solve apply, and the optimum is that of the same problem built afresh.
TEST(ColumnStore, SolvesLeaveTheLibraryProblemAsItWas) {
  struct Case {
    int method;
    bool tiny;
    bool maximise;
    bool quadratic;
  };
  std::vector<Case> cases;
  for (int method : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL, SVO_ALG_BARRIER, SVO_ALG_SIFTING})
    for (bool tiny : {false, true}) cases.push_back({method, tiny, tiny, false});
  for (int method : {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_BARRIER})
    for (bool maximise : {false, true}) cases.push_back({method, false, maximise, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << (c.tiny ? ", tiny element" : "")
                                    << (c.maximise ? ", maximise" : "") << (c.quadratic ? ", quadratic" : ""));
    std::mt19937 rng(static_cast<unsigned>(c.method) + (c.tiny ? 100u : 0u) + (c.quadratic ? 200u : 0u) +
                     (c.maximise ? 400u : 0u));
    const int nrows = 25, ncols = 40;
    const double dir = c.maximise ? -1.0 : 1.0;
    LoanProblem problem;
    problem.objsen = c.maximise ? SVO_MAX : SVO_MIN;
    problem.dense.assign(nrows, std::vector<double>(ncols, 0.0));
    problem.obj.resize(ncols);
    problem.lb.assign(ncols, 0.0);
    problem.ub.assign(ncols, 4.0);
    problem.rhs.resize(nrows);
    for (double& b : problem.rhs) b = static_cast<double>(5 + rng() % 20);
    for (int j = 0; j < ncols; ++j) {
      const size_t jj = static_cast<size_t>(j);
      const double cost = static_cast<double>(rng() % 11) - 7.0;
      problem.obj[jj] = dir * cost;
      // A column whose cost does not reward growth may grow without bound; some may go below 0.
      if (cost >= 0.0 && j % 3 == 0) problem.ub[jj] = SVO_INFBOUND;
      if (j % 5 == 1) problem.lb[jj] = -1.5;
      if (j % 7 == 2) problem.lb[jj] = -0.0;
    }
    if (c.quadratic) {
      problem.qdiag.assign(ncols, 0.0);
      for (int j = 0; j < ncols; j += 2) problem.qdiag[static_cast<size_t>(j)] = dir * (1.0 + j % 3);
    }
    int status = 0;
    SVOENV env = SVOLopenSORVO(&status);
    SVOPROB lp = SVOLcreateprob(env, &status, "loan");
    ASSERT_EQ(SVOLnewcols(env, lp, ncols, problem.obj.data(), problem.lb.data(), problem.ub.data(), nullptr, nullptr),
              0);
    std::vector<char> sense(nrows, 'L');
    ASSERT_EQ(SVOLnewrows(env, lp, nrows, problem.rhs.data(), sense.data(), nullptr, nullptr), 0);
    ASSERT_EQ(SVOLchgobjsen(env, lp, problem.objsen), 0);
    // Coefficients set one at a time in random order leave room between columns; column 0 keeps
    // no entry (a quadratic column alone).
    for (int k = 0; k < 400; ++k) {
      const int i = static_cast<int>(rng() % nrows), j = 1 + static_cast<int>(rng() % (ncols - 1));
      const double v = static_cast<double>(rng() % 7) - 2.0;
      ASSERT_EQ(SVOLchgcoef(env, lp, i, j, v), 0);
      problem.dense[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
    }
    if (c.tiny) {
      ASSERT_EQ(SVOLchgcoef(env, lp, 3, 5, 1e-25), 0);
      problem.dense[3][5] = 1e-25;
    }
    if (c.quadratic) problem.copyQuad(env, lp);
    ASSERT_EQ(SVOLsetintparam(env, c.quadratic ? SVO_PARAM_QPALG : SVO_PARAM_ROOTALG, c.method), 0);
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(c.quadratic ? SVOLqpopt(env, lp) : SVOLlpopt(env, lp), 0);
      expectOptimal(env, lp, c.quadratic);
      double objective = 0;
      ASSERT_EQ(SVOLgetobjval(env, lp, &objective), 0);
      expectMatrix(env, lp, problem.dense);
      problem.expectColumns(env, lp);
      EXPECT_NEAR(objective, freshOptimum(problem, c.quadratic ? SVO_ALG_PRIMAL : SVO_ALG_DUAL), 1e-5);
      // Changes after the solve (a coefficient, a cost, a bound), then the next solve goes on from
      // the kept state.
      const int i = static_cast<int>(rng() % nrows), j = 1 + static_cast<int>(rng() % (ncols - 1));
      const double v = round == 1 ? 0.0 : 1.5;
      ASSERT_EQ(SVOLchgcoef(env, lp, i, j, v), 0);
      problem.dense[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
      const int column = static_cast<int>(rng() % ncols);
      const double cost = dir * static_cast<double>(1 + round);
      ASSERT_EQ(SVOchgobj(env, lp, 1, &column, &cost), 0);
      problem.obj[static_cast<size_t>(column)] = cost;
      const char upper = 'U';
      const double bound = 3.0 + round;
      ASSERT_EQ(SVOchgbds(env, lp, 1, &column, &upper, &bound), 0);
      problem.ub[static_cast<size_t>(column)] = bound;
      expectMatrix(env, lp, problem.dense);
      problem.expectColumns(env, lp);
    }
    SVOLfreeprob(env, &lp);
    SVOLcloseSORVO(&env);
  }
}

// The library's matrix after column adds, coefficient lists, single changes and deletions, read
// back row by row and column by column, against a dense reference kept beside it.
TEST(ColumnStore, LibraryMatrixMatchesDenseReference) {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  ASSERT_NE(env, nullptr);
  SVOPROB lp = SVOLcreateprob(env, &status, "store");
  ASSERT_NE(lp, nullptr);
  std::mt19937 rng(42);
  std::vector<std::vector<double>> dense;  // [row][column]
  int ncols = 0;
  auto addRows = [&](int count) {
    std::vector<double> rhs(static_cast<size_t>(count), 1.0);
    std::vector<char> sense(static_cast<size_t>(count), 'L');
    ASSERT_EQ(SVOLnewrows(env, lp, count, rhs.data(), sense.data(), nullptr, nullptr), 0);
    for (int k = 0; k < count; ++k) dense.emplace_back(static_cast<size_t>(ncols), 0.0);
  };
  auto addCols = [&](int count) {
    ASSERT_EQ(SVOLnewcols(env, lp, count, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ncols += count;
    for (auto& row : dense) row.resize(static_cast<size_t>(ncols), 0.0);
  };
  addRows(30);
  addCols(40);
  for (int step = 0; step < 300; ++step) {
    const unsigned op = rng() % 10;
    if (op == 0) {
      addCols(1 + static_cast<int>(rng() % 5));
    } else if (op == 1) {
      addRows(1 + static_cast<int>(rng() % 3));
    } else if (op < 6) {
      // A list, unordered, with repeats (the later one holds) and zeros (removals).
      const int n = 1 + static_cast<int>(rng() % 60);
      std::vector<int> rows, cols;
      std::vector<double> vals;
      for (int k = 0; k < n; ++k) {
        rows.push_back(static_cast<int>(rng() % dense.size()));
        cols.push_back(static_cast<int>(rng() % static_cast<unsigned>(ncols)));
        vals.push_back(rng() % 4 == 0 ? 0.0 : static_cast<double>(rng() % 9) - 4.0);
      }
      ASSERT_EQ(SVOLchgcoeflist(env, lp, n, rows.data(), cols.data(), vals.data()), 0);
      for (int k = 0; k < n; ++k)
        dense[static_cast<size_t>(rows[static_cast<size_t>(k)])][static_cast<size_t>(cols[static_cast<size_t>(k)])] =
            vals[static_cast<size_t>(k)];
    } else if (op < 8) {
      const int i = static_cast<int>(rng() % dense.size()), j = static_cast<int>(rng() % static_cast<unsigned>(ncols));
      const double v = rng() % 3 == 0 ? 0.0 : 1.5;
      ASSERT_EQ(SVOLchgcoef(env, lp, i, j, v), 0);
      dense[static_cast<size_t>(i)][static_cast<size_t>(j)] = v;
    } else if (op == 8 && ncols > 5) {
      const int first = static_cast<int>(rng() % static_cast<unsigned>(ncols - 3));
      ASSERT_EQ(SVOLdelcols(env, lp, first, first + 2), 0);
      for (auto& row : dense) row.erase(row.begin() + first, row.begin() + first + 3);
      ncols -= 3;
    } else if (dense.size() > 5) {
      const int first = static_cast<int>(rng() % (dense.size() - 2));
      ASSERT_EQ(SVOLdelrows(env, lp, first, first + 1), 0);
      dense.erase(dense.begin() + first, dense.begin() + first + 2);
    }
  }
  const int nrows = static_cast<int>(dense.size());
  ASSERT_EQ(SVOLgetnumcols(env, lp), ncols);
  ASSERT_EQ(SVOLgetnumrows(env, lp), nrows);
  expectMatrix(env, lp, dense);
  // Every position through the single-coefficient query.
  for (int i = 0; i < nrows; ++i)
    for (int j = 0; j < ncols; ++j) {
      double v = -99;
      ASSERT_EQ(SVOLgetcoef(env, lp, i, j, &v), 0);
      EXPECT_EQ(v, dense[static_cast<size_t>(i)][static_cast<size_t>(j)]) << i << "," << j;
    }
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
}

}  // namespace

namespace {

// A batch larger than what the problem's own cache keeps: after the flush its pending arrays are
// given back, and appending goes on as before, into a problem that holds every entry.
TEST(ColumnStore, LargeCacheBatchIsFlushedAndTheCacheGrowsAgain) {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  SVOPROB lp = SVOLcreateprob(env, &status, "batch");
  const int rows = 3, columns = 100000;
  ASSERT_EQ(SVOLnewrows(env, lp, rows, nullptr, nullptr, nullptr, nullptr), 0);
  std::vector<double> obj(columns);
  for (int j = 0; j < columns; ++j) obj[static_cast<size_t>(j)] = j;
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, columns, obj.data(), nullptr, nullptr, nullptr, nullptr), 0);
  // Column j gets row j % 3 and, for even j, row 2 - j % 3 as well; listed row by row.
  std::vector<int> rowList, colList;
  std::vector<double> valList;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      if (j % 3 == i || (j % 2 == 0 && 2 - j % 3 == i)) {
        rowList.push_back(i);
        colList.push_back(j);
        valList.push_back(1.0 + i);
      }
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(rowList.size()), rowList.data(), colList.data(),
                                 valList.data()),
            0);
  ASSERT_EQ(SVOLgetnumcols(env, lp), columns);
  SVOcache* cache = SVOEgetCache(lp);
  EXPECT_EQ(cache->colcnt, 0);
  EXPECT_EQ(cache->knowncols, columns);
  EXPECT_LE(cache->colspace, 1 << 16);
  ASSERT_EQ(SVOLEcacheNewCols(env, lp, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const int row = 1, col = columns;
  const double val = 5;
  ASSERT_EQ(SVOLEcacheNewNZsByNZ(env, lp, 1, &row, &col, &val), 0);
  ASSERT_EQ(SVOLgetnumcols(env, lp), columns + 1);
  EXPECT_EQ(SVOLgetnumnz(env, lp), static_cast<SVOSIZE>(rowList.size()) + 1);
  for (int j : {0, 1, 2, 3, 4, 5, columns - 1, columns}) {
    for (int i = 0; i < rows; ++i) {
      double expected = 0;
      if (j < columns && (j % 3 == i || (j % 2 == 0 && 2 - j % 3 == i))) expected = 1.0 + i;
      if (j == columns && i == row) expected = val;
      double v = -1;
      ASSERT_EQ(SVOLgetcoef(env, lp, i, j, &v), 0);
      EXPECT_EQ(v, expected) << i << "," << j;
    }
  }
  double o = 0;
  ASSERT_EQ(SVOLgetobj(env, lp, &o, columns - 1, columns - 1), 0);
  EXPECT_EQ(o, columns - 1);
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
}

}  // namespace
