// Reasoning on the unranked intervals of a resource's precedence graph: the re-admission of possible
// firsts and lasts, the detection of the interval that must come next, and the overload, chain-end,
// not-first and not-last rules, plain and with transition times.
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/transition_time.h"

namespace {
// Marks the end of a chain walk and also stands for no node found.
constexpr std::int64_t unrankedNone = ZovsPrecGraphI::NoNode;

// Work charged to the manager's counter when the measured computation ends.
struct UnrankedWorkMeter {
  ZovManagerI* manager;
  double base;
  double k1;
  double k2;
  std::int64_t count1 = 0;
  std::int64_t count2 = 0;
  UnrankedWorkMeter(ZovManagerI* m, double b, double a1, double a2) : manager(m), base(b), k1(a1), k2(a2) {}
  // The charge falls in the destructor, so a scope left by an early return is charged too. In the
  // plain test of possible firsts, 3 counted intervals cost 307.87 + 3 x 19.00, about 364.88.
  ~UnrankedWorkMeter() { manager->addWork(base + static_cast<double>(count1) * k1 + static_cast<double>(count2) * k2); }
  // Copying is ruled out because a copy would charge the same work again.
  UnrankedWorkMeter(const UnrankedWorkMeter&) = delete;
  UnrankedWorkMeter& operator=(const UnrankedWorkMeter&) = delete;
};

// The best and second-best value of a statistic and the node giving the best, so that the value
// excluding a node costs nothing.
struct UnrankedExtreme {
  bool largest;
  std::int64_t best;
  std::int64_t second;
  std::int64_t arg = unrankedNone;
  explicit UnrankedExtreme(bool large)
      : largest(large), best(large ? ZovsTimeMin : ZovsTimeMax), second(large ? ZovsTimeMin : ZovsTimeMax) {}
  void offer(std::int64_t v, std::int64_t node) {
    // The strict comparison sends a tie to second: offers of 5 and 5 leave both at 5, so excluding
    // the first node still gives 5. A node may be offered once at most, or excluding it could
    // return its own value.
    if (largest ? v > best : v < best) {
      second = best;
      best = v;
      arg = node;
    } else if (largest ? v > second : v < second) {
      second = v;
    }
  }
  bool exists() const { return arg != unrankedNone; }
  // With a single offer, excluding its node gives the neutral starting value, for example
  // ZovsTimeMax when looking for a smallest.
  std::int64_t excluding(std::int64_t node) const { return node == arg ? second : best; }
};

// One contributing unranked interval in the pairwise tests.
struct UnrankedListed {
  std::int64_t node;
  // computePossibleFirsts fills this and leaves endMin at 0, computePossibleLasts does the
  // reverse, and reasonWithTransitions fills both.
  std::int64_t startMax;
  std::int64_t endMin;
};

ZovsIntervalVarI* unrankedInterval(const ZovsPrecGraphCtI* ct, std::int64_t node) {
  ZovsDemandI* d = ct->getNodeDemand(node);
  return d ? d->getInterval() : nullptr;
}
}  // namespace

std::int64_t ZovsPrecGraphCtI::earliestEndOf(ZovsDemandI* d) const {
  // With direct distances, the end follows from the earliest start behind the front chain: a start
  // of 10 and a length minimum of 4 give 14.
  if (directDistances_) return d->getInterval()->getLengthMin() + earliestStartAfterFirstChain(d);
  return d->getInterval()->getEndMin();
}

std::int64_t ZovsPrecGraphCtI::latestStartOf(ZovsDemandI* d) const {
  // The mirror case: a latest end of 50 before the back chain and a length minimum of 4 give 46.
  if (directDistances_) return latestEndBeforeLastChain(d) - d->getInterval()->getLengthMin();
  return d->getInterval()->getStartMax();
}

// ---------------------------------------------------------------------------------------------
// Possible firsts and lasts

namespace {
// The unranked interval nodes in chain order, into scratch memory of the scheduler.
std::int64_t unrankedNodes(const ZovsPrecGraphI* g, std::int64_t* out) {
  std::int64_t n = 0;
  if (g->getNodeCount() == 0) return 0;
  // Classes 1 to 4 lie between heads 1 and 5, so equal heads give an empty result. The nodes are
  // copied out because markEnd relinks a node whose bit changes, which would disturb a walk along
  // the chain.
  for (std::int64_t u = g->getHead(1); u != unrankedNone && u != g->getHead(5); u = g->node(u)->following())
    if (u >= 2) out[n++] = u;
  return n;
}
}  // namespace

// Gives unranked nodes marked not possible first their option back once their predecessors are
// ranked first and no other contributing interval would be forced to start too early behind them.
// A node that does not pass simply keeps its mark.
void ZovsPrecGraphCtI::computePossibleFirsts() {
  if (!graph_ || isFullGraph()) return;
  ZovsSchedulerI* s = resource_->getScheduler();
  std::int64_t capacity = graph_->getNodeCount() + 2;
  // One reservation is split into the node indexes and, behind them, the records. Both are made of
  // 64-bit integers, so no padding is needed between them.
  auto* nodes = static_cast<std::int64_t*>(
      s->reserveScratch(static_cast<std::int64_t>(sizeof(std::int64_t) + sizeof(UnrankedListed)) * capacity));
  auto* listed = reinterpret_cast<UnrankedListed*>(nodes + capacity);
  std::int64_t n = unrankedNodes(graph_, nodes);
  bool anyCannot = false;
  for (std::int64_t i = 0; i < n && !anyCannot; ++i) anyCannot = !graph_->node(nodes[i])->canBeFirst();
  if (!anyCannot) return;
  auto cannot = [&](std::int64_t u) { return !graph_->node(u)->canBeFirst(); };
  // Without times to compare, the precedences decide alone.
  if (isGraphOnly()) {
    for (std::int64_t i = 0; i < n; ++i)
      if (cannot(nodes[i]) && graph_->hasOnlyRankedFirstPredecessors(nodes[i])) graph_->makePossibleFirst(nodes[i]);
    return;
  }
  const ZovsTransitionTimeI* any = anyTransition();
  ZovManagerI* m = manager();
  UnrankedExtreme smax(false);
  {
    UnrankedWorkMeter scan(m, any ? 67.8601967221 : 65.5427666266, any ? 10.5585254752 : 9.69865722847,
                           any ? 8.70250913165 : 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t u = nodes[i];
      // An interval that does not contribute stays out of smax, so it cannot block another one.
      if (contributes(u)) {
        smax.offer(unrankedInterval(this, u)->getStartMax(), u);
        ++scan.count1;
      } else if (any) {
        ++scan.count2;
      } else {
        ++scan.count1;
      }
    }
  }
  if (!any) {
    UnrankedWorkMeter test(m, 307.869959964, 19.0038108191, 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t u = nodes[i];
      if (!cannot(u)) continue;
      ++test.count1;
      if (!graph_->hasOnlyRankedFirstPredecessors(u)) continue;
      // u may come first if the tightest other start maximum is not before u's end minimum. With
      // others at 15 and 20, an end minimum of 12 passes and one of 16 does not.
      if (smax.excluding(u) >= unrankedInterval(this, u)->getEndMin()) graph_->makePossibleFirst(u);
    }
    return;
  }
  bool remain = false;
  {
    UnrankedWorkMeter quick(m, 172.585018425, 16.1293723205, 11.0416691689);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t u = nodes[i];
      if (!cannot(u)) continue;
      if (!graph_->hasOnlyRankedFirstPredecessors(u)) {
        ++quick.count2;
        continue;
      }
      ++quick.count1;
      ZovsDemandI* d = getNodeDemand(u);
      // A sufficient test without pair look-ups: if even the largest distance out of u fits before
      // the tightest other start, each actual distance fits as well. The rest is left to the
      // pairwise pass.
      if (smax.excluding(u) >= earliestEndOf(d) + any->getMaxOut(d))
        graph_->makePossibleFirst(u);
      else
        remain = true;
    }
  }
  if (!remain) return;
  UnrankedWorkMeter pairs(m, 309.746794715, 1.60836522286, 31.3769252969);
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    ++pairs.count1;
    std::int64_t u = nodes[i];
    if (contributes(u)) listed[k++] = UnrankedListed{u, unrankedInterval(this, u)->getStartMax(), 0};
  }
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t u = nodes[i];
    // Nodes re-admitted by the quick test no longer carry the mark and drop out here.
    if (!cannot(u) || !graph_->hasOnlyRankedFirstPredecessors(u)) continue;
    ++pairs.count2;
    ZovsDemandI* d = getNodeDemand(u);
    std::int64_t h = earliestEndOf(d);
    std::int64_t out = any->getMaxOut(d);
    bool blocked = false;
    for (std::int64_t j = 0; j < k && !blocked; ++j) {
      if (listed[j].node == u) continue;
      std::int64_t gap = listed[j].startMax - h;
      // The comparison with the largest distance out saves a look-up when the gap is wide enough
      // for it. With h = 20 and a start maximum of 25 the gap is 5: a distance of 6 blocks u, a
      // distance of 4 does not.
      blocked = gap < out && gap < generalDistance(u, listed[j].node);
    }
    if (!blocked) graph_->makePossibleFirst(u);
  }
}

// The mirror of computePossibleFirsts: a marked node returns as a possible last if its successors
// are ranked last and the other contributing intervals can end before its latest start.
void ZovsPrecGraphCtI::computePossibleLasts() {
  if (!graph_ || isFullGraph()) return;
  ZovsSchedulerI* s = resource_->getScheduler();
  std::int64_t capacity = graph_->getNodeCount() + 2;
  auto* nodes = static_cast<std::int64_t*>(
      s->reserveScratch(static_cast<std::int64_t>(sizeof(std::int64_t) + sizeof(UnrankedListed)) * capacity));
  auto* listed = reinterpret_cast<UnrankedListed*>(nodes + capacity);
  std::int64_t n = unrankedNodes(graph_, nodes);
  auto cannot = [&](std::int64_t u) { return !graph_->node(u)->canBeLast(); };
  bool anyCannot = false;
  for (std::int64_t i = 0; i < n && !anyCannot; ++i) anyCannot = cannot(nodes[i]);
  if (!anyCannot) return;
  if (isGraphOnly()) {
    for (std::int64_t i = 0; i < n; ++i)
      if (cannot(nodes[i]) && graph_->hasOnlyRankedLastSuccessors(nodes[i])) graph_->makePossibleLast(nodes[i]);
    return;
  }
  const ZovsTransitionTimeI* any = anyTransition();
  UnrankedExtreme emin(true);
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t u = nodes[i];
    if (!contributes(u)) continue;
    ZovsIntervalVarI* x = unrankedInterval(this, u);
    emin.offer(x->getEndMin(), u);
    listed[k++] = UnrankedListed{u, 0, x->getEndMin()};
  }
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t u = nodes[i];
    if (!cannot(u) || !graph_->hasOnlyRankedLastSuccessors(u)) continue;
    ZovsDemandI* d = getNodeDemand(u);
    if (!any) {
      if (d->getInterval()->getStartMax() >= emin.excluding(u)) graph_->makePossibleLast(u);
      continue;
    }
    std::int64_t f = latestStartOf(d);
    // Again the largest distance is tried before the pairs. With f = 34, others ending at 30 and
    // 25 at the earliest and a largest distance of 6, 36 is too late. The pairs still admit u if
    // the distances are 3 and 9, since 33 and 34 both fit.
    if (f >= emin.excluding(u) + any->getMaxIn(d)) {
      graph_->makePossibleLast(u);
      continue;
    }
    bool blocked = false;
    for (std::int64_t j = 0; j < k && !blocked; ++j)
      blocked = listed[j].node != u && f < listed[j].endMin + generalDistance(listed[j].node, u);
    if (!blocked) graph_->makePossibleLast(u);
  }
}

// ---------------------------------------------------------------------------------------------
// The next interval

bool ZovsPrecGraphCtI::detectFirst() {
  // Looks for the unranked interval with the smallest start maximum and ranks it first if no other
  // unranked interval can end before that time. Optional intervals take part on both sides. On
  // equal start maxima the earlier one on the chain is kept.
  if (!graph_ || graph_->getNodeCount() == 0) return false;
  std::int64_t p = unrankedNone;
  std::int64_t smallest = ZovsTimeMax;
  std::int64_t stop = graph_->getHead(5);
  for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != stop; u = graph_->node(u)->following()) {
    ZovsIntervalVarI* x = unrankedInterval(this, u);
    if (!x) continue;
    if (p == unrankedNone || x->getStartMax() < smallest) {
      p = u;
      smallest = x->getStartMax();
    }
  }
  if (p == unrankedNone) return false;
  const ZovsTransitionTimeI* any = anyTransition();
  ZovsDemandI* dp = getNodeDemand(p);
  for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != stop; u = graph_->node(u)->following()) {
    ZovsDemandI* dm = getNodeDemand(u);
    if (u == p || !dm) continue;
    std::int64_t h = earliestEndOf(dm);
    if (any) {
      // The smallest distance into p is a cheap necessary condition, tried before the pair's own
      // distance. Without transitions, p at 10 is held back by an interval that can end at 10 but
      // not by one that can end at 12 at the earliest.
      if (smallest - any->getMinIn(dp) >= h && smallest - generalDistance(u, p) >= h) return false;
    } else if (smallest >= h) {
      return false;
    }
  }
  // At most one interval is ranked per call. A lone unranked interval gets here without meeting a
  // rival.
  rankFirst(dp);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Intervals that may have length 0

namespace {
// A member of the resource's sequence that surely takes the resource whenever it is present.
bool occupiesWhenPresent(const ZovsDemandI* d) {
  return (d->getFlags() & ZovsDemandI::SequenceMember) == ZovsDemandI::SequenceMember && d->getValueMin() > 0;
}
}  // namespace

// An interval of length 0 at t overlaps an interval [s, e) with s < t < e, so a time strictly
// inside the sure part [start max, end min) of a present interval can be neither the start nor the
// end of another interval. The timetable sees nothing of an interval of length 0 and the rules on
// the unranked set bound it only by the earliest end of the possible firsts, so without this the
// earliest start of such an interval may stay inside another interval, where nothing places it.
void ZovsPrecGraphCtI::pushOutOfSureParts() {
  if (!(resource_->getFlags() & ZovsResourceI::Unary)) return;
  ZovRevPtrStack& all = resource_->getIntervalContributions();
  // Sweeps repeat until no bound moves, because a push can land in a sure part already passed.
  // With sure parts [7, 10) and then [4, 8), a start minimum of 5 moves to 8 in the first sweep
  // and to 10 in the second.
  for (bool moved = true; moved;) {
    moved = false;
    for (std::int64_t i = 0; i < all.size(); ++i) {
      auto* dx = static_cast<ZovsDemandI*>(all[i]);
      ZovsIntervalVarI* x = dx->getInterval();
      if (!occupiesWhenPresent(dx) || x->isAbsent() || x->getLengthMin() > 0) continue;
      for (std::int64_t j = 0; j < all.size() && !x->isAbsent(); ++j) {
        auto* dy = static_cast<ZovsDemandI*>(all[j]);
        const ZovsIntervalVarI* y = dy->getInterval();
        if (dy == dx || y == x || !occupiesWhenPresent(dy) || !y->isPresent()) continue;
        const std::int64_t a = y->getStartMax(), b = y->getEndMin();
        // Times are integers, so a sure part shorter than 2 has no point strictly inside: between
        // 4 and 5 there is nothing to exclude.
        if (b - a < 2) continue;
        // The test is strict at both ends, since an interval of length 0 may sit exactly at a or
        // at b.
        if (a < x->getStartMin() && x->getStartMin() < b) {
          x->setStartMin(b, 4, 24);
          moved = true;
        }
        // The state is read again because the raised start may have made x absent. An end maximum
        // of 12 inside [10, 14) drops to 10.
        if (!x->isAbsent() && a < x->getEndMax() && x->getEndMax() < b) {
          x->setEndMax(a, 7, 24);
          moved = true;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The rules on the whole unranked set

void ZovsPrecGraphCtI::reasonOnUnranked() {
  if (!graph_ || graph_->getNodeCount() == 0) return;
  if (anyTransition())
    reasonWithTransitions();
  else
    reasonPlain();
}

namespace {
// The statistics shared by the two forms.
struct UnrankedStats {
  UnrankedExtreme l{true};      // start maximum + length minimum (plain), W (transitions)
  UnrankedExtreme smin{false};  // start minimum
  UnrankedExtreme smax{false};  // start maximum
  UnrankedExtreme emin{true};   // end minimum
  UnrankedExtreme e1{false};    // end minimum (+ minOut) of those that can be first
  UnrankedExtreme s1{true};     // start maximum (- minIn) of those that can be last
  UnrankedExtreme lf{false};    // length minimum (+ minOut) of Omega's possible firsts
  UnrankedExtreme ll{false};    // length minimum (+ minOut) of Omega's possible lasts
  std::int64_t p = 0;           // total length minimum (+ minOut) over Omega
  std::int64_t n = 0;           // size of Omega
  bool anyCannot = false;
  bool noCannot = true;
  // Stays true as long as each possible first is present. Otherwise an optional one could come
  // first and then be absent, so lf would prove nothing about the front chain.
  bool allFirstContribute = true;
  bool allLastContribute = true;
};
}  // namespace

// Omega is the set of present unranked intervals. One walk gathers the statistics; a second
// applies the rules to each unranked interval, using values that leave that interval out.
void ZovsPrecGraphCtI::reasonPlain() {
  UnrankedStats st;
  std::int64_t stop = graph_->getHead(5);
  for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != stop; u = graph_->node(u)->following()) {
    ZovsIntervalVarI* x = unrankedInterval(this, u);
    if (!x) continue;
    const ZovsPrecGraphNode* nd = graph_->node(u);
    bool c = nd->isPresent();
    if (!nd->canBeFirst() || !nd->canBeLast()) st.anyCannot = true;
    if (nd->canBeFirst()) {
      // Optional possible firsts are offered too, because the bound drawn from e1 must hold
      // whichever of them comes first.
      st.e1.offer(x->getEndMin(), u);
      if (!c) st.allFirstContribute = false;
    }
    if (nd->canBeLast()) {
      st.s1.offer(x->getStartMax(), u);
      if (!c) st.allLastContribute = false;
    }
    if (!c) continue;
    ++st.n;
    st.l.offer(x->getStartMax() + x->getLengthMin(), u);
    st.smin.offer(x->getStartMin(), u);
    st.smax.offer(x->getStartMax(), u);
    st.emin.offer(x->getEndMin(), u);
    st.p += x->getLengthMin();
    if (nd->canBeFirst()) st.lf.offer(x->getLengthMin(), u);
    if (nd->canBeLast()) st.ll.offer(x->getLengthMin(), u);
  }
  auto eachUnranked = [&](auto f) {
    for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != graph_->getHead(5);) {
      // The follower is read before f runs, because f may rank or re-class u and so change its
      // link. The stop node is read afresh each round for the same reason.
      std::int64_t next = graph_->node(u)->following();
      if (ZovsDemandI* d = getNodeDemand(u))
        if (d->getValueMin() != 0) f(u, d);
      u = next;
    }
  };
  // With fewer than two present intervals the set rules have nothing to compare. What remains is
  // that a node that cannot be first starts after the earliest end of some possible first, and the
  // mirror for lasts.
  if (st.n <= 1) {
    if (!st.anyCannot) return;
    eachUnranked([&](std::int64_t u, ZovsDemandI* d) {
      const ZovsPrecGraphNode* nd = graph_->node(u);
      (void)d;
      if (!nd->canBeFirst() && st.e1.exists()) raiseStartMin(u, st.e1.best);
      if (!nd->canBeLast() && st.s1.exists()) lowerEndMax(u, st.s1.best);
    });
    return;
  }
  // Omega must fit between its smallest start and its latest end. With 5, 20 and a total length of
  // 16, only 15 is available, so the graph fails.
  if (st.l.best - st.smin.best < st.p) ZovEngineObjectFail(graph_);
  // The front chain must leave room for Omega after it, and the back chain room before it. With
  // bounds 5 and 20 and a total of 12, the front has to end by 8 and the back cannot start before
  // 17.
  capChainEnds(st.l.best - st.p, st.smin.best + st.p);
  bool anyMark = st.anyCannot;
  // Without marks, the other intervals' l is at least smax + lf, and a present u needs at most p -
  // lf + emin, so under this condition the not-first test cannot succeed for it. Lengths 3, 4 and
  // 5 give 12 - 6 = 6, so a gap of 7 returns here.
  if (!anyMark && st.p - 2 * st.lf.best < st.smax.best - st.emin.best) return;
  std::int64_t lastFirst = graph_->getHead(0);
  std::int64_t firstLast = graph_->getHead(5);
  eachUnranked([&](std::int64_t u, ZovsDemandI* d) {
    ZovsIntervalVarI* x = d->getInterval();
    // Bounds changed for an earlier interval may have made this one absent.
    if (x->isAbsent()) return;
    const ZovsPrecGraphNode* nd = graph_->node(u);
    bool c = nd->isPresent();
    // Some possible first has to fit between the front chain and u. With a start maximum of 30 for
    // u and a shortest possible first of 4, the last front-ranked interval must end by 26. This
    // needs u and the possible firsts to be present.
    if (!nd->canBeFirst()) {
      if (st.allFirstContribute && lastFirst >= 2 && contributes(lastFirst) && st.lf.exists() && c)
        lowerEndMax(lastFirst, x->getStartMax() - st.lf.best);
      if (st.e1.exists()) raiseStartMin(u, st.e1.best);
    } else if (st.l.excluding(u) < (st.p - x->getLengthMin()) + x->getEndMin() ||
               st.smax.excluding(u) < x->getEndMin()) {
      // Putting u first would leave the others too little time: if they total 10, u ends at 8 at
      // the earliest and their latest end is 17, then 18 is too late. One other interval that must
      // start before u can end is enough as well.
      rankNotFirst(d);
    }
    // Ranking u as not first may have changed its presence.
    if (x->isAbsent()) return;
    if (!nd->canBeLast()) {
      if (st.allLastContribute && firstLast >= 2 && contributes(firstLast) && st.ll.exists() && c)
        raiseStartMin(firstLast, x->getEndMin() + st.ll.best);
      if (st.s1.exists()) lowerEndMax(u, st.s1.best);
    } else if (x->getStartMax() < (st.p - x->getLengthMin()) + st.smin.excluding(u) ||
               x->getStartMax() < st.emin.excluding(u)) {
      // As a last interval, u would have to wait for the others: with a smallest start of 5 and a
      // total of 10, a start maximum of 14 falls short of 15.
      rankNotLast(d);
    }
  });
}

void ZovsPrecGraphCtI::capChainEnds(std::int64_t endBound, std::int64_t startBound) {
  // Caps the front-ranked intervals from the latest one back to the last present one, included.
  // Optional ones ranked after it may be absent, so each gets the bound itself; those ranked
  // before it are left to the order with the present interval.
  std::int64_t latest = graph_->getLastPresentRankedFirst();
  if (graph_->getHead(0) != ZovsPrecGraphI::StartNode)
    for (std::int64_t c = graph_->getHead(0); c != unrankedNone && c != ZovsPrecGraphI::StartNode;
         c = earlierFirst(c)) {
      lowerEndMax(c, endBound);
      if (c == latest) break;
    }
  std::int64_t earliest = graph_->getLastPresentRankedLast();
  // The same walk from the innermost ranked-last interval out to the first present one it meets.
  for (std::int64_t c = graph_->getHead(5); c != unrankedNone && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
    raiseStartMin(c, startBound);
    // Work is charged only while reasonWithTransitions has the meter flag raised; reasonPlain adds
    // 0 here.
    manager()->addWork(transitionMeter_ ? 54.9675031482 : 0.0);
    if (c == earliest) break;
  }
}

void ZovsPrecGraphCtI::reasonWithTransitions() {
  // Follows the scheme of reasonPlain with transition times added. Cheap tests on smallest and
  // largest distances come first, and exact pair distances are looked up where those leave the
  // answer open.
  ZovManagerI* m = manager();
  const ZovsTransitionTimeI* any = anyTransition();
  m->addWork(130.319959172);
  ZovsSchedulerI* sch = resource_->getScheduler();
  std::int64_t capacity = graph_->getNodeCount() + 2;
  auto* listed =
      static_cast<UnrankedListed*>(sch->reserveScratch(static_cast<std::int64_t>(sizeof(UnrankedListed)) * capacity));
  std::int64_t k = 0;
  UnrankedStats st;            // l is W, e1 is U1, s1 is D1, lf and ll are lf' and ll', p is P'
  UnrankedExtreme u0(false);   // U: end minimum + minOut over all unranked intervals
  UnrankedExtreme umax(true);  // end minimum + minOut over Omega
  UnrankedExtreme dd(false);   // start maximum - minIn over Omega
  UnrankedExtreme dmax(true);  // start maximum - minIn over all unranked intervals
  UnrankedExtreme din(false);  // start maximum - maxIn over Omega
  UnrankedExtreme xout(true);  // end minimum + maxOut over Omega
  bool nonContributingCanBeFirst = false;
  std::int64_t stop = graph_->getHead(5);
  for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != stop; u = graph_->node(u)->following()) {
    ZovsDemandI* d = getNodeDemand(u);
    if (!d) continue;
    ZovsIntervalVarI* x = d->getInterval();
    const ZovsPrecGraphNode* nd = graph_->node(u);
    bool c = nd->isPresent();
    m->addWork(c ? 89.2663197021 : 35.0078602411);
    std::int64_t mo = any->getMinOut(d);
    std::int64_t mi = any->getMinIn(d);
    if (!nd->canBeFirst() || !nd->canBeLast()) st.anyCannot = true;
    // u0 and dmax take in optional intervals, unlike umax and dd, because they later bound where u
    // may stand next to any unranked neighbour.
    u0.offer(x->getEndMin() + mo, u);
    dmax.offer(x->getStartMax() - mi, u);
    if (nd->canBeFirst()) {
      st.e1.offer(x->getEndMin() + mo, u);
      if (!c) nonContributingCanBeFirst = true;
    }
    if (nd->canBeLast()) {
      st.s1.offer(x->getStartMax() - mi, u);
      if (!c) st.allLastContribute = false;
    }
    if (!c) continue;
    ++st.n;
    // The smallest distance out is added here and in the total below. The last interval's trailing
    // distance thus appears on both sides of the overload test and cancels out.
    st.l.offer(x->getStartMax() + x->getLengthMin() + mo, u);
    st.p += x->getLengthMin() + mo;
    umax.offer(x->getEndMin() + mo, u);
    dd.offer(x->getStartMax() - mi, u);
    din.offer(x->getStartMax() - any->getMaxIn(d), u);
    xout.offer(x->getEndMin() + any->getMaxOut(d), u);
    st.smin.offer(x->getStartMin(), u);
    st.smax.offer(x->getStartMax(), u);
    st.emin.offer(x->getEndMin(), u);
    if (nd->canBeFirst()) st.lf.offer(x->getLengthMin() + mo, u);
    if (nd->canBeLast()) st.ll.offer(x->getLengthMin() + mo, u);
    // When noPairScratch_ is not 0 the list stays empty, so pairBlocks returns false and the
    // statistics decide alone.
    if (noPairScratch_ == 0) listed[k++] = UnrankedListed{u, x->getStartMax(), x->getEndMin()};
  }
  auto eachUnranked = [&](auto f) {
    for (std::int64_t u = graph_->getHead(1); u != unrankedNone && u != graph_->getHead(5);) {
      std::int64_t next = graph_->node(u)->following();
      if (ZovsDemandI* d = getNodeDemand(u))
        if (d->getValueMin() != 0) f(u, d);
      u = next;
    }
  };
  if (st.n <= 1) {
    if (!st.anyCannot) return;
    eachUnranked([&](std::int64_t u, ZovsDemandI*) {
      const ZovsPrecGraphNode* nd = graph_->node(u);
      if (!nd->canBeFirst() && st.e1.exists()) raiseStartMin(u, st.e1.best);
      if (!nd->canBeLast() && st.s1.exists()) lowerEndMax(u, st.s1.best);
    });
    return;
  }
  if (st.l.best - st.smin.best < st.p) ZovEngineObjectFail(graph_);
  m->addWork(103.439459318);
  // The flag is raised just for this call, as capChainEnds charges its work according to it and
  // reasonPlain calls it too.
  transitionMeter_ = 1;
  capChainEnds(st.l.best - st.p, st.smin.best + st.p);
  transitionMeter_ = 0;
  m->addWork(258.695678318);
  std::int64_t lastFirst = graph_->getHead(0);
  std::int64_t firstLast = graph_->getHead(5);
  // Tries the test on the other present intervals and stops at the first hit, charging for each
  // one tried.
  auto pairBlocks = [&](std::int64_t x, auto test) {
    for (std::int64_t j = 0; j < k; ++j) {
      if (listed[j].node == x) continue;
      m->addWork(10.3283663287);
      if (test(listed[j])) return true;
    }
    return false;
  };
  eachUnranked([&](std::int64_t u, ZovsDemandI* d) {
    m->addWork(36.8361445393);
    ZovsIntervalVarI* x = d->getInterval();
    if (x->isAbsent()) return;
    const ZovsPrecGraphNode* nd = graph_->node(u);
    bool c = nd->isPresent();
    std::int64_t h = earliestEndOf(d);
    std::int64_t maxOut = any->getMaxOut(d);
    std::int64_t minOut = any->getMinOut(d);
    std::int64_t maxIn = any->getMaxIn(d);
    std::int64_t minIn = any->getMinIn(d);
    if (!nd->canBeFirst()) {
      // The front chain's last interval needs its own smallest distance out as well. With a start
      // maximum of 40 for u, distance 2 and a possible first taking 5 + 3, it must end by 30.
      if (!nonContributingCanBeFirst && lastFirst >= 2 && contributes(lastFirst) && st.lf.exists() && c)
        lowerEndMax(lastFirst, x->getStartMax() - any->getMinOut(getNodeDemand(lastFirst)) - st.lf.best);
      if (st.e1.exists()) raiseStartMin(u, st.e1.best);
    } else if (st.l.excluding(u) < (st.p - x->getLengthMin()) + h) {
      // The sum still holds u's own smallest distance out, which belongs there because h is u's
      // bare end and the others start after that distance.
      rankNotFirst(d);
    } else {
      // If the others' start maxima less their largest distance in are not before h, no distance
      // can stop u from being first and the remaining tests are skipped.
      bool doubtful = din.excluding(u) < h;
      bool cleared = !doubtful;
      if (doubtful) {
        std::int64_t y = st.smax.arg;
        // y has the smallest start maximum. If u cannot end in time for it, y precedes u. With y
        // at 20, u ending at 18 and distance 3, 21 is too late, so u starts no earlier than y's
        // end minimum plus the distance back.
        if (y != u && st.smax.best < generalDistance(u, y) + x->getEndMin()) {
          raiseStartMin(u, unrankedInterval(this, y)->getEndMin() + generalDistance(y, u));
          rankNotFirst(d);
          doubtful = false;
        }
        std::int64_t g = st.smax.excluding(u);
        // The largest distance out of u clears it, and the smallest distances can rule it out.
        // Between these two, the answer depends on the actual pairs.
        if (g >= h + maxOut) {
          cleared = true;
        } else if ((doubtful && dd.excluding(u) < h) || g < h + minOut) {
          rankNotFirst(d);
          doubtful = false;
        }
      }
      // Reached by intervals the statistics could not settle. The first comparison spares the
      // distance look-up when the gap covers the largest distance.
      if (doubtful && pairBlocks(u, [&](const UnrankedListed& e) {
            return e.startMax - h < maxOut && e.startMax - h < generalDistance(u, e.node);
          })) {
        rankNotFirst(d);
        doubtful = false;
      }
      // u is still a possible first here, so it starts either right after the front chain or after
      // another unranked interval, whichever is earlier. With 14 and 17 the start minimum is 14.
      if (directDistances_ && (cleared || doubtful) && !x->isAbsent())
        raiseStartMin(u, std::min(earliestStartAfterFirstChain(d), u0.excluding(u)));
    }
    if (x->isAbsent()) return;
    if (!nd->canBeLast()) {
      // The mirror of the front rule: the back chain's innermost interval starts after u, u's
      // distance out and the shortest possible last with its own distance.
      if (st.allLastContribute && firstLast >= 2 && contributes(firstLast) && st.ll.exists() && c)
        raiseStartMin(firstLast, x->getEndMin() + minOut + st.ll.best);
      if (st.s1.exists()) lowerEndMax(u, st.s1.best);
      return;
    }
    std::int64_t f = latestStartOf(d);
    // Here u's distance out is taken off, because u would be the last and only the others'
    // distances lie before its start. With a smallest start of 5 and 16 for the others, f = 20 is
    // too early.
    if (f < st.smin.excluding(u) + (st.p - x->getLengthMin() - minOut)) {
      rankNotLast(d);
      return;
    }
    // If f leaves room after each other end for its largest distance out, u can be last and needs
    // no closer look.
    bool doubtful = xout.excluding(u) > f;
    bool cleared = !doubtful;
    if (doubtful) {
      std::int64_t z = st.emin.arg;
      // z has the latest end minimum. If z cannot precede u, then u precedes z and has to end
      // early enough for the distance to z's latest start.
      if (z != u && x->getStartMax() < st.emin.best + generalDistance(z, u)) {
        lowerEndMax(u, unrankedInterval(this, z)->getStartMax() - generalDistance(u, z));
        rankNotLast(d);
        doubtful = false;
      }
      std::int64_t e = st.emin.excluding(u);
      if (f - maxIn >= e) {
        cleared = true;
      } else if ((doubtful && f < umax.excluding(u)) || f - minIn < e) {
        // Even the smallest distance, out of the latest-ending interval or into u, does not fit
        // before u's latest start.
        rankNotLast(d);
        doubtful = false;
      }
    }
    // The exact check for the undecided: u cannot be last if some present interval's end plus its
    // distance to u passes f.
    if (doubtful && pairBlocks(u, [&](const UnrankedListed& e) {
          return f - e.endMin < maxIn && f - e.endMin < generalDistance(e.node, u);
        })) {
      rankNotLast(d);
      doubtful = false;
    }
    // u is still a possible last, so it ends before the back chain or before another unranked
    // interval; the later of the two bounds holds for both cases.
    if (directDistances_ && (cleared || doubtful) && !x->isAbsent())
      lowerEndMax(u, std::max(latestEndBeforeLastChain(d), dmax.excluding(u)));
  });
}
