// Alternatives: the presence rules and bound rules case by case, and soundness against enumeration
// of every placement on random small alternatives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "../sched_support.h"
#include "sched_link_support.h"
#include "zovp/sched/alternative.h"
#include "zovp/vars/domain_int_var.h"

namespace {

using Status = LinkSpec::Status;

// Builds master and members, the alternative of the cardinality (0: a variable [cmin, cmax]), and
// starts the scheduler; false when the start failed.
struct AlternativeCase {
  SchedFixture f;
  ZovsIntervalVarI* master = nullptr;
  // Kept in the order of the specs, so member i here is specs[i], and it is slot i + 1 wherever
  // the master takes slot 0.
  std::vector<ZovsIntervalVarI*> members;
  ZovsAlternativeI* alternative = nullptr;
  // Set only when the constructor gets fixed == 0. The other forms have a constant cardinality and
  // leave this null, so a test must not read it there.
  ZovKSRIntVarI* cardinality = nullptr;
  // Set when the start throws. The intervals may then be half propagated, so check this flag
  // before reading windows or presences.
  bool failed = false;

  // cmin and cmax are read only when fixed is 0; for a fixed cardinality they are ignored.
  AlternativeCase(const LinkSpec& m, const std::vector<LinkSpec>& specs, std::int64_t fixed, std::int64_t cmin = 0,
                  std::int64_t cmax = 0) {
    master = makeLinkInterval(f, m);
    for (const LinkSpec& s : specs) members.push_back(makeLinkInterval(f, s));
    std::int64_t n = static_cast<std::int64_t>(members.size());
    // The one-member class takes its member in the constructor, so this branch must bypass the
    // addMember loop. With two or more members, fixed == 1 goes to the general single alternative
    // below.
    if (fixed == 1 && n == 1) {
      alternative = f.m.make<ZovsSingleAlternativeOneMemberI>(master, members[0]);
    } else {
      if (fixed == 1)
        alternative = f.m.make<ZovsSingleAlternativeI>(master, n);
      else if (fixed > 1)
        alternative = f.m.make<ZovsMultiAlternativeI>(master, fixed, n);
      else {
        cardinality = f.m.make<ZovDomainIntVarI>(&f.m, cmin, cmax);
        alternative = f.m.make<ZovsMultiAlternativeI>(master, cardinality, n);
      }
      for (ZovsIntervalVarI* x : members) alternative->addMember(x, false);
    }
    // Only the start is guarded: a contradiction found there becomes a flag that tests can expect,
    // while an exception during construction still reaches the test as an error.
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
  }
};

// Every placement of master and members: members absent, or present with the master's placement.
struct AlternativeEnumerator {
  LinkSpec master;
  std::vector<LinkSpec> members;
  // Inclusive bounds on the number of present members, applied under a present master only.
  std::int64_t cmin, cmax;
  LinkHull hull;

  void run() {
    std::size_t n = members.size();
    hull.reset(n + 1);
    // One buffer reused for every combination: slot 0 is the master, slot i + 1 is member i. The
    // hull gets it only after all slots have been written for the current combination.
    std::vector<Placement> p(n + 1);
    for (const Placement& mp : master.placements()) {
      p[0] = mp;
      // An absent master leaves one combination, every member absent, so the cardinality bounds
      // are not consulted. A member whose spec does not allow absence rejects it, and nothing is
      // recorded.
      if (!mp.present) {
        for (std::size_t i = 0; i < n; ++i) p[i + 1] = Placement{};
        bool ok = true;
        for (std::size_t i = 0; i < n; ++i) ok = ok && members[i].allows(p[i + 1]);
        if (ok) hull.record(p);
        continue;
      }
      // Subsets of members present at the master's placement.
      for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        // With three members, mask 5 (binary 101) makes members 0 and 2 present and gives count 2.
        // The mask is 32 bits wide, so the member count must stay below 32.
        std::int64_t count = __builtin_popcount(mask);
        if (count < cmin || count > cmax) continue;
        bool ok = true;
        // Stopping at the first refusal leaves later slots with values from an earlier mask. That
        // does no harm, because p is recorded only when the loop has run through every member.
        for (std::size_t i = 0; i < n && ok; ++i) {
          p[i + 1] = (mask >> i) & 1 ? mp : Placement{};
          ok = members[i].allows(p[i + 1]);
        }
        if (ok) hull.record(p);
      }
    }
  }
};

// Master first, then the members: the same order as the slots of the hull, so position i means the
// same interval in both.
std::vector<ZovsIntervalVarI*> allOf(const AlternativeCase& c) {
  std::vector<ZovsIntervalVarI*> x{c.master};
  x.insert(x.end(), c.members.begin(), c.members.end());
  return x;
}

// ---------------------------------------------------------------------------------------------
// Presence rules

TEST(SchedAlternative, PresenceRulesAtTheFirstPass) {
  // The order is start min and max, length min and max, then end min and max. Here the start is in
  // 0..10, the length is 2 and the end is at most 20.
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  struct Row {
    const char* what;
    Status master;
    std::vector<Status> members;
    bool fails;
    // In a row that fails, the two "after" fields are fillers: the loop moves on before reading
    // them.
    Status masterAfter;
    std::vector<Status> membersAfter;
  };
  const Row rows[] = {
      {"all members absent", Status::Optional, {Status::Absent, Status::Absent}, false, Status::Absent, {}},
      {"all absent, present master", Status::Present, {Status::Absent, Status::Absent}, true, Status::Absent, {}},
      {"one present member",
       Status::Optional,
       {Status::Optional, Status::Present, Status::Optional},
       false,
       Status::Present,
       {Status::Absent, Status::Present, Status::Absent}},
      {"two present members", Status::Optional, {Status::Present, Status::Present}, true, Status::Absent, {}},
      {"absent master",
       Status::Absent,
       {Status::Optional, Status::Optional},
       false,
       Status::Absent,
       {Status::Absent, Status::Absent}},
      {"present master, one possible member",
       Status::Present,
       {Status::Absent, Status::Optional},
       false,
       Status::Present,
       {Status::Absent, Status::Present}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Master and members share the same windows and differ in presence alone, so no bound rule can
    // be behind an expected outcome.
    LinkSpec m = any;
    m.status = r.master;
    std::vector<LinkSpec> specs;
    for (Status s : r.members) {
      LinkSpec x = any;
      x.status = s;
      specs.push_back(x);
    }
    AlternativeCase c(m, specs, 1);
    EXPECT_EQ(c.failed, r.fails);
    if (r.fails) continue;
    EXPECT_EQ(statusOf(c.master), r.masterAfter);
    // The loop runs over the expected list, so an empty membersAfter checks no member.
    for (std::size_t i = 0; i < r.membersAfter.size(); ++i) EXPECT_EQ(statusOf(c.members[i]), r.membersAfter[i]) << i;
  }
}

TEST(SchedAlternative, PresenceEventsDuringSearch) {
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  AlternativeCase c(any, {any, any, any}, 1);
  ASSERT_FALSE(c.failed);
  // One member present: the master present, the others absent.
  c.f.m.pushState();
  c.members[1]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.master->isPresent());
  EXPECT_TRUE(c.members[0]->isAbsent());
  EXPECT_TRUE(c.members[2]->isAbsent());
  c.f.m.popState();
  // All members absent: the master absent.
  c.f.m.pushState();
  for (ZovsIntervalVarI* x : c.members) x->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.master->isAbsent());
  c.f.m.popState();
  // Last but one absent: the master's presence implies the last one's.
  c.f.m.pushState();
  c.members[0]->setPresence(false, 10, 0);
  c.members[2]->setPresence(false, 10, 0);
  c.f.propagate();
  // The last candidate stays optional because master and member may still both be absent. Only the
  // master's presence, set next, rules that out.
  EXPECT_TRUE(c.members[1]->isOptional());
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[1]->isPresent());
  c.f.m.popState();
  // Two present members fail.
  c.f.m.pushState();
  c.members[0]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[2]->isAbsent());
  // Propagation has already made member 2 absent, so the contradicting call throws by itself,
  // without another propagate.
  EXPECT_THROW(c.members[2]->setPresence(true, 10, 0), ZovKSRFailException);
  c.f.m.popState();
  // Each scenario ran between its own pushState and popState, so the master must be back in its
  // root state here.
  EXPECT_TRUE(c.master->isOptional());
}

// ---------------------------------------------------------------------------------------------
// Bound rules

TEST(SchedAlternative, MasterFollowsTheHullOfItsMembers) {
  const LinkSpec master{0, 100, 0, 50, 0, 200, Status::Optional};
  AlternativeCase c(master,
                    {{10, 20, 3, 5, 0, 200, Status::Optional},
                     {10, 30, 4, 8, 0, 200, Status::Optional},
                     {15, 40, 2, 9, 0, 200, Status::Optional}},
                    1);
  ASSERT_FALSE(c.failed);
  // Window lists start, end, length, unlike LinkSpec. The hull takes the smallest minimum and the
  // largest maximum: end min is min(10+3, 10+4, 15+2) = 13 and end max is max(20+5, 30+8, 40+9) =
  // 49.
  EXPECT_EQ(windowOf(c.master), (Window{10, 40, 13, 49, 2, 9}));
  // Member 0's start min rises while member 1 keeps the old smallest: the master does not move.
  c.f.m.pushState();
  // The start mins are now 14, 10 and 15, so the smallest is still 10. A change to one member
  // moves the master only if that member alone supported the bound.
  c.members[0]->setStartMin(14, 4, 0);
  c.f.propagate();
  EXPECT_EQ(c.master->getStartMin(), 10);
  // Then member 1 rises too: the master follows the new smallest, 14.
  c.members[1]->setStartMin(16, 4, 0);
  c.f.propagate();
  EXPECT_EQ(c.master->getStartMin(), 14);
  // Member 2 absent: the largest start max is member 1's 30.
  c.members[2]->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_EQ(c.master->getStartMax(), 30);
  // Without member 2 the length maxima left are 5 and 8, so the master loses the 9 that only
  // member 2 supported.
  EXPECT_EQ(c.master->getLengthMax(), 8);
  c.f.m.popState();
  EXPECT_EQ(windowOf(c.master), (Window{10, 40, 13, 49, 2, 9}));
  // The master's length reaches the members.
  c.f.m.pushState();
  c.master->setLengthMax(4, 9, 0);
  c.f.propagate();
  EXPECT_EQ(c.members[1]->getLengthMax(), 4);
  EXPECT_EQ(c.members[2]->getLengthMax(), 4);
  c.f.m.popState();
}

TEST(SchedAlternative, OneMemberKeepsMasterAndMemberEqual) {
  AlternativeCase c({0, 20, 2, 9, 0, 40, Status::Optional}, {{5, 30, 4, 12, 0, 30, Status::Optional}}, 1);
  ASSERT_FALSE(c.failed);
  EXPECT_EQ(windowOf(c.master), windowOf(c.members[0]));
  // With one member the result is an intersection: start max(0, 5)..min(20, 30), length max(2,
  // 4)..min(9, 12). The end follows as 5+4 = 9 up to 20+9 = 29, which is below both end limits.
  EXPECT_EQ(windowOf(c.master), (Window{5, 20, 9, 29, 4, 9}));
  c.f.m.pushState();
  // One change on each side before a single propagate, so bounds have to travel both ways for the
  // windows to match again.
  c.members[0]->setStartMin(8, 4, 0);
  c.master->setLengthMax(6, 9, 0);
  c.f.propagate();
  EXPECT_EQ(windowOf(c.master), windowOf(c.members[0]));
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[0]->isPresent());
  c.f.m.popState();
  c.f.m.pushState();
  c.members[0]->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.master->isAbsent());
  c.f.m.popState();
}

// ---------------------------------------------------------------------------------------------
// Cardinality

TEST(SchedAlternative, CardinalityBoundByOverlappingStarts) {
  struct Row {
    const char* what;
    std::vector<std::int64_t> starts;  // start ranges [a, a + width]
    std::int64_t width;
    bool fails;
    std::int64_t maxAfter;
  };
  const Row rows[] = {
      {"pairwise disjoint start ranges", {0, 10, 20}, 5, true, 0},
      {"ranges touching at one point overlap", {0, 5, 20}, 5, false, 2},
      {"all overlapping", {0, 1, 2}, 5, false, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<LinkSpec> specs;
    for (std::int64_t a : r.starts) specs.push_back({a, a + r.width, 1, 1, 0, 100, Status::Optional});
    // A variable cardinality in 2..3 under a present master. Present members share the master's
    // start, so the cardinality cannot exceed the number of start ranges that meet at one point.
    // Ranges 0..5, 5..10 and 20..25 meet twice, at 5, which gives 2; disjoint ranges give 1, below
    // the minimum of 2.
    AlternativeCase c({0, 100, 1, 1, 0, 101, Status::Present}, specs, 0, 2, 3);
    EXPECT_EQ(c.failed, r.fails);
    if (!r.fails) {
      EXPECT_EQ(c.cardinality->getMax(), r.maxAfter);
    }
  }
}

TEST(SchedAlternative, CardinalityPresenceRules) {
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  AlternativeCase c(any, {any, any, any}, 2);
  ASSERT_FALSE(c.failed);
  EXPECT_EQ(c.alternative->getMinCardinality(), 2);
  // A removal that leaves as many members as the cardinality ties their presences to the master's.
  c.f.m.pushState();
  c.members[0]->setPresence(false, 10, 0);
  c.f.propagate();
  // Two members remain for a cardinality of two, but an absent master would need none of them, so
  // they stay optional until the master is present.
  EXPECT_TRUE(c.members[1]->isOptional());
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[1]->isPresent());
  EXPECT_TRUE(c.members[2]->isPresent());
  c.f.m.popState();
  // Two present members reach the cardinality: the third becomes absent.
  c.f.m.pushState();
  c.members[0]->setPresence(true, 10, 0);
  c.members[2]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.master->isPresent());
  EXPECT_TRUE(c.members[1]->isAbsent());
  c.f.m.popState();
  // Two absent members under a present master leave too few.
  c.f.m.pushState();
  c.master->setPresence(true, 10, 0);
  c.f.propagate();
  c.members[0]->setPresence(false, 10, 0);
  // The first absence still leaves two members for the required two; the second leaves one. Both
  // calls sit in the block because either may be the one that throws.
  EXPECT_THROW(
      {
        c.members[1]->setPresence(false, 10, 0);
        c.f.propagate();
      },
      ZovKSRFailException);
  c.f.m.popState();
}

TEST(SchedAlternative, CardinalityVariableFollowsPresences) {
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  AlternativeCase c({0, 10, 2, 2, 0, 20, Status::Present}, {any, any, any, any}, 0, 0, 4);
  ASSERT_FALSE(c.failed);
  // The variable starts at 0..4, and the present master needs at least one member, which lifts the
  // minimum to 1.
  EXPECT_EQ(c.cardinality->getMin(), 1);
  c.f.m.pushState();
  c.members[0]->setPresence(true, 10, 0);
  c.members[1]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_EQ(c.cardinality->getMin(), 2);
  c.members[3]->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_EQ(c.cardinality->getMax(), 3);
  // Two members are already present, so a maximum of 2 leaves no room for member 2, the last
  // undecided one.
  c.cardinality->setMax(2);
  c.f.propagate();
  EXPECT_TRUE(c.members[2]->isAbsent());
  c.f.m.popState();
  EXPECT_EQ(c.cardinality->getMax(), 4);
}

// ---------------------------------------------------------------------------------------------
// Soundness against enumeration

TEST(SchedAlternative, PropagationKeepsEveryEnumeratedPlacement) {
  std::mt19937 rng(124240);
  // Gives a value in 0..n-1, so n must be positive. The fixed seed makes each trial repeatable.
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  int solved = 0;
  for (int trial = 0; trial < 240; ++trial) {
    int n = 1 + static_cast<int>(draw(5));
    std::int64_t form = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 1 : 2;  // variable, single, fixed 2
    // One member could not meet a cardinality of two, so such a trial falls back to the single
    // form.
    if (form == 2 && n < 2) form = 1;
    LinkSpec master = randomLinkSpec(draw, trial % 4 == 0 ? Status::Present : Status::Optional);
    std::vector<LinkSpec> specs;
    for (int i = 0; i < n; ++i)
      specs.push_back(randomLinkSpec(draw, draw(6) == 0 ? Status::Present : Status::Optional));
    // The variable form draws cmin in 0..1 and cmax up to two above it; a fixed form uses the same
    // number for both. A range of 0..0 is possible and leaves only an absent master.
    std::int64_t cmin = form == 0 ? draw(2) : form, cmax = form == 0 ? cmin + draw(3) : form;
    // A present master has at least one member; an absent one none.
    auto enumerate = [&](const LinkSpec& m, const std::vector<LinkSpec>& s) {
      AlternativeEnumerator x{m, s, std::max<std::int64_t>(cmin, 1), cmax, {}};
      x.run();
      return x.hull;
    };
    LinkHull hull = enumerate(master, specs);
    AlternativeCase c(master, specs, form == 0 ? 0 : form, cmin, cmax);
    SCOPED_TRACE(trial);
    std::vector<ZovsIntervalVarI*> x = allOf(c);
    expectSound(hull, c.failed, x);
    if (c.failed) continue;
    ++solved;
    // One more decision: a member's presence or a master bound, then the same check.
    for (int step = 0; step < 3; ++step) {
      int which = static_cast<int>(draw(n + 1));
      // Each step starts from fresh copies of the root specs, because popState undoes the previous
      // decision in the solver too. Interval and spec are picked by the same index, with the
      // master at 0.
      std::vector<LinkSpec> all{master};
      all.insert(all.end(), specs.begin(), specs.end());
      bool failed = false;
      c.f.m.pushState();
      try {
        applyRandomDecision(draw, x[which], all[which]);
        c.f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      std::vector<LinkSpec> rest(all.begin() + 1, all.end());
      expectSound(enumerate(all[0], rest), failed, x);
      // Reached after a failure as well, since the exception is caught above; otherwise the next
      // step would start from a failed state.
      c.f.m.popState();
    }
  }
  // Guards against an empty test: if nearly all of the 240 trials failed at the start, the
  // decision steps would hardly run.
  EXPECT_GT(solved, 60);
}

}  // namespace
