// The sweeps of a unary resource: overload checking, detectable precedences, edge finding and
// not-first/not-last, each in a quadratic form and in a form over a balanced tree. Each pass is
// written for one side; the two-sided ones run again on the mirrored table.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/ef_trees.h"

namespace {

constexpr std::int64_t unarySweepsM = ZovsEFTaskTableI::kTimeMax;
constexpr std::int64_t kUnarySweepsMinus = ZovsEFTaskTableI::kMinusInfinity;
constexpr std::int64_t kUnarySweepsPlus = ZovsEFTaskTableI::kPlusInfinity;

// Runs a pass forward, mirrors the table and runs it again; the table stays mirrored.
template <class Pass>
void bothWays(ZovsEFTaskTableI* t, Pass pass) {
  (t->*pass)();
  // The second run finds the bounds of the opposite side. The wrappers prepare ranks and sort
  // orders once, before the first run, so the second works with what mirror() leaves in them.
  t->mirror();
  (t->*pass)();
}

// The regular tasks of the lst order from its end (ascending lst): a cursor for the tree passes.
struct LstCursor {
  const ZovsEFTaskTableI* table;
  // Index into lstOrder(); it drops to -1 at the end, so callers test valid() before task().
  std::int64_t k;
  explicit LstCursor(const ZovsEFTaskTableI* t) : table(t), k(t->getTaskCount()) { advance(); }
  void advance() {
    for (--k; k >= 0 && !table->isRegular(table->lstOrder()[k]); --k) {
    }
  }
  bool valid() const { return k >= 0; }
  std::int64_t task() const { return table->lstOrder()[k]; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Overload checking

void ZovsEFTaskTableI::runCheckOverloadN2() { checkOverloadN2(); }

// The ranks go to the Theta tree, so they must be computed before the pass builds it; the
// quadratic form only needs the orders.
void ZovsEFTaskTableI::runCheckOverloadNLogN() {
  computeRanks();
  checkOverloadNLogN();
}

// For each regular b, one scan in ascending est computes the earliest completion c of all regular
// tasks with lct no later than that of b. Tasks (est 0, duration 5) and (est 3, duration 4), both
// with lct 8, give c = 5, then max(5, 3) + 4 = 9 > 8, so the pass fails.
void ZovsEFTaskTableI::checkOverloadN2() {
  WorkMeter meter(this, 10, 1);
  for (std::int64_t kb = taskCount_ - 1; kb >= 0; --kb) {
    std::int64_t b = estOrder_[kb];
    if (!isRegular(b)) continue;
    std::int64_t lb = lct(b);
    std::int64_t c = kUnarySweepsMinus;
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t t = estOrder_[k];
      meter.count();
      if (isRegular(t) && lct(t) <= lb) c = std::max(c, est_[t]) + duration_[t];
    }
    if (c > lb) fail(-unarySweepsM, lb);
  }
}

void ZovsEFTaskTableI::checkOverloadNLogN() {
  WorkMeter meter(this, 10, 1);
  ZovsThetaTree tree(scratch_, taskCount_, est_, duration_, estRank_);
  tree.reset();
  // lctOrder_ is read from its end, in ascending lct, so at each check the tree holds only tasks
  // that must finish by lct(i). With equal lct the early checks see part of the set, and the last
  // one sees it whole.
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = lctOrder_[k];
    if (!isRegular(i)) continue;
    meter.count();
    tree.insert(i);
    if (tree.ect() > lct(i)) fail(-unarySweepsM, lct(i));
  }
}

// ---------------------------------------------------------------------------------------------
// Detectable precedences

void ZovsEFTaskTableI::runDetectablePrecedencesN2() { bothWays(this, &ZovsEFTaskTableI::detectablePrecedencesN2); }

// The tree pass needs both preparations: ranks for the tree, and the completion and latest-start
// orders that let one cursor serve all tasks.
void ZovsEFTaskTableI::runDetectablePrecedencesNLogN() {
  computeRanks();
  sortByCompletionAndLatestStart();
  bothWays(this, &ZovsEFTaskTableI::detectablePrecedencesNLogN);
}

// A task j with lst(j) < ect(i) cannot start after i, so it must precede i; d becomes the earliest
// completion of all such j. With i at est 0, duration 5, and j at est 1, duration 6, lct 10,
// lst(j) = 4 < 5, so est of i rises to 7.
void ZovsEFTaskTableI::detectablePrecedencesN2() {
  WorkMeter meter(this, 10, 1);
  for (std::int64_t ki = taskCount_ - 1; ki >= 0; --ki) {
    std::int64_t i = estOrder_[ki];
    if (isNoPush(i)) continue;
    std::int64_t ei = ect(i);
    std::int64_t d = kUnarySweepsMinus;
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t j = estOrder_[k];
      if (!isRegular(j)) continue;
      meter.count();
      // In ascending est, this and all later tasks start no earlier than i can end, so none can be
      // a detected predecessor.
      if (est_[j] >= ei) break;
      if (j != i && lst(j) < ei) d = std::max(d, est_[j]) + duration_[j];
    }
    if (d > est_[i]) raiseEst(i, d);
  }
}

void ZovsEFTaskTableI::detectablePrecedencesNLogN() {
  WorkMeter setUp(this, 38.7160631656 + 115.482134135, 1.9771066119);
  ZovsThetaTree tree(scratch_, taskCount_, est_, duration_, estRank_);
  tree.reset();
  setUp.count(tree.layout().lastNode);
  setUp.flush();
  WorkMeter steps(this, 0, 14.4624830491);
  WorkMeter levels(this, 0, 8.33953892055);
  LstCursor cursor(this);
  for (std::int64_t k = 0; k < taskCount_; ++k) {
    std::int64_t i = ectOrder_[k];
    if (isNoPush(i)) continue;
    steps.count();
    std::int64_t ei = ect(i);
    // ect(i) does not decrease along ectOrder_, so a task that entered the tree for one i also
    // qualifies for the next and the cursor never moves back.
    while (cursor.valid() && lst(cursor.task()) < ei) {
      tree.insert(cursor.task());
      levels.count(tree.layout().depth);
      cursor.advance();
    }
    // i may already be in the tree through its own lst, and must not count as its own predecessor.
    std::int64_t f = tree.ectWithout(i);
    if (f > est_[i]) raiseEst(i, f);
  }
}

// ---------------------------------------------------------------------------------------------
// Edge finding

void ZovsEFTaskTableI::runUnaryEdgeFindingN2() { bothWays(this, &ZovsEFTaskTableI::unaryEdgeFindingN2); }

void ZovsEFTaskTableI::runUnaryEdgeFindingNLogN() {
  computeRanks();
  bothWays(this, &ZovsEFTaskTableI::unaryEdgeFindingNLogN);
}

// For each lct value L, takes the set Omega of regular tasks with lct <= L and looks for outside
// tasks that cannot fit before or among them. Such a task gets the earliest completion of Omega,
// or of its later part, as its new est. Two slack tests skip sets that cannot push anything.
void ZovsEFTaskTableI::unaryEdgeFindingN2() {
  WorkMeter meter(this, 10, 1);
  // List A: the pushable tasks in est order, with their window as the pass reads it (gray-only
  // tasks never close a set: their lct counts as plus infinity) and a recorded value each.
  std::int64_t* aTask = scratch_;
  std::int64_t* aLct = aTask + taskCount_;
  std::int64_t* aRec = aLct + taskCount_;
  // List B: the regular tasks in ascending lct order, with the largest candidate duration after each.
  std::int64_t* bTask = aRec + taskCount_;
  std::int64_t* bLongest = bTask + taskCount_;
  std::int64_t na = 0;
  std::int64_t nb = 0;
  std::int64_t b = kUnarySweepsMinus;
  std::int64_t d = kUnarySweepsMinus;
  std::int64_t sum = 0;
  // From the largest est down, sum is the regular work starting no earlier than i, so b ends as
  // the earliest completion of all regular tasks; d is the longest gray-only duration.
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    if (isNoPush(i)) continue;
    meter.count();
    if (isRegular(i)) {
      sum += duration_[i];
      b = std::max(b, est_[i] + sum);
    } else {
      d = std::max(d, duration_[i]);
    }
  }
  for (std::int64_t k = 0; k < taskCount_; ++k) {
    std::int64_t i = estOrder_[k];
    if (isNoPush(i)) continue;
    aTask[na] = i;
    aLct[na] = isRegular(i) ? lct(i) : kUnarySweepsPlus;
    aRec[na] = kUnarySweepsMinus;
    ++na;
  }
  pushRankedChain(b);
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k)
    if (isRegular(lctOrder_[k])) bTask[nb++] = lctOrder_[k];
  if (nb == 0) return;
  std::int64_t longest = d;
  // Longest candidate outside the set closed at k: durations 3, 7, 2 without gray-only tasks give
  // 7, 2 and minus infinity.
  for (std::int64_t k = nb - 1; k >= 0; --k) {
    bLongest[k] = longest;
    longest = std::max(longest, duration_[bTask[k]]);
  }
  if (lct(bTask[nb - 1]) < b) fail(-unarySweepsM, b);
  std::int64_t m = kUnarySweepsMinus;
  std::int64_t s = horizon_;
  // Without gray-only tasks nothing lies outside the full set, so its turn is dropped.
  std::int64_t last = d == kUnarySweepsMinus ? nb - 1 : nb;
  for (std::int64_t k = 0; k < last; ++k) {
    std::int64_t j = bTask[k];
    std::int64_t L = lct(j);
    std::int64_t previous = k == 0 ? L : lct(bTask[k - 1]);
    // A cheap lower bound on the slack of the set: j is appended behind the previous set, which
    // can only overestimate the completion. If even this bound covers the longest outside
    // duration, the scans below are skipped.
    s = std::max<std::int64_t>(0, L - duration_[j] + std::min(-est_[j], s - previous));
    meter.count();
    // With equal lct values the set is complete only at the last of them.
    if (!(s < bLongest[k]) || (k + 1 < nb && lct(bTask[k + 1]) == L)) continue;
    // Omega: the regular tasks with lct <= L.
    std::int64_t top = na - 1;
    while (top >= 0 && est_[aTask[top]] >= L) --top;
    std::int64_t seen = 0;
    std::int64_t total = 0;
    // Descending est makes m the earliest completion of Omega; an outside task records the value
    // reached so far. m is not reset between sets, because each set contains the one before.
    for (std::int64_t a = top; a >= 0; --a) {
      std::int64_t x = aTask[a];
      meter.count();
      if (aLct[a] <= L) {
        seen += duration_[x];
        m = std::max(m, est_[x] + seen);
      } else {
        aRec[a] = m;
      }
    }
    for (std::int64_t a = 0; a < na; ++a)
      if (aLct[a] <= L) total += duration_[aTask[a]];
    if (m > L) fail(-unarySweepsM, L);
    if (L - m >= bLongest[k]) continue;
    std::int64_t u = kUnarySweepsMinus;
    std::int64_t r = total;
    // r is the Omega work not yet passed, u the best completion of a block starting before x. If x
    // overruns L inside such a block, it goes after all of Omega; otherwise it may still overrun
    // with the later tasks alone and gets its recorded value. With Omega (est 0, duration 4), (est
    // 2, duration 4), L = 9 and x (est 1, duration 3): m = 8, u = 8, 8 + 3 > 9, so x rises to 8.
    for (std::int64_t a = 0; a < na && est_[aTask[a]] < m; ++a) {
      std::int64_t x = aTask[a];
      meter.count();
      if (aLct[a] <= L) {
        u = std::max(u, est_[x] + r);
        r -= duration_[x];
      } else if (L < u + duration_[x] && est_[x] < m) {
        raiseEst(x, m);
      } else if (L < est_[x] + duration_[x] + r && est_[x] < aRec[a]) {
        raiseEst(x, aRec[a]);
      }
    }
  }
}

// White leaves form the current set, gray leaves are candidates of which at most one counts in
// ectBar(). Starting from all regular tasks, the pass takes them out of the set in descending lct.
void ZovsEFTaskTableI::unaryEdgeFindingNLogN() {
  ZovsThetaLambdaTree tree(scratch_, taskCount_, est_, duration_, estRank_, estOrder_);
  bool gray = false;
  {
    WorkMeter fill(this, 63.9065864716, 6.60770757904);
    tree.reset();
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t i = estOrder_[k];
      fill.count();
      if (isNoPush(i)) continue;
      if (isGrayOnly(i)) {
        tree.fillGray(i);
        gray = true;
      } else {
        tree.fillWhite(i);
      }
    }
  }
  {
    WorkMeter build(this, gray ? 26.4865655425 : 25.99731843, gray ? 5.3518128964 : 2.36986736631);
    build.count(taskCount_);
    if (gray)
      tree.build();
    else
      tree.buildWhite();
  }
  pushRankedChain(tree.ect());
  WorkMeter meter(this, 0, 1);
  std::int64_t lastRegular = -1;
  for (std::int64_t k = 0; k < taskCount_; ++k)
    if (isRegular(lctOrder_[k])) lastRegular = k;
  for (std::int64_t k = 0; k <= lastRegular; ++k) {
    std::int64_t j = lctOrder_[k];
    if (!isRegular(j)) continue;
    meter.count();
    std::int64_t lj = lct(j);
    if (lj < tree.ect()) fail(-unarySweepsM, lj);
    // Each turn takes one gray leaf away, so the loop ends after at most one turn per task.
    for (std::int64_t guard = taskCount_; guard > 0 && lj < tree.ectBar(); --guard) {
      std::int64_t x = tree.responsibleGray();
      meter.count();
      if (est_[x] < tree.ect()) raiseEst(x, tree.ect());
      tree.removeGray(x);
    }
    if (k == lastRegular) break;
    // Here j alone reaches the end of the set, so it need not return as a candidate. With est 10
    // and duration 5, a smaller set ending at 11 would end at 16 with j, not at 15.
    if (ect(j) == tree.ect())
      tree.dropTail(j);
    else
      tree.makeGray(j);
  }
}

// ---------------------------------------------------------------------------------------------
// Not-first and not-last

void ZovsEFTaskTableI::runNotFirstNotLastN2() { bothWays(this, &ZovsEFTaskTableI::notFirstNotLastN2); }

void ZovsEFTaskTableI::runNotFirstNotLastNLogN() {
  computeRanks();
  sortByCompletionAndLatestStart();
  bothWays(this, &ZovsEFTaskTableI::notFirstNotLastNLogN);
}

// Adds tasks in descending lct; s is the latest start of the collected set and d its smallest ect.
// Once s < ect(i), i cannot come first and must wait for at least one of them. With ect(i) = 5 and
// tasks of lct 12 and 11, duration 4, ect 6 and 7, s goes 8, 4 and est of i rises to 6.
void ZovsEFTaskTableI::notFirstNotLastN2() {
  WorkMeter meter(this, 10, 1);
  std::int64_t* r = scratch_;
  std::int64_t nr = 0;
  for (std::int64_t k = 0; k < taskCount_; ++k)
    if (isRegular(lctOrder_[k])) r[nr++] = lctOrder_[k];
  for (std::int64_t ki = 0; ki < taskCount_; ++ki) {
    std::int64_t i = lctOrder_[ki];
    if (isNoPush(i)) continue;
    std::int64_t d = kUnarySweepsPlus;
    std::int64_t s = kUnarySweepsPlus;
    std::int64_t ei = ect(i);
    for (std::int64_t k = 0; k < nr; ++k) {
      std::int64_t j = r[k];
      meter.count();
      // A task completing by est of i would pull d down to a useless bound.
      if (j == i || ect(j) <= est_[i]) continue;
      s = std::min(s, lct(j)) - duration_[j];
      d = std::min(d, ect(j));
      if (s < ei) {
        if (d > est_[i]) raiseEst(i, d);
        // More tasks could only lower d, so the first hit gives the strongest bound.
        break;
      }
    }
  }
}

// Lowers lct where the quadratic form raises est; the mirrored run covers the other side. The tree
// holds tasks with lst below lh, and f is the lst of the last one inserted, hence the largest.
void ZovsEFTaskTableI::notFirstNotLastNLogN() {
  WorkMeter setUp(this, 35.3497966773 + 80.3129656846, 2.00043362142);
  ZovsThetaTree tree(scratch_, taskCount_, est_, duration_, estRank_);
  tree.reset();
  setUp.count(tree.layout().lastNode);
  setUp.flush();
  WorkMeter steps(this, 0, 8.56743804303);
  WorkMeter levels(this, 0, 9.22106084161);
  LstCursor cursor(this);
  // The plus infinity stops the inner loop once the cursor has run out.
  std::int64_t e = cursor.valid() ? lst(cursor.task()) : kUnarySweepsPlus;
  std::int64_t f = kUnarySweepsMinus;
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t h = lctOrder_[k];
    if (isNoPushOther(h)) continue;
    steps.count();
    std::int64_t lh = lct(h);
    while (e < lh) {
      std::int64_t b = cursor.task();
      // b is tested before insertion, while the tree still excludes it. With tree completion 10, f
      // = 8 and b of duration 3 and lct 12, lst(b) = 9 < 10: b cannot be last, so its lct falls to
      // 8.
      if (e < tree.ect() && f < lct(b)) lowerLct(b, f);
      tree.insert(b);
      levels.count(tree.layout().depth);
      cursor.advance();
      f = e;
      e = cursor.valid() ? lst(cursor.task()) : kUnarySweepsPlus;
    }
    // Leaving h out can only lower the completion, so this test saves the costlier ectWithout
    // query.
    if (lst(h) >= tree.ect()) continue;
    levels.count(tree.layout().depth);
    if (lst(h) < tree.ectWithout(h)) lowerLct(h, f);
  }
}
