// Interval maps: the first pass, the mapping operations, index variables, the pusher and the
// support records, through a map whose bound hooks do nothing, case by case and against a direct
// enumeration of the candidates' bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../sched_support.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/interval_map.h"
#include "zovp/vars/domain_int_var.h"

namespace {

// A map that only keeps the mapping: presence events reach the map, the first propagate runs the
// first pass and creates the records; everything else is recorded for the tests to read.
class ItvMapTestMap : public ZovsIntervalMapI {
public:
  ItvMapTestMap(ZovsSchedulerI* s, std::int64_t nbMasters, std::int64_t nbSlaves, std::int64_t absentIndex,
                std::int64_t slaveCount = 3, std::int64_t masterCount = 5)
      : ZovsIntervalMapI(s, nbMasters, nbSlaves, absentIndex, 28), slaveCount_(slaveCount), masterCount_(masterCount) {}
  void propagate() override { initialiseOnce(); }
  void displayDetails(std::ostream&) const override {}
  std::int64_t slaveSupportCount(std::int64_t) const override { return slaveCount_; }
  std::int64_t masterSupportCount(std::int64_t) const override { return masterCount_; }
  void syncMasterMapped(std::int64_t, std::int64_t) override { ++masterSyncs; }
  void syncSlaveMapped(std::int64_t, std::int64_t) override { ++slaveSyncs; }
  bool isCompatible(std::int64_t, std::int64_t) const override { return true; }
  void propagateSlave(std::int64_t s) override { record(getNbMasters() + s); }
  void propagateMaster(std::int64_t m) override { record(m); }
  void onSlavePresence(std::int64_t s) override {
    if (getSlave(s)->isAbsent()) removeSlave(s);
    if (getSlave(s)->isPresent()) setSlavePresent(s);
  }
  void onSlaveInterval(std::int64_t) override {}
  void onSlaveIndex(std::int64_t) override {}
  void onMasterPresence(std::int64_t m) override {
    if (getMaster(m)->isAbsent()) removeMaster(m);
    if (getMaster(m)->isPresent()) setMasterPresent(m);
  }
  void onMasterInterval(std::int64_t) override {}
  void record(std::int64_t p) {
    if (propagatedCount < 8) propagated[propagatedCount++] = p;
  }
  std::vector<std::int64_t> getPropagated() const {
    return std::vector<std::int64_t>(propagated, propagated + propagatedCount);
  }
  int masterSyncs = 0, slaveSyncs = 0;
  // Positions given to the full re-examinations, in order (the map is never destroyed: no vector).
  std::int64_t propagated[8] = {};
  int propagatedCount = 0;

private:
  std::int64_t slaveCount_, masterCount_;
};

enum class ItvMapSt { Opt, Pres, Abs };

struct ItvMapCase {
  SchedFixture f;
  std::vector<ZovsIntervalVarI*> masters, slaves;
  std::vector<ZovDomainIntVarI*> index;
  ItvMapTestMap* map = nullptr;
  bool failed = false;
  ItvMapCase(const std::vector<ItvMapSt>& ms, const std::vector<ItvMapSt>& ss, std::int64_t absentIndex = -1,
             const std::vector<std::pair<std::int64_t, std::int64_t>>& indexRanges = {}) {
    for (ItvMapSt st : ms) masters.push_back(make(st, 0));
    for (ItvMapSt st : ss) slaves.push_back(make(st, 0));
    std::int64_t nm = static_cast<std::int64_t>(ms.size()), ns = static_cast<std::int64_t>(ss.size());
    map = f.m.make<ItvMapTestMap>(f.s, nm, ns, absentIndex < 0 && indexRanges.empty() ? nm : absentIndex);
    for (std::int64_t i = 0; i < nm; ++i) map->setMaster(i, masters[i]);
    for (std::int64_t i = 0; i < ns; ++i) map->setSlave(i, slaves[i]);
    for (std::size_t i = 0; i < indexRanges.size(); ++i) {
      index.push_back(f.m.make<ZovDomainIntVarI>(&f.m, indexRanges[i].first, indexRanges[i].second));
      map->setIndexVar(static_cast<std::int64_t>(i), index.back());
    }
  }
  ZovsIntervalVarI* make(ItvMapSt st, std::int64_t a) {
    return f.interval(a, a + 10, 2, 5, 0, 40, st == ItvMapSt::Pres, st != ItvMapSt::Abs);
  }
  bool start() {
    f.m.add(map);
    try {
      f.start();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    return !failed;
  }
  std::int64_t slaveMapping(std::int64_t s) const {
    std::int64_t m = -1;
    return map->getSlaveMapping(s, m) ? m : -1;
  }
  std::int64_t masterMapping(std::int64_t m) const {
    std::int64_t s = -1;
    return map->getMasterMapping(m, s) ? s : -1;
  }
};

using St = ItvMapSt;

TEST(SchedIntervalMap, FirstPassOnAbsentSides) {
  struct Row {
    std::vector<St> masters, slaves;
    bool mastersAbsent, slavesAbsent;
  };
  const Row rows[] = {
      {{St::Opt, St::Opt}, {St::Abs, St::Abs}, true, true},
      {{St::Abs, St::Abs, St::Abs}, {St::Opt, St::Opt}, true, true},
      {{St::Opt, St::Opt}, {}, true, true},
      {{}, {St::Opt}, true, true},
      {{St::Opt, St::Opt}, {St::Opt, St::Abs}, false, false},
  };
  for (const Row& r : rows) {
    ItvMapCase c(r.masters, r.slaves);
    ASSERT_TRUE(c.start());
    for (std::size_t m = 0; m < c.masters.size(); ++m) {
      EXPECT_EQ(c.masters[m]->isAbsent(), r.mastersAbsent) << m;
      EXPECT_EQ(c.map->isRemoved(static_cast<std::int64_t>(m), true), r.mastersAbsent);
    }
    if (!r.slavesAbsent) continue;
    for (std::size_t s = 0; s < c.slaves.size(); ++s) EXPECT_TRUE(c.slaves[s]->isAbsent()) << s;
  }
  // A present slave with no possible master fails.
  ItvMapCase c({St::Abs}, {St::Pres});
  EXPECT_FALSE(c.start());
}

TEST(SchedIntervalMap, OneSideLeftMapsEveryInterval) {
  {
    ItvMapCase c({St::Abs, St::Opt, St::Abs}, {St::Opt, St::Opt, St::Pres});
    ASSERT_TRUE(c.start());
    for (std::int64_t s = 0; s < 3; ++s) EXPECT_EQ(c.slaveMapping(s), 1) << s;
    EXPECT_EQ(c.map->getMappingCount(0, false), 1);
    // The present slave makes its master present.
    EXPECT_TRUE(c.masters[1]->isPresent());
  }
  {
    ItvMapCase c({St::Opt, St::Opt}, {St::Abs, St::Opt, St::Abs});
    ASSERT_TRUE(c.start());
    EXPECT_EQ(c.masterMapping(0), 1);
    EXPECT_EQ(c.masterMapping(1), 1);
    EXPECT_EQ(c.map->getMappingCount(0, true), 1);
    // Master 0 present: its slave is present.
    c.f.m.pushState();
    c.masters[0]->setPresence(true, 10, 0);
    c.f.propagate();
    EXPECT_TRUE(c.slaves[1]->isPresent());
    c.f.m.popState();
    EXPECT_FALSE(c.slaves[1]->isPresent());
  }
}

TEST(SchedIntervalMap, IndexVariablesAtTheFirstPass) {
  // absentIndex -1 over three masters; slave 0 index [-3, -1] (no master), slave 1 [-1, 5] (masters
  // 0..2 or absent), slave 2 [1, 1] (mapped to 1, present), slave 3 {-1} and [3, 9] (no master).
  ItvMapCase c({St::Opt, St::Opt, St::Opt}, {St::Opt, St::Opt, St::Opt, St::Opt}, -1,
               {{-3, -1}, {-1, 5}, {1, 1}, {-1, 9}});
  c.index[3]->removeRange(0, 2);
  ASSERT_TRUE(c.start());
  EXPECT_TRUE(c.slaves[0]->isAbsent());
  EXPECT_EQ(c.index[0]->getValue(), -1);
  EXPECT_TRUE(c.slaves[3]->isAbsent());
  EXPECT_EQ(c.index[3]->getValue(), -1);
  EXPECT_EQ(c.index[1]->getMin(), -1);
  EXPECT_EQ(c.index[1]->getMax(), 2);
  EXPECT_TRUE(c.slaves[2]->isPresent());
  EXPECT_EQ(c.slaveMapping(2), 1);
  EXPECT_TRUE(c.masters[1]->isPresent());
  EXPECT_TRUE(c.map->status(1, false) & ZovsIntervalMapI::DeltaIndex);
  // Slave 1 present: the absent index leaves its domain.
  c.f.m.pushState();
  c.slaves[1]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_FALSE(c.index[1]->isInDomain(-1));
  c.f.m.popState();
  // Fixing the index of slave 1 maps it.
  c.f.m.pushState();
  c.index[1]->setValue(2);
  c.f.propagate();
  EXPECT_TRUE(c.slaves[1]->isPresent());
  EXPECT_EQ(c.slaveMapping(1), 2);
  EXPECT_FALSE(c.map->isCandidate(1, 0));
  c.f.m.popState();
}

TEST(SchedIntervalMap, AbsentIndexThatIsAMaster) {
  // absentIndex 1 is itself a master index.
  ItvMapCase c({St::Opt, St::Opt, St::Opt}, {St::Opt, St::Opt}, 1, {{0, 2}, {0, 2}});
  ASSERT_TRUE(c.start());
  EXPECT_EQ(c.map->status(0, false) & 0x7, ZovsIntervalMapI::AbsentMayBeMaster | ZovsIntervalMapI::AbsentMayBeAbsent);
  // Present while master 1 may still be its master: the value 1 stays.
  c.f.m.pushState();
  c.slaves[0]->setPresence(true, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.index[0]->isInDomain(1));
  c.f.m.popState();
  // Master 1 leaves the candidates of an optional slave: the value 1 stays (the slave may be absent).
  c.f.m.pushState();
  c.map->removePair(0, 1);
  EXPECT_FALSE(c.map->slaveLists(0, 1));
  EXPECT_TRUE(c.index[0]->isInDomain(1));
  EXPECT_FALSE(c.map->status(0, false) & ZovsIntervalMapI::AbsentMayBeMaster);
  c.f.m.popState();
  // Fixing the index to the absent index maps the slave to that master; it stays optional.
  c.f.m.pushState();
  c.index[1]->setValue(1);
  c.f.propagate();
  EXPECT_FALSE(c.slaves[1]->isAbsent());
  EXPECT_EQ(c.slaveMapping(1), 1);
  c.f.m.popState();
}

TEST(SchedIntervalMap, MappingOperations) {
  ItvMapCase c({St::Opt, St::Opt, St::Opt}, {St::Opt, St::Pres, St::Opt});
  ASSERT_TRUE(c.start());
  EXPECT_EQ(c.map->getMappingCount(0, false), 3);
  // Mapping a slave to a master that no longer lists it makes the slave absent.
  c.f.m.pushState();
  ASSERT_TRUE(c.map->removeSlaveCandidate(2, 0));
  EXPECT_TRUE(c.map->slaveLists(0, 2));
  c.map->setSlaveMapping(0, 2);
  c.f.propagate();
  EXPECT_TRUE(c.slaves[0]->isAbsent());
  EXPECT_TRUE(c.map->isRemoved(0, false));
  c.f.m.popState();
  EXPECT_FALSE(c.slaves[0]->isAbsent());
  // ... and fails when the slave is present.
  c.f.m.pushState();
  c.map->removeSlaveCandidate(2, 1);
  EXPECT_THROW(c.map->setSlaveMapping(1, 2), ZovKSRFailException);
  c.f.m.popState();
  // A decision maps slave 1 to master 0: the master becomes present, the others lose slave 1.
  c.f.m.pushState();
  c.map->applySetMapping(1, false, 0);
  EXPECT_TRUE(c.masters[0]->isPresent());
  EXPECT_FALSE(c.map->isCandidate(1, 1));
  EXPECT_FALSE(c.map->isCandidate(1, 2));
  EXPECT_EQ(c.slaveMapping(1), 0);
  c.f.m.popState();
  // Removing pairs until one candidate is left decides the mapping.
  c.f.m.pushState();
  c.map->applyRemoveMapping(0, false, 0);
  EXPECT_EQ(c.map->getMappingCount(0, false), 2);
  c.map->applyRemoveMapping(2, true, 0);
  EXPECT_EQ(c.slaveMapping(0), 1);
  c.f.m.popState();
  EXPECT_EQ(c.map->getMappingCount(0, false), 3);
  // The candidate iterator.
  c.f.m.pushState();
  c.map->removePair(2, 1);
  ZovsMapCandidateIterator it;
  it.start(c.map, 2, false);
  std::vector<std::int64_t> seen;
  for (std::int64_t p; it.next(p);) seen.push_back(p);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 2}));
  c.f.m.popState();
}

TEST(SchedIntervalMap, CopyBoundsAndPusher) {
  ItvMapCase c({St::Opt, St::Opt}, {St::Opt, St::Opt});
  ZovsIntervalVarI* narrow = c.f.interval(3, 4, 3, 3, 6, 7);
  ASSERT_TRUE(c.start());
  c.f.m.pushState();
  c.map->copyBounds(c.slaves[0], narrow);
  EXPECT_EQ(windowOf(c.slaves[0]), (Window{3, 4, 6, 7, 3, 3}));
  // Marks made within one propagation are visited once each, in position order.
  c.f.m.getQueue()->freeze();
  c.map->markForCheck(1, false);
  c.map->markForCheck(0, true);
  c.map->markForCheck(1, false);
  c.f.m.getQueue()->unfreeze();
  EXPECT_EQ(c.map->getPropagated(), (std::vector<std::int64_t>{0, 3}));
  c.f.m.popState();
  // A side of one interval: the pusher never runs.
  ItvMapCase d({St::Opt}, {St::Opt, St::Opt});
  ASSERT_TRUE(d.start());
  EXPECT_EQ(d.map->getPusher()->getSize(), 0);
  d.map->markForCheck(0, true);
  d.f.propagate();
  EXPECT_EQ(d.map->propagatedCount, 0);
}

TEST(SchedIntervalMap, SchedulerKeepsTheSlavesWithTheirIndexVariables) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.optional(0, 10, 1, 2, 0, 20);
  auto* x = f.m.make<ZovDomainIntVarI>(&f.m, -1, 2);
  ZovsMapsI* maps = f.s->getMaps();
  EXPECT_EQ(f.s->getMaps(), maps);
  EXPECT_EQ(maps->getSize(), 0);
  maps->add(a, x);
  maps->add(a, nullptr);
  ASSERT_EQ(maps->getSize(), 2);
  EXPECT_EQ(maps->getSlave(1), a);
  EXPECT_EQ(maps->getIndexVar(0), x);
  EXPECT_EQ(maps->getIndexVar(1), nullptr);
}

// The mapping state never excludes an assignment that satisfies the map: every present slave goes to
// one candidate master, a master is present exactly when some slave goes to it. Random statuses and
// removed pairs on up to three masters and three slaves, every assignment enumerated.
TEST(SchedIntervalMap, MappingStateAgainstEnumeration) {
  std::mt19937 rng(1240);
  auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const St statuses[3] = {St::Opt, St::Opt, St::Pres};
  for (int round = 0; round < 30; ++round) {
    int nm = 1 + draw(3), ns = 1 + draw(3);
    std::vector<St> ms, ss;
    for (int i = 0; i < nm; ++i) ms.push_back(draw(5) == 0 ? St::Abs : statuses[draw(3)]);
    for (int i = 0; i < ns; ++i) ss.push_back(draw(5) == 0 ? St::Abs : statuses[draw(3)]);
    std::vector<std::vector<bool>> forbidden(ns, std::vector<bool>(nm, false));
    for (int i = 0; i < ns; ++i)
      for (int m = 0; m < nm; ++m) forbidden[i][m] = draw(4) == 0;
    // Every assignment: slave i goes to a[i] (nm for absent).
    std::vector<std::vector<int>> feasible;
    std::vector<int> a(ns, 0);
    for (;;) {
      bool ok = true;
      std::vector<bool> used(nm, false);
      for (int i = 0; i < ns && ok; ++i) {
        bool present = a[i] < nm;
        if ((present && ss[i] == St::Abs) || (!present && ss[i] == St::Pres)) ok = false;
        if (present && ok) {
          ok = !forbidden[i][a[i]];
          used[a[i]] = true;
        }
      }
      for (int m = 0; m < nm && ok; ++m)
        if ((used[m] && ms[m] == St::Abs) || (!used[m] && ms[m] == St::Pres)) ok = false;
      if (ok) feasible.push_back(a);
      int k = 0;
      while (k < ns && ++a[k] > nm) a[k++] = 0;
      if (k == ns) break;
    }
    ItvMapCase c(ms, ss);
    bool failed = !c.start();
    if (!failed) {
      c.f.m.pushState();
      try {
        for (int i = 0; i < ns; ++i)
          for (int m = 0; m < nm; ++m)
            if (forbidden[i][m]) c.map->applyRemoveMapping(i, false, m);
        c.f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
    }
    if (failed) {
      EXPECT_TRUE(feasible.empty()) << "round " << round;
      continue;
    }
    for (const std::vector<int>& f : feasible) {
      for (int i = 0; i < ns; ++i) {
        if (f[i] == nm) {
          EXPECT_FALSE(c.slaves[i]->isPresent()) << "round " << round << " slave " << i;
          continue;
        }
        EXPECT_FALSE(c.slaves[i]->isAbsent()) << "round " << round << " slave " << i;
        EXPECT_TRUE(c.map->isCandidate(i, f[i]) && c.map->slaveLists(i, f[i]))
            << "round " << round << " pair " << i << " " << f[i];
      }
      for (int m = 0; m < nm; ++m) {
        bool used = std::find(f.begin(), f.end(), m) != f.end();
        EXPECT_FALSE(used ? c.masters[m]->isAbsent() : c.masters[m]->isPresent())
            << "round " << round << " master " << m;
      }
    }
    c.f.m.popState();
  }
}

// --- support records

TEST(SchedIntervalMapSupports, SearchesAndTies) {
  ItvMapCase c({St::Opt, St::Opt, St::Opt}, {St::Opt, St::Opt});
  ASSERT_TRUE(c.start());
  c.f.m.pushState();
  // Masters start at [5, 15], [2, 12], [2, 12]; slave 0 at [0, 10]: 1 and 2 tie, 1 wins.
  c.masters[0]->setStartMin(5, 4, 0);
  c.masters[1]->setStartMin(2, 4, 0);
  c.masters[2]->setStartMin(2, 4, 0);
  c.f.propagate();
  EXPECT_EQ(c.map->findSlaveStartMinSupport(0), 1);
  EXPECT_EQ(c.slaves[0]->getStartMin(), 2);
  // Supported at once: the first candidate in index order that satisfies the bound.
  EXPECT_EQ(c.map->findSlaveStartMinSupport(0), 1);
  EXPECT_EQ(c.map->findMasterStartMaxSupport(0), 0);
  c.f.m.popState();
  // A slave whose candidate masters are all absent is removed by its search.
  c.f.m.pushState();
  for (auto* m : c.masters) m->setPresence(false, 10, 0);
  EXPECT_EQ(c.map->findSlaveEndMaxSupport(1), -1);
  EXPECT_TRUE(c.slaves[1]->isAbsent());
  c.f.m.popState();
}

TEST(SchedIntervalMapSupports, RecordsAndWatchLists) {
  ItvMapCase c({St::Opt, St::Opt}, {St::Opt, St::Opt, St::Abs});
  ASSERT_TRUE(c.start());
  ASSERT_NE(c.map->getSupports(0, false), nullptr);
  EXPECT_EQ(c.map->getSupports(2, false), nullptr);
  EXPECT_EQ(c.map->getSupportCount(false), 3);
  EXPECT_EQ(c.map->getSupportCount(true), 5);
  ZovsMapSupport* r = c.map->getSupports(0, false);
  EXPECT_EQ(r[0].flags, ZovsMapSupport::StartMin);
  EXPECT_EQ(r[1].flags, ZovsMapSupport::EndMax);
  EXPECT_EQ(c.map->getSupports(1, true)[4].flags, ZovsMapSupport::EndMax | ZovsMapSupport::MasterOwner);
  c.f.m.pushState();
  // Give the records of slave 0 and of master 1 partners.
  for (int k = 0; k < 3; ++k) r[k].update(c.map);
  EXPECT_EQ(r[0].getPartner(), 0);
  EXPECT_TRUE(r[0].isValid(c.map));
  EXPECT_EQ(c.map->getWatchHead(0, true), &r[2]);
  ZovsMapSupport* q = c.map->getSupports(1, true);
  for (int k = 0; k < 5; ++k) q[k].update(c.map);
  EXPECT_EQ(q[0].getPartner(), 0);
  EXPECT_EQ(c.map->getWatchHead(0, false), &q[4]);
  // Master 0 loses slave 0: the slave's records move to master 1.
  c.map->removePair(0, 0);
  EXPECT_EQ(c.slaveMapping(0), 1);
  EXPECT_TRUE(r[0].isFixed());
  EXPECT_TRUE(r[1].isDead());
  EXPECT_EQ(r[0].getPartner(), 1);
  EXPECT_EQ(c.map->getWatchHead(0, true), nullptr);
  // Removing slave 1 removes master 0, whose only candidate it was.
  c.map->removeSlave(1);
  EXPECT_TRUE(c.slaves[1]->isAbsent());
  EXPECT_TRUE(c.masters[0]->isAbsent());
  EXPECT_EQ(c.map->getSupports(1, false), nullptr);
  c.f.m.popState();
  EXPECT_EQ(r[0].getPartner(), -1);
  EXPECT_FALSE(r[0].isFixed());
  EXPECT_EQ(c.map->getWatchHead(0, true), nullptr);
}

TEST(SchedIntervalMapSupports, DecidedBeforeTheRecords) {
  // One master: every slave is mapped by the first pass, before the records exist: all die.
  ItvMapCase c({St::Opt}, {St::Opt, St::Opt});
  ASSERT_TRUE(c.start());
  ZovsMapSupport* r = c.map->getSupports(0, false);
  ASSERT_NE(r, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(r[k].isDead()) << k;
}

TEST(SchedIntervalMapSupports, FixedWatchRemovesItsOwner) {
  ItvMapCase c({St::Opt, St::Opt}, {St::Opt, St::Opt});
  ASSERT_TRUE(c.start());
  c.f.m.pushState();
  ZovsMapSupport* r = c.map->getSupports(0, false);
  r[0].update(c.map);
  ASSERT_EQ(r[0].getPartner(), 0);
  c.map->setSlaveMapping(0, 0);
  EXPECT_TRUE(r[0].isFixed());
  EXPECT_EQ(c.map->slaveSyncs, 1);
  // The watched master goes: the slave goes with it.
  c.masters[0]->setPresence(false, 10, 0);
  c.f.propagate();
  EXPECT_TRUE(c.slaves[0]->isAbsent());
  c.f.m.popState();
}

// The support search against a direct enumeration of the candidates' bounds.
TEST(SchedIntervalMapSupports, SearchAgainstEnumeration) {
  std::mt19937 rng(124);
  auto draw = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
  const std::uint64_t kinds[6] = {ZovsMapSupport::StartMin, ZovsMapSupport::StartMax,  ZovsMapSupport::EndMin,
                                  ZovsMapSupport::EndMax,   ZovsMapSupport::LengthMin, ZovsMapSupport::LengthMax};
  for (int round = 0; round < 24; ++round) {
    std::int64_t nm = 2 + draw(3), ns = 2 + draw(3);
    ItvMapCase c(std::vector<St>(nm, St::Opt), std::vector<St>(ns, St::Opt));
    for (auto* x : c.masters) {
      x->setStartRange(draw(5), 5 + draw(5), 4, 0);
      x->setLengthRange(1 + draw(2), 3 + draw(3), 8, 0);
      if (draw(4) == 0) x->setPresence(false, 10, 0);
    }
    ASSERT_TRUE(c.start());
    bool isMaster = draw(2) == 1;
    std::int64_t i = draw(static_cast<int>(isMaster ? nm : ns));
    std::uint64_t kind = kinds[draw(6)];
    c.f.m.pushState();
    for (std::int64_t p = 0; p < (isMaster ? ns : nm); ++p)
      if (draw(3) == 0) c.map->removePair(isMaster ? p : i, isMaster ? i : p);
    c.f.propagate();
    if (c.map->isRemoved(i, isMaster)) {
      c.f.m.popState();
      continue;
    }
    ZovsIntervalVarI* x = c.map->getInterval(i, isMaster);
    auto value = [&](const ZovsIntervalVarI* y) {
      switch (kind) {
        case ZovsMapSupport::StartMin:
          return y->getStartMin();
        case ZovsMapSupport::StartMax:
          return y->getStartMax();
        case ZovsMapSupport::EndMin:
          return y->getEndMin();
        case ZovsMapSupport::EndMax:
          return y->getEndMax();
        case ZovsMapSupport::LengthMin:
          return y->getLengthMin();
        default:
          return y->getLengthMax();
      }
    };
    bool isMin =
        kind == ZovsMapSupport::StartMin || kind == ZovsMapSupport::EndMin || kind == ZovsMapSupport::LengthMin;
    std::int64_t own = value(x), expected = -1, best = 0;
    for (std::int64_t p = 0; p < (isMaster ? ns : nm); ++p) {
      std::int64_t slave = isMaster ? p : i, master = isMaster ? i : p;
      const ZovsIntervalVarI* y = c.map->getInterval(p, !isMaster);
      if (!c.map->isCandidate(slave, master) || !c.map->slaveLists(slave, master) || y->isAbsent()) continue;
      std::int64_t v = value(y);
      if (isMin ? v <= own : v >= own) {
        expected = p;
        best = own;
        break;
      }
      if (expected < 0 || (isMin ? v < best : v > best)) {
        expected = p;
        best = v;
      }
    }
    std::int64_t got = c.map->findSupport(i, isMaster, kind);
    EXPECT_EQ(got, expected) << round;
    if (expected >= 0) {
      EXPECT_EQ(value(x), best) << round;
    } else {
      EXPECT_TRUE(x->isAbsent()) << round;
    }
    c.f.m.popState();
  }
}

}  // namespace
