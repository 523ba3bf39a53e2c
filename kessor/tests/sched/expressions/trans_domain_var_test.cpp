#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using TransValues = std::vector<std::int64_t>;

TransValues transDomainOf(const ZovKSRIntVarI* x) {
  TransValues values;
  for (std::int64_t v = x->getMin();;) {
    values.push_back(v);
    std::int64_t n = x->getNextValue(v);
    if (n == v) break;
    v = n;
  }
  return values;
}

// A domain variable holding exactly the given values (sorted, not empty).
ZovDomainIntVarI* transBase(ZovManagerI& m, const TransValues& values) {
  auto* x = m.make<ZovDomainIntVarI>(&m, values.front(), values.back());
  for (std::int64_t v = values.front(); v <= values.back(); ++v)
    if (!std::binary_search(values.begin(), values.end(), v)) x->removeValue(v);
  return x;
}

// A demon running a function that the test keeps (heap objects are never destroyed).
struct TransDomainDemon : ZovKSRDemonI {
  TransDomainDemon(ZovManagerI* m, const std::function<void()>* f) : ZovKSRDemonI(m), f(f) {}
  void propagate() override { (*f)(); }
  const std::function<void()>* f;
};

struct TransModel {
  std::int64_t x1, x2, y1, y2;
  std::int64_t show(std::int64_t b) const { return b == x1 ? y1 : (b == x2 ? y2 : b); }
  std::set<std::int64_t> shown(const TransValues& base) const {
    std::set<std::int64_t> s;
    for (std::int64_t b : base) s.insert(show(b));
    return s;
  }
};

std::string transWrite(const std::set<std::int64_t>& s) {
  std::ostringstream os;
  os << "[";
  std::vector<std::int64_t> v(s.begin(), s.end());
  if (v.size() == 1) {
    os << v[0];
  } else if (v.back() - v.front() + 1 == static_cast<std::int64_t>(v.size())) {
    os << v.front() << ".." << v.back();
  } else {
    for (std::size_t i = 0; i < v.size();) {
      std::size_t j = i;
      while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
      if (i) os << " ";
      os << v[i];
      if (j > i) os << ".." << v[j];
      i = j + 1;
    }
  }
  os << "]";
  return os.str();
}

TEST(TransDomainVarTest, CasesOfTheRenamedValues) {
  {
    // {-1, 0, 1, 2}, both special values shown as 0.
    ZovManagerI m;
    m.leaveEditMode();
    auto* base = transBase(m, {-1, 0, 1, 2});
    auto* v = m.make<ZovTransDomainIntVarI>(base, -1, 0, 0, 0);
    EXPECT_EQ(transDomainOf(v), (TransValues{0, 1, 2}));
    EXPECT_EQ(v->getSize(), 3);
    v->removeValue(0);
    EXPECT_EQ(transDomainOf(base), (TransValues{1, 2}));
    auto* base2 = transBase(m, {-1, 0, 1, 2});
    auto* w = m.make<ZovTransDomainIntVarI>(base2, -1, 0, 0, 0);
    w->removeRange(0, 0);
    EXPECT_EQ(transDomainOf(base2), (TransValues{1, 2}));
  }
  {
    // {3, 4, 5, 7}, both special values shown as 9.
    ZovManagerI m;
    m.leaveEditMode();
    auto* base = transBase(m, {3, 4, 5, 7});
    auto* v = m.make<ZovTransDomainIntVarI>(base, 3, 4, 9, 9);
    EXPECT_EQ(transDomainOf(v), (TransValues{5, 7, 9}));
    EXPECT_EQ(v->getMin(), 5);
    EXPECT_EQ(v->getMax(), 9);
    EXPECT_EQ(v->getSize(), 3);
    EXPECT_FALSE(v->isFixed());
    v->setValue(9);
    EXPECT_EQ(transDomainOf(base), (TransValues{3, 4}));
    EXPECT_TRUE(v->isFixed());
    EXPECT_EQ(v->getValue(), 9);
    EXPECT_FALSE(base->isFixed());
  }
  {
    ZovManagerI m;
    m.leaveEditMode();
    auto* v = m.make<ZovTransDomainIntVarI>(transBase(m, {-3, -2}), -3, -2, 6, 6);
    EXPECT_TRUE(v->isFixed());
    EXPECT_EQ(v->getValue(), 6);
    EXPECT_THROW(v->setMin(7), ZovKSRFailException);
  }
  {
    ZovManagerI m;
    m.leaveEditMode();
    auto* v = m.make<ZovTransDomainIntVarI>(transBase(m, {0, 1, 5, 6}), 0, 1, 7, 9);
    std::ostringstream os;
    os << *v;
    EXPECT_EQ(os.str(), "[5..7 9]");
    v->setName("t");
    os.str("");
    os << *v;
    EXPECT_EQ(os.str(), "t[5..7 9]");
  }
}

// A list of values given inside a search: the base keeps the base values shown by it, and a list that
// leaves none fails the branch (the fail jumps out of the view's frame) with the base as it was.
TEST(TransDomainVarTest, ListOfValuesInsideASearch) {
  struct Case {
    TransValues values;
    bool found;
    TransValues base;
  };
  const Case cases[] = {
      {{}, false, {3, 4, 5, 7}}, {{8}, false, {3, 4, 5, 7}}, {{6, 8, 10}, false, {3, 4, 5, 7}},
      {{9}, true, {3, 4}},       {{5, 9}, true, {3, 4, 5}},  {{5, 7, 9}, true, {3, 4, 5, 7}},
      {{1, 7, 8}, true, {7}},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    auto* base = transBase(m, {3, 4, 5, 7});
    struct Run {
      ZovTransDomainIntVarI* view;
      const TransValues* values;
    } run{m.make<ZovTransDomainIntVarI>(base, 3, 4, 9, 9), &c.values};
    auto apply = [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
      auto* r = static_cast<Run*>(data);
      r->view->setDomain(r->values->data(), static_cast<std::int64_t>(r->values->size()));
      return nullptr;
    };
    SCOPED_TRACE(::testing::PrintToString(c.values));
    // Without restoring: the engine stays on the solution found.
    EXPECT_EQ(m.solve(makeGoal(&m, apply, &run), false), c.found);
    EXPECT_EQ(transDomainOf(base), c.base);
  }
}

// Random bases over x1 = -2, x2 = -1 and the regular values 0..5, random shown values: every query
// against the set of shown values, every change against the base values whose shown value it allows,
// and the removed shown values of the change.
TEST(TransDomainVarTest, AgreesWithTheSetOfShownValues) {
  std::mt19937 rng(162);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  for (int round = 0; round < 1500; ++round) {
    TransModel t{-2, -1, pick(-4, 7), pick(-4, 7)};
    TransValues base;
    for (std::int64_t b = -2; b <= 5; ++b)
      if (pick(0, 2) > 0) base.push_back(b);
    if (base.empty()) base.push_back(pick(-2, 5));
    const std::set<std::int64_t> view = t.shown(base);
    SCOPED_TRACE("round " + std::to_string(round) + " y1=" + std::to_string(t.y1) + " y2=" + std::to_string(t.y2));

    ZovManagerI m;
    m.leaveEditMode();
    ZovDomainIntVarI* x = transBase(m, base);
    auto* v = m.make<ZovTransDomainIntVarI>(x, t.x1, t.x2, t.y1, t.y2);
    ASSERT_EQ(v->getMin(), *view.begin());
    ASSERT_EQ(v->getMax(), *view.rbegin());
    ASSERT_EQ(v->getSize(), static_cast<std::int64_t>(view.size()));
    ASSERT_EQ(v->isFixed(), view.size() == 1);
    ASSERT_EQ(v->isInterval(), *view.rbegin() - *view.begin() + 1 == static_cast<std::int64_t>(view.size()));
    if (view.size() == 1) {
      ASSERT_EQ(v->getValue(), *view.begin());
    }
    for (std::int64_t q = -6; q <= 9; ++q) {
      ASSERT_EQ(v->isInDomain(q), view.count(q) == 1) << q;
      auto above = view.upper_bound(q);
      ASSERT_EQ(v->getNextValue(q), above == view.end() ? q : *above) << q;
      auto below = view.lower_bound(q);
      ASSERT_EQ(v->getPreviousValue(q), below == view.begin() ? q : *std::prev(below)) << q;
    }
    std::ostringstream os;
    os << *v;
    ASSERT_EQ(os.str(), transWrite(view));

    // One change; allowed() says which shown values it keeps.
    std::int64_t a = pick(-5, 8), b = pick(-5, 8);
    std::vector<std::int64_t> members;
    for (std::int64_t q = -4; q <= 7; ++q)
      if (pick(0, 1)) members.push_back(q);
    int op = static_cast<int>(pick(0, 8));
    std::function<bool(std::int64_t)> allowed;
    std::function<void()> apply;
    switch (op) {
      case 0:
        allowed = [a](std::int64_t s) { return s != a; };
        apply = [v, a] { v->removeValue(a); };
        break;
      case 1:
        allowed = [a, b](std::int64_t s) { return s < a || s > b; };
        apply = [v, a, b] { v->removeRange(a, b); };
        break;
      case 2:
        allowed = [a](std::int64_t s) { return s >= a; };
        apply = [v, a] { v->setMin(a); };
        break;
      case 3:
        allowed = [a](std::int64_t s) { return s <= a; };
        apply = [v, a] { v->setMax(a); };
        break;
      case 4:
        allowed = [a](std::int64_t s) { return s == a; };
        apply = [v, a] { v->setValue(a); };
        break;
      case 5:
        allowed = [a, b](std::int64_t s) { return s >= a && s <= b; };
        apply = [v, a, b] { v->setRange(a, b); };
        break;
      case 6:
        allowed = [&members](std::int64_t s) { return std::count(members.begin(), members.end(), s) > 0; };
        apply = [v, &members] { v->setDomain(members.data(), static_cast<std::int64_t>(members.size())); };
        break;
      case 8:
        // A change of the base itself: the base value a goes.
        allowed = [](std::int64_t) { return true; };
        apply = [x, a] { x->removeValue(a); };
        break;
      default:
        allowed = [&members](std::int64_t s) { return std::count(members.begin(), members.end(), s) > 0; };
        apply = [v, &members, &m] {
          v->setDomain(m.make<ZovKSRIntSetI>(&m, static_cast<std::int64_t>(members.size()), members.data(), true));
        };
        break;
    }
    TransValues expected;
    for (std::int64_t bv : base)
      if (allowed(t.show(bv)) && (op != 8 || bv != a)) expected.push_back(bv);
    const std::set<std::int64_t> left = t.shown(expected);
    std::set<std::int64_t> removed;
    for (std::int64_t s : view)
      if (!left.count(s)) removed.insert(s);
    SCOPED_TRACE("op " + std::to_string(op) + " a=" + std::to_string(a) + " b=" + std::to_string(b));

    // The removed shown values, read by a demon of the view after the change.
    std::vector<std::int64_t> delta, holes;
    std::int64_t oldMin = 0, oldMax = 0;
    bool seen = false;
    const std::function<void()> readDelta = [&] {
      seen = true;
      ZovKSRIntVarDeltaIterator it(v);
      ZovKSRIntVarDeltaIterator hit(v, ZovKSRIntVarDeltaIterator::Holes);
      std::int64_t q;
      while (it.next(q)) delta.push_back(q);
      while (hit.next(q)) holes.push_back(q);
      oldMin = v->getOldMin();
      oldMax = v->getOldMax();
      for (std::int64_t s = -6; s <= 9; ++s) {
        EXPECT_EQ(v->isInDelta(s), removed.count(s) == 1) << s;
      }
    };
    v->whenDomain(m.make<TransDomainDemon>(&m, &readDelta));
    if (expected.empty()) {
      EXPECT_THROW(
          {
            m.getQueue()->freeze();
            apply();
            m.getQueue()->unfreeze();
          },
          ZovKSRFailException);
      continue;
    }
    m.getQueue()->freeze();
    apply();
    m.getQueue()->unfreeze();
    ASSERT_EQ(transDomainOf(x), expected);
    // Without a removed shown value the demon may still run, for a change of the base alone.
    if (removed.empty() && !seen) continue;
    ASSERT_TRUE(seen);
    std::sort(delta.begin(), delta.end());
    EXPECT_EQ(delta, TransValues(removed.begin(), removed.end()));
    TransValues expectedHoles;
    for (std::int64_t s : removed)
      if (s > *left.begin() && s < *left.rbegin()) expectedHoles.push_back(s);
    std::sort(holes.begin(), holes.end());
    EXPECT_EQ(holes, expectedHoles);
    if (removed.empty()) continue;
    EXPECT_EQ(oldMin, *view.begin());
    EXPECT_EQ(oldMax, *view.rbegin());
  }
}

TEST(TransDomainVarTest, IndexerAndValueEvents) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* base = transBase(m, {-3, -2, 0, 1, 2});
  auto* v = m.make<ZovTransDomainIntVarI>(base, -3, -2, 10, 1);
  ZovDomainIndexerI* idx = v->makeIndexer();
  EXPECT_EQ(idx->getSize(), base->makeIndexer()->getSize() + 2);
  EXPECT_EQ(idx->getValue(0), 10);
  EXPECT_EQ(idx->getValue(1), 1);
  EXPECT_EQ(idx->getIndex(10), 0);
  EXPECT_EQ(idx->getValue(idx->getIndex(2)), 2);

  // The view fixes to 1 while the base keeps two values: its value demons hear it.
  int runs = 0;
  const std::function<void()> count = [&] { runs += v->isFixed() ? 1 : 0; };
  v->whenValue(m.make<TransDomainDemon>(&m, &count));
  v->removeValue(10);
  v->removeRange(-1, 0);
  v->removeValue(2);
  EXPECT_EQ(transDomainOf(base), (TransValues{-2, 1}));
  EXPECT_TRUE(v->isFixed());
  EXPECT_EQ(runs, 1);
}

// Removals one wave at a time, of base values or of shown values, against the set of shown values:
// a value demon of the view runs in the wave that fixes the view and in no other (a sum of 0-1
// terms counts each run as a fixed term), a range demon in every wave that moves a bound of the
// view, also when the base keeps its own bounds.
TEST(TransDomainVarTest, ValueAndRangeDemonsFollowTheShownValues) {
  std::mt19937 rng(2027);
  auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  int fixings = 0, rangeMoves = 0;
  for (int round = 0; round < 600; ++round) {
    TransModel t{-2, -1, pick(-4, 7), pick(-4, 7)};
    TransValues base;
    for (std::int64_t b = -2; b <= 5; ++b)
      if (pick(0, 3) > 0) base.push_back(b);
    if (base.size() < 2) base = {-2, -1, 3};
    SCOPED_TRACE("round " + std::to_string(round) + " y1=" + std::to_string(t.y1) + " y2=" + std::to_string(t.y2));
    ZovManagerI m;
    m.leaveEditMode();
    ZovDomainIntVarI* x = transBase(m, base);
    auto* v = m.make<ZovTransDomainIntVarI>(x, t.x1, t.x2, t.y1, t.y2);
    int valueRuns = 0, rangeRuns = 0;
    const std::function<void()> onValue = [&] { ++valueRuns; };
    const std::function<void()> onRange = [&] { ++rangeRuns; };
    v->whenValue(m.make<TransDomainDemon>(&m, &onValue));
    v->whenRange(m.make<TransDomainDemon>(&m, &onRange));
    while (base.size() > 1) {
      const std::set<std::int64_t> before = t.shown(base);
      const std::int64_t gone = base[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(base.size()) - 1))];
      TransValues left;
      const bool throughView = pick(0, 2) == 0 && before.size() > 1;
      for (std::int64_t b : base)
        if (throughView ? t.show(b) != t.show(gone) : b != gone) left.push_back(b);
      const std::set<std::int64_t> after = t.shown(left);
      SCOPED_TRACE(std::string(throughView ? "shown " : "base ") + std::to_string(throughView ? t.show(gone) : gone));
      valueRuns = rangeRuns = 0;
      m.getQueue()->freeze();
      if (throughView)
        v->removeValue(t.show(gone));
      else
        x->removeValue(gone);
      m.getQueue()->unfreeze();
      base = left;
      ASSERT_EQ(transDomainOf(x), base);
      const bool fixes = before.size() > 1 && after.size() == 1;
      EXPECT_EQ(valueRuns, fixes ? 1 : 0);
      const bool moves = *after.begin() != *before.begin() || *after.rbegin() != *before.rbegin();
      if (moves) {
        EXPECT_GE(rangeRuns, 1);
      }
      fixings += fixes ? 1 : 0;
      rangeMoves += moves ? 1 : 0;
    }
  }
  EXPECT_GT(fixings, 200);
  EXPECT_GT(rangeMoves, 400);
}

}  // namespace
