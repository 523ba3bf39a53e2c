// Interval maps: slave intervals mapped onto master intervals. Every present slave goes to exactly
// one master; the masters a slave may still go to, and the slaves a master may still take, are kept
// in reversible candidate sets; an optional index variable per slave names its master (or takes the
// absent index when the slave is absent). The map keeps the mapping state and its invariants, and
// per bound of every interval a support record: the partner that justifies the bound while the
// mapping is open. What a mapping means for the bounds is the derived classes' (multi-span,
// isomorphism).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/containers.h"

class ZovsIntervalVarI;
class ZovsSchedulerI;
class ZovKSRIntVarI;
class ZovRevBitSet;
class ZovsIntervalMapI;

// The record of one bound of one interval: the partner on the other side that supports it, linked
// into the partner's watch list.
struct ZovsMapSupport {
  enum Flags : std::uint64_t {
    StartMin = 0x1,
    StartMax = 0x2,
    EndMin = 0x4,
    EndMax = 0x8,
    LengthMin = 0x10,
    LengthMax = 0x20,
    KindBits = 0x3F,
    Fixed = 0x40,
    MasterOwner = 0x80,
    Dead = 0x100
  };
  std::int64_t owner;
  std::uint64_t flags;
  ZovRevCell partner;
  ZovRevCell previous;
  ZovRevCell next;

  bool isMasterOwner() const { return (flags & MasterOwner) != 0; }
  bool isFixed() const { return (flags & Fixed) != 0; }
  bool isDead() const { return (flags & Dead) != 0; }
  std::int64_t getPartner() const { return partner.getValue(); }
  ZovsMapSupport* getPrevious() const { return reinterpret_cast<ZovsMapSupport*>(previous.value); }
  ZovsMapSupport* getNext() const { return reinterpret_cast<ZovsMapSupport*>(next.value); }

  bool isValid(const ZovsIntervalMapI* map) const;
  void update(ZovsIntervalMapI* map);
  void moveTo(ZovsIntervalMapI* map, std::int64_t q);
  void fix(ZovsIntervalMapI* map);
  void kill(ZovsIntervalMapI* map);
  void unlink(ZovsIntervalMapI* map);
};

// Batches the full re-examinations of marked intervals, run at the lowest priority.
class ZovsItvMapPusher : public ZovKSRConstraintI {
public:
  ZovsItvMapPusher(ZovManagerI* manager, ZovsIntervalMapI* map, std::int64_t size);
  void post() override {}
  void propagate() override;
  void mark(std::int64_t position);
  std::int64_t getSize() const { return size_; }
  std::int64_t getLowest() const { return lowest_; }
  std::int64_t getHighest() const { return highest_; }

private:
  void clearMarks();
  ZovsIntervalMapI* map_;
  std::uint64_t stamp_;
  std::int64_t size_;
  std::uint64_t* marks_;
  std::int64_t lowest_ = 0;
  std::int64_t highest_ = -1;
};

class ZovsIntervalMapI : public ZovKSRConstraintI {
public:
  enum StatusBits : std::int64_t {
    AbsentOutside = 0x1,
    AbsentMayBeMaster = 0x2,
    AbsentMayBeAbsent = 0x4,
    Removed = 0x100,
    Paired = 0x1000,
    SpanEndSlave = 0x20000,
    Changed = 0x80000,
    DeltaIndex = 0x400000,
    Mapped = 0x2000000,
    MadePresent = 0x4000000
  };
  enum FlagBits : std::uint64_t { SkipInitialPass = 0x1, Initialised = 0x2 };

  ZovsIntervalMapI(ZovsSchedulerI* scheduler, std::int64_t nbMasters, std::int64_t nbSlaves, std::int64_t absentIndex,
                   std::int32_t tag);

  // --- set-up (the creator fills the interval arrays after construction)
  void setMaster(std::int64_t i, ZovsIntervalVarI* x) { masters_[i] = x; }
  void setSlave(std::int64_t i, ZovsIntervalVarI* x) { slaves_[i] = x; }
  void setIndexVar(std::int64_t slave, ZovKSRIntVarI* var);
  void post() override;
  void initialPropagate();
  // The derived classes' first look at a slave: a decided one is synchronised with its master, an
  // open one marked for a full check, one without candidates removed.
  void initSlave(std::int64_t slave);

  // --- derived classes' operations
  virtual void displayDetails(std::ostream& os) const = 0;
  virtual std::int64_t slaveSupportCount(std::int64_t slave) const = 0;
  virtual std::int64_t masterSupportCount(std::int64_t master) const = 0;
  // A mapping became decided, or a decided pair must be resynchronised.
  virtual void syncMasterMapped(std::int64_t master, std::int64_t slave) = 0;
  virtual void syncSlaveMapped(std::int64_t slave, std::int64_t master) = 0;
  virtual bool isCompatible(std::int64_t slave, std::int64_t master) const = 0;
  virtual void propagateSlave(std::int64_t slave) = 0;
  virtual void propagateMaster(std::int64_t master) = 0;
  virtual void onSlavePresence(std::int64_t slave) = 0;
  virtual void onSlaveInterval(std::int64_t slave) = 0;
  // A slave's index variable changed: a fixed index decides the slave, and every master value out
  // of the domain, removed by this event or earlier, drops its pair (dropIndexedPair).
  virtual void onSlaveIndex(std::int64_t slave);
  // A master value that left a slave's index domain: by default the pair goes.
  virtual void dropIndexedPair(std::int64_t slave, std::int64_t master) { removePair(slave, master); }
  virtual void onMasterPresence(std::int64_t master) = 0;
  virtual void onMasterInterval(std::int64_t master) = 0;

  // --- mapping operations
  void setSlaveMapping(std::int64_t slave, std::int64_t master);
  void setMasterMapping(std::int64_t master, std::int64_t slave);
  void removeSlave(std::int64_t slave);
  void removeMaster(std::int64_t master);
  void setSlavePresent(std::int64_t slave);
  void setMasterPresent(std::int64_t master);
  void removePair(std::int64_t slave, std::int64_t master);
  bool removeMasterCandidate(std::int64_t slave, std::int64_t master);
  bool removeSlaveCandidate(std::int64_t master, std::int64_t slave);
  void copyBounds(ZovsIntervalVarI* target, ZovsIntervalVarI* source);
  void markForCheck(std::int64_t index, bool isMaster);
  void onSlaveIndexFixed(std::int64_t slave);

  // --- queries
  bool getSlaveMapping(std::int64_t slave, std::int64_t& master) const;
  bool getMasterMapping(std::int64_t master, std::int64_t& slave) const;
  bool isCandidate(std::int64_t slave, std::int64_t master) const;
  bool isCandidateOf(std::int64_t master, std::int64_t slave) const { return isCandidate(slave, master); }
  // Whether master is in the slave's candidate set (master 0 without one).
  bool slaveLists(std::int64_t slave, std::int64_t master) const;
  std::int64_t getMappingCount(std::int64_t index, bool isMaster) const;
  bool isRemoved(std::int64_t index, bool isMaster) const { return (status(index, isMaster) & Removed) != 0; }
  std::int64_t status(std::int64_t index, bool isMaster) const {
    return isMaster ? masterStatus_[index] : slaveStatus_[index];
  }

  // --- decisions of the scheduler
  void applySetMapping(std::int64_t index, bool isMaster, std::int64_t partner);
  void applyRemoveMapping(std::int64_t index, bool isMaster, std::int64_t partner);

  // --- support records
  void initWatchLists();
  void createSupports();
  void fixSlaveSupports(std::int64_t slave) { fixSupports(slave, false); }
  void fixMasterSupports(std::int64_t master) { fixSupports(master, true); }
  void dropSlaveSupports(std::int64_t slave) { dropSupports(slave, false); }
  void dropMasterSupports(std::int64_t master) { dropSupports(master, true); }
  void checkMasterWatchers(std::int64_t master);
  void checkSlaveWatchers(std::int64_t slave);
  bool recheckSlaveSupport(std::int64_t master, ZovsMapSupport* q);
  bool recheckMasterSupport(std::int64_t slave, ZovsMapSupport* q);
  void onSlavePartnerRemoved(std::int64_t slave, std::int64_t master) { onPartnerRemoved(slave, false, master); }
  void onMasterPartnerRemoved(std::int64_t master, std::int64_t slave) { onPartnerRemoved(master, true, slave); }
  void releaseSlaveWatchers(std::int64_t slave) { releaseWatchers(slave, false); }
  void releaseMasterWatchers(std::int64_t master) { releaseWatchers(master, true); }
  void onSlaveMapped(std::int64_t slave, std::int64_t master) { onMapped(slave, false, master); }
  void onMasterMapped(std::int64_t master, std::int64_t slave) { onMapped(master, true, slave); }
  // Support search for one bound (a kind bit of ZovsMapSupport) of one interval: the new support's
  // index, or -1 (the owner was removed).
  std::int64_t findSupport(std::int64_t index, bool isMaster, std::uint64_t kind);
  std::int64_t findSlaveStartMinSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::StartMin); }
  std::int64_t findSlaveStartMaxSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::StartMax); }
  std::int64_t findSlaveEndMinSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::EndMin); }
  std::int64_t findSlaveEndMaxSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::EndMax); }
  std::int64_t findSlaveLengthMinSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::LengthMin); }
  std::int64_t findSlaveLengthMaxSupport(std::int64_t s) { return findSupport(s, false, ZovsMapSupport::LengthMax); }
  std::int64_t findMasterStartMinSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::StartMin); }
  std::int64_t findMasterStartMaxSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::StartMax); }
  std::int64_t findMasterEndMinSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::EndMin); }
  std::int64_t findMasterEndMaxSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::EndMax); }
  std::int64_t findMasterLengthMinSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::LengthMin); }
  std::int64_t findMasterLengthMaxSupport(std::int64_t m) { return findSupport(m, true, ZovsMapSupport::LengthMax); }
  // The records of an interval (null when it has none) and their number per side.
  ZovsMapSupport* getSupports(std::int64_t index, bool isMaster) const;
  std::int64_t getSupportCount(bool isMaster) const { return isMaster ? masterSupportCount_ : slaveSupportCount_; }
  ZovsMapSupport* getWatchHead(std::int64_t index, bool isMasterList) const;
  ZovRevCell* watchHeadCell(std::int64_t index, bool isMasterList);

  // --- accessors
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  std::int64_t getNbSlaves() const { return nbSlaves_; }
  std::int64_t getNbMasters() const { return nbMasters_; }
  ZovsIntervalVarI* getSlave(std::int64_t i) const { return slaves_[i]; }
  ZovsIntervalVarI* getMaster(std::int64_t i) const { return masters_[i]; }
  ZovsIntervalVarI* getInterval(std::int64_t i, bool isMaster) const { return isMaster ? masters_[i] : slaves_[i]; }
  ZovRevBitSet* getSlaveCandidates(std::int64_t s) const { return slaveCandidates_ ? slaveCandidates_[s] : nullptr; }
  ZovRevBitSet* getMasterCandidates(std::int64_t m) const { return masterCandidates_ ? masterCandidates_[m] : nullptr; }
  ZovRevBitSet* getCandidates(std::int64_t i, bool isMaster) const {
    return isMaster ? getMasterCandidates(i) : getSlaveCandidates(i);
  }
  ZovKSRIntVarI* getIndexVar(std::int64_t s) const { return indexVars_ ? indexVars_[s] : nullptr; }
  bool hasIndexVars() const { return indexVars_ != nullptr; }
  std::int64_t getAbsentIndex() const { return absentIndex_; }
  std::int32_t getTag() const { return tag_; }
  std::uint64_t getFlags() const { return flags_; }
  ZovsItvMapPusher* getPusher() const { return pusher_; }

protected:
  void setStatusBits(std::int64_t index, bool isMaster, std::int64_t bits);
  void clearStatusBits(std::int64_t index, bool isMaster, std::int64_t bits);
  // Runs the first pass and creates the records once (flags bit 1); true when it ran now.
  bool initialiseOnce();
  // Removes the intervals that became absent without the map's knowing (the events of the
  // constraint's own first propagation do not reach its demons), until none is left.
  void removeAbsentIntervals();

private:
  friend struct ZovsMapSupport;
  bool isDecided(std::int64_t index, bool isMaster, std::int64_t& partner) const;
  void fixSupports(std::int64_t index, bool isMaster);
  void dropSupports(std::int64_t index, bool isMaster);
  void onPartnerRemoved(std::int64_t index, bool isMaster, std::int64_t partner);
  void releaseWatchers(std::int64_t index, bool isMaster);
  void onMapped(std::int64_t index, bool isMaster, std::int64_t partner);
  bool recheck(std::int64_t listOwner, bool listIsMaster, ZovsMapSupport* q);
  template <class Visit>
  void walkWatchList(std::int64_t index, bool isMasterList, Visit visit);
  void createRecords(bool isMaster);
  void initialIndexDomains(ZovKSRIntVarI** vars);
  void removeIndexValuesBetween(ZovKSRIntVarI* x, std::int64_t a, std::int64_t b);

  ZovsSchedulerI* scheduler_;
  std::int64_t nbSlaves_;
  ZovsIntervalVarI** slaves_ = nullptr;
  std::int64_t nbMasters_;
  ZovsIntervalVarI** masters_ = nullptr;
  ZovRevBitSet** masterCandidates_ = nullptr;
  ZovRevBitSet** slaveCandidates_ = nullptr;
  std::int64_t absentIndex_;
  ZovKSRIntVarI** indexVars_ = nullptr;
  std::int64_t* slaveStatus_ = nullptr;
  std::int64_t* masterStatus_ = nullptr;
  std::uint64_t flags_ = 0;
  std::int32_t tag_;
  ZovRevCell* slaveWatchHeads_ = nullptr;
  ZovRevCell* masterWatchHeads_ = nullptr;
  ZovsMapSupport** slaveSupports_ = nullptr;
  ZovsMapSupport** masterSupports_ = nullptr;
  std::int64_t slaveSupportCount_ = 0;
  std::int64_t masterSupportCount_ = 0;
  ZovsItvMapPusher* pusher_ = nullptr;
};

// Walks the candidate partners of an interval in increasing order.
class ZovsMapCandidateIterator {
public:
  void start(const ZovsIntervalMapI* map, std::int64_t index, bool isMaster);
  // The next partner; false when there is none left.
  bool next(std::int64_t& partner);

private:
  const ZovRevBitSet* set_ = nullptr;
  std::int64_t current_ = 0;
  bool single_ = false;
};

// The slave intervals of a scheduler's interval maps with their index variables, pairwise, for the
// scheduling search (one per scheduler, ZovsSchedulerI::getMaps).
class ZovsMapsI {
public:
  explicit ZovsMapsI(ZovManagerI* manager);
  void add(ZovsIntervalVarI* slave, ZovKSRIntVarI* indexVar);
  std::int64_t getSize() const { return slaves_.size(); }
  ZovsIntervalVarI* getSlave(std::int64_t i) const { return static_cast<ZovsIntervalVarI*>(slaves_[i]); }
  ZovKSRIntVarI* getIndexVar(std::int64_t i) const { return static_cast<ZovKSRIntVarI*>(indexVars_[i]); }

private:
  ZovManagerI* manager_;
  ZovRevPtrStack slaves_;
  ZovRevPtrStack indexVars_;
};
