// The alternative expression (the coefficient of the present member) and the choice constraint (the
// master equals the member at the index), case by case and against enumeration.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "../sched_support.h"
#include "sched_link_support.h"
#include "zovp/sched/alternative.h"
#include "zovp/vars/domain_int_var.h"

namespace {

using Status = LinkSpec::Status;

// Reads the domain value by value so that holes show, which getMin and getMax alone would hide.
// The cost grows with the span, so it suits small domains like the index range used here.
std::set<std::int64_t> domainOf(const ZovKSRIntVarI* x) {
  std::set<std::int64_t> d;
  for (std::int64_t v = x->getMin(); v <= x->getMax(); ++v)
    if (x->isInDomain(v)) d.insert(v);
  return d;
}

struct ExprCase {
  SchedFixture f;
  ZovsIntervalVarI* master;
  std::vector<ZovsIntervalVarI*> members;
  ZovsSimpleAlternativeLinCtI* ct;
  bool failed = false;
  // Coefficient i belongs to member i. Members beyond the end of statuses are optional, so a test
  // can leave the list out.
  ExprCase(Status masterStatus, const std::vector<std::int64_t>& coefs, const std::vector<Status>& statuses = {}) {
    // Master and members get identical windows, so presences and coefficients alone decide the
    // outcome.
    master = makeLinkInterval(f, {0, 10, 2, 2, 0, 20, masterStatus});
    for (std::size_t i = 0; i < coefs.size(); ++i)
      members.push_back(
          makeLinkInterval(f, {0, 10, 2, 2, 0, 20, i < statuses.size() ? statuses[i] : Status::Optional}));
    // This ties the presences of master and members together. The expression constraint below adds
    // the link between those presences and the coefficients.
    auto* alt = f.m.make<ZovsSingleAlternativeI>(master, static_cast<std::int64_t>(members.size()));
    for (ZovsIntervalVarI* x : members) alt->addMember(x, false);
    ct = f.m.make<ZovsSimpleAlternativeLinCtI>(master, members.data(), coefs.data(),
                                               static_cast<std::int64_t>(coefs.size()));
    f.m.add(ct);
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
  }
};

TEST(SchedAlternativeExpr, RangeFollowsTheMasterAndTheMembers) {
  ExprCase c(Status::Optional, {5, 3});
  ASSERT_FALSE(c.failed);
  // The optional master may still be absent, and then the expression is 0. That puts the minimum
  // below both coefficients, 5 and 3.
  EXPECT_EQ(c.ct->getIntExpr()->getMin(), 0);
  EXPECT_EQ(c.ct->getIntExpr()->getMax(), 5);
  EXPECT_STREQ(c.ct->getIntExpr()->getName(), "SimpleAlternativeLinExpr");
  c.f.m.pushState();
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  // With the master present 0 is no longer possible, so the smaller coefficient becomes the
  // minimum.
  EXPECT_EQ(c.ct->getIntExpr()->getMin(), 3);
  EXPECT_EQ(c.ct->getIntExpr()->getMax(), 5);
  c.f.m.popState();
  // Fixed to 4: the master present (0 excluded), both coefficients outside: fails.
  c.f.m.pushState();
  EXPECT_THROW(
      {
        c.ct->getIntExpr()->setValue(4);
        c.f.propagate();
      },
      ZovKSRFailException);
  c.f.m.popState();
  // Above 4: member 1 (coefficient 3) is absent, the other present through the alternative.
  c.f.m.pushState();
  c.ct->getIntExpr()->setMin(4);
  c.f.propagate();
  EXPECT_TRUE(c.members[1]->isAbsent());
  EXPECT_TRUE(c.master->isPresent());
  EXPECT_TRUE(c.members[0]->isPresent());
  // The bound asked for was 4, but the only coefficient left is 5, so the minimum moves up to a
  // value that a member can give.
  EXPECT_EQ(c.ct->getIntExpr()->getMin(), 5);
  c.f.m.popState();
}

TEST(SchedAlternativeExpr, EqualCoefficientsLeaveTogether) {
  struct Row {
    const char* what;
    // Inclusive bounds set on the expression. With lo = 2 the members of coefficient 2 stay; with
    // lo = 3 both must go, not just the first one found.
    std::int64_t lo, hi;
    std::vector<bool> absent;
  };
  const Row rows[] = {
      {"coefficient 2 stays", 2, 9, {false, false, false}},
      {"coefficient 2 leaves", 3, 9, {true, true, false}},
      {"coefficient 7 leaves", -5, 6, {false, false, true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The present master keeps 0 out of the values, so even the range -5..6 is served only by the
    // two members with coefficient 2.
    ExprCase c(Status::Present, {2, 2, 7});
    ASSERT_FALSE(c.failed);
    c.ct->getIntExpr()->setRange(r.lo, r.hi);
    c.f.propagate();
    for (std::size_t i = 0; i < r.absent.size(); ++i) EXPECT_EQ(c.members[i]->isAbsent(), r.absent[i]) << i;
  }
}

TEST(SchedAlternativeExpr, FloatCoefficientsAndNoPossibleMember) {
  SchedFixture f;
  auto* master = f.optional(0, 10, 2, 2, 0, 20);
  std::vector<ZovsIntervalVarI*> members{f.optional(0, 10, 2, 2, 0, 20), f.optional(0, 10, 2, 2, 0, 20)};
  std::vector<double> coefs{-1.5, 2.25};
  auto* ct = f.m.make<ZovsSimpleAlternativeLinCtI>(master, members.data(), coefs.data(), 2);
  f.m.add(ct);
  f.start();
  // The master is optional, so 0 is possible here too, but it lies between -1.5 and 2.25 and does
  // not show in the bounds.
  EXPECT_EQ(ct->getFloatExpr()->getMin(), -1.5);
  EXPECT_EQ(ct->getFloatExpr()->getMax(), 2.25);
  // Every member absent at construction: the expression is 0 and the master absent.
  SchedFixture g;
  auto* m2 = g.optional(0, 10, 2, 2, 0, 20);
  std::vector<ZovsIntervalVarI*> none{g.interval(0, 10, 2, 2, 0, 20, false, false)};
  std::vector<std::int64_t> one{4};
  // No alternative is built in this case, so the absence of the master has to come from this
  // constraint itself. The coefficient 4 belongs to an absent member and must not appear in the
  // range.
  auto* ct2 = g.m.make<ZovsSimpleAlternativeLinCtI>(m2, none.data(), one.data(), 1);
  g.m.add(ct2);
  g.start();
  EXPECT_EQ(ct2->getIntExpr()->getMin(), 0);
  EXPECT_EQ(ct2->getIntExpr()->getMax(), 0);
  EXPECT_TRUE(m2->isAbsent());
}

// The expression's values against enumeration: every value the enumeration finds stays.
TEST(SchedAlternativeExpr, ValuesAgainstEnumeration) {
  std::mt19937 rng(124182);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 120; ++trial) {
    int n = 1 + static_cast<int>(draw(5));
    std::vector<std::int64_t> coefs;
    std::vector<Status> statuses;
    for (int i = 0; i < n; ++i) {
      // Coefficients lie in -4..4, so with up to five members duplicates, negative values and 0
      // all can occur.
      coefs.push_back(draw(9) - 4);
      statuses.push_back(draw(5) == 0 ? Status::Absent : Status::Optional);
    }
    Status ms = trial % 3 == 0 ? Status::Present : Status::Optional;
    ExprCase c(ms, coefs, statuses);
    // The range starts in -5..5 and is up to five wide, so it may miss every coefficient, which
    // exercises the failing path.
    std::int64_t lo = draw(11) - 5, hi = lo + draw(6);
    // Values: 0 with an absent master, else the coefficient of one possible member.
    std::set<std::int64_t> expected;
    // For example, with an optional master, coefficients -3, 0 and 2 and the range -1..2, the
    // expected values are 0 and 2. The 0 may come from the absent master or from a member, and the
    // set merges the two.
    if (ms != Status::Present && lo <= 0 && hi >= 0) expected.insert(0);
    for (int i = 0; i < n; ++i)
      if (statuses[i] != Status::Absent && coefs[i] >= lo && coefs[i] <= hi) expected.insert(coefs[i]);
    SCOPED_TRACE(trial);
    if (c.failed) {
      // A present master without any possible member.
      EXPECT_EQ(ms, Status::Present);
      continue;
    }
    bool failed = false;
    try {
      c.ct->getIntExpr()->setRange(lo, hi);
      c.f.propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    if (failed) {
      // A failure is right only if no value was left. The assertion after this block demands the
      // converse, so a range without any value must be detected too.
      EXPECT_TRUE(expected.empty());
      continue;
    }
    ASSERT_FALSE(expected.empty());
    // Equality, not just containment: both bounds must be values that some combination reaches.
    EXPECT_EQ(c.ct->getIntExpr()->getMin(), *expected.begin());
    EXPECT_EQ(c.ct->getIntExpr()->getMax(), *expected.rbegin());
    for (int i = 0; i < n; ++i) {
      // Checks one direction only: a member that is still possible must have a coefficient among
      // the expected values.
      if (!c.members[i]->isAbsent()) {
        EXPECT_TRUE(expected.count(coefs[i]) > 0) << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Choice

struct ChoiceCase {
  SchedFixture f;
  ZovsIntervalVarI* master;
  std::vector<ZovsIntervalVarI*> members;
  ZovDomainIntVarI* index;
  ZovsChoiceConstraintI* ct;
  bool failed = false;
  // absentValue is the index value that stands for an absent master. No alternative is built here,
  // so members that are not selected keep their own presence.
  ChoiceCase(const LinkSpec& m, const std::vector<LinkSpec>& specs, std::int64_t absentValue = -1) {
    master = makeLinkInterval(f, m);
    for (const LinkSpec& s : specs) members.push_back(makeLinkInterval(f, s));
    // Wider than needed on purpose of the check: the start has to cut -10..10 down to the absent
    // value and the member positions.
    index = f.m.make<ZovDomainIntVarI>(&f.m, -10, 10);
    ct = f.m.make<ZovsChoiceConstraintI>(master, index, absentValue, static_cast<std::int64_t>(members.size()),
                                         members.data());
    f.m.add(ct);
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
  }
};

TEST(SchedChoice, IndexDomainAndSelection) {
  const LinkSpec member{0, 30, 2, 6, 0, 40, Status::Optional};
  ChoiceCase c({5, 10, 3, 4, 0, 40, Status::Optional}, {member, member, member});
  ASSERT_FALSE(c.failed);
  // -1 is the absent value, and 0 to 2 are the members; each of them can still match the master's
  // windows.
  EXPECT_EQ(domainOf(c.index), (std::set<std::int64_t>{-1, 0, 1, 2}));
  // Index value 1 removed: member 1 dropped from the choice, not made absent.
  c.f.m.pushState();
  c.index->removeValue(1);
  c.f.propagate();
  // getCount gives the number of members still in the choice, so it falls from 3 to 2 here and
  // must return to 3 after popState.
  EXPECT_EQ(c.ct->getCount(), 2);
  EXPECT_TRUE(c.members[1]->isOptional());
  c.f.m.popState();
  EXPECT_EQ(c.ct->getCount(), 3);
  // Index -1: the master absent.
  c.f.m.pushState();
  c.index->setValue(-1);
  c.f.propagate();
  EXPECT_TRUE(c.master->isAbsent());
  c.f.m.popState();
  // Index 2: the master present, members 0 and 1 dropped, member 2 present with the master's windows.
  c.f.m.pushState();
  c.index->setValue(2);
  c.f.propagate();
  EXPECT_TRUE(c.master->isPresent());
  EXPECT_EQ(c.ct->getCount(), 1);
  EXPECT_TRUE(c.members[2]->isPresent());
  // An alternative would make this member absent; the choice only stops considering it.
  EXPECT_TRUE(c.members[0]->isOptional());
  EXPECT_EQ(windowOf(c.members[2]), windowOf(c.master));
  // The member's own start 0..30 and length 2..6 shrink to the master's 5..10 and 3..4, so the end
  // runs from 5+3 = 8 to 10+4 = 14.
  EXPECT_EQ(windowOf(c.members[2]), (Window{5, 10, 8, 14, 3, 4}));
  // From then on the links keep them equal.
  c.master->setStartMin(7, 4, 0);
  c.f.propagate();
  EXPECT_EQ(c.members[2]->getStartMin(), 7);
  c.f.m.popState();
  EXPECT_TRUE(c.members[2]->isOptional());
}

TEST(SchedChoice, MembersOutsideTheMasterLoseTheirIndex) {
  ChoiceCase c({0, 10, 2, 2, 0, 20, Status::Optional}, {{0, 10, 2, 2, 0, 20, Status::Optional},
                                                        {0, 30, 2, 2, 0, 40, Status::Optional},
                                                        {25, 30, 2, 2, 0, 40, Status::Optional}});
  ASSERT_FALSE(c.failed);
  // Member 2 starts at 25 or later while the master starts by 10, so index 2 is gone at once.
  // Member 1 is wider than the master but overlaps it, so it stays.
  EXPECT_EQ(domainOf(c.index), (std::set<std::int64_t>{-1, 0, 1}));
  c.f.m.pushState();
  // A start of at least 12 is past the master's latest start of 10, which removes index 1.
  c.members[1]->setStartMin(12, 4, 0);
  c.f.propagate();
  EXPECT_EQ(domainOf(c.index), (std::set<std::int64_t>{-1, 0}));
  c.members[0]->setPresence(false, 10, 0);
  c.f.propagate();
  // No member is left to equal the master, so the master becomes absent and the index falls back
  // to -1.
  EXPECT_TRUE(c.master->isAbsent());
  EXPECT_EQ(domainOf(c.index), (std::set<std::int64_t>{-1}));
  c.f.m.popState();
  // A present master removes the absent value.
  c.f.m.pushState();
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  // Index 1 is back because popState undid the change to member 1.
  EXPECT_EQ(domainOf(c.index), (std::set<std::int64_t>{0, 1}));
  c.f.m.popState();
}

TEST(SchedChoice, AbsentValuesAroundTheIndexes) {
  struct Row {
    std::int64_t absentValue;
    std::set<std::int64_t> domain;
  };
  // The absent value may leave a hole in the domain, as -3 and 5 do, or directly follow the last
  // position: with two members, 2 means an absent master and not a third member.
  const Row rows[] = {{-1, {-1, 0, 1}}, {-3, {-3, 0, 1}}, {2, {0, 1, 2}}, {5, {0, 1, 5}}};
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.absentValue);
    ChoiceCase c(any, {any, any}, r.absentValue);
    ASSERT_FALSE(c.failed);
    EXPECT_EQ(domainOf(c.index), r.domain);
    c.index->setValue(r.absentValue);
    c.f.propagate();
    EXPECT_TRUE(c.master->isAbsent());
  }
}

// The master's hull and the index domain against enumeration of the index and the placements.
TEST(SchedChoice, HullAgainstEnumeration) {
  std::mt19937 rng(124183);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 150; ++trial) {
    int n = 1 + static_cast<int>(draw(4));
    LinkSpec m = randomLinkSpec(draw, trial % 3 == 0 ? Status::Present : Status::Optional);
    std::vector<LinkSpec> specs;
    for (int i = 0; i < n; ++i) specs.push_back(randomLinkSpec(draw, draw(6) == 0 ? Status::Absent : Status::Optional));
    // Solutions: index -1 and an absent master, or index k with member k at the master's placement;
    // the other members are free (any of their own placements).
    LinkHull hull;
    hull.reset(static_cast<std::size_t>(n) + 1);
    std::set<std::int64_t> indexes;
    std::vector<Placement> p(static_cast<std::size_t>(n) + 1);
    for (const Placement& mp : m.placements()) {
      // An absent master gives the single pass k = -1; a present one tries each member position
      // from 0 to n-1.
      for (std::int64_t k = mp.present ? 0 : -1; k < (mp.present ? n : 0); ++k) {
        // A chosen member must take exactly the master's placement, so a spec that does not allow
        // it rules out this index.
        if (k >= 0 && !specs[k].allows(mp)) continue;
        indexes.insert(k);
        p[0] = mp;
        if (k >= 0) p[k + 1] = mp;
        // The free members contribute their own placements; record one solution per free choice.
        std::function<void(int)> run = [&](int i) {
          if (i == n) {
            hull.record(p);
            return;
          }
          // The chosen member's slot was filled above and must not be overwritten. With k = -1
          // nothing matches, and every member is free.
          if (i == k) return run(i + 1);
          for (const Placement& q : specs[i].placements()) {
            p[i + 1] = q;
            run(i + 1);
          }
        };
        run(0);
      }
    }
    SCOPED_TRACE(trial);
    ChoiceCase c(m, specs);
    std::vector<ZovsIntervalVarI*> x{c.master};
    x.insert(x.end(), c.members.begin(), c.members.end());
    expectSound(hull, c.failed, x);
    if (c.failed) continue;
    // Tests soundness only: an index with a solution must survive, while an extra value left in
    // the domain is accepted.
    for (std::int64_t v : indexes) EXPECT_TRUE(c.index->isInDomain(v)) << v;
  }
}

}  // namespace
