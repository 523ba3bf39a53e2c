// The two interval maps of the engine. A multi-span maps every present slave to one master, and
// every present master covers exactly its slaves: it starts with the earliest and ends with the
// latest (a master without slave is absent). An isomorphism matches present slaves and present
// masters one to one, and matched intervals are equal.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/interval_map.h"

class ZovsIntervalVarI;

// Whether slave x can still lie inside master r (isStart: x starts r; isEnd: x ends r).
bool ZovsItvMapCanBeCoveredBy(const ZovsIntervalVarI* x, const ZovsIntervalVarI* r, bool isStart, bool isEnd);
// Whether a and b can still be equal: both not absent, start, end and length ranges intersecting.
bool ZovsItvMapCanMatch(const ZovsIntervalVarI* a, const ZovsIntervalVarI* b);

class ZovsMultiSpanI : public ZovsIntervalMapI {
public:
  ZovsMultiSpanI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves, std::int64_t absentIndex);

  void propagate() override;
  void display(std::ostream& os) const override;
  void displayDetails(std::ostream& os) const override;
  std::int64_t slaveSupportCount(std::int64_t) const override { return 3; }
  std::int64_t masterSupportCount(std::int64_t) const override { return 5; }
  void syncMasterMapped(std::int64_t master, std::int64_t slave) override;
  void syncSlaveMapped(std::int64_t slave, std::int64_t master) override;
  bool isCompatible(std::int64_t slave, std::int64_t master) const override;
  void propagateSlave(std::int64_t slave) override;
  void propagateMaster(std::int64_t master) override;
  void onSlavePresence(std::int64_t slave) override;
  void onSlaveInterval(std::int64_t slave) override;
  void dropIndexedPair(std::int64_t slave, std::int64_t master) override;
  void onMasterPresence(std::int64_t master) override;
  void onMasterInterval(std::int64_t master) override;

  // The slave whose start (end) is the master's, -1 while none is recorded.
  std::int64_t getStartSlave(std::int64_t master) const { return startSlave_[master]; }
  std::int64_t getEndSlave(std::int64_t master) const { return endSlave_[master]; }
  void setStartSlave(std::int64_t master, std::int64_t slave) { setEndsSlave(master, slave, true); }
  void setEndSlave(std::int64_t master, std::int64_t slave) { setEndsSlave(master, slave, false); }
  void coverSlave(std::int64_t master, std::int64_t slave, bool isStart, bool isEnd);
  void fitInMaster(std::int64_t slave, std::int64_t master, bool isStart, bool isEnd);
  void applySpanEnds(std::int64_t master);
  void initSpanMaster(std::int64_t master);

private:
  void setEndsSlave(std::int64_t master, std::int64_t slave, bool start);
  void takeEndsSlave(std::int64_t master, std::int64_t slave, bool isStart, bool isEnd);
  bool isEndsSlave(std::int64_t master, std::int64_t slave) const {
    return startSlave_[master] == slave || endSlave_[master] == slave;
  }
  // A full check of a master: through the pusher, or at once when the pusher has no positions.
  void checkMaster(std::int64_t master);
  void checkMastersOf(std::int64_t slave);
  void checkSlaveCount();
  void checkDistinctEnds();
  // A present master to set absent when the present masters of the fixed map have no cover by
  // start and end slaves; -1 when they have one, or an interval of the map is not fixed.
  std::int64_t unmatchedMaster() const;
  ZovsItvMapPusher* masterPusher_ = nullptr;
  std::int64_t* startSlave_ = nullptr;
  std::int64_t* endSlave_ = nullptr;
};

class ZovsIsomorphicI : public ZovsIntervalMapI {
public:
  ZovsIsomorphicI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves, std::int64_t absentIndex);

  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void displayDetails(std::ostream& os) const override;
  std::int64_t slaveSupportCount(std::int64_t) const override { return 6; }
  std::int64_t masterSupportCount(std::int64_t) const override { return 6; }
  void syncMasterMapped(std::int64_t master, std::int64_t slave) override;
  void syncSlaveMapped(std::int64_t slave, std::int64_t master) override;
  bool isCompatible(std::int64_t slave, std::int64_t master) const override;
  void propagateSlave(std::int64_t slave) override;
  void propagateMaster(std::int64_t master) override;
  void onSlavePresence(std::int64_t slave) override;
  void onSlaveInterval(std::int64_t slave) override;
  void onMasterPresence(std::int64_t master) override;
  void onMasterInterval(std::int64_t master) override;

  void pairMapped(std::int64_t slave, std::int64_t master);
  void equalizeBounds(ZovsIntervalVarI* x, ZovsIntervalVarI* y);
  // Present slaves and present masters are as many, counted without the pairs.
  void checkPresenceCounts();
  void initIsoMaster(std::int64_t master);
  // Whether the slave (master) carries the paired bit of a decided one-to-one match.
  bool isPaired(std::int64_t index, bool isMaster) const { return (status(index, isMaster) & Paired) != 0; }

private:
  void onPresence(std::int64_t index, bool isMaster);
  void onInterval(std::int64_t index, bool isMaster);
  void propagateSide(std::int64_t index, bool isMaster);
};
