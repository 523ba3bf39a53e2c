// Span groups: the owner spans its present members. Rules case by case, and soundness against the
// enumeration of every placement of the members on random small groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../alternative/sched_link_support.h"
#include "../model_intervals.h"
#include "../placements.h"
#include "../sched_support.h"
#include "kiv/scheduling/interval_constraints.h"
#include "zovp/sched/span.h"

namespace {

using Status = LinkSpec::Status;

struct SpanCase {
  SchedFixture f;
  ZovsIntervalVarI* owner = nullptr;
  std::vector<ZovsIntervalVarI*> members;
  ZovsSpanGroup* group = nullptr;
  bool failed = false;
  SpanCase(const LinkSpec& o, const std::vector<LinkSpec>& specs) {
    owner = makeLinkInterval(f, o);
    for (const LinkSpec& s : specs) members.push_back(makeLinkInterval(f, s));
    group = f.m.make<ZovsSpanGroup>(owner, static_cast<std::int64_t>(members.size()));
    for (ZovsIntervalVarI* x : members) group->addMember(x);
    group->close();
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
  }
  std::vector<ZovsIntervalVarI*> all() const {
    std::vector<ZovsIntervalVarI*> x{owner};
    x.insert(x.end(), members.begin(), members.end());
    return x;
  }
};

// Every placement of the members; the owner's placement follows from theirs.
LinkHull enumerateSpan(const LinkSpec& owner, const std::vector<LinkSpec>& members) {
  LinkHull hull;
  std::size_t n = members.size();
  hull.reset(n + 1);
  std::vector<std::vector<Placement>> choices;
  for (const LinkSpec& s : members) choices.push_back(s.placements());
  std::vector<Placement> p(n + 1);
  std::function<void(std::size_t)> run = [&](std::size_t i) {
    if (i == n) {
      Placement o;
      std::int64_t start = 0, end = 0;
      for (std::size_t k = 1; k <= n; ++k) {
        if (!p[k].present) continue;
        std::int64_t e = p[k].start + p[k].length;
        if (!o.present) start = p[k].start, end = e;
        o.present = true;
        start = std::min(start, p[k].start);
        end = std::max(end, e);
      }
      if (o.present) o.start = start, o.length = end - start;
      if (!owner.allows(o)) return;
      p[0] = o;
      hull.record(p);
      return;
    }
    for (const Placement& c : choices[i]) {
      p[i + 1] = c;
      run(i + 1);
    }
  };
  run(0);
  return hull;
}

TEST(SchedSpanGroup, OneMemberGivesTheOwnerItsBounds) {
  SpanCase c({0, 20, 0, 30, 0, 40, Status::Optional}, {{5, 30, 4, 12, 0, 30, Status::Optional}});
  ASSERT_FALSE(c.failed);
  EXPECT_EQ(windowOf(c.owner), windowOf(c.members[0]));
  EXPECT_EQ(windowOf(c.owner), (Window{5, 20, 9, 30, 4, 12}));
  c.f.m.pushState();
  c.owner->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[0]->isPresent());
  c.f.m.popState();
  c.f.m.pushState();
  c.members[0]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.owner->isPresent());
  c.f.m.popState();
}

TEST(SchedSpanGroup, PresenceRules) {
  const LinkSpec any{0, 10, 2, 2, 0, 20, Status::Optional};
  struct Row {
    const char* what;
    Status owner;
    std::vector<Status> members;
    bool fails;
    Status ownerAfter;
  };
  const Row rows[] = {
      {"all members absent", Status::Optional, {Status::Absent, Status::Absent}, false, Status::Absent},
      {"all members absent, present owner", Status::Present, {Status::Absent, Status::Absent}, true, Status::Absent},
      {"no member at all", Status::Optional, {}, false, Status::Absent},
      {"a present member", Status::Optional, {Status::Optional, Status::Present}, false, Status::Present},
      {"absent owner", Status::Absent, {Status::Optional, Status::Optional}, false, Status::Absent},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    LinkSpec o = any;
    o.status = r.owner;
    std::vector<LinkSpec> specs;
    for (Status s : r.members) {
      LinkSpec x = any;
      x.status = s;
      specs.push_back(x);
    }
    SpanCase c(o, specs);
    EXPECT_EQ(c.failed, r.fails);
    if (r.fails) continue;
    EXPECT_EQ(statusOf(c.owner), r.ownerAfter);
    if (r.owner == Status::Absent) {
      for (ZovsIntervalVarI* x : c.members) EXPECT_TRUE(x->isAbsent());
    }
  }
}

TEST(SchedSpanGroup, TheOnlyMemberThatCanStartTheOwnerStartsIt) {
  // Member 1 starts at 20 at the earliest, after the owner's latest start 15: member 0 alone can
  // start the owner.
  SpanCase c({0, 15, 0, 100, 0, 100, Status::Optional},
             {{0, 30, 5, 5, 0, 100, Status::Optional}, {20, 30, 5, 5, 0, 100, Status::Optional}});
  ASSERT_FALSE(c.failed);
  EXPECT_EQ(c.members[0]->getStartMax(), 15);
  EXPECT_EQ(c.members[1]->getStartMax(), 30);
  c.f.m.pushState();
  c.owner->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.members[0]->isPresent());
  EXPECT_TRUE(c.members[1]->isOptional());
  c.f.m.popState();
  // The owner's start follows its members': the smallest start minimum is member 0's.
  c.f.m.pushState();
  c.members[0]->setStartMin(8, 4, 0);
  c.f.propagate();
  EXPECT_EQ(c.owner->getStartMin(), 8);
  c.members[0]->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.owner->isAbsent());  // member 1 cannot start by 15
  c.f.m.popState();
}

TEST(SchedSpanGroup, MemberAddedToAClosedGroupIsAbsent) {
  SchedFixture f;
  auto* owner = f.optional(0, 10, 0, 20, 0, 30);
  auto* a = f.optional(0, 10, 2, 2, 0, 30);
  auto* late = f.optional(0, 10, 2, 2, 0, 30);
  auto* g = f.m.make<ZovsSpanGroup>(owner, 1);
  g->addMember(a);
  g->close();
  g->addMember(late);
  EXPECT_TRUE(late->isAbsent());
  EXPECT_EQ(g->getMemberCount(), 1);
  f.start();
  EXPECT_FALSE(owner->isAbsent());
}

TEST(SchedSpanGroup, PropagationKeepsEveryEnumeratedPlacement) {
  std::mt19937 rng(124206);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  int solved = 0;
  for (int trial = 0; trial < 200; ++trial) {
    int n = 1 + static_cast<int>(draw(4));
    if (trial % 20 == 0) n = 5;
    LinkSpec owner = randomLinkSpec(draw, trial % 4 == 0 ? Status::Present : Status::Optional);
    owner.lMax += 4;
    owner.eMax += 4;
    std::vector<LinkSpec> specs;
    for (int i = 0; i < n; ++i) {
      LinkSpec s = randomLinkSpec(draw, draw(5) == 0 ? Status::Present : Status::Optional);
      if (n == 5) s.sMax = s.sMin + draw(2), s.lMax = s.lMin + draw(2);
      specs.push_back(s);
    }
    SCOPED_TRACE(trial);
    SpanCase c(owner, specs);
    std::vector<ZovsIntervalVarI*> x = c.all();
    expectSound(enumerateSpan(owner, specs), c.failed, x);
    if (c.failed) continue;
    ++solved;
    std::vector<LinkSpec> all{owner};
    all.insert(all.end(), specs.begin(), specs.end());
    for (int step = 0; step < 3; ++step) {
      int which = static_cast<int>(draw(n + 1));
      bool failed = false;
      c.f.m.pushState();
      try {
        applyRandomDecision(draw, x[which], all[which]);
        c.f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      expectSound(enumerateSpan(all[0], std::vector<LinkSpec>(all.begin() + 1, all.end())), failed, x);
      c.f.m.popState();
      // The decision is undone: its description too.
      all = {owner};
      all.insert(all.end(), specs.begin(), specs.end());
    }
  }
  EXPECT_GT(solved, 60);
}

// Does the owner span the members t0 .. t<members - 1> of the schedule: present exactly when one
// of them is, from their earliest start to their latest end?
bool ownerSpans(const sched_placements::Schedule& x, std::size_t members, std::size_t owner) {
  int present = 0, start = 0, end = 0;
  for (std::size_t i = 0; i < members; ++i) {
    if (!x[i].present) continue;
    start = present ? std::min(start, x[i].start) : x[i].start;
    end = present ? std::max(end, x[i].end) : x[i].end;
    ++present;
  }
  if (!x[owner].present) return present == 0;
  return present > 0 && start == x[owner].start && end == x[owner].end;
}

// Solves the intervals t0, t1, ... of the boxes with the constraints `post` adds, under the search
// type, workers and parallel mode: whether a schedule was found; a schedule found lies in the boxes
// and `holds` accepts it.
using PostConstraints = std::function<void(KivEnv&, KivModel&, const std::vector<KivIntervalVar>&)>;
bool solvesInTheBoxes(const std::vector<sched_placements::Box>& boxes, const PostConstraints& post,
                      const std::function<bool(const sched_placements::Schedule&)>& holds, const char* type,
                      int workers = 1, int mode = 0) {
  bool solved = false;
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivIntervalVar> intervals;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const sched_placements::Box& b = boxes[i];
      intervals.push_back(sched_model_intervals::addInterval(env, model, i, b.from, b.to, b.size, b.size, b.optional));
    }
    post(env, model, intervals);
    KivCP cp(env);
    cp.setParameter("ParallelMode", mode);
    cp.getImpl()->setParameterValue(ZovParamWorkers, workers);
    cp.setParameter("WarningLevel", 0);
    cp.setParameter("LogVerbosity", "Quiet");
    cp.setParameter("SearchType", type);
    cp.getImpl()->extract(model.getImpl());
    solved = cp.solve();
    if (solved) {
      sched_placements::Schedule x(boxes.size());
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (cp._isPresent(intervals[i]))
          x[i] = {true, static_cast<int>(cp._getStart(intervals[i])), static_cast<int>(cp._getEnd(intervals[i]))};
        else
          x[i] = {false, 0, 0};
        EXPECT_TRUE(x[i].present ? x[i].start >= boxes[i].from && x[i].end <= boxes[i].to &&
                                       x[i].end - x[i].start == boxes[i].size
                                 : boxes[i].optional)
            << "t" << i;
      }
      EXPECT_TRUE(holds(x));
    }
    cp.end();
  }
  env.end();
  return solved;
}

// An owner of fixed size shorter than its members' hull, solved through the modelling layer under
// the depth-first and the restart searches: a schedule is found exactly when the enumeration has
// one, and it is one of them. The set-times search once put off the present member at its earliest
// start, where the span rules it out without pushing it on, and reported no schedule.
TEST(SchedSpanGroup, SearchesKeepTheSchedulesOfAShortOwner) {
  using sched_placements::Box;
  struct Row {
    const char* what;
    std::vector<Box> boxes;  // the owner last
    bool feasible;
  };
  const Row rows[] = {
      {"an optional member gives the owner its length", {{false, 1, 0, 5}, {true, 3, 1, 6}, {true, 3, 0, 4}}, true},
      {"the long member present", {{false, 1, 0, 5}, {false, 3, 1, 6}, {true, 3, 0, 4}}, true},
      {"the owner ends before the long member can", {{false, 1, 0, 5}, {true, 3, 1, 6}, {true, 3, 0, 3}}, false},
      {"two short members apart", {{false, 1, 0, 5}, {false, 1, 2, 6}, {true, 3, 0, 6}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::size_t owner = r.boxes.size() - 1;
    auto spans = [&](const sched_placements::Schedule& x) { return ownerSpans(x, owner, owner); };
    ASSERT_EQ(sched_placements::anySchedule(r.boxes, spans), r.feasible);
    auto post = [&](KivEnv& env, KivModel& model, const std::vector<KivIntervalVar>& intervals) {
      KivExtractableArray members(env, 0);
      for (std::size_t i = 0; i < owner; ++i) members.add(intervals[i].getImpl());
      model.add(KivConstraint(new (env.getImpl()) KivSpanI(env.getImpl(), intervals[owner].getImpl(), members)));
      members.end();
    };
    for (const char* type : {"DepthFirst", "Restart"}) {
      SCOPED_TRACE(type);
      EXPECT_EQ(solvesInTheBoxes(r.boxes, post, spans, type), r.feasible);
    }
  }
}

// A member of open presence tied to a present one (its start at the present member's: s3 + 1 ==
// e1, sizes 1), under an owner whose length the members must reach: one schedule puts the present
// member at the owner's end with the tied one absent (or beside it). The set-times search put both
// off at their earliest start and, in one check of the intervals put off, set the open one absent
// and failed on the present one before that absence could push it to the owner's end: no schedule
// was reported under the depth-first and restart searches.
TEST(SchedSpanGroup, SearchesKeepTheScheduleThatTheAbsenceOfATiedMemberOpens) {
  using sched_placements::Box;
  struct Row {
    const char* what;
    std::vector<Box> boxes;  // t0 .. t2 members, t3 the owner
    bool tie;
    bool feasible;
  };
  const Row rows[] = {
      {"as found", {{true, 2, 1, 4}, {false, 1, 1, 5}, {true, 1, 1, 5}, {true, 3, 2, 5}}, true, true},
      {"the owner and the long member present",
       {{false, 2, 2, 4}, {false, 1, 1, 5}, {true, 1, 1, 5}, {false, 3, 2, 5}},
       true,
       true},
      {"the tied member present", {{false, 2, 2, 4}, {false, 1, 1, 5}, {false, 1, 1, 5}, {false, 3, 2, 5}}, true, true},
      {"without the tie", {{true, 2, 1, 4}, {false, 1, 1, 5}, {true, 1, 1, 5}, {true, 3, 2, 5}}, false, true},
      {"the long member too short to start the owner",
       {{true, 1, 3, 4}, {false, 1, 1, 5}, {true, 1, 1, 5}, {true, 3, 2, 5}},
       true,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    constexpr std::size_t owner = 3;
    auto holds = [&](const sched_placements::Schedule& x) {
      if (r.tie && x[2].present && x[1].present && x[2].start + 1 != x[1].end) return false;
      return ownerSpans(x, owner, owner);
    };
    ASSERT_EQ(sched_placements::anySchedule(r.boxes, holds), r.feasible);
    auto post = [&](KivEnv& env, KivModel& model, const std::vector<KivIntervalVar>& intervals) {
      if (r.tie)
        model.add(KivConstraint(new (env.getImpl()) KivPrecedenceI(env.getImpl(), intervals[2].getImpl(), KivStartAtEnd,
                                                                   intervals[1].getImpl(), KivInt{1})));
      KivExtractableArray members(env, 0);
      for (std::size_t i = 0; i < owner; ++i) members.add(intervals[i].getImpl());
      model.add(KivConstraint(new (env.getImpl()) KivSpanI(env.getImpl(), intervals[owner].getImpl(), members)));
      members.end();
    };
    for (const char* type : {"DepthFirst", "Restart", "MultiPoint"})
      for (int workers : {1, 2, 4})
        for (int mode : {0, 1}) {
          // The multi-point search proves no infeasibility: it runs until a limit.
          if ((workers == 1 && mode == 1) || (!r.feasible && type[0] == 'M')) continue;
          SCOPED_TRACE(std::string(type) + ", " + std::to_string(workers) + " workers, parallel mode " +
                       std::to_string(mode));
          EXPECT_EQ(solvesInTheBoxes(r.boxes, post, holds, type, workers, mode), r.feasible);
        }
  }
}

// An interval put off at its earliest start that an optional interval's end would push once present
// (endBeforeStart(t0, t2), t0 of open presence, fixed at [1, 3) by the span t3 of t0 and t1 that
// needs it): the search's check of the intervals put off failed t2 at once, before t0's presence
// was decided, and reported no schedule under the depth-first and restart searches.
TEST(SchedSpanGroup, SearchesWaitForThePresenceOfAnIntervalThatWouldPushOne) {
  using sched_placements::Box;
  struct Row {
    const char* what;
    std::vector<Box> boxes;  // t0, t1 members of the span t3; t2 after t0
    bool feasible;
  };
  const Row rows[] = {
      {"as found", {{true, 2, 1, 5}, {true, 1, 2, 5}, {false, 1, 0, 4}, {false, 2, 1, 5}}, true},
      {"the other member present", {{true, 2, 1, 5}, {false, 1, 2, 5}, {false, 1, 0, 4}, {false, 2, 1, 5}}, true},
      {"a later window", {{true, 2, 1, 6}, {true, 1, 2, 6}, {false, 1, 0, 6}, {false, 3, 1, 6}}, true},
      {"t2 before t0 can end", {{true, 2, 1, 5}, {true, 1, 2, 5}, {false, 1, 0, 2}, {false, 2, 1, 5}}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto holds = [&](const sched_placements::Schedule& x) {
      if (x[0].present && x[2].present && x[0].end > x[2].start) return false;
      return ownerSpans(x, 2, 3);
    };
    ASSERT_EQ(sched_placements::anySchedule(r.boxes, holds), r.feasible);
    auto post = [&](KivEnv& env, KivModel& model, const std::vector<KivIntervalVar>& intervals) {
      model.add(KivConstraint(new (env.getImpl()) KivPrecedenceI(
          env.getImpl(), intervals[0].getImpl(), KivEndBeforeStart, intervals[2].getImpl(), KivInt{0})));
      KivExtractableArray members(env, 0);
      members.add(intervals[0].getImpl());
      members.add(intervals[1].getImpl());
      model.add(KivConstraint(new (env.getImpl()) KivSpanI(env.getImpl(), intervals[3].getImpl(), members)));
      members.end();
    };
    for (const char* type : {"DepthFirst", "Restart", "MultiPoint"})
      for (int workers : {1, 2, 4})
        for (int mode : {0, 1}) {
          if ((workers == 1 && mode == 1) || (!r.feasible && type[0] == 'M')) continue;
          SCOPED_TRACE(std::string(type) + ", " + std::to_string(workers) + " workers, parallel mode " +
                       std::to_string(mode));
          EXPECT_EQ(solvesInTheBoxes(r.boxes, post, holds, type, workers, mode), r.feasible);
        }
  }
}

}  // namespace
