// Set-times search: intervals are fixed chronologically. The interval that can be scheduled
// earliest gets its start (or end) fixed at that time; on backtracking it is postponed instead, and
// is not chosen again until propagation moves its earliest time past the value at which it was
// postponed. A postponed interval that can no longer be placed after the next candidate is
// eliminated (dominance). The search looks at a window of the most urgent intervals at a time; an
// oracle may advise target times and presence probabilities; in completion mode the remaining
// time values are enumerated exhaustively.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/interval_var.h"

class KivCPI;
class KivRandomBaseI;
class KivsOracleI;
class ZovManagerI;
class ZovsDemandI;
class ZovsIntervalVarI;
class ZovsSchedulerI;
class ZovsTimeNetNodeI;
class ZovsSetTimesDataI;
class ZovsMultiSpanI;

// Per interval of the scheduler, indexed by the interval's registry index.
struct ZovsSetTimesTIExtensionI {
  enum Flags : std::uint64_t {
    StartToDecide = 0x1,
    EndToDecide = 0x2,
    VariableDemand = 0x4,
    MappedChoice = 0x8,
    Linked = 0x10,
    InScope = 0x20,
    SelectableStart = 0x40,
    SelectableEnd = 0x80,
    PostponedOnStart = 0x100,
    PostponedOnEnd = 0x200,
    StatusBits = 0x3C0,
    // A time of the interval equals, at a fixed delay, a time of an interval whose times a
    // constraint reads.
    TiedToReadTimes = 0x400,
    // The interval is the owner or a member of a span whose owner is shorter than the hull of its
    // members' windows or shares a resource with a member, or a master or slave of a multi-span
    // map with such a short master or with a slave that has a choice of master: the span may rule
    // a time out without pushing the interval past it.
    InShortSpan = 0x800,
    // The interval is on a sequence whose direct transition times break the triangle inequality:
    // an interval placed between two may bring them closer, so that what rules a time out (an
    // interval already placed) may never push it on.
    OnBrokenTriangle = 0x1000,
    // A time of the interval equals, at a fixed delay, a time of another interval on one of its
    // resources: placing either places both, and the two may overload the resource together where
    // each alone fits, with nothing pushed on by the failure.
    TiedOnAResource = 0x2000,
    // The interval's start lost its decision to a rigid link: the search places it through the
    // interval it is tied to, possibly before that one's start (at the link's lead).
    StartFollowsALink = 0x4000
  };
  std::int64_t startEstimateMin;
  std::int64_t startEstimateMax;
  std::int64_t endEstimateMin;
  std::int64_t endEstimateMax;
  double presenceProbability;
  std::uint64_t flags;
  std::int64_t postponedStart;
  std::int64_t postponedEnd;
  std::int64_t tieKey;
  // The longest transition time a resource of the interval puts after its end: an interval put
  // off at its start may still be pushed by one that starts up to that long after its end (the
  // put-off check then looks at each such interval and the distance toward its type).
  std::int64_t tailDelay;
};

// The intervals still to decide: a reversible live size over an array whose removals swap the
// removed item with the last live one (undone by backtracking, which restores the size).
class ZovsSetTimesScopeI {
public:
  ZovsSetTimesScopeI(ZovManagerI* manager, ZovsIntervalVarI* const* items, std::int64_t n, std::int64_t windowBound);
  std::int64_t size() const { return size_.getValue(); }
  std::int64_t getInitialSize() const { return initialSize_; }
  ZovsIntervalVarI* at(std::int64_t i) const { return items_[i]; }
  ZovsIntervalVarI* const* items() const { return items_; }
  void removeAt(ZovManagerI* manager, std::int64_t i);
  std::int64_t getWindowBound() const { return windowBound_; }

private:
  ZovsIntervalVarI** items_;
  ZovRevCell size_;
  std::int64_t initialSize_;
  std::int64_t windowBound_;
};

// The intervals, side and targets a chooser picks, or a ready goal.
struct ZovsSetTimesChoice {
  ZovsIntervalVarI* interval = nullptr;
  ZovKSRGoalI* goal = nullptr;
  bool isStart = true;
  std::int64_t value = 0;
  std::int64_t value2 = 0;
};

// Decides which interval is decided next, on which side and at which targets, and how far the next
// window reaches. Choosers hold no state.
class ZovsSetTimesTIChooserI {
public:
  virtual ~ZovsSetTimesTIChooserI();
  virtual const char* getName() const = 0;
  virtual void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const = 0;
  virtual std::int64_t getWindowBound(ZovsSetTimesDataI* data, std::int64_t from) const;
};

// Earliest time first (end decisions first at equal times); ties to the smaller end maximum.
class ZovsSetTimesDefaultTIChooserI : public ZovsSetTimesTIChooserI {
public:
  const char* getName() const override { return "DefaultChooser1"; }
  void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const override;
  std::int64_t getWindowBound(ZovsSetTimesDataI* data, std::int64_t from) const override;
};

// Least slack among the intervals that must be decided before the first deadline.
class ZovsSetTimesDefaultTIChooser2I : public ZovsSetTimesDefaultTIChooserI {
public:
  const char* getName() const override { return "DefaultChooser2"; }
  void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const override;
};

// Earliest deadline first, in one window.
class ZovsSetTimesDefaultTIChooser3I : public ZovsSetTimesTIChooserI {
public:
  const char* getName() const override { return "DefaultChooser3"; }
  void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const override;
};

// The oracle's targets first, in one window; an interval of open presence gets a presence choice.
class ZovsSetTimesDefaultTIOracleChooserI : public ZovsSetTimesTIChooserI {
public:
  const char* getName() const override { return "OracleChooser"; }
  void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const override;
};

// As the first default chooser, ties broken by the oracle's lower targets.
class ZovsSetTimesOracleBreakTiesTIChooserI : public ZovsSetTimesDefaultTIChooserI {
public:
  const char* getName() const override { return "OracleBreakTiesChooser1"; }
  void choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const override;
};

// Records what setting an interval present deduces, to replay it on the other branch.
class ZovsPresenceShaveManager {
public:
  explicit ZovsPresenceShaveManager(ZovManagerI* manager);
  // The left branch: p is set present and the deductions are recorded.
  void trial(ZovsIntervalVarI* p);
  // The right branch: p absent when the trial failed before recording, else the deductions of the
  // current depth replayed.
  void shave(ZovsIntervalVarI* p);
  // An absence deduction for p at the current depth.
  void pushAbsent(ZovsIntervalVarI* p);
  bool hasPresenceFailed() const { return presenceFailed_ != 0; }

private:
  struct IntervalEntry {
    ZovsIntervalVarI* interval;
    std::int64_t b[8];
  };
  struct DemandEntry {
    ZovsDemandI* demand;
    std::int64_t min, max;
  };
  struct Deduction {
    std::int64_t depth;
    std::int32_t kind;
    void* object;
    std::int64_t value;
  };
  template <class T>
  struct Array {
    T* items = nullptr;
    std::int64_t count = 0;
    std::int64_t capacity = 0;
  };
  template <class T>
  void push(Array<T>& a, const T& t);
  void dropDeeper(bool includeCurrent);
  ZovManagerI* manager_;
  std::int64_t presenceFailed_ = 0;
  Array<IntervalEntry> intervals_;
  Array<DemandEntry> demands_;
  Array<Deduction> deductions_;
};

class ZovsSetTimesDataI {
public:
  using Record = ZovsSetTimesTIExtensionI;
  static constexpr std::int64_t Infinity = INT64_MAX;

  ZovsSetTimesDataI(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                    KivRandomBaseI* random, const ZovsSetTimesTIChooserI* chooser, KivsOracleI* oracle,
                    std::int32_t oracleKind, double leftFirst);

  // The next decision goal, or null when nothing is left to decide.
  ZovKSRGoalI* next();
  bool isLeftFirst();
  ZovKSRGoalI* makeStartDecision(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w);
  ZovKSRGoalI* makeEndDecision(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w);
  ZovKSRGoalI* makeStartEnumeration(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w);
  ZovKSRGoalI* makeEndEnumeration(ZovsIntervalVarI* p, std::int64_t v, std::int64_t w);

  // Opens the next window from the least bound b.
  void openWindow(std::int64_t b);
  // Classifies the members of a scope (postponed ones of the quick scope go to the buffer).
  void refresh(ZovsSetTimesScopeI* scope, bool quick);

  Record& record(const ZovsIntervalVarI* x);
  const Record& record(const ZovsIntervalVarI* x) const;
  ZovManagerI* getManager() const { return manager_; }
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  ZovsSetTimesScopeI* getBasicScope() const { return basic_; }
  ZovsSetTimesScopeI* getQuickScope() const { return quick_; }
  std::int64_t getWindowsLeft() const { return windowsLeft_; }
  KivRandomBaseI* getRandom() const { return random_; }
  ZovsPresenceShaveManager* getShaveManager() const { return shave_; }
  const ZovsSetTimesTIChooserI* getChooser() const { return chooser_; }
  KivsOracleI* getOracle() const { return oracle_; }
  std::int64_t getCompletionMode() const { return completionMode_; }
  void setCompletionMode(std::int64_t mode) { completionMode_ = mode; }
  bool isExhausted() const { return exhausted_ != 0; }
  bool isOracleNeutral() const { return oracleNeutral_ != 0; }
  bool isDominanceOn() const { return dominanceOn_ != 0; }
  void setDominance(bool on) { dominanceOn_ = on ? 1 : 0; }
  std::int64_t getPostponedCount() const { return postponedCount_; }
  // Has the interval an unfixed capacity-variable demand (or an interval map with a choice)?
  bool hasOpenDemand(const ZovsIntervalVarI* x) const;
  // The longest transition time the resources of the interval's demands put after it (0 without).
  std::int64_t transitionTail(const ZovsIntervalVarI* x) const;
  // Can an interval still to place on a resource of x with transition times get a time from h on
  // that lies within the transition distance after `from` (x's end) and not after `cap`? Such a
  // placement rules out x's place, so x put off there keeps waiting for it.
  bool transitionMayPush(const ZovsIntervalVarI* x, std::int64_t from, std::int64_t cap, std::int64_t h) const;
  // Is the interval on a resource whose direct transition times break the triangle inequality?
  bool directDistancesBreakTriangle(const ZovsIntervalVarI* x) const;
  // Are the interval's times read by a constraint (a span that bounds its members' hull reads them
  // too, and so do direct transition times that break the triangle inequality), itself or through
  // a time tied to one that is? Such an interval is not put off: what rules a time out may never
  // push it on.
  bool timesRead(const ZovsIntervalVarI* x) const;

private:
  void setFlags(ZovsIntervalVarI* x);
  void markRigidLinks(ZovsIntervalVarI* x);
  void markTiesToReadTimes();
  void markShortMultiSpan(const ZovsMultiSpanI* map);
  // Sets or clears the status of one member; false when it leaves the scope.
  bool classify(ZovsIntervalVarI* x, bool quick, std::int64_t windowBound);
  // The dominance rule over the postponed intervals; false when nothing is left to decide.
  bool checkPostponed();
  // With nothing left to place, the postponed intervals that still wait for a push take the times
  // past the one they were put off at; false when none waits.
  bool releaseAwaitingPushes();
  bool successorTest(ZovsIntervalVarI* x, ZovsTimeNetNodeI* from, std::int64_t h);
  bool postponedAsSeenFrom(const ZovsIntervalVarI* q, bool fromStart) const;
  bool aligns(ZovsIntervalVarI* p, bool isStart, std::int64_t x) const;
  void ensureNodeArrays();
  void clearMarks();

  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  Record* records_ = nullptr;
  std::int64_t recordCount_ = 0;
  std::int64_t completionMode_ = 0;
  const ZovsSetTimesTIChooserI* chooser_;
  ZovsSetTimesScopeI* basic_ = nullptr;
  ZovsSetTimesScopeI* quick_ = nullptr;
  std::int64_t windowsLeft_ = 0;
  KivRandomBaseI* random_;
  ZovsPresenceShaveManager* shave_ = nullptr;
  std::int64_t dominanceOn_ = 1;
  std::int64_t exhausted_ = 0;
  ZovsIntervalVarI** postponed_ = nullptr;
  std::int64_t postponedCount_ = 0;
  // The intervals whose start follows a rigid link (StartFollowsALink), which the dominance rule
  // counts with the intervals still to choose.
  ZovsIntervalVarI** followers_ = nullptr;
  std::int64_t followerCount_ = 0;
  // Per node of the temporal network: the delay added to its time by the successor test, and the
  // marks of the test's walks (1 expanded by the current walk, 2 expanded by a successful one).
  std::int64_t* nodeDelay_ = nullptr;
  unsigned char* nodeMark_ = nullptr;
  std::int64_t nodeCapacity_ = 0;
  ZovsTimeNetNodeI** walkStack_ = nullptr;
  // The nodes one walk reached, whose walk marks it clears.
  ZovsTimeNetNodeI** walkSeen_ = nullptr;
  KivsOracleI* oracle_;
  std::int64_t oracleNeutral_ = 1;
  double leftFirst_;
};

// The entry goal: builds the search state and returns the search goal. An empty interval array
// stands for every interval of the scheduler; oracle kinds: 0 none, 1 LP temporal relaxation, 2
// solution based, 3 warm start, 4 warm-start LP relaxation.
ZovKSRGoalI* ZovsSetTimes(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                          std::int32_t oracleKind = 0, KivRandomBaseI* random = nullptr,
                          const ZovsSetTimesTIChooserI* chooser = nullptr, double leftFirst = 0.5,
                          KivsOracleI* oracle = nullptr);
// Makes the set-times search that follows it complete.
ZovKSRGoalI* ZovsTurnOnCompleteSetTimes(ZovsSchedulerI* scheduler);

// The composite completions of a solver's model: set-times search over every interval, then rank
// search over every resource not yet sequenced, then the state functions' forward search, then the labelling of the
// model's integer variables (smallest domain first), then, with an objective, the objective's goal. The simple one
// first collects the scheduler's phase variables and makes set-times search complete when a
// relaxation aid is granted or the objective is not known to grow with the times; the
// starting-point one uses no oracle and no switch; the solution-guided one follows the
// solution-based oracle, ties broken by its lower targets.
ZovKSRGoalI* ZovMakeSimpleCompletionGoal(KivCPI* solver);
ZovKSRGoalI* ZovMakeStartingPointSimpleCompletionGoal(KivCPI* solver);
ZovKSRGoalI* ZovMakeSolutionGuidedCompletionGoal(KivCPI* solver);
// The forward search that settles the scheduler's state functions segment by segment once the
// intervals are placed (each function's first settlement is kept; none fails the branch). Null
// when the scheduler has no state function.
ZovKSRGoalI* ZovsMakeEnumerateSegmentsForwardGoal(ZovsSchedulerI* scheduler);

// The decision goals of the search; data is the state (for postponements and further decisions;
// null for the presence and bound decisions, which need none).
enum class ZovsSetTimesGoalKind : int {
  SetStartTime,
  SetStartMin,
  SetStartMax,
  SetEndTime,
  SetEndMin,
  SetEndMax,
  SetIdealEnd,
  SetPresent,
  SetAbsent,
  PostponeStart,
  PostponeEnd,
  PostponeWithStartMin,
  PostponeWithStartMax,
  PostponeWithEndMin,
  PostponeWithEndMax,
  FixStart,
  BranchOnEndMin,
  BranchOnEndMax,
  EnumerateStartTimesFromLeft,
  EnumerateStartTimesFromRight,
  EnumerateEndTimesFromLeft,
  EnumerateEndTimesFromRight,
  Count
};
ZovKSRGoalI* ZovsMakeSetTimesGoal(ZovsSetTimesDataI* data, ZovsSetTimesGoalKind kind, ZovsIntervalVarI* p,
                                  std::int64_t v = 0);

// The goals that complete an interval's demands of open height: each height enumerated from its
// largest value down, or (once the interval's start is fixed) tried at its largest value, else at
// its least.
enum class ZovsCapacityGoalKind : int {
  EnumerateCapacity,
  FixCapacity,
  SetCapacityMin,
  SetCapacityMax,
  SetCapacityALAP
};
ZovKSRGoalI* ZovsMakeCapacityGoal(ZovManagerI* manager, ZovsCapacityGoalKind kind, ZovsDemandI* d, std::int64_t v = 0);
ZovKSRGoalI* ZovsEnumerateCapacities(ZovsIntervalVarI* x);
ZovKSRGoalI* ZovsFixCapacities(ZovsIntervalVarI* x);
// The goals that settle an interval's open interval-map records once its start is fixed: record by
// record, the candidate whose other side has the fewest candidates left (ties: the larger overlap
// with the interval's window, then the earlier) is tried mapped, else removed.
enum class ZovsMappingGoalKind : int {
  FixItvMappings,
  FixItvMapping,
  TryIntervalMapping,
  SetIntervalMapping,
  RemoveIntervalMapping
};
ZovKSRGoalI* ZovsMakeMappingGoal(ZovManagerI* manager, ZovsMappingGoalKind kind, ZovsIntervalVarI::MapLink* r,
                                 std::int64_t k = 0);
ZovKSRGoalI* ZovsFixItvMappings(ZovsIntervalVarI* x);
// The number of candidates an open mapping record still has; the interval's first record with more
// than one (null when none); the candidate tried first on a record (-1 when at most one is left).
std::int64_t ZovsMapLinkChoices(const ZovsIntervalVarI::MapLink* r);
ZovsIntervalVarI::MapLink* ZovsOpenMapLink(const ZovsIntervalVarI* x);
std::int64_t ZovsChooseMapCandidate(const ZovsIntervalVarI::MapLink* r);
// The precedence a before b (end before start) as a decision.
ZovKSRGoalI* ZovsAddPrecedence(ZovsIntervalVarI* a, ZovsIntervalVarI* b);

// Set-statuses search: the presence of the optional intervals, one interval per choice point.
struct ZovsSetStatusesTIExtensionI {
  double presenceProbability;
  std::int64_t tieKey;
};

class ZovsSetStatusesDataI;

// Picks the next interval and which presence is tried first; false when none is left.
class ZovsSetStatusesTIChooserI {
public:
  virtual ~ZovsSetStatusesTIChooserI();
  virtual const char* getName() const = 0;
  virtual bool choose(ZovsSetStatusesDataI* data, ZovsIntervalVarI*& interval, bool& presentFirst) const = 0;
};

// The largest tie key; the presence tried first is a fair coin.
class ZovsSetStatusesDefaultTIChooserI : public ZovsSetStatusesTIChooserI {
public:
  const char* getName() const override { return "DefaultChooser"; }
  bool choose(ZovsSetStatusesDataI* data, ZovsIntervalVarI*& interval, bool& presentFirst) const override;
};

// The interval whose oracle presence is the most certain, its likelier presence first.
class ZovsSetStatusesOracleTIChooserI : public ZovsSetStatusesTIChooserI {
public:
  const char* getName() const override { return "OracleChooser"; }
  bool choose(ZovsSetStatusesDataI* data, ZovsIntervalVarI*& interval, bool& presentFirst) const override;
};

class ZovsSetStatusesDataI {
public:
  using Record = ZovsSetStatusesTIExtensionI;
  ZovsSetStatusesDataI(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                       KivsOracleI* oracle, const ZovsSetStatusesTIChooserI* chooser, KivRandomBaseI* random);
  // Drops the intervals whose presence is fixed (reversibly).
  void refresh();
  const Record& record(const ZovsIntervalVarI* x) const;
  ZovsSetTimesScopeI* getScope() const { return scope_; }
  const ZovsSetStatusesTIChooserI* getChooser() const { return chooser_; }
  KivRandomBaseI* getRandom() const { return random_; }

private:
  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  Record* records_ = nullptr;
  std::int64_t recordCount_ = 0;
  ZovsSetTimesScopeI* scope_ = nullptr;
  const ZovsSetStatusesTIChooserI* chooser_ = nullptr;
  KivRandomBaseI* random_;
};

// The start goal: builds the state (an empty list stands for every interval of open presence) and
// returns the goal that decides one presence at a time.
ZovKSRGoalI* ZovsStartSetStatuses(ZovsSchedulerI* scheduler, ZovsIntervalVarI* const* intervals, std::int64_t count,
                                  std::int32_t oracleKind = 0, const ZovsSetStatusesTIChooserI* chooser = nullptr,
                                  KivRandomBaseI* random = nullptr);
// Sets an interval present or absent.
ZovKSRGoalI* ZovsMakeStatusGoal(ZovsIntervalVarI* x, bool present);
// The presence trial of p (trial: p set present, the deductions recorded, then the goal) or, for
// the other branch, its shave (the deductions replayed, or p absent when the trial failed at once,
// and then the goal unless the trial failed).
ZovKSRGoalI* ZovsMakePresenceShaveGoal(ZovManagerI* manager, bool trial, ZovsIntervalVarI* p,
                                       ZovsPresenceShaveManager* shave, ZovKSRGoalI* goal);
