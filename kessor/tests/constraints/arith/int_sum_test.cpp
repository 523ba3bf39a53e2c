#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/int_arith.h"
#include "zovp/constraints/arith/int_sum.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kessor.h"

namespace {

constexpr std::int64_t IntSumMax = ZovIntMax;
using brute::Assignment;
using brute::ExprCase;
using brute::Instance;
using brute::Vars;
using E = ZovKSRIntExp;

// The sum of the first n variables; in sum mode when asked.
template <int N, bool SumMode>
ZovKSRIntExpI* sumOf(const Vars& v, const Instance&) {
  ZovManagerI* m = v[0]->getManager();
  m->setSumMode(SumMode);
  auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(N * sizeof(void*)));
  for (int i = 0; i < N; ++i) terms[i] = v[static_cast<std::size_t>(i)];
  return E::sum(m, N, terms);
}

// The sum of the first n variables, those at the positions of the bits of Opposites negated (the
// opposite view of a variable); Twice adds the opposite of the first variable once more.
template <int N, unsigned Opposites, bool Twice = false>
ZovKSRIntExpI* signedSumOf(const Vars& v, const Instance&) {
  ZovManagerI* m = v[0]->getManager();
  const int n = N + (Twice ? 1 : 0);
  auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(static_cast<std::uint64_t>(n) * sizeof(void*)));
  for (int i = 0; i < N; ++i) {
    ZovKSRIntVarI* x = v[static_cast<std::size_t>(i)];
    terms[i] = Opposites >> i & 1 ? ZovMakeSubtractedVar(x, 0) : x;
  }
  if (Twice) terms[N] = ZovMakeSubtractedVar(v[0], 0);
  return E::sum(m, n, terms);
}

template <int N, unsigned Opposites, bool Twice = false>
std::int64_t signedTotal(const Assignment& a, const Instance&) {
  std::int64_t s = Twice ? -a[0] : 0;
  for (int i = 0; i < N; ++i)
    s += Opposites >> i & 1 ? -a[static_cast<std::size_t>(i)] : a[static_cast<std::size_t>(i)];
  return s;
}

template <int N>
std::int64_t total(const Assignment& a, const Instance&) {
  std::int64_t s = 0;
  for (int i = 0; i < N; ++i) s += a[static_cast<std::size_t>(i)];
  return s;
}

// Computed sums, the count of 0-1 terms, the incremental sum constraint and scalar products, as
// e == z and as c0 <= e <= c1, against enumeration.
const ExprCase sumCases[] = {
    {"x + y + z", 3, -3, 3, sumOf<3, false>, total<3>},
    {"sum of 5", 5, -2, 2, sumOf<5, false>, total<5>},
    {"count of 4 0-1 terms", 4, 0, 1, sumOf<4, false>, total<4>},
    {"count of 10 0-1 terms", 10, 0, 1, sumOf<10, true>, total<10>},
    {"sum constraint of 10", 10, -1, 1, sumOf<10, true>, total<10>},
    {"sum of 10, sum mode off", 10, -1, 1, sumOf<10, false>, total<10>},
    {"2x - 3y + z", 3, -3, 3,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       ZovKSRIntVarArray x(m, 3);
       for (int i = 0; i < 3; ++i) x[i] = v[static_cast<std::size_t>(i)];
       const std::int64_t c[] = {2, -3, 1};
       return ZovKSRIntVarArray::scalProd(x, ZovKSRIntArray(m, 3, c));
     },
     [](const Assignment& a, const Instance&) { return 2 * a[0] - 3 * a[1] + a[2]; }},
    // 0-1 variables with factors of at least 2: the scaled 0-1 form of the sum.
    {"2a + 3b + 5c + 7d", 4, 0, 1,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       ZovKSRIntVarArray x(m, 4);
       for (int i = 0; i < 4; ++i) x[i] = v[static_cast<std::size_t>(i)];
       const std::int64_t c[] = {2, 3, 5, 7};
       return ZovKSRIntVarArray::scalProd(x, ZovKSRIntArray(m, 4, c));
     },
     [](const Assignment& a, const Instance&) { return 2 * a[0] + 3 * a[1] + 5 * a[2] + 7 * a[3]; }},
    // Ten 0-1 variables with factors 2..11 in sum mode: the sum constraint over scaled 0-1 summands.
    {"2a + 3b + ... + 11j, sum mode", 10, 0, 1,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       m->setSumMode(true);
       ZovKSRIntVarArray x(m, 10);
       std::int64_t c[10];
       for (int i = 0; i < 10; ++i) x[i] = v[static_cast<std::size_t>(i)], c[i] = i + 2;
       return ZovKSRIntVarArray::scalProd(x, ZovKSRIntArray(m, 10, c));
     },
     [](const Assignment& a, const Instance&) {
       std::int64_t s = 0;
       for (int i = 0; i < 10; ++i) s += (i + 2) * a[static_cast<std::size_t>(i)];
       return s;
     }},
    // Nine 0-1 variables times factors beside five times the count of three more, in sum mode: the
    // sum constraint over summands of two kinds.
    {"2a + ... + 10i + 5(j + k + l), sum mode", 12, 0, 1,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       m->setSumMode(true);
       auto** count = static_cast<ZovKSRIntExpI**>(m->alloc(3 * sizeof(void*)));
       for (int i = 0; i < 3; ++i) count[i] = v[static_cast<std::size_t>(9 + i)];
       auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(10 * sizeof(void*)));
       for (int i = 0; i < 9; ++i) terms[i] = E::timesConstant(i + 2, v[static_cast<std::size_t>(i)]);
       terms[9] = E::timesConstant(5, E::sum(m, 3, count));
       return E::sum(m, 10, terms);
     },
     [](const Assignment& a, const Instance&) {
       std::int64_t s = 0;
       for (int i = 0; i < 9; ++i) s += (i + 2) * a[static_cast<std::size_t>(i)];
       return s + 5 * (a[9] + a[10] + a[11]);
     }},
    // Ten variables over -1..1 times factors 2..11 in sum mode: the sum constraint over a domain
    // variable times a factor, whose bounds are rounded inwards on both sides of 0.
    {"2x - 3y + ... + 11z, sum mode", 10, -1, 1,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       m->setSumMode(true);
       auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(10 * sizeof(void*)));
       for (int i = 0; i < 10; ++i)
         terms[i] = E::timesConstant(i % 3 == 1 ? -(i + 2) : i + 2, v[static_cast<std::size_t>(i)]);
       return E::sum(m, 10, terms);
     },
     [](const Assignment& a, const Instance&) {
       std::int64_t s = 0;
       for (int i = 0; i < 10; ++i) s += (i % 3 == 1 ? -(i + 2) : i + 2) * a[static_cast<std::size_t>(i)];
       return s;
     }},
    // Ten variables over 0..2 times factors 2..11 in sum mode: a pass may narrow a summand by one
    // step of its factor and leave it open.
    {"2x + 3y + ... + 11z over 0..2, sum mode", 10, 0, 2,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       m->setSumMode(true);
       auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(10 * sizeof(void*)));
       for (int i = 0; i < 10; ++i) terms[i] = E::timesConstant(i + 2, v[static_cast<std::size_t>(i)]);
       return E::sum(m, 10, terms);
     },
     [](const Assignment& a, const Instance&) {
       std::int64_t s = 0;
       for (int i = 0; i < 10; ++i) s += (i + 2) * a[static_cast<std::size_t>(i)];
       return s;
     }},
    // A summand that appears twice: narrowing its first occurrence must not spoil the bounds
    // given to the second.
    {"x + y + x", 2, -3, 3,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       auto** terms = static_cast<ZovKSRIntExpI**>(m->alloc(3 * sizeof(void*)));
       terms[0] = v[0], terms[1] = v[1], terms[2] = v[0];
       return E::sum(m, 3, terms);
     },
     [](const Assignment& a, const Instance&) { return 2 * a[0] + a[1]; }},
    // Variables and their opposites: the signed form of the sum.
    {"x - y + z", 3, -3, 3, signedSumOf<3, 2>, signedTotal<3, 2>},
    {"-x - y + z - w", 4, -2, 3, signedSumOf<4, 11>, signedTotal<4, 11>},
    {"x - y + z - x", 3, -2, 2, signedSumOf<3, 2, true>, signedTotal<3, 2, true>},
    {"x·y + z·w", 4, -2, 2,
     [](const Vars& v, const Instance&) {
       ZovManagerI* m = v[0]->getManager();
       ZovKSRIntVarArray x(m, 2), y(m, 2);
       x[0] = v[0], y[0] = v[1], x[1] = v[2], y[1] = v[3];
       return ZovKSRIntVarArray::scalProd(x, y);
     },
     [](const Assignment& a, const Instance&) { return a[0] * a[1] + a[2] * a[3]; }},
};

TEST(IntSumTest, SumsAgreeWithEnumerationBothWays) {
  for (const ExprCase& c : sumCases) {
    SCOPED_TRACE(c.name);
    brute::checkExpression(c, c.operands >= 10 ? 12 : 60, 5903);
    brute::checkExpressionEveryWay(c, 6, 5903 + 90001);
  }
}

TEST(IntSumTest, SumsAgreeWithEnumerationInEditMode) {
  for (const ExprCase& c : sumCases) {
    SCOPED_TRACE(c.name);
    const ExprCase* cp = &c;
    brute::Family f{
        c.name,
        c.operands + 1,
        c.lo,
        c.hi,
        [cp](ZovManagerI&, const Vars& v, const Instance& i) {
          return std::vector<ZovKSRConstraintI*>{ZovKSREq(cp->make(v, i), v[static_cast<std::size_t>(cp->operands)])};
        },
        [cp](const Assignment& a, const Instance& i) {
          return cp->value(a, i) == a[static_cast<std::size_t>(cp->operands)];
        },
        brute::Level::None,
        {}};
    brute::check(f, c.operands >= 10 ? 8 : 30, 5904, true);
  }
}

struct Terms {
  ZovManagerI* m;
  std::vector<ZovKSRIntExpI*> items;
  Terms(ZovManagerI* m, std::int64_t n, std::int64_t lo, std::int64_t hi) : m(m) {
    for (std::int64_t i = 0; i < n; ++i) items.push_back(m->make<ZovDomainIntVarI>(m, lo, hi));
  }
  ZovKSRIntExpI* sum() {
    auto** t = static_cast<ZovKSRIntExpI**>(m->alloc(items.size() * sizeof(void*)));
    std::copy(items.begin(), items.end(), t);
    return E::sum(m, static_cast<std::int64_t>(items.size()), t);
  }
};

TEST(IntSumTest, TheMakerPicksTheForm) {
  ZovManagerI m;
  m.leaveEditMode();
  EXPECT_EQ(Terms(&m, 0, 0, 5).sum(), m.getNullIntConst());
  Terms one(&m, 1, 0, 5);
  EXPECT_EQ(one.sum(), one.items[0]);
  Terms two(&m, 2, 0, 5);
  EXPECT_EQ(two.sum(), E::plus(two.items[0], two.items[1]));

  Terms nine(&m, 9, 0, 5);
  ZovKSRIntExpI* s9 = nine.sum();
  EXPECT_EQ(s9->getTypeInfo(), ZovTypeIndexOf<ZovDomainIntVarArraySumI>());
  EXPECT_EQ(s9->getMax(), 45);

  // 25 terms, sum mode off: two array sums of 20 and 5 terms, added.
  Terms many(&m, 25, 0, 5);
  ZovKSRIntExpI* s25 = many.sum();
  ASSERT_EQ(s25->getTypeInfo(), ZovTypeIndexOf<ZovKSRAddI>());
  auto* add = static_cast<ZovKSRBinaryExpI*>(s25);
  EXPECT_EQ(static_cast<ZovDomainIntVarArraySumI*>(add->getLeft())->getCount(), 20);
  EXPECT_EQ(static_cast<ZovDomainIntVarArraySumI*>(add->getRight())->getCount(), 5);
  EXPECT_EQ(s25->getMax(), 125);

  m.setSumMode(true);
  Terms ten(&m, 10, 0, 5);
  ZovKSRIntExpI* s10 = ten.sum();
  EXPECT_TRUE(s10->isVar());
  EXPECT_EQ(s10->getMin(), 0);
  EXPECT_EQ(s10->getMax(), 50);
  EXPECT_EQ(nine.sum()->getTypeInfo(), ZovTypeIndexOf<ZovDomainIntVarArraySumI>());

  // 2,000 terms: two sum constraints of 1,024 and 976 terms whose variables are added.
  Terms big(&m, 2000, 0, 1000);
  ZovKSRIntExpI* s2000 = big.sum();
  ASSERT_EQ(s2000->getTypeInfo(), ZovTypeIndexOf<ZovKSRAddI>());
  auto* parts = static_cast<ZovKSRBinaryExpI*>(s2000);
  EXPECT_EQ(parts->getLeft()->getMax(), 1024000);
  EXPECT_EQ(parts->getRight()->getMax(), 976000);

  // 0-1 terms with factors: the scaled 0-1 sum, unless a term of another kind is among them.
  ZovKSRIntVarArray b(&m, 3);
  for (int i = 0; i < 3; ++i) b[i] = ZovKSRIntVar(&m, 0, 1).getImpl();
  const std::int64_t factors[] = {4, 9, 2};
  ZovKSRIntExpI* scaled = ZovKSRIntVarArray::scalProd(b, ZovKSRIntArray(&m, 3, factors));
  EXPECT_EQ(scaled->getTypeInfo(), ZovTypeIndexOf<ZovScaledBinaryArraySumI>());
  EXPECT_EQ(scaled->getMax(), 15);
  b[2] = m.make<ZovDomainIntVarI>(&m, 0, 5);
  EXPECT_EQ(ZovKSRIntVarArray::scalProd(b, ZovKSRIntArray(&m, 3, factors))->getTypeInfo(),
            ZovTypeIndexOf<ZovKSRArraySumI>());

  // Variables and opposites of variables: the signed sum, unless a term of another kind is among them.
  Terms signedTerms(&m, 3, -4, 5);
  signedTerms.items[1] = ZovMakeSubtractedVar(static_cast<ZovKSRIntVarI*>(signedTerms.items[1]), 0);
  ZovKSRIntExpI* signedSum = signedTerms.sum();
  EXPECT_EQ(signedSum->getTypeInfo(), ZovTypeIndexOf<ZovSignedDomainArraySumI>());
  EXPECT_EQ(signedSum->getMin(), -13);
  EXPECT_EQ(signedSum->getMax(), 14);
  signedTerms.items[2] = E::timesConstant(2, signedTerms.items[2]);
  EXPECT_EQ(signedTerms.sum()->getTypeInfo(), ZovTypeIndexOf<ZovKSRArraySumI>());

  // Three 0-1 terms: a new variable [0, 3] counting them.
  Terms bits(&m, 3, 0, 1);
  ZovKSRIntExpI* count = bits.sum();
  EXPECT_TRUE(count->isVar());
  EXPECT_EQ(count->getMin(), 0);
  EXPECT_EQ(count->getMax(), 3);
}

TEST(IntSumTest, OverflowCheckedSum) {
  ZovManagerI m;
  m.leaveEditMode();
  Terms t(&m, 3, 0, 5);
  t.items[0] = m.make<ZovDomainIntVarI>(&m, -IntSumMax, 5);
  auto** raw = t.items.data();
  EXPECT_TRUE(E::sumMayOverflow(3, raw));
  ZovKSRIntExpI* s = t.sum();
  ASSERT_EQ(s->getTypeInfo(), ZovTypeIndexOf<ZovOverflowArraySumI>());
  auto* o = static_cast<ZovOverflowArraySumI*>(s);
  EXPECT_EQ(s->getMin(), -IntSumMax);
  EXPECT_EQ(s->getMax(), 15);
  EXPECT_TRUE(o->isChecking());
  // Only the summand with the infinite minimum can take the lower bound.
  s->setRange(2, 12);
  EXPECT_EQ(t.items[0]->getMin(), -8);
  EXPECT_EQ(t.items[0]->getMax(), 5);
  EXPECT_EQ(t.items[1]->getMax(), 5);
  // Once the terms are small, one evaluation switches the sum to plain integers.
  t.items[0]->setMin(-3);
  EXPECT_EQ(s->getMin(), -3);
  EXPECT_FALSE(o->isChecking());
  s->setRange(13, 15);
  EXPECT_EQ(t.items[0]->getMin(), 3);
  EXPECT_EQ(t.items[1]->getMin(), 3);
}

TEST(IntSumTest, ArraySumNarrowsEachSummand) {
  ZovManagerI m;
  m.leaveEditMode();
  Terms t(&m, 3, 0, 5);
  ZovKSRIntExpI* s = t.sum();
  s->setRange(14, 15);
  for (ZovKSRIntExpI* x : t.items) {
    EXPECT_EQ(x->getMin(), 4);
    EXPECT_EQ(x->getMax(), 5);
  }
  EXPECT_THROW(s->setRange(16, 16), ZovKSRFailException);
}

// Goals over one manager: each step runs as a goal so that the search restores what it did.
struct Step {
  std::function<void()> run;
};
ZovKSRGoalI* stepGoal(ZovManagerI* m, Step* step) {
  return makeGoal(
      m,
      [](ZovManagerI*, void* d) -> ZovKSRGoalI* {
        static_cast<Step*>(d)->run();
        return nullptr;
      },
      step);
}

TEST(IntSumTest, SumConstraintFailsOnTheThirdRaise) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* s = m.make<ZovDomainIntVarI>(&m, 0, 10);
  ZovKSRIntVarI* x[3];
  for (auto*& v : x) v = m.make<ZovDomainIntVarI>(&m, 0, 10);
  auto* c = m.make<ZovIntSumCtI>(s, 3, x);
  c->setDelayed(true);
  m.add(c);
  x[0]->setMin(4);
  x[1]->setMin(4);
  EXPECT_EQ(s->getMin(), 8);
  EXPECT_THROW(x[2]->setMin(4), ZovKSRFailException);
}

TEST(IntSumTest, BacktrackingRestoresTheActiveSummandsAndTheBlocks) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* s = m.make<ZovDomainIntVarI>(&m, 0, 30);
  ZovKSRIntVarI* x[3];
  for (auto*& v : x) v = m.make<ZovDomainIntVarI>(&m, 0, 10);
  auto* c = m.make<ZovIntSumCtI>(s, 3, x);
  m.add(c);
  ZovKSRIntVarI* b[4];
  for (auto*& v : b) v = m.make<ZovBinaryVarI>(&m);
  // The constraint permutes its array: it gets a copy.
  ZovKSRIntVarI* permuted[4] = {b[0], b[1], b[2], b[3]};
  auto* k = m.make<ZovDomainIntVarI>(&m, 0, 4);
  auto* card = m.make<ZovKSRCardSumI>(k, 4, permuted);
  m.add(card);
  std::vector<std::int64_t> seen;
  // Propagation runs between the goals of a branch.
  Step fixSummand{[&] {
    x[1]->setValue(3);
    s->setMax(12);  // slack 9 below the widest summand: the pass runs and drops the fixed one
  }};
  Step fixBits{[&] {
    seen.push_back(c->getActiveCount());
    b[2]->setValue(1);
    b[0]->setValue(0);
  }};
  Step record{[&] {
    seen.push_back(card->getOnes());
    seen.push_back(card->getEnd());
    m.fail();
  }};
  Step right{[&] {
    seen.push_back(c->getActiveCount());
    seen.push_back(card->getOnes());
    seen.push_back(card->getEnd());
    seen.push_back(b[0]->isFixed() || b[1]->isFixed() || b[2]->isFixed() || b[3]->isFixed() ? 1 : 0);
  }};
  ZovKSRGoalI* left = ZovAnd3(stepGoal(&m, &fixSummand), stepGoal(&m, &fixBits), stepGoal(&m, &record));
  EXPECT_TRUE(m.solve(ZovOr(left, stepGoal(&m, &right)), false));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 1, 3, 3, 0, 4, 0}));
}

// What a walk found: the nodes it reached and its first fault (the test owns it: engine objects are
// never destroyed, so the goal holds only pointers).
struct IntSumWalkRecord {
  std::vector<ZovKSRIntVarI*> terms, branched;
  std::int64_t nodes = 0;
  std::string wrong;
};

// A search over random removals, assignments and bounds of the sum that checks, at every node it
// reaches, the fixpoint of the sum constraint from the terms' current bounds: the sum within the
// terms' bound sums, and each term within the sum's bounds less the others' bound sums.
class IntSumWalkGoal final : public ZovKSRGoalI {
public:
  IntSumWalkGoal(ZovManagerI* m, ZovKSRIntVarI* sum, IntSumWalkRecord* record, std::mt19937_64* rng)
      : ZovKSRGoalI(m), sum_(sum), record_(record), rng_(rng) {}
  ZovKSRGoalI* execute() override {
    IntSumWalkRecord& r = *record_;
    ++r.nodes;
    std::int64_t lo = 0, hi = 0;
    for (ZovKSRIntVarI* t : r.terms) lo += t->getMin(), hi += t->getMax();
    if (sum_->getMin() < lo || sum_->getMax() > hi) fault("the sum outside its terms' bound sums");
    for (ZovKSRIntVarI* t : r.terms) {
      const std::int64_t othersLo = lo - t->getMin(), othersHi = hi - t->getMax();
      if (t->getMin() < sum_->getMin() - othersHi || t->getMax() > sum_->getMax() - othersLo)
        fault("a term wider than the sum leaves it");
    }
    std::vector<ZovKSRIntVarI*> open;
    for (ZovKSRIntVarI* v : r.branched)
      if (!v->isFixed()) open.push_back(v);
    if (open.empty() || r.nodes >= 300) return nullptr;
    ZovKSRIntVarI* x = open[(*rng_)() % open.size()];
    const brute::Domain d = brute::domainOf(x);
    const std::int64_t v = d[(*rng_)() % d.size()];
    ZovKSRGoalI* removed = ZovAnd(ZovKSRRemoveValue(x, v), this);
    ZovKSRGoalI* taken = ZovAnd(ZovKSRSetValue(x, v), this);
    return (*rng_)() % 2 ? ZovOr(removed, taken) : ZovOr(taken, removed);
  }

private:
  void fault(const char* what) {
    if (record_->wrong.empty()) record_->wrong = what;
  }
  ZovKSRIntVarI* sum_;
  IntSumWalkRecord* record_;
  std::mt19937_64* rng_;
};

// The incremental sum constraint (sum mode, twelve summands) along sequences of removals and
// assignments with backtracking, the sum's own value among the branches: small integer summands,
// and 0-1 variables with factors (the scaled 0-1 form), whose fixed summands leave the active list
// and come back to it when the search returns; and summands sharing a variable (x and c·x), whose
// narrowing in a pass moves a summand the pass reads later.
TEST(IntSumTest, SumConstraintAtItsFixpointAlongRemovalsAndBacktracks) {
  std::mt19937_64 rng(20261231);
  std::int64_t nodes = 0;
  for (int k = 0; k < 40; ++k) {
    ZovManagerI m;
    m.leaveEditMode();
    m.setSumMode(true);
    // Plain integers, 0-1 variables times factors, integers sharing a variable with a multiple of
    // it, 0-1 variables times factors beside multiples of integers, and integers of up to six values
    // times factors of either sign beside 0-1 variables times factors (a pass narrows the wide ones
    // part of the way, and only its next pass may narrow them again).
    const bool scaled = k % 5 == 1, shared = k % 5 == 2, mixed = k % 5 == 3, wide = k % 5 == 4;
    const int n = 12;
    auto** exprs = static_cast<ZovKSRIntExpI**>(m.alloc(n * sizeof(void*)));
    std::vector<ZovKSRIntVarI*> vars;
    for (int i = 0; i < n; ++i) {
      if (wide) {
        const bool binary = i % 2 == 0;
        const std::int64_t a = binary ? 0 : -3 + static_cast<std::int64_t>(rng() % 3);
        vars.push_back(ZovKSRIntVar(&m, a, a + (binary ? 1 : 2 + static_cast<std::int64_t>(rng() % 4))).getImpl());
        const std::int64_t f = 2 + static_cast<std::int64_t>(rng() % 6);
        exprs[i] = ZovKSRIntExp::timesConstant(i % 4 == 3 ? -f : f, vars.back());
      } else if (mixed) {
        const bool binary = i % 3 != 2;
        vars.push_back(binary ? ZovKSRIntVar(&m, 0, 1).getImpl()
                              : ZovKSRIntVar(&m, 0, 1 + static_cast<std::int64_t>(rng() % 3)).getImpl());
        exprs[i] = ZovKSRIntExp::timesConstant(2 + static_cast<std::int64_t>(rng() % 9), vars.back());
      } else if (shared && i % 2 == 1) {
        exprs[i] = ZovKSRIntExp::timesConstant(1 + static_cast<std::int64_t>(rng() % 3), vars.back());
      } else if (scaled) {
        vars.push_back(ZovKSRIntVar(&m, 0, 1).getImpl());
        exprs[i] = ZovKSRIntExp::timesConstant(2 + static_cast<std::int64_t>(rng() % 9), vars.back());
      } else {
        const std::int64_t a = -2 + static_cast<std::int64_t>(rng() % 4);
        vars.push_back(ZovKSRIntVar(&m, a, a + 1 + static_cast<std::int64_t>(rng() % 3)).getImpl());
        exprs[i] = vars.back();
      }
    }
    ZovKSRIntVarI* sum = ZovKSRIntExp::sum(&m, n, exprs)->getIntVar();
    IntSumWalkRecord record;
    for (int i = 0; i < n; ++i) record.terms.push_back(exprs[i]->getIntVar());
    record.branched = vars;
    record.branched.push_back(sum);
    ZovKSRSearchI* s = m.startNewSearch(m.make<IntSumWalkGoal>(&m, sum, &record, &rng));
    while (s->next()) {
    }
    s->end();
    EXPECT_EQ(record.wrong, "") << "instance " << k;
    nodes += record.nodes;
  }
  EXPECT_GT(nodes, 1000);
}

TEST(IntSumTest, CountOfThreeBits) {
  struct Case {
    const char* name;
    std::function<void(ZovKSRIntVarI*, ZovKSRIntVarI**)> act;
    std::vector<std::int64_t> expected;  // s min, s max, then each bit's min and max
  };
  const Case cases[] = {
      {"s = 0 fixes all to 0", [](ZovKSRIntVarI* s, ZovKSRIntVarI**) { s->setValue(0); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"two ones raise s to 2",
       [](ZovKSRIntVarI*, ZovKSRIntVarI** b) {
         b[0]->setValue(1);
         b[2]->setValue(1);
       },
       {2, 3, 1, 1, 0, 1, 1, 1}},
      {"and a zero fixes s",
       [](ZovKSRIntVarI*, ZovKSRIntVarI** b) {
         b[0]->setValue(1);
         b[2]->setValue(1);
         b[1]->setValue(0);
       },
       {2, 2, 1, 1, 0, 0, 1, 1}},
      {"s = 3 fixes all to 1", [](ZovKSRIntVarI* s, ZovKSRIntVarI**) { s->setMin(3); }, {3, 3, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* b[3];
    std::vector<ZovKSRIntVarI*> original;
    for (auto*& v : b) {
      v = m.make<ZovBinaryVarI>(&m);
      original.push_back(v);
    }
    ZovKSRIntExpI* terms[3] = {b[0], b[1], b[2]};
    auto* s = static_cast<ZovKSRIntVarI*>(E::sum(&m, 3, terms));
    c.act(s, original.data());
    std::vector<std::int64_t> got{s->getMin(), s->getMax()};
    for (ZovKSRIntVarI* v : original) {
      got.push_back(v->getMin());
      got.push_back(v->getMax());
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(IntSumTest, ScalarProductOfArraysOfDifferentSizesIsReported) {
  ZovManagerI m;
  m.leaveEditMode();
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRIntVarArray x(&m, 3, 0, 5), y(&m, 2, 0, 5);
  try {
    ZovKSRIntVarArray::scalProd(x, y);
    ADD_FAILURE() << "no report";
  } catch (const ReportedError& e) {
    EXPECT_EQ(e.code, 5);
  }
}

}  // namespace

// Two incremental sum constraints over the same summands (scaled by their coefficients), every
// solution enumerated by search, against enumeration of the whole box: a summand narrowed twice
// in one propagation wave is counted once in the bound sums.
TEST(IntSumTest, IncrementalSumsSharingSummandsKeepEverySolution) {
  const std::vector<std::int64_t> weights{7, 5, 9, 3, 8, 6, 4, 11, 2, 10, 5};
  const std::vector<std::int64_t> values{10, 7, 13, 4, 12, 8, 6, 15, 3, 14, 7};
  const std::int64_t n = static_cast<std::int64_t>(weights.size());
  const std::int64_t top = 3, capacity = 48, least = 66;
  std::int64_t expected = 0;
  for (std::int64_t mask = 0; mask < (std::int64_t{1} << (2 * n)); ++mask) {
    std::int64_t w = 0, v = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t x = (mask >> (2 * i)) & 3;
      w += weights[static_cast<std::size_t>(i)] * x;
      v += values[static_cast<std::size_t>(i)] * x;
    }
    if (w <= capacity && v >= least) ++expected;
  }
  ZovManagerI m;
  m.leaveEditMode();
  m.setSumMode(true);
  ZovKSRIntVarArray x(&m, n);
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < n; ++i) {
    vars.push_back(ZovKSRIntVar(&m, 0, top).getImpl());
    x[i] = vars.back();
  }
  ZovKSRIntArray w(&m, n, weights.data());
  ZovKSRIntArray v(&m, n, values.data());
  m.add(ZovKSRRange(ZovKSRIntVarArray::scalProd(x, w), 0, capacity));
  m.add(ZovKSRRange(ZovKSRIntVarArray::scalProd(x, v), least, 1000));
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data())));
  std::int64_t found = 0;
  while (s->next()) ++found;
  s->end();
  EXPECT_GT(expected, 0);
  EXPECT_EQ(found, expected);
}

// A sum of three or more terms different from a constant: the disequality passes the 64-bit limits
// as the absent bound, and every bound computation with it must saturate instead of wrapping.
TEST(IntSumTest, SumOfThreeOrMoreTermsDifferentFromAConstantKeepsItsSolutions) {
  struct Case {
    const char* name;
    std::vector<brute::Domain> domains;
    std::int64_t c;
  };
  const Case cases[] = {
      {"three negative terms", {{-3, -2}, {-1}, {-2}}, -5},
      {"three mixed terms", {{-2, 0}, {-1, 1}, {-1}}, 0},
      {"four terms, one value each but the last", {{-1}, {-2}, {-3}, {-4, 2}}, -10},
      {"five terms", {{-1, 0}, {-1}, {-1}, {-1}, {-1}}, -4},
  };
  for (const Case& c : cases) {
    Instance inst{c.domains, {c.c, 0, 0}};
    const std::size_t n = c.domains.size();
    brute::Poster post = [n](ZovManagerI& m, const Vars& v, const Instance& i) {
      auto** t = static_cast<ZovKSRIntExpI**>(m.alloc(n * sizeof(void*)));
      for (std::size_t k = 0; k < n; ++k) t[k] = v[k];
      return std::vector<ZovKSRConstraintI*>{ZovKSRNeqCst(E::sum(&m, static_cast<std::int64_t>(n), t), i.constants[0])};
    };
    brute::SolutionSet expected = brute::enumerate(inst.domains, [&](const Assignment& a) {
      std::int64_t s = 0;
      for (std::int64_t x : a) s += x;
      return s != c.c;
    });
    std::vector<int> order;
    for (std::size_t k = 0; k < n; ++k) order.push_back(static_cast<int>(k));
    EXPECT_EQ(brute::solve(inst, post, order, false).solutions, expected) << c.name;
    EXPECT_FALSE(expected.empty()) << c.name;
  }
  // Saturation at the 64-bit limits.
  EXPECT_EQ(ZovSaturatedAdd(INT64_MAX, 3), IntSumMax);
  EXPECT_EQ(ZovSaturatedAdd(-INT64_MAX, -3), -IntSumMax);
  EXPECT_EQ(ZovSaturatedAdd(INT64_MAX, -1), INT64_MAX - 1);
  EXPECT_EQ(ZovSaturatedAdd(IntSumMax, 1), IntSumMax);
  EXPECT_EQ(ZovSaturatedAdd(IntSumMax, -1), IntSumMax - 1);
}
