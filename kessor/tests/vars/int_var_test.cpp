/*
 * Tests integer variables by changing their domains and comparing what remains with expected lists
 * or with a std::set model. A random change is described once as an Op and run twice, by
 * applyModel on the set and by applyVar on the variable. domainOf reads a domain back through the
 * variable's own iteration, and IntVarDeltaRecorder captures what a woken demon sees. Where
 * several changes must reach demons as one batch, the queue is frozen before them and unfrozen
 * after. A failure surfaces as ZovKSRFailException outside a search and causes backtracking inside
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Values = std::vector<std::int64_t>;

// Walks upward from the minimum until getNextValue returns its own argument, the sign that no
// larger value exists. The minimum is pushed before that test, so a fixed variable yields one
// element and the result is never empty.
Values domainOf(const ZovKSRIntVarI* x) {
  Values values;
  for (std::int64_t v = x->getMin();;) {
    values.push_back(v);
    std::int64_t n = x->getNextValue(v);
    if (n == v) break;
    v = n;
  }
  return values;
}

// Records what a variable's handler delivers to a domain demon.
struct IntVarDeltaRecorder : ZovKSRDemonI {
  IntVarDeltaRecorder(ZovManagerI* m, ZovKSRIntVarI* x) : ZovKSRDemonI(m), x(x) {}
  void propagate() override {
    ++runs;
    // Both iterators are created inside propagate because they list the removals of the event
    // being processed. The first yields the removed values including holes, the second the holes
    // alone.
    ZovKSRIntVarDeltaIterator delta(x);
    ZovKSRIntVarDeltaIterator holes(x, ZovKSRIntVarDeltaIterator::Holes);
    std::int64_t v;
    lastDelta.clear();
    lastHoles.clear();
    while (delta.next(v)) lastDelta.push_back(v);
    while (holes.next(v)) lastHoles.push_back(v);
  }
  ZovKSRIntVarI* x;
  int runs = 0;
  Values lastDelta, lastHoles;
};

// SetMin, SetMax, SetValue and Remove read only a; SetRange and RemoveRange read a and b as
// inclusive bounds; SetDomain reads only list.
struct Op {
  // The random test draws a kind as rng() % 7, so the enumerators must stay consecutive from zero
  // and match that modulus in number.
  enum Kind { SetMin, SetMax, SetRange, SetValue, Remove, RemoveRange, SetDomain };
  Kind kind;
  std::int64_t a, b;
  Values list;
};

// Applies an operation to a model set; false when the domain would become empty.
bool applyModel(std::set<std::int64_t>& d, const Op& op) {
  // Survivors go to a second set that replaces d only if it is not empty, so a false result leaves
  // d as it was. For {3..10}, RemoveRange 1, 5 leaves {6..10}, while RemoveRange 1, 20 leaves
  // nothing.
  std::set<std::int64_t> r;
  for (std::int64_t v : d) {
    bool keep = true;
    switch (op.kind) {
      case Op::SetMin:
        keep = v >= op.a;
        break;
      case Op::SetMax:
        keep = v <= op.a;
        break;
      case Op::SetRange:
        keep = v >= op.a && v <= op.b;
        break;
      case Op::SetValue:
        keep = v == op.a;
        break;
      case Op::Remove:
        keep = v != op.a;
        break;
      case Op::RemoveRange:
        keep = v < op.a || v > op.b;
        break;
      case Op::SetDomain:
        keep = std::find(op.list.begin(), op.list.end(), v) != op.list.end();
        break;
    }
    if (keep) r.insert(v);
  }
  if (r.empty()) return false;
  d = r;
  return true;
}

void applyVar(ZovKSRIntVarI* x, const Op& op) {
  switch (op.kind) {
    case Op::SetMin:
      x->setMin(op.a);
      break;
    case Op::SetMax:
      x->setMax(op.a);
      break;
    case Op::SetRange:
      x->setRange(op.a, op.b);
      break;
    case Op::SetValue:
      x->setValue(op.a);
      break;
    case Op::Remove:
      x->removeValue(op.a);
      break;
    case Op::RemoveRange:
      x->removeRange(op.a, op.b);
      break;
    case Op::SetDomain:
      x->setDomain(op.list.data(), static_cast<std::int64_t>(op.list.size()));
      break;
  }
}

TEST(IntVarTest, DomainOperationsTable) {
  struct Case {
    const char* name;
    Values initial;  // two values: a range; more: a value list
    std::vector<Op> ops;
    Values expected;  // empty: the last operation fails
  };
  const std::vector<Case> cases = {
      {"remove min raises it", {3, 10}, {{Op::Remove, 3, 0, {}}}, {4, 5, 6, 7, 8, 9, 10}},
      {"remove inside makes a hole", {3, 10}, {{Op::Remove, 5, 0, {}}}, {3, 4, 6, 7, 8, 9, 10}},
      {"remove range covering all fails", {3, 10}, {{Op::RemoveRange, 1, 20, {}}}, {}},
      {"remove range from below", {3, 10}, {{Op::RemoveRange, 1, 5, {}}}, {6, 7, 8, 9, 10}},
      {"remove inner range", {3, 10}, {{Op::RemoveRange, 5, 7, {}}}, {3, 4, 8, 9, 10}},
      {"setMin skips holes",
       {0, 10},
       {{Op::Remove, 2, 0, {}}, {Op::Remove, 3, 0, {}}, {Op::SetMin, 2, 0, {}}},
       {4, 5, 6, 7, 8, 9, 10}},
      {"setMax skips holes", {0, 10}, {{Op::Remove, 8, 0, {}}, {Op::SetMax, 8, 0, {}}}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"setDomain keeps listed values", {0, 10}, {{Op::SetDomain, 0, 0, {100, 1, 7}}}, {1, 7}},
      {"setDomain outside fails", {0, 10}, {{Op::SetDomain, 0, 0, {50}}}, {}},
      {"setValue on a hole fails", {0, 10}, {{Op::Remove, 4, 0, {}}, {Op::SetValue, 4, 0, {}}}, {}},
      {"crossing range fails", {0, 10}, {{Op::SetRange, 6, 5, {}}}, {}},
      {"values with holes", {0, 1, 2, 5}, {}, {0, 1, 2, 5}},
      {"sparse values", {0, 1000000}, {{Op::SetMin, 1, 0, {}}}, {1000000}},
      {"sparse list", {-7, 40, 900, 901}, {{Op::Remove, 900, 0, {}}}, {-7, 40, 901}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    // Two initial values form a range only if they are less than 100 apart. {0, 1000000} therefore
    // becomes a list of two values, and setMin(1) leaves just 1000000.
    ZovKSRIntVarI* x =
        c.initial.size() == 2 && c.initial[1] - c.initial[0] < 100
            ? m.make<ZovDomainIntVarI>(&m, c.initial[0], c.initial[1])
            : m.make<ZovDomainIntVarI>(&m, ZovIntValues{c.initial.data(), static_cast<std::int64_t>(c.initial.size())});
    Values before = domainOf(x);
    // Counts the operations that returned. With 4 removed and then setValue(4), done stops at 1,
    // and 1 + 1 equals the two operations, which shows that the last one failed and not an earlier
    // one.
    std::size_t done = 0;
    bool failed = false;
    try {
      for (const Op& op : c.ops) {
        applyVar(x, op);
        ++done;
      }
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    if (c.expected.empty()) {
      EXPECT_TRUE(failed);
      EXPECT_EQ(done + 1, c.ops.size());
    } else {
      EXPECT_FALSE(failed);
      EXPECT_EQ(domainOf(x), c.expected);
      EXPECT_EQ(x->getSize(), static_cast<std::int64_t>(c.expected.size()));
    }
    (void)before;
  }
}

// Random operations against a set model inside a search: each branch applies a sequence and fails;
// the next branch finds the domain exactly as it was.
TEST(IntVarTest, RandomOperationsMatchAModelAndAreUndone) {
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 180; ++round) {
    ZovManagerI m;
    m.leaveEditMode();
    std::int64_t lo = static_cast<std::int64_t>(rng() % 20) - 10;
    std::int64_t hi = lo + static_cast<std::int64_t>(rng() % 140);
    // A third of the rounds use shared bit-tree stores, a third of those for every store.
    static ZovSharedTreeDomainFactoryI trees;
    static ZovCheckedDomainFactoryI checked;
    if (round % 3 == 2) m.setCompressionThreshold(1);
    // Rounds 8, 17, ... and 5, 14, ... also leave remainder 2 modulo 3, so both factories run with
    // the threshold of 1. Of the 180 rounds, 60 set the threshold, 20 of them with each factory.
    if (round % 9 == 8) m.setDomainFactory(&trees);
    if (round % 9 == 5) m.setDomainFactory(&checked);
    auto* x = m.make<ZovDomainIntVarI>(&m, lo, hi);
    IntVarDeltaRecorder watcherObj(&m, x);
    auto* watcher = &watcherObj;
    if (round % 2) x->whenDomain(watcher);
    std::vector<Op> ops;
    for (int i = 0; i < 12; ++i) {
      // Operands run from lo - 3 to hi + 3, so some fall just outside the domain. For lo = 0 and
      // hi = 10 the modulus is 17 and the operands are -3..13.
      Op op{static_cast<Op::Kind>(rng() % 7), lo - 3 + static_cast<std::int64_t>(rng() % (hi - lo + 7)), 0, {}};
      op.b = op.a + static_cast<std::int64_t>(rng() % 12);
      if (op.kind == Op::SetDomain)
        for (int k = 0; k < 40; ++k) op.list.push_back(lo - 3 + static_cast<std::int64_t>(rng() % (hi - lo + 7)));
      ops.push_back(op);
    }
    // Carries the findings of the apply goal to the check goal. These are ordinary C++ members, so
    // backtracking restores the variable x but leaves applied, expectFail and error as the failed
    // branch set them.
    struct State {
      ZovKSRIntVarI* x;
      std::vector<Op>* ops;
      Values original;
      std::string error;
      std::size_t applied = 0;
      bool expectFail = false;
      bool restoredChecked = false;
      std::set<std::int64_t> model;
    } st{x, &ops, domainOf(x), "", 0, false, false, {}};
    auto apply = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
      auto* s = static_cast<State*>(data);
      // Failures leave by a jump: what lives across an update belongs to the state.
      std::set<std::int64_t>& model = s->model;
      model.insert(s->original.begin(), s->original.end());
      for (const Op& op : *s->ops) {
        // The model goes first so that expectFail is already stored if applyVar fails and control
        // never comes back here. Reaching the next check with it set means the variable accepted
        // an impossible change.
        s->expectFail = !applyModel(model, op);
        applyVar(s->x, op);
        if (s->expectFail) s->error = "operation did not fail";
        ++s->applied;
        if (domainOf(s->x) != Values(model.begin(), model.end())) s->error = "domain differs from the model";
        if (s->x->getSize() != static_cast<std::int64_t>(model.size())) s->error = "size differs";
        if (!s->error.empty()) break;
      }
      // Ends the branch even if all operations succeeded, so that the check branch gets its turn.
      // Control does not return from fail, hence no return statement.
      mm->fail();
    };
    auto check = [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
      auto* s = static_cast<State*>(data);
      // applied falls short when an update failed or an error stopped the loop. With neither an
      // expected failure nor a recorded error, the variable failed while the model still had
      // values.
      if (s->applied < s->ops->size() && !s->expectFail && s->error.empty()) s->error = "unexpected failure";
      if (domainOf(s->x) != s->original) s->error = "not restored";
      s->restoredChecked = true;
      return nullptr;
    };
    EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, apply, &st), makeGoal(&m, check, &st), nullptr), false));
    EXPECT_TRUE(st.restoredChecked);
    EXPECT_EQ(st.error, "") << "round " << round;
  }
}

// The checking store applies everything to a bit set and a tree: random operations through variables
// report no disagreement, and a difference made behind its back is reported.
TEST(IntVarTest, CheckedDomainsAgreeAndReportDisagreements) {
  std::ostringstream errors;
  // Disagreements are written to std::cerr, so its buffer is swapped for a string stream. The old
  // buffer must be put back before errors is destroyed, or cerr would keep a dangling pointer.
  std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
  std::mt19937_64 rng(777);
  ZovCheckedDomainFactoryI checked;
  for (int round = 0; round < 60; ++round) {
    ZovManagerI m;
    m.leaveEditMode();
    m.setDomainFactory(&checked);
    std::int64_t lo = static_cast<std::int64_t>(rng() % 20) - 10;
    std::int64_t hi = lo + 2 + static_cast<std::int64_t>(rng() % 200);
    auto* x = m.make<ZovDomainIntVarI>(&m, lo, hi);
    std::set<std::int64_t> model;
    for (std::int64_t v = lo; v <= hi; ++v) model.insert(v);
    // More than two values left means max - min is at least 2, so the modulus below is at least 1.
    // Removals stay within min + 1 .. max - 1, and since both bounds survive, the domain cannot
    // run empty.
    for (int i = 0; i < 30 && model.size() > 2; ++i) {
      Op op{static_cast<Op::Kind>(rng() % 2 ? Op::Remove : Op::RemoveRange),
            x->getMin() + 1 +
                static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(x->getMax() - x->getMin() - 1)),
            0,
            {}};
      op.b = std::min(op.a + static_cast<std::int64_t>(rng() % 5), x->getMax() - 1);
      std::set<std::int64_t> next = model;
      if (!applyModel(next, op) || next.empty()) break;
      applyVar(x, op);
      model = next;
      // On steps 6, 13, 20 and 27 the minimum moves too, by one or further if a hole follows. The
      // next line lets the model copy the variable's new minimum rather than predict it.
      if (i % 7 == 6) x->setRange(x->getMin() + 1, x->getMax());
      model.erase(model.begin(), model.lower_bound(x->getMin()));
    }
    EXPECT_EQ(domainOf(x), Values(model.begin(), model.end()));
  }
  EXPECT_EQ(errors.str(), "");
  {
    ZovManagerI m;
    auto* d = static_cast<ZovBits::CheckedIntSetI<ZovKSRIntSetI, ZovBits::SetI>*>(checked.makeDomain(&m, 0, 9));
    // Only the tree loses 4, so the two stores now differ. isIn returns the bit set's answer and
    // writes one line naming both.
    d->getSecond()->remove(4);
    EXPECT_TRUE(d->isIn(4));  // the bit set's answer
    EXPECT_EQ(d->getTypeId(), ZovTypeIndexOf<ZovAbstractIntDomainI>());
  }
  std::cerr.rdbuf(saved);
  EXPECT_EQ(errors.str(), "Checked domain: isIn(4) gives 1 on the bit set and 0 on the tree\n");
}

TEST(IntVarTest, DeltaAndHoleIteratorsOfOnePropagation) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 3, 10);
  IntVarDeltaRecorder recObj(&m, y);
  auto* rec = &recObj;
  y->whenDomain(rec);
  // While the queue is frozen the two changes gather into one event, so the demon runs once. The
  // delta lists the hole 8 first, then 3, 4 and 5, the values below the new minimum.
  m.getQueue()->freeze();
  y->setMin(6);
  y->removeValue(8);
  m.getQueue()->unfreeze();
  EXPECT_EQ(rec->runs, 1);
  EXPECT_EQ(rec->lastDelta, (Values{8, 3, 4, 5}));
  EXPECT_EQ(rec->lastHoles, (Values{8}));
  EXPECT_EQ(domainOf(y), (Values{6, 7, 9, 10}));
  std::ostringstream os;
  os << *y;
  EXPECT_EQ(os.str(), "[6 7 9 10]");
}

TEST(IntVarTest, HolesWithoutDomainDemonsPushNothing) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 3, 10);
  IntVarDeltaRecorder recObj(&m, y);
  auto* rec = &recObj;
  // Only a range demon is attached. Removing 5 creates a store but leaves both bounds in place, so
  // nothing is woken; removing 3 raises the minimum to 4. The earlier hole is not part of that
  // later delta.
  y->whenRange(rec);
  y->removeValue(5);
  EXPECT_EQ(rec->runs, 0);
  EXPECT_NE(y->getStore(), nullptr);
  y->removeValue(3);
  EXPECT_EQ(rec->runs, 1);
  EXPECT_EQ(rec->lastDelta, (Values{3}));
}

// A demon that narrows its own variable sees the change after the handler ends and is woken again.
TEST(IntVarTest, ChangesMadeWhileWokenAreDeferred) {
  struct Narrower : ZovKSRDemonI {
    Narrower(ZovManagerI* m, ZovDomainIntVarI* x) : ZovKSRDemonI(m), x(x) {}
    void propagate() override {
      seen.push_back(x->getMin());
      // After setMin(1), the first run sees 1 and asks for 3 but still reads 1; the second sees 3
      // and asks for 5; the third sees 5 and changes nothing, which ends the cycle. The removal of
      // 8 waits for the end of the handler in the same way.
      if (x->getMin() < 5) {
        x->setMin(x->getMin() + 2);
        x->removeValue(8);
        afterOwnChange.push_back(x->getMin());
      }
    }
    ZovDomainIntVarI* x;
    Values seen, afterOwnChange;
  };
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  Narrower dObj(&m, x);
  auto* d = &dObj;
  x->whenRange(d);
  x->setMin(1);
  EXPECT_EQ(d->seen, (Values{1, 3, 5}));
  EXPECT_EQ(d->afterOwnChange, (Values{1, 3}));
  EXPECT_EQ(domainOf(x), (Values{5, 6, 7, 9, 10}));
}

// Keeping a few values of a very wide domain costs the kept values, not the width: with a store already
// made, while the variable is being processed (bounds not yet narrowed), and from an expression's domain.
TEST(IntVarTest, SetDomainOnAWideRangeFollowsTheKeptValues) {
  const Values kept = {-1000000000000000, -7, 0, 1000000000000000};
  {
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, -ZovIntMax, ZovIntMax);
    x->removeValue(3);  // a store exists
    x->setDomain(kept.data(), static_cast<std::int64_t>(kept.size()));
    EXPECT_EQ(domainOf(x), kept);
  }
  {
    struct Keeper : ZovKSRDemonI {
      Keeper(ZovManagerI* m, ZovDomainIntVarI* x, const Values& v) : ZovKSRDemonI(m), x(x), v(v) {}
      void propagate() override {
        // done limits the call to one run, because the narrowed bounds wake this range demon
        // again.
        if (!done) x->setDomain(v.data(), static_cast<std::int64_t>(v.size()));
        done = true;
      }
      ZovDomainIntVarI* x;
      const Values& v;
      bool done = false;
    };
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, -ZovIntMax, ZovIntMax);
    Keeper k(&m, x, kept);
    x->whenRange(&k);
    x->setMin(-ZovIntMax + 1);
    EXPECT_EQ(domainOf(x), kept);
  }
  {
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, -ZovIntMax, ZovIntMax);
    auto* e = m.make<ZovDomainIntVarI>(&m, -ZovIntMax, ZovIntMax);
    e->setDomain(kept.data(), static_cast<std::int64_t>(kept.size()));
    // Here the values come from another variable instead of an array. Later small covers only
    // -8..2, so of the four kept values just -7 and 0 survive.
    x->setDomain(e);
    EXPECT_EQ(domainOf(x), kept);
    auto* small = m.make<ZovDomainIntVarI>(&m, -8, 2);
    small->setDomain(x);
    EXPECT_EQ(domainOf(small), (Values{-7, 0}));
  }
}

TEST(IntVarTest, DemonAttachedWhileQueuedRunsForThePendingEvent) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  IntVarDeltaRecorder firstObj(&m, x);
  auto* first = &firstObj;
  IntVarDeltaRecorder lateObj(&m, x);
  auto* late = &lateObj;
  x->whenRange(first);
  m.getQueue()->freeze();
  x->setMax(7);
  // Attached after setMax(7) has queued x but before the queue runs; the late demon still receives
  // the whole delta 8, 9, 10.
  x->whenRange(late);
  m.getQueue()->unfreeze();
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(late->runs, 1);
  EXPECT_EQ(late->lastDelta, (Values{8, 9, 10}));
}

// Every event batch wakes each demon once; value demons run only when the variable is fixed.
TEST(IntVarTest, EventsByKind) {
  struct Case {
    const char* name;
    void (*change)(ZovDomainIntVarI*);
    // Expected run counts for a value, a range and a domain demon. Fixing 0..9 to 3 moves both
    // bounds, yet each demon runs once; setMax(20) removes nothing and wakes none.
    int value, range, domain;
  };
  const Case cases[] = {
      {"bound", [](ZovDomainIntVarI* x) { x->setMin(2); }, 0, 1, 1},
      {"hole", [](ZovDomainIntVarI* x) { x->removeValue(4); }, 0, 0, 1},
      {"fix", [](ZovDomainIntVarI* x) { x->setValue(3); }, 1, 1, 1},
      {"nothing", [](ZovDomainIntVarI* x) { x->setMax(20); }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, 0, 9);
    IntVarDeltaRecorder dvObj(&m, x);
    auto* dv = &dvObj;
    IntVarDeltaRecorder drObj(&m, x);
    auto* dr = &drObj;
    IntVarDeltaRecorder ddObj(&m, x);
    auto* dd = &ddObj;
    x->whenValue(dv);
    x->whenRange(dr);
    x->whenDomain(dd);
    m.getQueue()->freeze();
    c.change(x);
    m.getQueue()->unfreeze();
    EXPECT_EQ(dv->runs, c.value);
    EXPECT_EQ(dr->runs, c.range);
    EXPECT_EQ(dd->runs, c.domain);
  }
}

TEST(IntVarTest, BinaryVariableTable) {
  struct Case {
    const char* name;
    void (*op)(ZovBinaryVarI*);
    // 0 or 1 when the variable is fixed to that value, 2 while both are possible; -1 is a marker
    // of this table, not a state.
    std::int64_t state;  // -1: fails
  };
  const Case cases[] = {
      {"setRange(0,5)", [](ZovBinaryVarI* b) { b->setRange(0, 5); }, 2},
      {"setRange(2,5)", [](ZovBinaryVarI* b) { b->setRange(2, 5); }, -1},
      {"setRange(-3,0)", [](ZovBinaryVarI* b) { b->setRange(-3, 0); }, 0},
      {"removeRange(0,1)", [](ZovBinaryVarI* b) { b->removeRange(0, 1); }, -1},
      {"removeRange(1,9)", [](ZovBinaryVarI* b) { b->removeRange(1, 9); }, 0},
      {"removeRange(2,9)", [](ZovBinaryVarI* b) { b->removeRange(2, 9); }, 2},
      {"setDomain{0,7,1}",
       [](ZovBinaryVarI* b) {
         std::int64_t v[] = {0, 7, 1};
         b->setDomain(v, 3);
       },
       2},
      {"setDomain{7}",
       [](ZovBinaryVarI* b) {
         std::int64_t v[] = {7};
         b->setDomain(v, 1);
       },
       -1},
      {"removeValue(0)", [](ZovBinaryVarI* b) { b->removeValue(0); }, 1},
      {"setMin(1)", [](ZovBinaryVarI* b) { b->setMin(1); }, 1},
      {"setMax(-1)", [](ZovBinaryVarI* b) { b->setMax(-1); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    auto* b = m.make<ZovBinaryVarI>(&m);
    bool failed = false;
    try {
      c.op(b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.state == -1);
    if (!failed) {
      EXPECT_EQ(b->getState(), c.state);
    }
  }
}

TEST(IntVarTest, ConstantFailsOnlyWhenItsValueGoes) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* c = m.make<ZovKSRIntConstI>(&m, 5);
  c->setMin(5);
  c->removeValue(4);
  c->removeRange(6, 9);
  EXPECT_THROW(c->setMax(4), ZovKSRFailException);
  EXPECT_THROW(c->removeRange(0, 5), ZovKSRFailException);
}

TEST(IntVarTest, SaturatedArithmetic) {
  // Results beyond ZovIntMax or -ZovIntMax are clamped instead of wrapping. The full interval
  // holds more than ZovIntMax values, so its size is clamped as well.
  EXPECT_EQ(ZovSaturatedAdd(ZovIntMax, 1), ZovIntMax);
  EXPECT_EQ(ZovSaturatedAdd(-ZovIntMax, -5), -ZovIntMax);
  EXPECT_EQ(ZovSaturatedAdd(ZovIntMax, -1), ZovIntMax - 1);
  EXPECT_EQ(ZovIntervalSize(-ZovIntMax, ZovIntMax), ZovIntMax);
  EXPECT_EQ(ZovIntervalSize(5, 5), 1);
  EXPECT_EQ(ZovIntSqrtFloor(15), 3);
  EXPECT_EQ(ZovIntSqrtCeil(15), 4);
  // 94906265 squared is 9007199136250225, which fits under the argument, while the next square,
  // 9007199326062756, exceeds it.
  EXPECT_EQ(ZovIntSqrtFloor(9007199254740991LL), 94906265);
}

// The search goals over unconstrained variables enumerate exactly the product of the domains.
TEST(IntVarTest, SearchEnumeratesTheProductOfTheDomains) {
  struct Case {
    std::vector<Values> domains;  // two values: a range; else a value list
  };
  const std::vector<Case> cases = {
      {{{0, 1}, {0, 1}, {0, 1}}},
      {{{0, 2}, {5, 9}, {-3, -1}}},
      {{{4, 4}, {0, 3}}},
      {{{0, 10, 20}, {1, 2}, {7, 8, 100, 1000}}},
      {{{0, 1}, {0, 1, 3}, {-2, 2}}},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRIntVarI*> vars;
    std::int64_t product = 1;
    for (const Values& d : c.domains) {
      ZovKSRIntVarI* v;
      // The shape of the list picks the class: exactly {0, 1} gives a binary variable, two equal
      // values a constant, two other values a range, and a longer list an explicit set of values.
      if (d.size() == 2 && d[0] == 0 && d[1] == 1)
        v = m.make<ZovBinaryVarI>(&m);
      else if (d.size() == 2)
        v = d[0] == d[1] ? static_cast<ZovKSRIntVarI*>(m.make<ZovKSRIntConstI>(&m, d[0]))
                         : m.make<ZovDomainIntVarI>(&m, d[0], d[1]);
      else
        v = m.make<ZovDomainIntVarI>(&m, ZovIntValues{d.data(), static_cast<std::int64_t>(d.size())});
      product *= v->getSize();
      vars.push_back(v);
    }
    m.enterEditMode();
    std::set<Values> seen;
    ZovKSRSearchI* s =
        m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, static_cast<std::int64_t>(vars.size()), vars.data())));
    std::int64_t n = 0;
    while (s->next()) {
      ++n;
      Values t;
      for (auto* v : vars) {
        EXPECT_TRUE(v->isFixed());
        t.push_back(v->getValue());
      }
      seen.insert(t);
    }
    s->end();
    // n counts solutions and seen counts distinct ones. If both equal the product, such as 3 · 5 ·
    // 3 = 45 for the second case, no combination is repeated or lost.
    EXPECT_EQ(n, product);
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), product);
  }
}

}  // namespace
