// Rank search: the intervals of unary resources are ordered one after the other. A resource whose
// precedence graph is not fully ranked is picked, then one of the intervals that may come next on
// it, and the search branches on this interval being ranked next against its not being ranked
// next. An optional interval first gets a presence decision: a presence trial whose deductions are
// replayed on the other branch, or, with an oracle, the presence the oracle finds likelier.
//
// Also here: the per-interval record arrays of the scheduling searches (extension managers), and
// the self-adapting objects and makers through which the default search builds its set-times and
// rank strategies.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/search/restart/learners.h"

class KivCPI;
class KivRandomBaseI;
class KivsOracleI;
class ZovManagerI;
class ZovsDemandI;
class ZovsIntervalVarI;
class ZovsPresenceShaveManager;
class ZovsResourceI;
class ZovsSchedulerI;
class ZovsSetTimesTIChooserI;
class ZovsRankSearchDataI;

// A growable array of per-interval records indexed by the interval's registry index, on the engine
// manager. The record count is trailed: backtracking shrinks the array's view again.
class ZovsBaseExtensionManagerI {
public:
  virtual ~ZovsBaseExtensionManagerI();
  // At least n records: when the count is below n it is saved on the trail, then the array grows
  // (to 2n when an array existed, else to n) and the count becomes n.
  virtual void ensureSize(ZovManagerI* manager, std::int64_t n) = 0;
  std::int64_t getRecordCount() const { return count_; }
  std::int64_t getCapacity() const { return capacity_; }

protected:
  // Grows the array to hold n records of `size` bytes; the old records are copied. Returns the
  // previous count.
  std::int64_t grow(ZovManagerI* manager, std::int64_t n, std::uint64_t size);
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  void* records_ = nullptr;
};

template <class Record>
class ZovsExtensionManagerI : public ZovsBaseExtensionManagerI {
public:
  void ensureSize(ZovManagerI* manager, std::int64_t n) override {
    if (count_ >= n) return;
    const std::int64_t old = grow(manager, n, sizeof(Record));
    for (std::int64_t i = old; i < n; ++i) initRecord(records()[i]);
  }
  Record* records() const { return static_cast<Record*>(records_); }
  Record& recordAt(std::int64_t i) const { return records()[i]; }

protected:
  // The two-word records are filled by their owners.
  virtual void initRecord(Record&) {}
};

// Per interval of the scheduler: the key that orders candidates and the presence probability.
struct ZovsRankSearchTIExtensionI {
  std::int64_t rankKey;
  double presenceProbability;
};

// Picks the resource to rank: null when none is left.
class ZovsRankSequenceChooserI {
public:
  virtual ~ZovsRankSequenceChooserI();
  virtual const char* getName() const = 0;
  virtual ZovsResourceI* choose(ZovsRankSearchDataI* data) const = 0;
};

// Picks the demand (node) of the resource to rank next: null when none may come next.
class ZovsRankDemandChooserI {
public:
  virtual ~ZovsRankDemandChooserI();
  virtual const char* getName() const = 0;
  virtual ZovsDemandI* choose(ZovsResourceI* resource, ZovsRankSearchDataI* data) const = 0;
};

// The live resource of least slack; on equal slack the later one in the list.
class ZovsRankDefaultSequenceChooserI : public ZovsRankSequenceChooserI {
public:
  const char* getName() const override { return "DefaultChooser"; }
  ZovsResourceI* choose(ZovsRankSearchDataI* data) const override;
};

// The least start minimum, then the least rank key; on a complete tie the later node.
class ZovsRankDefaultDemandChooserI : public ZovsRankDemandChooserI {
public:
  const char* getName() const override { return "DefaultChooser"; }
  ZovsDemandI* choose(ZovsResourceI* resource, ZovsRankSearchDataI* data) const override;
};

// The least rank key (the oracle's start); on a tie the later node.
class ZovsRankDefaultOracleDemandChooserI : public ZovsRankDemandChooserI {
public:
  const char* getName() const override { return "OracleChooser"; }
  ZovsDemandI* choose(ZovsResourceI* resource, ZovsRankSearchDataI* data) const override;
};

class ZovsRankSearchDataI : public ZovsExtensionManagerI<ZovsRankSearchTIExtensionI> {
public:
  using Record = ZovsRankSearchTIExtensionI;
  // ProvingOrder: the state only shows that the resource it ranks has an order (no unseen-order
  // shortcut of its own).
  enum Mode : std::uint64_t { KeepResource = 0x1, WithOracle = 0x2, ProvingOrder = 0x4 };

  // An empty resource array stands for every resource of the scheduler whose graph is not fully
  // ranked (without those carrying a sequence variable when skipSequenced is set).
  ZovsRankSearchDataI(ZovsSchedulerI* scheduler, ZovsResourceI* const* resources, std::int64_t count,
                      const ZovsRankDemandChooserI* demandChooser, const ZovsRankSequenceChooserI* sequenceChooser,
                      bool keepResource, KivsOracleI* oracle, KivRandomBaseI* random, bool skipSequenced);

  // The next rank decision, or null when every resource is ranked.
  ZovKSRGoalI* next();

  Record& record(const ZovsIntervalVarI* x) const;
  // The normalised presence probability: divided, for a member of alternatives, by the open
  // members' sum of the alternative whose master has the largest rank key.
  double normalizedPresence(const ZovsIntervalVarI* x) const;
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  ZovManagerI* getManager() const { return manager_; }
  KivRandomBaseI* getRandom() const { return random_; }
  ZovsPresenceShaveManager* getShaveManager() const { return shave_; }
  const ZovsRankDemandChooserI* getDemandChooser() const { return demandChooser_; }
  const ZovsRankSequenceChooserI* getSequenceChooser() const { return sequenceChooser_; }
  std::uint64_t getMode() const { return mode_; }
  ZovsResourceI* getCurrentResource() const { return current_; }
  // The resources still to rank (a reversible live size).
  std::int64_t getResourceCount() const { return resourceCount_.getValue(); }
  ZovsResourceI* getResource(std::int64_t i) const { return resources_[i]; }
  bool isEmpty() const { return getResourceCount() == 0; }

private:
  // Drops the fully ranked resources from the list (reversibly).
  void dropRanked();
  // The current resource's order unseen (ZovsIsOrderUnseen) and the times of its intervals fixed:
  // what a solution shows of it is then its presences alone. The next open presence is decided,
  // present first; once none is left, a goal that ranks the resource alone and keeps the first
  // order it finds. Null when the rule does not apply.
  ZovKSRGoalI* settleUnseenOrder();
  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  const ZovsRankDemandChooserI* demandChooser_;
  const ZovsRankSequenceChooserI* sequenceChooser_;
  ZovsResourceI** resources_ = nullptr;
  ZovRevCell resourceCount_;
  KivRandomBaseI* random_;
  ZovsPresenceShaveManager* shave_;
  std::uint64_t mode_ = 0;
  ZovsResourceI* current_ = nullptr;
};

// The decisions of rank search on a demand d at ranking position c.
enum class ZovsRankGoalKind : int {
  TryRankFirst,
  RankFirst,
  RankNotFirst,
  RankOptionalNotFirst,
  RankFirstAfterSetPresent
};
ZovKSRGoalI* ZovsMakeRankGoal(ZovManagerI* manager, ZovsRankGoalKind kind, ZovsDemandI* d, std::int64_t c = 0,
                              ZovsPresenceShaveManager* shave = nullptr);
// The next free ranking position of the resource's graph (the position a rank-first decision
// takes), 0 without graph.
std::int64_t ZovsGetRankingPosition(const ZovsResourceI* resource);

// The start goal of rank search: builds the state when it runs (the oracle resolved for its kind
// through the scheduler) and returns the main goal, or nothing when no resource is left to rank.
ZovKSRGoalI* ZovsStartRankSearch(ZovsSchedulerI* scheduler, ZovsResourceI* const* resources, std::int64_t count,
                                 const ZovsRankDemandChooserI* demandChooser = nullptr,
                                 const ZovsRankSequenceChooserI* sequenceChooser = nullptr, bool keepResource = true,
                                 std::int32_t oracleKind = 0, KivRandomBaseI* random = nullptr,
                                 bool skipSequenced = false);

// ---- self-adapting strategies of the default search ---------------------------------------------

// Each goal request makes a fresh set-times goal (which builds a fresh search state when it runs):
// without oracle, lower parts first never (leftFirst 0.0); the oracle variant reads the learner
// set's current choice of "FirstLeft".
class ZovsSelfAdaptingSetTimesI : public KivSelfAdaptingBasicI {
public:
  ZovsSelfAdaptingSetTimesI(KivLearnerSetI* learners, KivCPI* solver, ZovsSchedulerI* scheduler,
                            ZovsIntervalVarI* const* intervals, std::int64_t count, KivRandomBaseI* random,
                            const ZovsSetTimesTIChooserI* chooser);
  const char* getClassName() const override { return "ZovsSelfAdaptingSetTimesI"; }
  ZovKSRGoalI* makeGoal() override;
  ZovKSRGoalI* getCurrentGoal() const { return current_; }
  KivLearnerSetI* getLearnerSet() const { return learners_; }
  // The leftFirst value of the last goal made.
  double getLastLeftFirst() const { return lastLeftFirst_; }

protected:
  ZovKSRGoalI* current_ = nullptr;
  double lastLeftFirst_ = 0.0;
  ZovsSchedulerI* scheduler_;
  ZovsIntervalVarI** intervals_;
  std::int64_t count_;
  KivRandomBaseI* random_;
  const ZovsSetTimesTIChooserI* chooser_;
  KivLearnerSetI* learners_;
};

class ZovsSelfAdaptingOracleSetTimesI : public ZovsSelfAdaptingSetTimesI {
public:
  ZovsSelfAdaptingOracleSetTimesI(KivLearnerSetI* learners, KivCPI* solver, ZovsSchedulerI* scheduler,
                                  ZovsIntervalVarI* const* intervals, std::int64_t count, std::int32_t oracleKind,
                                  KivRandomBaseI* random, const ZovsSetTimesTIChooserI* chooser);
  const char* getClassName() const override { return "ZovsSelfAdaptingOracleSetTimesI"; }
  ZovKSRGoalI* makeGoal() override;

private:
  std::int32_t oracleKind_;
};

// A goal as a self-adapting object whose rewards reach its (empty) learner set.
class ZovsWrapGoalToSelfAdaptingII : public KivSelfAdaptingBasicI {
public:
  ZovsWrapGoalToSelfAdaptingII(KivLearnerSetI* learners, KivCPI* solver, ZovKSRGoalI* goal)
      : KivSelfAdaptingBasicI(learners, solver), wrapped_(goal) {}
  const char* getClassName() const override { return "ZovsWrapGoalToSelfAdaptingII"; }
  ZovKSRGoalI* makeGoal() override {
    current_ = wrapped_;
    return current_;
  }
  ZovKSRGoalI* getWrappedGoal() const { return wrapped_; }

private:
  ZovKSRGoalI* current_ = nullptr;
  ZovKSRGoalI* wrapped_;
};

// What the set-times strategy maker produces: the plain goal (with the switch to complete set-times
// in front when it applies) and the self-adapting object.
struct ZovsSchedStrategy {
  ZovKSRGoalI* goal = nullptr;
  KivSelfAdaptingI* selfAdapting = nullptr;
};

// The set-times strategy of oracle kind k over the intervals (none: all of the scheduler's), with a
// time chooser or null for the default; objectiveCondition says whether the objective may miss its
// optimum under plain set-times search (then set-times search is made complete).
ZovsSchedStrategy ZovsMakeSetTimesStrategy(KivCPI* solver, ZovsSchedulerI* scheduler, std::int32_t oracleKind,
                                           ZovsIntervalVarI* const* intervals, std::int64_t count,
                                           const ZovsSetTimesTIChooserI* chooser, bool objectiveCondition);
// The rank strategy of oracle kind k over the resources (none: all of the scheduler's): the wrapped
// start goal; the start goal itself goes to `startGoal` when given.
ZovsWrapGoalToSelfAdaptingII* ZovsMakeRankStrategy(KivCPI* solver, ZovsSchedulerI* scheduler, std::int32_t oracleKind,
                                                   ZovsResourceI* const* resources, std::int64_t count,
                                                   const ZovsRankDemandChooserI* demandChooser,
                                                   const ZovsRankSequenceChooserI* sequenceChooser,
                                                   ZovKSRGoalI** startGoal = nullptr);
// A goal as a self-adapting object with an empty learner set; both belong to the solver.
ZovsWrapGoalToSelfAdaptingII* ZovsWrapGoalToSelfAdapting(KivCPI* solver, ZovKSRGoalI* goal);
// The time choosers of completion slots 4 and 5, on the engine heap.
const ZovsSetTimesTIChooserI* ZovsMakeSetTimesDefaultTIChooser2(ZovManagerI* manager);
const ZovsSetTimesTIChooserI* ZovsMakeSetTimesDefaultTIChooser3(ZovManagerI* manager);
