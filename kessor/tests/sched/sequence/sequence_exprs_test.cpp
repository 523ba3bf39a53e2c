// The neighbour expressions of sequences: the optional range, the shared bounds, the type variables
// and their views, the rules of the neighbour data, and the transition constraint that keeps them
// in step with the order, checked against every order of up to five intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/seq_transition_ct.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/sequence_exprs.h"
#include "zovp/sched/trans_domain_var.h"

namespace {

using V = std::vector<std::int64_t>;
constexpr std::int64_t kSeqExprTimeMax = 4503599627370494;

struct SeqExprFixture : SchedFixture {
  std::vector<ZovsIntervalVarI*> xs;
  ZovsSequenceI* seq = nullptr;
  // Intervals of length 5 whose start lies in [10 i, 10 i + 50]; status 1 present, 0 optional,
  // -1 absent; types -1 stand for none.
  ZovsSequenceI* make(std::int64_t n, const V& types = {}, const V& status = {}) {
    seq = m.make<ZovsSequenceI>(s, n, false);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t st = status.empty() ? 1 : status[static_cast<std::size_t>(i)];
      auto* x = interval(10 * i, 10 * i + 50, 5, 5, 10 * i + 5, 10 * i + 55, st == 1, st >= 0);
      xs.push_back(x);
      std::int64_t t = types.empty() ? -1 : types[static_cast<std::size_t>(i)];
      seq->setInterval(i, x, t, t);
    }
    return seq;
  }
  ZovsPrecGraphCtI* ct() { return static_cast<ZovsPrecGraphCtI*>(seq->getResource()->getPrecGraphCt(false)); }
  ZovsPrecGraphTransitionCtI* tct() {
    return static_cast<ZovsPrecGraphTransitionCtI*>(seq->getResource()->getTransitionCt());
  }
  ZovsDemandI* node(std::size_t i) { return seq->getNode(xs[i]); }
  ZovsDemandTransitionData* data(std::size_t i) { return ZovsGetTransitionData(node(i)); }
  void go() {
    seq->closeIntervalSet();
    start();
  }
  bool fails(const std::function<void()>& f) {
    m.pushState();
    bool failed = false;
    try {
      f();
      propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    m.popState();
    return failed;
  }
};

V seqExprDomain(const ZovKSRIntVarI* v) {
  V out;
  for (std::int64_t x = v->getMin(); x <= v->getMax(); ++x)
    if (v->isInDomain(x)) out.push_back(x);
  return out;
}

// --- the optional range

TEST(SeqExprOptRange, SizesAndEmptyRanges) {
  ZovManagerI m;
  auto* v = m.make<ZovsOptRangeVarI>(&m, 3, 5);
  EXPECT_EQ(v->getSize(), 4);  // undecided: absence counts as one more value
  m.leaveEditMode();
  m.pushState();
  v->setMax(2);  // below the minimum: absent instead of a failure
  m.getQueue()->propagate();
  EXPECT_TRUE(v->isAbsent());
  EXPECT_EQ(v->getSize(), 1);
  m.popState();
  EXPECT_TRUE(v->isUndecided());
  EXPECT_EQ(v->getMax(), 5);
  m.pushState();
  v->setPresent();
  EXPECT_EQ(v->getSize(), 3);
  bool failed = false;
  try {
    v->setMax(2);
  } catch (const ZovKSRFailException&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  m.popState();
  m.pushState();
  v->setAbsent();
  failed = false;
  try {
    v->setPresent();
  } catch (const ZovKSRFailException&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  m.popState();
}

TEST(SeqExprOptRange, DemonsRunForRangeAndStatus) {
  SchedFixture f;
  auto* v = f.m.make<ZovsOptRangeVarI>(&f.m, 0, 100);
  int ranges = 0;
  int statuses = 0;
  v->whenRange(f.demon([&] { ++ranges; }));
  v->whenStatus(f.demon([&] {
    ++statuses;
    // A change made while the demons run is processed in a later run.
    if (v->getMax() > 50) v->setMax(50);
  }));
  f.m.leaveEditMode();
  v->setMin(10);
  f.propagate();
  EXPECT_EQ(ranges, 1);
  EXPECT_EQ(statuses, 0);
  v->setPresent();
  f.propagate();
  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(v->getMax(), 50);
  EXPECT_EQ(ranges, 2);
}

// --- making the expressions

TEST(SeqExprMake, ConstantsViewsAndSharedBounds) {
  SeqExprFixture f;
  f.make(3, {5, 7, 5}, {1, 0, -1});
  // An absent interval gives its absent value as a constant.
  ZovKSRIntExpI* c = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[2], 7, 9);
  EXPECT_TRUE(c->isFixed());
  EXPECT_EQ(c->getValue(), 9);
  EXPECT_EQ(f.seq->makeTypeOfPrev(f.xs[2], 0, 4)->getValue(), 4);
  EXPECT_EQ(f.seq->getResource()->getFlags() & ZovsPrecGraphTransitionCtI::AllOptions, 0u);
  f.seq->makeTypeOfPrev(f.xs[1], 4, 3);
  // Default edge and absent values 0 and 0 differ from the special values 4 and 3: a view.
  ZovKSRIntExpI* t = f.seq->makeTypeOfNext(f.xs[0], 0, 0);
  auto* view = dynamic_cast<ZovTransDomainIntVarI*>(t);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(seqExprDomain(f.data(0)->getNextTypeVar()), (V{3, 4, 5, 7}));
  EXPECT_EQ(view->translate(3), 0);
  EXPECT_EQ(view->translate(4), 0);
  EXPECT_EQ(seqExprDomain(view), (V{0, 5, 7}));
  // The special values themselves: the base variable, the same one again.
  EXPECT_EQ(f.seq->makeTypeOfNext(f.xs[0], 4, 3), f.data(0)->getNextTypeVar());
  EXPECT_EQ(f.seq->makeTypeOfNext(f.xs[0], 4, 3), f.data(0)->getNextTypeVar());
  // One bound per kind and interval.
  auto* e1 = static_cast<ZovsTransitionExpI*>(f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], 0, 0));
  auto* e2 = static_cast<ZovsTransitionExpI*>(f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], 1, 2));
  auto* e3 = static_cast<ZovsTransitionExpI*>(f.seq->makeTransitionExpr(ZovsEndOfNext, f.xs[0], 1, 2));
  EXPECT_EQ(e1->getBound(), e2->getBound());
  EXPECT_NE(e1->getBound(), e3->getBound());
  EXPECT_EQ(e1->getBound()->getValue()->getMin(), -kSeqExprTimeMax);
  auto* z = static_cast<ZovsTransitionExpI*>(f.seq->makeTransitionExpr(ZovsSizeOfPrevious, f.xs[1], 1, 2));
  EXPECT_EQ(z->getBound()->getValue()->getMin(), 0);
  EXPECT_EQ(z->getBound()->getValue()->getMax(), kSeqExprTimeMax);
  // The resource's option flags.
  std::uint64_t flags = f.seq->getResource()->getFlags();
  EXPECT_EQ(flags & ZovsPrecGraphTransitionCtI::AllOptions, ZovsPrecGraphTransitionCtI::AllOptions);
}

TEST(SeqExprMake, RangeTypeVariablesUnderTheSearchConfiguration) {
  SeqExprFixture f;
  f.s->setSearchConfiguration(8192);
  f.make(3, {5, 9, 5});
  f.seq->makeTypeOfNext(f.xs[0], 4, 3);
  ZovKSRIntVarI* v = f.data(0)->getNextTypeVar();
  EXPECT_EQ(v->getMin(), 3);
  EXPECT_EQ(v->getMax(), 9);
  EXPECT_EQ(v->getSize(), 7);
}

// --- the neighbour expression's own rules

TEST(SeqExprTransitionExp, EdgeAndAbsentValues) {
  struct Row {
    const char* what;
    std::int64_t lo, hi;
    bool present, canBeLast;
  };
  // startOfNext(seq, a, L = 200, A = 300) on an optional a.
  const Row rows[] = {
      {"excluding the absent value makes a present", 0, 250, true, true},
      {"excluding the edge value: a can no longer be last", 250, 350, false, false},
      {"a window around both changes neither", 0, 400, false, true},
  };
  for (const Row& row : rows) {
    SeqExprFixture f;
    f.make(2, {}, {0, 1});
    auto* e = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], 200, 300);
    f.go();
    EXPECT_EQ(e->getMin(), 10) << row.what;
    EXPECT_EQ(e->getMax(), 300) << row.what;
    f.m.pushState();
    e->setRange(row.lo, row.hi);
    f.propagate();
    EXPECT_EQ(f.xs[0]->isPresent(), row.present) << row.what;
    EXPECT_EQ(ZovsCanBeLast(f.node(0)), row.canBeLast) << row.what;
    f.m.popState();
  }
}

TEST(SeqExprTransitionExp, PresentAndLastTakesTheEdgeValue) {
  SeqExprFixture f;
  f.make(2);
  auto* e = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], 7, 9);
  auto* p = f.seq->makeTransitionExpr(ZovsEndOfPrevious, f.xs[0], -4, 9);
  f.go();
  f.m.pushState();
  f.ct()->rankFirst(f.node(1));
  f.propagate();
  EXPECT_TRUE(e->isFixed());
  EXPECT_EQ(e->getValue(), 7);
  // Its previous interval is the other one: its end range.
  EXPECT_EQ(p->getMin(), 15);
  EXPECT_EQ(p->getMax(), 65);
  f.m.popState();
  EXPECT_TRUE(f.fails([&] { e->setRange(100, 0); }));
}

// --- the rules of the neighbour data

TEST(SeqExprData, RulesOnTypesAndBounds) {
  SeqExprFixture f;
  f.make(4, {5, 6, 7, 8}, {0, -1, 1, 1});
  f.seq->makeTypeOfNext(f.xs[0], 4, 3);
  f.seq->makeTransitionExpr(ZovsEndOfNext, f.xs[0], 0, 0);
  f.go();
  ZovsDemandTransitionData* d = f.data(0);
  ZovsNeighbourHull empty{};
  empty.clear();
  EXPECT_TRUE(d->allCompatible(false, empty));
  // A neighbour that is absent is refused when there is a bound; without bound nor type variable
  // anything is accepted.
  EXPECT_FALSE(d->accepts(false, f.node(1), false));
  EXPECT_TRUE(f.data(2)->accepts(false, f.node(1), false));
  f.m.pushState();
  V before = seqExprDomain(d->getNextTypeVar());
  std::int64_t inside = before[1];
  d->removeType(false, inside, false);
  EXPECT_EQ(seqExprDomain(d->getNextTypeVar()), before);
  d->removeType(false, inside, true);
  EXPECT_FALSE(d->getNextTypeVar()->isInDomain(inside));
  f.m.popState();
  f.m.pushState();
  d->setType(false, 7, true);
  EXPECT_EQ(seqExprDomain(d->getNextTypeVar()), (V{3, 7}));
  f.m.popState();
  // EndOfNext while the interval can still be last: nothing.
  ZovsTransitionBoundI* b = d->findBound(ZovsEndOfNext);
  ASSERT_NE(b, nullptr);
  f.m.pushState();
  b->getValue()->setMax(20);
  std::int64_t endMax = f.xs[0]->getEndMax();
  b->onRangeChange();
  EXPECT_EQ(f.xs[0]->getEndMax(), endMax);
  f.m.popState();
}

TEST(SeqExprData, BoundsFromTheCandidatesHull) {
  SeqExprFixture f;
  f.make(3);
  auto* s = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], 0, 0);
  auto* e = f.seq->makeTransitionExpr(ZovsEndOfNext, f.xs[0], 0, 0);
  auto* l = f.seq->makeTransitionExpr(ZovsLengthOfNext, f.xs[0], 0, 0);
  f.go();
  f.m.pushState();
  ZovsNeighbourHull h{};
  h.clear();
  h.add(f.xs[1]);
  h.add(f.xs[2]);
  f.data(0)->propagateBounds(false, h, true);
  f.propagate();
  // Candidates start in [10, 70] with length 5: the ends follow from the starts. The expressions
  // keep their edge value 0 while the interval can be last.
  auto range = [](ZovsTransitionExpI* x) {
    const ZovsOptRangeVarI* v = x->getBound()->getValue();
    return V{v->getMin(), v->getMax()};
  };
  EXPECT_EQ(range(static_cast<ZovsTransitionExpI*>(s)), (V{10, 70}));
  EXPECT_EQ(range(static_cast<ZovsTransitionExpI*>(e)), (V{15, 75}));
  EXPECT_EQ(range(static_cast<ZovsTransitionExpI*>(l)), (V{5, 5}));
  EXPECT_EQ(s->getMin(), 0);
  EXPECT_EQ(s->getMax(), 70);
  f.m.popState();
}

// --- the transition constraint

TEST(SeqExprTransitionCt, SwitchedOffWithoutExpressions) {
  SeqExprFixture f;
  f.make(3);
  f.go();
  ASSERT_NE(f.tct(), nullptr);
  EXPECT_TRUE(f.tct()->isOff());
  SeqExprFixture g;
  g.make(3);
  g.seq->makeTypeOfNext(g.xs[0], 0, 0);
  g.go();
  EXPECT_FALSE(g.tct()->isOff());
}

TEST(SeqExprTransitionCt, TypeVariablesTellTheGraph) {
  struct Row {
    const char* what;
    std::function<void(ZovKSRIntVarI*, std::int64_t absentType)> change;
    int status;  // 1 present, -1 absent, 0 undecided
    bool last;
  };
  const Row rows[] = {
      {"fixed to the absent marker: absent", [](ZovKSRIntVarI* v, std::int64_t a) { v->setValue(a); }, -1, false},
      {"without the absent marker: present", [](ZovKSRIntVarI* v, std::int64_t a) { v->removeValue(a); }, 1, false},
      {"restricted to none: last", [](ZovKSRIntVarI* v, std::int64_t a) { v->setMin(a + 1), v->setMax(a + 1); }, 1,
       true},
  };
  for (const Row& row : rows) {
    SeqExprFixture f;
    f.make(3, {5, 6, 7}, {0, 1, 1});
    f.seq->makeTypeOfNext(f.xs[0], 4, 3);
    f.go();
    ZovKSRIntVarI* v = f.data(0)->getNextTypeVar();
    f.m.pushState();
    row.change(v, f.data(0)->getAbsentType());
    f.propagate();
    int status = f.xs[0]->isPresent() ? 1 : (f.xs[0]->isAbsent() ? -1 : 0);
    EXPECT_EQ(status, row.status) << row.what;
    if (row.last) {
      EXPECT_TRUE(f.ct()->isLast(f.node(0))) << row.what;
    }
    f.m.popState();
  }
}

TEST(SeqExprTransitionCt, TypesOfTheCandidates) {
  // Two unranked intervals of types 3 and 4: the next of the first is 4 or none, plus the absent
  // marker while it is optional.
  for (int optional = 0; optional < 2; ++optional) {
    SeqExprFixture f;
    f.make(2, {3, 4}, {optional ? 0 : 1, 1});
    f.seq->makeTypeOfNext(f.xs[0], 2, 1);
    f.go();
    EXPECT_EQ(seqExprDomain(f.data(0)->getNextTypeVar()), optional ? V({1, 2, 4}) : V({2, 4}));
  }
}

TEST(SeqExprTransitionCt, ExtendedCountingOfTypes) {
  // f ranked first, a, b, c of type 5, d of type 6, all present: a and b cannot point to type 5,
  // and d only to none; then a and b both point to 6, which has one interval. The counting of the
  // extended level fails it; so does, at every level, the rule that makes d, ranked last as the only
  // interval of type 6, the direct next of both a and b.
  for (int level : {2, 3}) {
    SeqExprFixture f;
    f.make(5, {7, 5, 5, 5, 6});
    f.seq->setExpressionInferenceLevel(level);
    for (std::size_t i = 0; i < 5; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
    f.go();
    bool failed = f.fails([&] {
      f.ct()->rankFirst(f.node(0));
      f.propagate();
      f.data(1)->getNextTypeVar()->removeValue(5);
      f.data(2)->getNextTypeVar()->removeValue(5);
      f.data(4)->getNextTypeVar()->removeValue(5);
      f.data(4)->getNextTypeVar()->removeValue(7);
    });
    EXPECT_TRUE(failed) << level;
  }
}

TEST(SeqExprTransitionCt, ThreeOfATypeAndTwoPointersFail) {
  // f ranked first; a, b and c of type 5, all present, and only f and c can point to type 5.
  SeqExprFixture f;
  f.make(4, {7, 5, 5, 5});
  f.seq->setExpressionInferenceLevel(3);
  for (std::size_t i = 0; i < 4; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
  f.go();
  EXPECT_TRUE(f.fails([&] {
    f.ct()->rankFirst(f.node(0));
    f.propagate();
    f.m.getQueue()->freeze();
    f.data(1)->getNextTypeVar()->removeValue(5);
    f.data(2)->getNextTypeVar()->removeValue(5);
    f.m.getQueue()->unfreeze();
  }));
}

TEST(SeqExprTransitionCt, EveryIntervalOfATypePointedToIsPresent) {
  // f ranked first; y present with its next fixed to type 5, whose only interval x is optional.
  for (int level : {2, 3}) {
    SeqExprFixture f;
    f.make(3, {7, 5, 6}, {1, 0, 1});
    f.seq->setExpressionInferenceLevel(level);
    for (std::size_t i = 0; i < 3; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
    f.go();
    f.m.pushState();
    f.ct()->rankFirst(f.node(0));
    f.propagate();
    f.data(2)->getNextTypeVar()->setValue(5);
    f.propagate();
    EXPECT_EQ(f.xs[1]->isPresent(), level == 3) << level;
    f.m.popState();
  }
}

// --- soundness against every order

struct SeqExprCase {
  std::int64_t n;
  V types;
  V status;
  V prefix;  // intervals ranked first, in order
  V suffix;  // intervals ranked last, in order (the first one ends the sequence)
};

// The expressions of every interval: the two type variables and the eight bounds.
struct SeqExprAll {
  std::vector<ZovKSRIntExpI*> types[2];
  std::vector<ZovKSRIntExpI*> bounds[8];
};

// The value ranges an order gives interval i's expressions: type (or edge or absent value) and the
// neighbour's attribute range.
struct SeqExprValue {
  std::int64_t lo, hi;
};

constexpr std::int64_t kSeqExprEdge = -50;
constexpr std::int64_t kSeqExprAbsent = -60;

SeqExprValue seqExprValueOf(SeqExprFixture& f, const V& order, const std::vector<bool>& in, std::size_t i, int what,
                            bool previous) {
  if (!in[i]) return {kSeqExprAbsent, kSeqExprAbsent};
  auto at = std::find(order.begin(), order.end(), static_cast<std::int64_t>(i));
  std::ptrdiff_t k = at - order.begin();
  std::ptrdiff_t j = previous ? k - 1 : k + 1;
  if (j < 0 || j >= static_cast<std::ptrdiff_t>(order.size())) return {kSeqExprEdge, kSeqExprEdge};
  std::size_t y = static_cast<std::size_t>(order[static_cast<std::size_t>(j)]);
  if (what < 0) {
    std::int64_t t = f.node(y)->getType();
    return {t, t};
  }
  SeqExprValue v{};
  ZovsTransitionBoundI::attributeRange(f.xs[y], what, v.lo, v.hi);
  return v;
}

// Every order of every subset that the statuses and the ranked prefix allow.
void seqExprForEachOrder(const SeqExprCase& c, const std::function<void(const V&, const std::vector<bool>&)>& visit) {
  std::size_t n = static_cast<std::size_t>(c.n);
  for (std::uint64_t mask = 0; mask < (1u << n); ++mask) {
    std::vector<bool> in(n);
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i) {
      in[i] = ((mask >> i) & 1) != 0;
      if ((c.status[i] == 1 && !in[i]) || (c.status[i] == -1 && in[i])) ok = false;
    }
    if (!ok) continue;
    V head;
    V rest;
    V tail;
    for (std::int64_t p : c.prefix)
      if (in[static_cast<std::size_t>(p)]) head.push_back(p);
    for (auto p = c.suffix.rbegin(); p != c.suffix.rend(); ++p)
      if (in[static_cast<std::size_t>(*p)]) tail.push_back(*p);
    auto ranked = [&](std::int64_t i) {
      return std::find(c.prefix.begin(), c.prefix.end(), i) != c.prefix.end() ||
             std::find(c.suffix.begin(), c.suffix.end(), i) != c.suffix.end();
    };
    for (std::size_t i = 0; i < n; ++i)
      if (in[i] && !ranked(static_cast<std::int64_t>(i))) rest.push_back(static_cast<std::int64_t>(i));
    std::sort(rest.begin(), rest.end());
    do {
      V order = head;
      order.insert(order.end(), rest.begin(), rest.end());
      order.insert(order.end(), tail.begin(), tail.end());
      visit(order, in);
    } while (std::next_permutation(rest.begin(), rest.end()));
  }
}

TEST(SeqExprSoundness, EveryOrderKeepsItsValues) {
  std::mt19937_64 rng(125);
  std::int64_t checked = 0;
  std::int64_t exact = 0;
  std::int64_t rankedLast = 0;
  for (std::int64_t n = 1; n <= 5; ++n) {
    for (int trial = 0; trial < 24; ++trial) {
      SeqExprCase c{n, {}, {}, {}, {}};
      for (std::int64_t i = 0; i < n; ++i) {
        c.types.push_back(static_cast<std::int64_t>(rng() % 3) + 1);
        c.status.push_back(static_cast<std::int64_t>(rng() % 4 == 0 ? 0 : 1) - (rng() % 7 == 0 ? 1 : 0));
      }
      V perm(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) perm[static_cast<std::size_t>(i)] = i;
      std::shuffle(perm.begin(), perm.end(), rng);
      // Some intervals ranked first, some of the others ranked last.
      std::size_t ranked = static_cast<std::size_t>(rng() % static_cast<std::uint64_t>(n + 1));
      std::size_t lastCount = static_cast<std::size_t>(rng() % static_cast<std::uint64_t>(n + 1 - ranked));
      c.prefix.assign(perm.begin(), perm.begin() + static_cast<std::ptrdiff_t>(ranked));
      c.suffix.assign(perm.begin() + static_cast<std::ptrdiff_t>(ranked),
                      perm.begin() + static_cast<std::ptrdiff_t>(ranked + lastCount));
      SeqExprFixture f;
      V all(static_cast<std::size_t>(n), 0);
      f.make(n, c.types, all);
      f.seq->setExpressionInferenceLevel(static_cast<int>(rng() % 2) + 2);
      SeqExprAll e;
      for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        e.types[0].push_back(f.seq->makeTypeOfNext(f.xs[i], kSeqExprEdge, kSeqExprAbsent));
        e.types[1].push_back(f.seq->makeTypeOfPrev(f.xs[i], kSeqExprEdge, kSeqExprAbsent));
        for (std::int32_t k = 0; k < 8; ++k)
          e.bounds[k].push_back(f.seq->makeTransitionExpr(k, f.xs[i], kSeqExprEdge, kSeqExprAbsent));
      }
      f.go();
      bool failed = false;
      try {
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          if (c.status[i] == 1) f.xs[i]->setPresence(true, 10, 32);
          if (c.status[i] == -1) f.xs[i]->setPresence(false, 10, 32);
          f.propagate();
        }
        // The ranks asked for, first ones then last ones; a node the propagation ranked on its own
        // ends the decisions (a search would not rank it). The case keeps the ranks applied.
        V applied[2];
        auto rankedElsewhere = [&] {
          for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const auto x = static_cast<std::int64_t>(i);
            if (f.xs[i]->isAbsent() || !ZovsIsRanked(f.node(i))) continue;
            if (std::find(applied[0].begin(), applied[0].end(), x) == applied[0].end() &&
                std::find(applied[1].begin(), applied[1].end(), x) == applied[1].end())
              return true;
          }
          return false;
        };
        for (int end = 0; end < 2; ++end) {
          V& ranks = end == 0 ? c.prefix : c.suffix;
          const V wanted = ranks;
          ranks.clear();
          for (std::int64_t p : wanted) {
            ZovsDemandI* d = f.node(static_cast<std::size_t>(p));
            if (!f.xs[static_cast<std::size_t>(p)]->isAbsent()) {
              if (ZovsIsRanked(d) || rankedElsewhere()) break;
              ranks.push_back(p);
              applied[end].push_back(p);
              if (end == 0)
                f.ct()->rankFirst(d);
              else
                f.ct()->rankLastInDecision(d, f.ct()->nextFreeLastPosition(), 32);
              f.propagate();
              continue;
            }
            ranks.push_back(p);
            applied[end].push_back(p);
          }
        }
        const V& appliedLast = c.suffix;
        rankedLast += static_cast<std::int64_t>(appliedLast.size());
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      std::string desc;
      for (std::int64_t i = 0; i < n; ++i)
        desc += " " + std::to_string(c.status[static_cast<std::size_t>(i)]) + "/" +
                std::to_string(c.types[static_cast<std::size_t>(i)]);
      desc += " prefix";
      for (std::int64_t p : c.prefix) desc += " " + std::to_string(p);
      desc += " suffix";
      for (std::int64_t p : c.suffix) desc += " " + std::to_string(p);
      std::int64_t orders = 0;
      seqExprForEachOrder(c, [&](const V& order, const std::vector<bool>& in) {
        ++orders;
        ASSERT_FALSE(failed) << "n " << n << " trial " << trial << desc;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          for (int side = 0; side < 2; ++side) {
            SeqExprValue t = seqExprValueOf(f, order, in, i, -1, side == 1);
            ASSERT_TRUE(static_cast<ZovKSRIntVarI*>(e.types[side][i])->isInDomain(t.lo))
                << "n " << n << " trial " << trial << " interval " << i << " side " << side << " type " << t.lo;
          }
          for (std::int32_t k = 0; k < 8; ++k) {
            SeqExprValue v = seqExprValueOf(f, order, in, i, k & 3, k >= 4);
            ASSERT_LE(e.bounds[k][i]->getMin(), v.lo) << "n " << n << " trial " << trial << " kind " << k;
            ASSERT_GE(e.bounds[k][i]->getMax(), v.hi) << "n " << n << " trial " << trial << " kind " << k;
          }
        }
        ++checked;
      });
      // A fully decided order: every expression is exact.
      if (!failed && orders == 1) {
        seqExprForEachOrder(c, [&](const V& order, const std::vector<bool>& in) {
          bool decided = true;
          for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            if (!f.xs[i]->isStatusFixed()) decided = false;
          if (!decided) return;
          ++exact;
          for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            for (int side = 0; side < 2; ++side) {
              SeqExprValue t = seqExprValueOf(f, order, in, i, -1, side == 1);
              EXPECT_TRUE(e.types[side][i]->isFixed()) << "n " << n << " trial " << trial;
              EXPECT_EQ(e.types[side][i]->getMin(), t.lo) << "n " << n << " trial " << trial;
            }
            for (std::int32_t k = 0; k < 8; ++k) {
              SeqExprValue v = seqExprValueOf(f, order, in, i, k & 3, k >= 4);
              EXPECT_EQ(e.bounds[k][i]->getMin(), v.lo) << "n " << n << " trial " << trial << " kind " << k;
              EXPECT_EQ(e.bounds[k][i]->getMax(), v.hi) << "n " << n << " trial " << trial << " kind " << k;
            }
          }
        });
      }
      if (orders == 0) {
        EXPECT_TRUE(failed) << "n " << n << " trial " << trial;
      }
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(exact, 20);
  EXPECT_GT(rankedLast, 20);
}

}  // namespace

namespace {

TEST(SeqExprTransitionCt, ATightTypeFixesItsPointers) {
  // f ranked first; a and b of type 5, c of type 6, all present. Only a can point to type 6, which
  // has one present interval: at the extended level a's next is fixed to 6.
  for (int level : {2, 3}) {
    SeqExprFixture f;
    f.make(4, {7, 5, 5, 6});
    f.seq->setExpressionInferenceLevel(level);
    for (std::size_t i = 0; i < 4; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
    f.go();
    f.m.pushState();
    f.ct()->rankFirst(f.node(0));
    f.propagate();
    f.m.getQueue()->freeze();
    f.data(0)->getNextTypeVar()->removeValue(6);
    f.data(2)->getNextTypeVar()->removeValue(6);
    f.data(3)->getNextTypeVar()->removeValue(6);
    f.m.getQueue()->unfreeze();
    f.propagate();
    const ZovKSRIntVarI* next = f.data(1)->getNextTypeVar();
    if (level == 3) {
      EXPECT_EQ(seqExprDomain(next), V({6}));
    } else {
      EXPECT_TRUE(next->isInDomain(5)) << level;
    }
    f.m.popState();
  }
}

}  // namespace

namespace {

TEST(SeqExprTransitionCt, TheEndOfTheFirstChainPrunesWhatCannotFollowIt) {
  // f ranked first, present, of type 7; a (type 5) and b (type 6) unranked. Once f's next cannot
  // be of type 5, a cannot be ranked first next.
  {
    SeqExprFixture f;
    f.make(3, {7, 5, 6});
    for (std::size_t i = 0; i < 3; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
    f.go();
    f.m.pushState();
    f.ct()->rankFirst(f.node(0));
    f.propagate();
    EXPECT_TRUE(f.ct()->getGraph()->node(f.node(1)->getNodeIndex())->canBeFirst());
    f.data(0)->getNextTypeVar()->removeValue(5);
    f.propagate();
    EXPECT_FALSE(f.ct()->getGraph()->node(f.node(1)->getNodeIndex())->canBeFirst());
    f.m.popState();
  }
  // f ranked first; x (type 5, optional) then y (type 6) ranked last: with no unranked node, once
  // f's next cannot be of type 5, x is absent.
  {
    SeqExprFixture f;
    f.make(3, {7, 5, 6}, {1, 0, 1});
    for (std::size_t i = 0; i < 3; ++i) f.seq->makeTypeOfNext(f.xs[i], 4, 3);
    f.go();
    f.m.pushState();
    f.ct()->rankFirst(f.node(0));
    f.seq->setNext(f.xs[2], nullptr);
    f.seq->setNext(f.xs[1], f.xs[2]);
    f.propagate();
    EXPECT_FALSE(f.xs[1]->isStatusFixed());
    f.data(0)->getNextTypeVar()->removeValue(5);
    f.propagate();
    EXPECT_TRUE(f.xs[1]->isAbsent());
    f.m.popState();
  }
}

}  // namespace

namespace {

// --- the unranked nodes as a whole

TEST(SeqExprTransitionCt, ANodeThatAcceptsNoBoundaryNodeCannotBeLast) {
  // a (type 3) and b (type 4) unranked, c (type 5) ranked last: once a's next cannot be of type 5,
  // a cannot be the last unranked node; on the previous side b, whose previous cannot be 3, cannot
  // be the first unranked node after d (type 6) ranked first.
  for (int level : {1, 2, 3}) {
    SeqExprFixture f;
    f.make(4, {3, 4, 5, 6});
    f.seq->setExpressionInferenceLevel(level);
    for (std::size_t i = 0; i < 4; ++i) {
      f.seq->makeTypeOfNext(f.xs[i], 2, 1);
      f.seq->makeTypeOfPrev(f.xs[i], 2, 1);
    }
    f.go();
    f.m.pushState();
    f.seq->setNext(f.xs[2], nullptr);
    f.ct()->rankFirst(f.node(3));
    f.propagate();
    const ZovsPrecGraphI* g = f.ct()->getGraph();
    ASSERT_TRUE(g->node(f.node(0)->getNodeIndex())->canBeLast()) << level;
    ASSERT_TRUE(g->node(f.node(1)->getNodeIndex())->canBeFirst()) << level;
    f.data(0)->getNextTypeVar()->removeValue(5);
    f.data(1)->getPrevTypeVar()->removeValue(6);
    f.propagate();
    EXPECT_FALSE(g->node(f.node(0)->getNodeIndex())->canBeLast()) << level;
    EXPECT_FALSE(g->node(f.node(1)->getNodeIndex())->canBeFirst()) << level;
    f.m.popState();
  }
}

TEST(SeqExprTransitionCt, AFixedTypeOnlyOneBoundaryNodeHasMakesItTheNext) {
  // a (type 3) and b (type 4) unranked, c (type 5) ranked last: a's next fixed to 5 ranks a just
  // before c.
  SeqExprFixture f;
  f.make(3, {3, 4, 5});
  for (std::size_t i = 0; i < 3; ++i) f.seq->makeTypeOfNext(f.xs[i], 2, 1);
  f.go();
  f.m.pushState();
  f.seq->setNext(f.xs[2], nullptr);
  f.propagate();
  ASSERT_FALSE(ZovsIsRanked(f.node(0)));
  f.data(0)->getNextTypeVar()->setValue(5);
  f.propagate();
  EXPECT_TRUE(f.ct()->getGraph()->node(f.node(0)->getNodeIndex())->isRankedLast());
  EXPECT_TRUE(f.ct()->isKnownBefore(f.node(0), f.node(2)));
  f.m.popState();
}

TEST(SeqExprTransitionCt, PossibleTypesAndTheirRange) {
  // Types 3, 4 and 5, all present. Once the interval of type 5 is ranked first, no unranked node
  // can have 5 as its next: at the medium level 5 leaves the possible next types (and the range of
  // next types is not kept); below it, without bounds of next, the range of next types ends at 4.
  // The previous side keeps every type (5 is a previous).
  for (int level : {1, 2, 3}) {
    SeqExprFixture f;
    f.make(3, {3, 4, 5});
    f.seq->setExpressionInferenceLevel(level);
    for (std::size_t i = 0; i < 3; ++i) {
      f.seq->makeTypeOfNext(f.xs[i], 2, 1);
      f.seq->makeTypeOfPrev(f.xs[i], 2, 1);
    }
    f.go();
    ZovsPrecGraphTransitionCtI* t = f.tct();
    EXPECT_EQ(t->getPossibleTypes(false) != nullptr, level >= 2);
    EXPECT_EQ(t->getTypeRangeMin(false), 2);
    EXPECT_EQ(t->getTypeRangeMax(false), 5);
    f.m.pushState();
    f.ct()->rankFirst(f.node(2));
    f.propagate();
    EXPECT_EQ(t->getTypeRangeMax(false), level == 1 ? 4 : 5) << level;
    EXPECT_EQ(t->getTypeRangeMax(true), 5) << level;
    if (level >= 2) {
      EXPECT_FALSE(t->getPossibleTypes(false)->contains(5));
      EXPECT_TRUE(t->getPossibleTypes(false)->contains(4));
      EXPECT_TRUE(t->getPossibleTypes(true)->contains(5));
    }
    f.m.popState();
    EXPECT_EQ(t->getTypeRangeMax(false), 5) << level;
    if (level >= 2) {
      EXPECT_TRUE(t->getPossibleTypes(false)->contains(5));
    }
  }
}

// --- a search over presences and ranks finds exactly the enumerated orders

struct SeqExprSearchCase {
  V types;
  V status;
  // Values taken out of a type expression before the search: interval, side (0 next, 1 previous),
  // value (in the expressions' values: a type, the edge or the absent value).
  std::vector<std::array<std::int64_t, 3>> removed;
};

using SeqExprSolution = std::pair<std::vector<bool>, V>;

struct SeqExprSearch {
  SeqExprFixture& f;
  SeqExprAll& e;
  // 0 ranks first, 1 ranks last, 2 alternates between the two ends.
  int mode = 0;
  std::vector<SeqExprSolution> found;
  bool wrong = false;
  bool ranksFirst = false;
  std::size_t n() const { return f.xs.size(); }
  // The order of a leaf: the ranked-first chain, then the ranked-last chain, present nodes only.
  V order() const {
    const ZovsPrecGraphI* g = f.ct()->getGraph();
    std::vector<std::pair<std::int64_t, std::int64_t>> firsts, lasts;
    for (std::size_t i = 0; i < n(); ++i) {
      if (!f.xs[i]->isPresent()) continue;
      const ZovsPrecGraphNode* node = g->node(f.seq->getNode(f.xs[i])->getNodeIndex());
      if (node->isRankedFirst()) firsts.emplace_back(node->rank(), static_cast<std::int64_t>(i));
      if (node->isRankedLast()) lasts.emplace_back(-node->rank(), static_cast<std::int64_t>(i));
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(lasts.begin(), lasts.end());
    V out;
    for (auto& p : firsts) out.push_back(p.second);
    for (auto& p : lasts) out.push_back(p.second);
    return out;
  }
  void leaf() {
    std::vector<bool> in(n());
    for (std::size_t i = 0; i < n(); ++i) in[i] = f.xs[i]->isPresent();
    V o = order();
    for (std::size_t i = 0; i < n(); ++i)
      for (int side = 0; side < 2; ++side) {
        SeqExprValue t = seqExprValueOf(f, o, in, i, -1, side == 1);
        if (!e.types[side][i]->isFixed() || e.types[side][i]->getMin() != t.lo) wrong = true;
      }
    found.emplace_back(in, o);
  }
  // Branches on the first undecided presence, then ranks first each unranked present node.
  // Branches on the first undecided presence.
  bool decidePresence() {
    for (std::size_t i = 0; i < n(); ++i) {
      if (f.xs[i]->isStatusFixed()) continue;
      for (bool present : {true, false}) step([&] { f.xs[i]->setPresence(present, 10, 32); });
      return true;
    }
    return false;
  }
  // Branches on the presences, then ranks each unranked present node (with ranksFirst, ranks the
  // intervals that are not absent first and decides the presences at the end).
  void run() {
    if (!ranksFirst && decidePresence()) return;
    bool open = false;
    std::size_t ranked = 0;
    for (std::size_t i = 0; i < n(); ++i)
      if (!f.xs[i]->isAbsent() && ZovsIsRanked(f.seq->getNode(f.xs[i]))) ++ranked;
    const bool last = mode == 1 || (mode == 2 && ranked % 2 == 1);
    for (std::size_t i = 0; i < n(); ++i) {
      ZovsDemandI* d = f.seq->getNode(f.xs[i]);
      if (f.xs[i]->isAbsent() || ZovsIsRanked(d)) continue;
      open = true;
      const ZovsPrecGraphNode* node = f.ct()->getGraph()->node(d->getNodeIndex());
      if (last ? !node->canBeLast() : !node->canBeFirst()) continue;
      if (last)
        step([&] { f.ct()->rankLastInDecision(d, f.ct()->nextFreeLastPosition(), 32); });
      else
        step([&] { f.ct()->rankFirst(d); });
    }
    if (!open && !decidePresence()) leaf();
  }
  template <class Change>
  void step(Change change) {
    f.m.pushState();
    bool ok = true;
    try {
      change();
      f.propagate();
    } catch (const ZovKSRFailException&) {
      ok = false;
    }
    if (ok) run();
    f.m.popState();
  }
};

// Every order the statuses allow whose neighbours' types avoid the removed values, against a search
// at every level, from each end of ranking, with and without the neighbours' bound expressions,
// deciding the presences before the ranks and after them. Returns the number of orders.
std::int64_t seqExprCheckSearch(const SeqExprSearchCase& c, const std::string& what) {
  const auto n = static_cast<std::int64_t>(c.types.size());
  std::vector<SeqExprSolution> expected;
  {
    SeqExprFixture ref;
    ref.make(n, c.types, V(static_cast<std::size_t>(n), 0));
    seqExprForEachOrder(SeqExprCase{n, c.types, c.status, {}, {}}, [&](const V& order, const std::vector<bool>& in) {
      for (const auto& r : c.removed)
        if (seqExprValueOf(ref, order, in, static_cast<std::size_t>(r[0]), -1, r[1] == 1).lo == r[2]) return;
      expected.emplace_back(in, order);
    });
  }
  std::sort(expected.begin(), expected.end());
  for (int run = 0; run < 36; ++run) {
    const int level = run % 3 + 1;
    const int mode = run / 3 % 3;
    const bool bounds = run % 18 >= 9;
    SeqExprFixture f;
    f.make(n, c.types, V(static_cast<std::size_t>(n), 0));
    f.seq->setExpressionInferenceLevel(level);
    SeqExprAll e;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      e.types[0].push_back(f.seq->makeTypeOfNext(f.xs[i], kSeqExprEdge, kSeqExprAbsent));
      e.types[1].push_back(f.seq->makeTypeOfPrev(f.xs[i], kSeqExprEdge, kSeqExprAbsent));
      for (std::int32_t k = 0; k < 8 && bounds; ++k)
        e.bounds[k].push_back(f.seq->makeTransitionExpr(k, f.xs[i], kSeqExprEdge, kSeqExprAbsent));
    }
    f.go();
    SeqExprSearch search{f, e, mode, {}, false, run >= 18};
    search.step([&] {
      for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
        if (c.status[i] != 0) f.xs[i]->setPresence(c.status[i] == 1, 10, 32);
      for (const auto& r : c.removed)
        static_cast<ZovKSRIntVarI*>(e.types[r[1]][static_cast<std::size_t>(r[0])])->removeValue(r[2]);
    });
    std::sort(search.found.begin(), search.found.end());
    // Ranked while optional, an interval found absent later leaves the same solution once per place.
    search.found.erase(std::unique(search.found.begin(), search.found.end()), search.found.end());
    EXPECT_FALSE(search.wrong) << what << " run " << run;
    EXPECT_EQ(search.found, expected) << what << " run " << run;
  }
  return static_cast<std::int64_t>(expected.size());
}

TEST(SeqExprSoundness, ASearchFindsExactlyTheEnumeratedOrders) {
  const SeqExprSearchCase cases[] = {
      {{1, 2, 3}, {1, 1, 1}, {{0, 0, 3}}},
      {{1, 2, 3}, {1, 0, 1}, {{0, 0, 2}, {2, 1, 1}}},
      {{1, 1, 2}, {1, 1, 1}, {{2, 0, kSeqExprEdge}, {0, 0, 2}}},
      {{1, 2, 2, 3}, {1, 1, 0, 1}, {{0, 0, 2}, {3, 1, 2}}},
      {{1, 2, 3, 1}, {1, 1, 1, 1}, {{1, 0, 1}, {1, 0, 3}, {2, 1, kSeqExprEdge}}},
      {{2, 2, 2, 1}, {1, 0, 0, 1}, {{3, 0, kSeqExprEdge}, {3, 1, kSeqExprEdge}}},
      {{1, 2, 3, 2}, {1, 1, 1, 0}, {{0, 0, kSeqExprAbsent}, {0, 0, 2}, {1, 1, 1}, {2, 0, kSeqExprEdge}}},
      {{3, 1, 2, 3}, {0, 0, 1, 1}, {{2, 0, 3}, {2, 1, 3}, {0, 0, kSeqExprAbsent}}},
      {{1, 2, 3}, {1, 0, 1}, {{0, 0, 3}}},
      {{1, 2, 3, 4}, {1, 0, 1, 1}, {{2, 1, 1}, {3, 0, 2}}},
      // The only interval that can precede a ranked one, ranked before it, becomes absent.
      {{2, 2, 1}, {0, 0, 0}, {{0, 0, 1}, {0, 1, kSeqExprEdge}}},
  };
  std::int64_t total = 0;
  for (std::size_t ci = 0; ci < std::size(cases); ++ci)
    total += seqExprCheckSearch(cases[ci], "case " + std::to_string(ci));
  EXPECT_GT(total, 20);
}

// Drawn cases of two to five intervals: types, optional intervals and removed type values.
TEST(SeqExprSoundness, ASearchOverDrawnCasesFindsExactlyTheEnumeratedOrders) {
  std::mt19937_64 rng(18218282558795571875ULL);
  std::int64_t total = 0;
  for (int ci = 0; ci < 16; ++ci) {
    SeqExprSearchCase c;
    const auto n = static_cast<std::int64_t>(rng() % 4) + 2;
    for (std::int64_t i = 0; i < n; ++i) {
      c.types.push_back(static_cast<std::int64_t>(rng() % 3) + 1);
      c.status.push_back(static_cast<std::int64_t>(rng() % 3 == 0 ? 0 : 1));
    }
    const int k = static_cast<int>(rng() % 5);
    for (int r = 0; r < k; ++r) {
      auto v = static_cast<std::int64_t>(rng() % 5);
      v = v == 0 ? kSeqExprEdge : v == 4 ? kSeqExprAbsent : v;
      c.removed.push_back(
          {static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)), static_cast<std::int64_t>(rng() % 2), v});
    }
    total += seqExprCheckSearch(c, "drawn case " + std::to_string(ci));
  }
  EXPECT_GT(total, 100);
}

}  // namespace

namespace {

// Lengths 5; x0 starts in [0, 50], x1 in [10, 60], x2 in [20, 70], all present and unranked. The
// next of x2 is x0 or x1. Once x0 and x1 start at 30 at the latest, the candidates shared by the
// unranked nodes, read without x2 (whose own window is the widest), bound startOfNext(x2) to
// [0, 30] and endOfPrev(x2) to [5, 35].
TEST(SeqExprTransitionCt, AnUnrankedNodeIsNotItsOwnCandidate) {
  for (int level : {1, 2, 3}) {
    SeqExprFixture f;
    f.make(3);
    f.seq->setExpressionInferenceLevel(level);
    auto* next = static_cast<ZovsTransitionExpI*>(
        f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[2], kSeqExprEdge, kSeqExprAbsent));
    auto* prev = static_cast<ZovsTransitionExpI*>(
        f.seq->makeTransitionExpr(ZovsEndOfPrevious, f.xs[2], kSeqExprEdge, kSeqExprAbsent));
    f.go();
    f.propagate();
    auto range = [](ZovsTransitionExpI* x) {
      const ZovsOptRangeVarI* v = x->getBound()->getValue();
      return V{v->getMin(), v->getMax()};
    };
    EXPECT_EQ(range(next), (V{0, 60})) << level;
    f.xs[0]->setStartMax(30, 5, 32);
    f.xs[1]->setStartMax(30, 5, 32);
    f.propagate();
    EXPECT_EQ(range(next), (V{0, 30})) << level;
    EXPECT_EQ(range(prev), (V{5, 35})) << level;
  }
}

// x0 and x1 present and unranked, x1 recorded as the direct next of x0 (x2 an unranked candidate
// as well). startOfNext(x0) narrowed to [30, 40] narrows x1's start at once, from the reaction to
// the expression alone; x2, only a candidate, keeps its window. The other way, x1's start narrowed
// to [32, 36] narrows startOfNext(x0), which the candidates shared by the unranked nodes would not.
TEST(SeqExprTransitionCt, TheRecordedDirectNextOfAnUnrankedNodeFollowsItsBounds) {
  for (int way = 0; way < 2; ++way) {
    SeqExprFixture f;
    f.make(3);
    auto* next = static_cast<ZovsTransitionExpI*>(
        f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], kSeqExprEdge, kSeqExprAbsent));
    auto* prev = static_cast<ZovsTransitionExpI*>(
        f.seq->makeTransitionExpr(ZovsStartOfPrevious, f.xs[1], kSeqExprEdge, kSeqExprAbsent));
    f.go();
    f.ct()->setNext(f.node(0), f.node(1));
    f.propagate();
    ASSERT_FALSE(ZovsIsRanked(f.node(0)));
    ASSERT_FALSE(ZovsIsRanked(f.node(1)));
    const Window x2 = windowOf(f.xs[2]);
    if (way == 0) {
      next->getBound()->getValue()->setRange(30, 40);
      f.tct()->boundRangeChanged(next->getBound());
      EXPECT_EQ(f.xs[1]->getStartMin(), 30);
      EXPECT_EQ(f.xs[1]->getStartMax(), 40);
      f.propagate();
      EXPECT_EQ(windowOf(f.xs[2]), x2);
    } else {
      f.xs[1]->setStartRange(32, 36, 4, 32);
      f.propagate();
      EXPECT_EQ(next->getBound()->getValue()->getMin(), 32);
      EXPECT_EQ(next->getBound()->getValue()->getMax(), 36);
      // And x0, x1's recorded direct previous, narrowed to start in [5, 8]: startOfPrev(x1).
      f.xs[0]->setStartRange(5, 8, 4, 32);
      f.propagate();
      EXPECT_EQ(prev->getBound()->getValue()->getMin(), 5);
      EXPECT_EQ(prev->getBound()->getValue()->getMax(), 8);
    }
  }
}

TEST(SeqExprTransitionCt, PresentUnrankedNodesBoundTheNeighbourOfAChainEnd) {
  // Lengths 5; x0 starts in [0, 50], x1 in [10, 60], x2 in [20, 70], all present, with a
  // no-overlap. x0 ranked first: its next is x1 (start at most 60) or x2, which then starts at
  // most 55 so that x1 follows it: startOfNext(x0) is at most 60, not 70. x2 ranked last: its
  // previous is x1 (end at least 15) or x0 behind x1 (end at least 20): endOfPrev(x2) is at least
  // 15, not 5. Each bound is reached by an order, so the bounds are exact.
  for (int level : {1, 2, 3}) {
    for (int side = 0; side < 2; ++side) {
      SeqExprFixture f;
      f.make(3);
      f.seq->setExpressionInferenceLevel(level);
      f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, nullptr, nullptr));
      ZovKSRIntExpI* next = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], kSeqExprEdge, kSeqExprAbsent);
      ZovKSRIntExpI* prev = f.seq->makeTransitionExpr(ZovsEndOfPrevious, f.xs[2], kSeqExprEdge, kSeqExprAbsent);
      f.go();
      f.ct()->setGraphOnly(false);
      f.m.pushState();
      if (side == 0) {
        f.ct()->rankFirst(f.node(0));
        f.propagate();
        EXPECT_EQ(next->getMax(), 60) << level;
        EXPECT_EQ(next->getMin(), 10) << level;
      } else {
        f.seq->setNext(f.xs[2], nullptr);
        f.propagate();
        EXPECT_EQ(prev->getMin(), 15) << level;
        EXPECT_EQ(prev->getMax(), 65) << level;
      }
      f.m.popState();
    }
  }
}

}  // namespace

namespace {

TEST(SeqExprTransitionCt, AnOptionalNeighbourBeforeAnUnacceptableOneIsPresent) {
  // x0 (type 5) present, x1 (type 6) optional, x2 (type 7) present, in this order. Next side: x0
  // and x1 ranked first (x2, the last unranked node, follows); once x0's next cannot be of type 7,
  // x1 is present. Previous side: the three ranked last, with w (type 8) before them; once x2's
  // previous cannot be of type 5, x1 is present.
  for (int side = 0; side < 2; ++side) {
    for (int level : {1, 2, 3}) {
      SeqExprFixture f;
      const std::size_t n = side == 0 ? 3 : 4;
      f.make(static_cast<std::int64_t>(n), {5, 6, 7, 8}, {1, 0, 1, 1});
      f.seq->setExpressionInferenceLevel(level);
      for (std::size_t i = 0; i < n; ++i) {
        f.seq->makeTypeOfNext(f.xs[i], 4, 3);
        f.seq->makeTypeOfPrev(f.xs[i], 4, 3);
      }
      f.go();
      f.m.pushState();
      ZovsPrecGraphCtI* ct = f.ct();
      if (side == 0) {
        ct->rankFirst(f.node(0));
        ct->rankFirst(f.node(1));
      } else {
        ct->rankLastInDecision(f.node(2), ct->nextFreeLastPosition(), 32);
        ct->rankLastInDecision(f.node(1), ct->nextFreeLastPosition(), 32);
        ct->rankLastInDecision(f.node(0), ct->nextFreeLastPosition(), 32);
      }
      f.propagate();
      ASSERT_FALSE(f.xs[1]->isStatusFixed()) << side << " " << level;
      if (side == 0)
        f.data(0)->getNextTypeVar()->removeValue(7);
      else
        f.data(2)->getPrevTypeVar()->removeValue(5);
      f.propagate();
      EXPECT_TRUE(f.xs[1]->isPresent()) << side << " " << level;
      f.m.popState();
    }
  }
}

}  // namespace

namespace {

// --- the bounds of neighbours with a no-overlap, against every schedule of small intervals

struct SeqExprTimedCase {
  V status;
  V prefix;  // ranked first, in order
  // Ranges given to bound expressions: interval, kind, lo, hi.
  std::vector<std::array<std::int64_t, 4>> ranges;
};

constexpr std::int64_t kSeqExprTimedLength = 2;
constexpr std::int64_t kSeqExprTimedLatest = 6;

// The value of bound kind k of interval i in a schedule (starts, -1 for absent).
std::int64_t seqExprTimedValue(const V& starts, std::size_t i, std::int32_t k) {
  if (starts[i] < 0) return kSeqExprAbsent;
  const bool previous = k >= 4;
  std::int64_t best = -1;
  for (std::size_t j = 0; j < starts.size(); ++j) {
    if (j == i || starts[j] < 0) continue;
    bool side = previous ? starts[j] < starts[i] : starts[j] > starts[i];
    if (!side) continue;
    if (best < 0 || (previous ? starts[j] > starts[best] : starts[j] < starts[best]))
      best = static_cast<std::int64_t>(j);
  }
  if (best < 0) return kSeqExprEdge;
  std::int64_t s = starts[static_cast<std::size_t>(best)];
  switch (k & 3) {
    case 0:
      return s;
    case 1:
      return s + kSeqExprTimedLength;
    default:
      return kSeqExprTimedLength;
  }
}

TEST(SeqExprSoundness, EveryScheduleKeepsItsNeighbourBounds) {
  const SeqExprTimedCase cases[] = {
      {{1, 1, 1}, {0}, {}},
      {{1, 1, 1}, {0}, {{0, ZovsStartOfNext, -60, 3}}},
      {{1, 0, 1}, {0}, {{2, ZovsEndOfPrevious, -60, 4}}},
      {{1, 1, 0}, {1, 2}, {{1, ZovsStartOfNext, 3, 6}}},
      {{1, 1, 1, 1}, {2}, {{2, ZovsStartOfNext, -60, 4}, {3, ZovsEndOfPrevious, 5, 8}}},
      {{0, 1, 1, 0}, {1, 0}, {{1, ZovsEndOfNext, -60, 5}}},
      {{1, 1, 1, 1}, {3, 1}, {{1, ZovsStartOfNext, 4, 4}}},
  };
  std::int64_t schedules = 0;
  for (std::size_t ci = 0; ci < std::size(cases); ++ci) {
    const SeqExprTimedCase& c = cases[ci];
    const std::size_t n = c.status.size();
    for (int level : {1, 2, 3}) {
      SchedFixture f;
      auto* seq = f.m.make<ZovsSequenceI>(f.s, static_cast<std::int64_t>(n), false);
      std::vector<ZovsIntervalVarI*> xs;
      for (std::size_t i = 0; i < n; ++i) {
        xs.push_back(f.interval(0, kSeqExprTimedLatest, kSeqExprTimedLength, kSeqExprTimedLength, kSeqExprTimedLength,
                                kSeqExprTimedLatest + kSeqExprTimedLength, c.status[i] == 1, true));
        seq->setInterval(static_cast<std::int64_t>(i), xs.back(), static_cast<std::int64_t>(i) + 1,
                         static_cast<std::int64_t>(i) + 1);
      }
      seq->setExpressionInferenceLevel(level);
      f.m.add(f.m.make<ZovsNoOverlapI>(f.s, seq, nullptr, nullptr));
      std::vector<ZovKSRIntExpI*> bounds[8];
      for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t k = 0; k < 8; ++k)
          bounds[k].push_back(seq->makeTransitionExpr(k, xs[i], kSeqExprEdge, kSeqExprAbsent));
      seq->closeIntervalSet();
      auto* graph = static_cast<ZovsPrecGraphCtI*>(seq->getResource()->getPrecGraphCt(false));
      bool failed = false;
      try {
        f.start();
        graph->setGraphOnly(false);
        for (const auto& r : c.ranges) bounds[r[1]][static_cast<std::size_t>(r[0])]->setRange(r[2], r[3]);
        f.propagate();
        for (std::int64_t p : c.prefix) {
          ZovsDemandI* d = seq->getNode(xs[static_cast<std::size_t>(p)]);
          if (!ZovsIsRanked(d)) graph->rankFirst(d);
          f.propagate();
        }
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      // Every schedule: presence by the statuses, starts in [0, latest], no overlap, the prefix
      // first in its order, the given ranges met.
      V starts(n, -1);
      std::function<void(std::size_t)> visit = [&](std::size_t i) {
        if (i < n) {
          if (c.status[i] != 1) {
            starts[i] = -1;
            visit(i + 1);
          }
          for (std::int64_t s = 0; s <= kSeqExprTimedLatest; ++s) {
            starts[i] = s;
            visit(i + 1);
          }
          return;
        }
        for (std::size_t a = 0; a < n; ++a)
          for (std::size_t b = a + 1; b < n; ++b)
            if (starts[a] >= 0 && starts[b] >= 0 && std::abs(starts[a] - starts[b]) < kSeqExprTimedLength) return;
        // The present prefix intervals come first, in their order.
        std::int64_t before = -1;
        for (std::int64_t p : c.prefix) {
          std::int64_t s = starts[static_cast<std::size_t>(p)];
          if (s < 0) continue;
          if (s < before) return;
          for (std::size_t j = 0; j < n; ++j)
            if (starts[j] >= 0 && starts[j] < s &&
                std::find(c.prefix.begin(), c.prefix.end(), static_cast<std::int64_t>(j)) == c.prefix.end())
              return;
          before = s;
        }
        for (const auto& r : c.ranges) {
          std::int64_t v = seqExprTimedValue(starts, static_cast<std::size_t>(r[0]), static_cast<std::int32_t>(r[1]));
          if (v < r[2] || v > r[3]) return;
        }
        ++schedules;
        ASSERT_FALSE(failed) << "case " << ci << " level " << level;
        for (std::size_t j = 0; j < n; ++j) {
          if (starts[j] < 0) {
            ASSERT_FALSE(xs[j]->isPresent()) << "case " << ci << " level " << level << " interval " << j;
            continue;
          }
          ASSERT_FALSE(xs[j]->isAbsent()) << "case " << ci << " level " << level << " interval " << j;
          ASSERT_LE(xs[j]->getStartMin(), starts[j]) << "case " << ci << " level " << level << " interval " << j;
          ASSERT_GE(xs[j]->getStartMax(), starts[j]) << "case " << ci << " level " << level << " interval " << j;
        }
        for (std::size_t j = 0; j < n; ++j)
          for (std::int32_t k = 0; k < 8; ++k) {
            std::int64_t v = seqExprTimedValue(starts, j, k);
            ASSERT_LE(bounds[k][j]->getMin(), v)
                << "case " << ci << " level " << level << " interval " << j << " kind " << k;
            ASSERT_GE(bounds[k][j]->getMax(), v)
                << "case " << ci << " level " << level << " interval " << j << " kind " << k;
          }
      };
      visit(0);
    }
  }
  EXPECT_GT(schedules, 100);
}

}  // namespace

namespace {

TEST(SeqExprTransitionCt, TheBoundsOfARankedIntervalReachWhatFollowsIt) {
  // Lengths 5, x0 in [0, 50], x1 in [10, 60], x2 in [20, 70], all present, with a no-overlap.
  // x0 ranked first with startOfNext(x0) in [25, 60]: x1 and x2 both start at or after x0's next,
  // so at 25 at the earliest. x0 and then x1 ranked first with startOfNext(x0) at most 30: x1 is
  // x0's next and starts at 30 at the latest.
  for (int level : {1, 3}) {
    for (int row = 0; row < 2; ++row) {
      SeqExprFixture f;
      f.make(3);
      f.seq->setExpressionInferenceLevel(level);
      f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, nullptr, nullptr));
      ZovKSRIntExpI* next = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], kSeqExprEdge, kSeqExprAbsent);
      f.go();
      f.ct()->setGraphOnly(false);
      f.m.pushState();
      f.ct()->rankFirst(f.node(0));
      if (row == 1) f.ct()->rankFirst(f.node(1));
      f.propagate();
      if (row == 0) {
        next->setRange(25, 60);
        f.propagate();
        EXPECT_EQ(f.xs[1]->getStartMin(), 25) << level;
        EXPECT_EQ(f.xs[2]->getStartMin(), 25) << level;
      } else {
        next->setMax(30);
        f.propagate();
        EXPECT_EQ(f.xs[1]->getStartMax(), 30) << level;
      }
      f.m.popState();
    }
  }
}

// x0 ranked first, x2 ranked last, x1 unranked between them: x1 is x0's next and x2's previous. The
// linking members called directly leave a node of the other chain alone; for a node of their own
// chain, x1's start at most 40 bounds startOfNext(x0) and its end at least 30 bounds endOfPrev(x2).
TEST(SeqExprTransitionCt, TheLinkingMembersFollowTheirOwnChain) {
  SeqExprFixture f;
  f.make(3);
  f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, nullptr, nullptr));
  ZovKSRIntExpI* next = f.seq->makeTransitionExpr(ZovsStartOfNext, f.xs[0], kSeqExprEdge, kSeqExprAbsent);
  ZovKSRIntExpI* prev = f.seq->makeTransitionExpr(ZovsEndOfPrevious, f.xs[2], kSeqExprEdge, kSeqExprAbsent);
  f.go();
  f.ct()->setGraphOnly(false);
  f.ct()->rankFirst(f.node(0));
  f.ct()->rankLastInDecision(f.node(2), f.ct()->nextFreeLastPosition(), 32);
  f.propagate();
  ASSERT_GT(next->getMax(), 40);
  ASSERT_LT(prev->getMin(), 30);
  const std::int64_t x0 = f.node(0)->getNodeIndex();
  const std::int64_t x2 = f.node(2)->getNodeIndex();
  f.xs[1]->setStartMax(40, 5, 32);
  f.xs[1]->setStartMin(25, 4, 32);
  ZovsPrecGraphTransitionCtI* t = f.tct();
  const std::int64_t before[2] = {next->getMax(), prev->getMin()};
  t->linkNextInLastChain(x0);
  t->linkPrevInFirstChain(x2);
  t->linkPrevInLastChain(x0);
  EXPECT_EQ(next->getMax(), before[0]);
  EXPECT_EQ(prev->getMin(), before[1]);
  t->linkNextInFirstChain(x0);
  EXPECT_LE(next->getMax(), 40);
  t->linkPrevInLastChain(x2);
  EXPECT_GE(prev->getMin(), 30);
  f.propagate();
  EXPECT_EQ(next->getMin(), f.xs[1]->getStartMin());
  EXPECT_EQ(next->getMax(), f.xs[1]->getStartMax());
}

// x0 (start 0, size 3..4 over an intensity of 100 but on [3, 4)) ranked first and x1 right after
// it, with no no-overlap: sizeOfPrev(x1) is x0's size. x0's end set to 4 or 5 settles its size to 3 or 4 through
// its intensity, after its window changed: the expression follows that size change alone.
TEST(SeqExprTransitionCt, ThePreviousSizeFollowsASizeSettledByAnIntensity) {
  ZovArrayAllocatorCPP heap;
  std::int64_t points[] = {0, 3, 4, 1000};
  std::int64_t rates[] = {100, 0, 100, 0};
  ZovsStepFunctionI intensity(&heap, 4, points, rates);
  for (const V& row : {V{4, 3}, V{5, 4}}) {
    SeqExprFixture f;
    f.seq = f.m.make<ZovsSequenceI>(f.s, 2, false);
    f.xs = {f.m.make<ZovsIntervalVarI>(f.s, 0, 0, 3, 4, 0, 10, 0, 10, true, true, &intensity, 100),
            f.interval(0, 20, 1, 1, 1, 21)};
    for (std::int64_t i = 0; i < 2; ++i) f.seq->setInterval(i, f.xs[static_cast<std::size_t>(i)], -1, -1);
    auto* prev = static_cast<ZovsTransitionExpI*>(
        f.seq->makeTransitionExpr(ZovsSizeOfPrevious, f.xs[1], kSeqExprEdge, kSeqExprAbsent));
    f.go();
    f.propagate();
    f.ct()->rankFirst(f.node(0));
    f.propagate();
    f.ct()->rankFirst(f.node(1), f.node(0));
    f.propagate();
    ASSERT_EQ(f.xs[0]->getSizeMin(), 3);
    ASSERT_EQ(f.xs[0]->getSizeMax(), 4);
    f.xs[0]->setEndRange(row[0], row[0], 6, 32);
    f.propagate();
    ASSERT_EQ(f.xs[0]->getSizeMin(), row[1]);
    ASSERT_EQ(f.xs[0]->getSizeMax(), row[1]);
    EXPECT_EQ(prev->getMin(), row[1]) << row[0];
    EXPECT_EQ(prev->getMax(), row[1]) << row[0];
  }
}

}  // namespace

namespace {

// --- a sequence without a no-overlap: the order leaves the times free

// x0 (length 1, start in [0, 5]), x1 (length 2, start in [0, 3]) and x2 (length 1, start in
// [0, 5]), all present, on a sequence alone; `before` must precede `after`. Once that precedence is
// recorded, either the start window of interval `narrowed` or the range of the neighbour expression
// (kind, on interval `of`) is narrowed to [lo, hi]. Any order that keeps the precedence goes with
// any times: every such schedule that keeps the narrowed range must keep its times and the
// expression's value within what the propagation leaves.
struct SeqExprFreeTimesCase {
  const char* what;
  std::int32_t kind;
  std::size_t of;
  std::size_t before, after;
  int narrowed;  // the interval narrowed, -1 for the expression
  std::int64_t lo, hi;
};

TEST(SeqExprSoundness, ARecordedPrecedenceOfASequenceAloneBoundsNoTime) {
  constexpr std::int64_t edge = -1, absent = 9;
  const std::int64_t lengths[3] = {1, 2, 1}, latest[3] = {5, 3, 5};
  const SeqExprFreeTimesCase cases[] = {
      {"the previous of x2 after x1 fixed", ZovsStartOfPrevious, 2, 1, 2, 1, 1, 1},
      {"the previous of x2 narrowed", ZovsStartOfPrevious, 2, 1, 2, -1, 0, 1},
      {"the previous of x2 narrowed, its end", ZovsEndOfPrevious, 2, 1, 2, -1, 1, 2},
      {"the next of x0 before x1 fixed", ZovsStartOfNext, 0, 0, 1, 1, 1, 1},
      {"the next of x0 narrowed", ZovsStartOfNext, 0, 0, 1, -1, 3, 5},
  };
  for (const SeqExprFreeTimesCase& c : cases) {
    SCOPED_TRACE(c.what);
    SeqExprFixture f;
    f.seq = f.m.make<ZovsSequenceI>(f.s, 3, false);
    for (std::size_t i = 0; i < 3; ++i) {
      f.xs.push_back(f.interval(0, latest[i], lengths[i], lengths[i], lengths[i], latest[i] + lengths[i]));
      f.seq->setInterval(static_cast<std::int64_t>(i), f.xs[i], -1, -1);
    }
    ZovKSRIntExpI* e = f.seq->makeTransitionExpr(c.kind, f.xs[c.of], edge, absent);
    f.go();
    bool failed = false;
    try {
      f.seq->setBefore(f.xs[c.before], f.xs[c.after]);
      f.propagate();
      if (c.narrowed >= 0) {
        ZovsIntervalVarI* x = f.xs[static_cast<std::size_t>(c.narrowed)];
        x->setStartMin(c.lo, 4, 32);
        x->setStartMax(c.hi, 5, 32);
      } else {
        e->setRange(c.lo, c.hi);
      }
      f.propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    // Every order keeping the precedence, every start of each interval; the first schedule lost
    // is reported.
    std::int64_t schedules = 0;
    bool lost = false;
    V order = {0, 1, 2};
    do {
      const auto place = [&](std::size_t i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
      if (place(c.before) > place(c.after)) continue;
      const std::ptrdiff_t k = place(c.of) + (c.kind >= ZovsStartOfPrevious ? -1 : 1);
      for (std::int64_t s0 = 0; s0 <= latest[0]; ++s0)
        for (std::int64_t s1 = 0; s1 <= latest[1]; ++s1)
          for (std::int64_t s2 = 0; s2 <= latest[2]; ++s2) {
            const std::int64_t starts[3] = {s0, s1, s2};
            if (c.narrowed >= 0 && (starts[c.narrowed] < c.lo || starts[c.narrowed] > c.hi)) continue;
            std::int64_t value = edge;
            if (k >= 0 && k < 3) {
              const auto y = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
              value = starts[y] + ((c.kind & 3) == 1 ? lengths[y] : 0);
            }
            if (c.narrowed < 0 && (value < c.lo || value > c.hi)) continue;
            ++schedules;
            bool kept = !failed && e->getMin() <= value && value <= e->getMax();
            for (std::size_t i = 0; i < 3; ++i)
              kept = kept && f.xs[i]->getStartMin() <= starts[i] && starts[i] <= f.xs[i]->getStartMax();
            if (kept || lost) continue;
            lost = true;
            ADD_FAILURE() << "lost: order " << order[0] << " " << order[1] << " " << order[2] << ", starts " << s0
                          << " " << s1 << " " << s2 << ", value " << value << (failed ? ", failed" : "")
                          << "; left: expression [" << e->getMin() << ", " << e->getMax() << "], x1 starts ["
                          << f.xs[1]->getStartMin() << ", " << f.xs[1]->getStartMax() << "]";
          }
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_GT(schedules, 0);
  }
}

}  // namespace
