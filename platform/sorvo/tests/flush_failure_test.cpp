// Adding the change cache's pending entries when memory runs out at any one allocation on the way:
// the problem is left as it was, the entries stay pending, and the next flush adds them once, the
// same problem as one built through the ordinary entry points.
#include "column_store.h"
#include "problem.h"
#include "sorvo/sorvo.h"
#include "sorvo/svocache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Allocations left before the one that fails (negative: none fails). Shared by the replaced
// operator new of this program and the column store's growth hook.
std::atomic<long> allocationsBeforeFailure{-1};

bool nextAllocationFails() {
  if (allocationsBeforeFailure.load(std::memory_order_relaxed) < 0) return false;
  return allocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0;
}

void* allocate(std::size_t size) { return nextAllocationFails() ? nullptr : std::malloc(size ? size : 1); }

// Out of line, so that the compiler does not pair a new expression with free().
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

// The allocation numbered `step` (from 0) of the scope fails, through operator new or a growth of
// a column store; the others succeed.
class FailingAllocation {
public:
  explicit FailingAllocation(long step) {
    sorvo::slotGrowthFails = nextAllocationFails;
    allocationsBeforeFailure = step;
  }
  ~FailingAllocation() {
    allocationsBeforeFailure = -1;
    sorvo::slotGrowthFails = nullptr;
  }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  bool failed() const { return allocationsBeforeFailure < 0; }
};

// Columns, rows and coefficients in the order the library's entry points take them.
struct Batch {
  std::vector<double> obj, lb, ub;
  std::string ctype;
  std::vector<std::string> colnames;
  std::vector<double> rhs, rng;
  std::string sense;
  std::vector<std::string> rownames;
  std::vector<int> nzrow, nzcol;
  std::vector<double> nzval;
};

std::vector<const char*> pointers(const std::vector<std::string>& names) {
  std::vector<const char*> p;
  for (const std::string& name : names) p.push_back(name.empty() ? nullptr : name.c_str());
  return p;
}

// A problem's columns, rows and coefficients (with a branching order, and a start when asked), and
// what is pending in its cache.
struct Scenario {
  Batch base, pending;
  bool withStart = false;
  // Whether the base goes through the problem's own cache (a large batch is taken over in place).
  bool baseCached = false;
};

// `count` coefficients at random positions of `rows` rows and `cols` columns, some positions set
// twice and some to zero.
Batch randomCoefficients(int cols, int rows, int count, unsigned seed) {
  Batch b;
  std::mt19937 rng(seed);
  for (int k = 0; k < count; ++k) {
    b.nzrow.push_back(static_cast<int>(rng() % static_cast<unsigned>(rows)));
    b.nzcol.push_back(static_cast<int>(rng() % static_cast<unsigned>(cols)));
    b.nzval.push_back(rng() % 7 == 0 ? 0.0 : static_cast<double>(rng() % 19) - 9.0);
  }
  return b;
}

Scenario smallScenario() {
  Scenario s;
  s.withStart = true;
  s.base.obj = {1, 2, 3};
  s.base.lb = {0, 0, -1};
  s.base.ub = {4, 5, 6};
  s.base.ctype = "CIC";
  s.base.colnames = {"a", "b", "c"};
  s.base.rhs = {1, 2};
  s.base.rng = {0, 0};
  s.base.sense = "LG";
  s.base.rownames = {"r0", "r1"};
  s.base.nzrow = {0, 0, 1, 1};
  s.base.nzcol = {0, 1, 1, 2};
  s.base.nzval = {1, 2, 3, 4};
  Batch& p = s.pending;
  p.obj = {7, 8, 9, 10};
  p.lb = {0, 1, 0, -2};
  p.ub = {1, 9, 3, 2};
  p.ctype = "BCIC";
  p.colnames = {"d", "", "f", "g"};
  p.rhs = {5, 6, 7};
  p.rng = {0, 0, 2};
  p.sense = "EGR";
  p.rownames = {"r2", "", "r4"};
  // Out of order, twice for one position (the later holds), a zero removing an existing one, and
  // entries in old and new rows of old and new columns.
  p.nzrow = {4, 0, 2, 1, 3, 2, 0, 1, 4, 3};
  p.nzcol = {0, 0, 3, 1, 6, 3, 1, 5, 2, 0};
  p.nzval = {5, 6, 1, 0, 2, -1, 7, 8, 9, 3};
  return s;
}

// Enough coefficients for an empty matrix to take the pending arrays over in place.
Scenario largeScenario() {
  Scenario s;
  const int cols = 400, rows = 300;
  Batch& p = s.pending;
  p = randomCoefficients(cols, rows, 70000, 7);
  for (int j = 0; j < cols; ++j) {
    p.obj.push_back(j % 5);
    p.lb.push_back(0);
    p.ub.push_back(10 + j % 3);
    p.ctype.push_back(j % 2 ? 'I' : 'C');
    p.colnames.push_back(j % 3 ? "x" + std::to_string(j) : "");
  }
  for (int i = 0; i < rows; ++i) {
    p.rhs.push_back(i);
    p.rng.push_back(0);
    p.sense.push_back("LGE"[i % 3]);
  }
  return s;
}

// More columns than the problem's own cache keeps room for after a flush (its arrays are given back
// one by one as they are copied), unnamed, some bounds beyond the library's infinity.
Scenario wideScenario() {
  Scenario s;
  const int cols = 70000, rows = 40;
  Batch& p = s.pending;
  p = randomCoefficients(cols, rows, 70000, 17);
  for (int j = 0; j < cols; ++j) {
    p.obj.push_back(j % 7 == 0 ? 1e30 : j % 5);
    p.lb.push_back(j % 11 == 0 ? -1e25 : 0);
    p.ub.push_back(j % 13 == 0 ? 1e21 : 10 + j % 3);
    p.ctype.push_back(j % 2 ? 'I' : 'C');
  }
  for (int i = 0; i < rows; ++i) {
    p.rhs.push_back(i);
    p.rng.push_back(0);
    p.sense.push_back("LGE"[i % 3]);
  }
  return s;
}

// Many coefficients for a matrix that has entries: appended to columns that must grow and be
// put back in order.
Scenario growingScenario() {
  Scenario s;
  const int cols = 60, rows = 80;
  s.base = randomCoefficients(cols, rows, 900, 11);
  s.base.obj.assign(cols, 1.0);
  s.base.lb.assign(cols, 0.0);
  s.base.ub.assign(cols, 1.0);
  s.base.ctype.assign(cols, 'B');
  s.base.rhs.assign(rows, 1.0);
  s.base.rng.assign(rows, 0.0);
  s.base.sense.assign(rows, 'L');
  s.pending = randomCoefficients(cols + 5, rows, 3000, 13);
  s.pending.obj.assign(5, 2.0);
  s.pending.lb.assign(5, 0.0);
  s.pending.ub.assign(5, 3.0);
  s.pending.ctype.assign(5, 'I');
  s.pending.colnames = {"n0", "n1", "", "n3", "n4"};
  return s;
}

// A few coefficients for a matrix whose entries were taken over from the cache: its columns have
// no room beyond their entries, and the first to grow is moved.
Scenario adoptedScenario() {
  Scenario s;
  s.baseCached = true;
  const int cols = 300, rows = 200;
  s.base = randomCoefficients(cols, rows, 70000, 21);
  s.base.obj.assign(cols, 1.0);
  s.base.lb.assign(cols, 0.0);
  s.base.ub.assign(cols, 2.0);
  s.base.ctype.assign(cols, 'C');
  s.base.rhs.assign(rows, 1.0);
  s.base.rng.assign(rows, 0.0);
  s.base.sense.assign(rows, 'G');
  s.pending = randomCoefficients(cols + 2, rows, 40, 23);
  s.pending.obj.assign(2, 4.0);
  s.pending.lb.assign(2, 0.0);
  s.pending.ub.assign(2, 1.0);
  s.pending.ctype.assign(2, 'B');
  return s;
}

class FlushFailureTest : public ::testing::Test {
protected:
  void SetUp() override {
    int status = -1;
    env = SVOLopenSORVO(&status);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override { SVOLcloseSORVO(&env); }

  SVOPROB create() {
    int status = -1;
    SVOPROB lp = SVOLcreateprob(env, &status, "flush");
    EXPECT_NE(lp, nullptr);
    return lp;
  }

  // Adds a batch through the ordinary entry points, or leaves it pending in the problem's own cache.
  void add(SVOPROB lp, const Batch& b, bool pending) {
    auto newCols = pending ? SVOLEcacheNewCols : SVOLnewcols;
    auto newRows = pending ? SVOLEcacheNewRows : SVOLnewrows;
    std::vector<const char*> cn = pointers(b.colnames), rn = pointers(b.rownames);
    ASSERT_EQ(newCols(env, lp, static_cast<int>(b.obj.size()), b.obj.data(), b.lb.data(), b.ub.data(), b.ctype.c_str(),
                      cn.empty() ? nullptr : cn.data()),
              0);
    ASSERT_EQ(newRows(env, lp, static_cast<int>(b.rhs.size()), b.rhs.data(), b.sense.c_str(), b.rng.data(),
                      rn.empty() ? nullptr : rn.data()),
              0);
    const int count = static_cast<int>(b.nzval.size());
    ASSERT_EQ(pending ? SVOLEcacheNewNZsByNZ(env, lp, count, b.nzrow.data(), b.nzcol.data(), b.nzval.data())
                      : SVOLchgcoeflist(env, lp, count, b.nzrow.data(), b.nzcol.data(), b.nzval.data()),
              0);
  }

  void addBase(SVOPROB lp, const Scenario& s) {
    add(lp, s.base, s.baseCached);
    if (s.baseCached) {
      ASSERT_EQ(touch(lp), 0);
    }
    const int n = static_cast<int>(s.base.obj.size());
    std::vector<int> ind, pri, dir;
    for (int j = 0; j < n; ++j) {
      ind.push_back(j);
      pri.push_back(j + 1);
      dir.push_back(0);
    }
    if (n > 0) {
      ASSERT_EQ(SVOLcopyorder(env, lp, n, ind.data(), pri.data(), dir.data()), 0);
    }
    if (s.withStart) {
      std::vector<int> cstat(static_cast<size_t>(n), SVO_AT_LOWER), rstat(s.base.rhs.size(), SVO_BASIC);
      ASSERT_EQ(SVOLcopybase(env, lp, cstat.data(), rstat.data()), 0);
    }
  }

  // Runs one entry point on the problem, which flushes its cache first.
  int touch(SVOPROB lp) { return SVOLchgprobname(env, lp, "flush"); }

  SVOENV env = nullptr;
};

void expectSame(const SvoProblem& a, const SvoProblem& b) {
  EXPECT_EQ(a.obj, b.obj);
  EXPECT_EQ(a.lb, b.lb);
  EXPECT_EQ(a.ub, b.ub);
  EXPECT_EQ(a.ctype, b.ctype);
  EXPECT_EQ(a.colname, b.colname);
  EXPECT_EQ(a.rhs, b.rhs);
  EXPECT_EQ(a.rng, b.rng);
  EXPECT_EQ(a.sense, b.sense);
  EXPECT_EQ(a.rowname, b.rowname);
  EXPECT_EQ(a.priority, b.priority);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.cols.size(), b.cols.size());
  EXPECT_EQ(a.cols.nonzeros(), b.cols.nonzeros());
  EXPECT_EQ(a.cols.digest(), b.cols.digest());
}

TEST_F(FlushFailureTest, FailureAtEveryStepAddsThePendingEntriesOnce) {
  struct Case {
    const char* name;
    Scenario scenario;
  };
  const Case cases[] = {{"small", smallScenario()},
                        {"large", largeScenario()},
                        {"wide", wideScenario()},
                        {"growing", growingScenario()},
                        {"adopted", adoptedScenario()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SVOPROB before = create(), reference = create();
    addBase(before, c.scenario);
    addBase(reference, c.scenario);
    add(reference, c.scenario.pending, false);
    int failures = 0;
    for (long step = 0;; ++step) {
      SCOPED_TRACE("failing allocation " + std::to_string(step));
      SVOPROB lp = create();
      addBase(lp, c.scenario);
      add(lp, c.scenario.pending, true);
      int rc = 0;
      bool failed = false;
      {
        FailingAllocation failure(step);
        rc = touch(lp);
        failed = failure.failed();
      }
      if (rc == 0) {
        // Past the last allocation of the flush (or one whose failure it survives).
        expectSame(*lp, *reference);
        EXPECT_EQ(lp->cache.colcnt, 0);
        EXPECT_EQ(lp->cache.nzcnt, 0);
        SVOLfreeprob(env, &lp);
        if (!failed) break;
        continue;
      }
      ++failures;
      ASSERT_EQ(rc, SVOERR_NO_MEMORY);
      expectSame(*lp, *before);
      EXPECT_EQ(lp->startCstat, before->startCstat);
      EXPECT_EQ(lp->startRstat, before->startRstat);
      ASSERT_EQ(touch(lp), 0);
      expectSame(*lp, *reference);
      SVOLfreeprob(env, &lp);
    }
    EXPECT_GT(failures, 4);
    SVOLfreeprob(env, &before);
    SVOLfreeprob(env, &reference);
  }
}

// The same for columns and for rows added with their coefficients in one call, and for named
// columns and rows.
TEST_F(FlushFailureTest, FailedBlockAdditionLeavesTheProblemAsItWas) {
  const Scenario s = growingScenario();
  const int ncols = static_cast<int>(s.base.obj.size()), nrows = static_cast<int>(s.base.rhs.size());
  // Three new columns over every row (rows given backwards), or two new rows over every column.
  std::vector<double> obj{1, 2, 3}, lb{0, 0, 0}, ub{1, 1, 1}, rhs{3, 4};
  const char* colnames[] = {"p", "q", "r"};
  std::vector<SVOSIZE> cbeg, rbeg;
  std::vector<int> cind, rind;
  std::vector<double> cval, rval;
  for (int k = 0; k < 3; ++k) {
    cbeg.push_back(static_cast<SVOSIZE>(cind.size()));
    for (int i = nrows - 1; i >= 0; --i) {
      cind.push_back(i);
      cval.push_back(k + 1.0);
    }
  }
  for (int k = 0; k < 2; ++k) {
    rbeg.push_back(static_cast<SVOSIZE>(rind.size()));
    for (int j = 0; j < ncols; ++j) {
      rind.push_back(j);
      rval.push_back(j % 2 ? 1.5 : -2.0);
    }
  }
  struct Case {
    const char* name;
    std::function<int(SVOENV, SVOPROB)> add;
  };
  const Case cases[] = {
      {"columns",
       [&](SVOENV e, SVOPROB lp) {
         return SVOLaddcols(e, lp, 3, static_cast<SVOSIZE>(cind.size()), obj.data(), cbeg.data(), cind.data(),
                            cval.data(), lb.data(), ub.data(), colnames);
       }},
      {"rows",
       [&](SVOENV e, SVOPROB lp) {
         return SVOLaddrows(e, lp, 0, 2, static_cast<SVOSIZE>(rind.size()), rhs.data(), "LG", rbeg.data(), rind.data(),
                            rval.data(), nullptr, nullptr);
       }},
      // Names for a problem that has none: the names of the columns (rows) before are made too.
      {"named columns",
       [&](SVOENV e, SVOPROB lp) {
         return SVOLnewcols(e, lp, 3, obj.data(), lb.data(), ub.data(), nullptr, colnames);
       }},
      {"named rows", [&](SVOENV e, SVOPROB lp) { return SVOLnewrows(e, lp, 3, obj.data(), "LGE", nullptr, colnames); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SVOPROB before = create(), reference = create();
    addBase(before, s);
    addBase(reference, s);
    ASSERT_EQ(c.add(env, reference), 0);
    int failures = 0;
    for (long step = 0;; ++step) {
      SCOPED_TRACE("failing allocation " + std::to_string(step));
      SVOPROB lp = create();
      addBase(lp, s);
      int rc = 0;
      bool failed = false;
      {
        FailingAllocation failure(step);
        rc = c.add(env, lp);
        failed = failure.failed();
      }
      if (rc != 0) {
        ++failures;
        ASSERT_EQ(rc, SVOERR_NO_MEMORY);
        expectSame(*lp, *before);
        EXPECT_EQ(lp->startCstat, before->startCstat);
        ASSERT_EQ(c.add(env, lp), 0);
      }
      expectSame(*lp, *reference);
      SVOLfreeprob(env, &lp);
      if (!failed) break;
    }
    EXPECT_GT(failures, 2);
    SVOLfreeprob(env, &before);
    SVOLfreeprob(env, &reference);
  }
}

}  // namespace
