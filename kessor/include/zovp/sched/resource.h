// Resources of the scheduling engine and the global constraints that propagate them. A resource
// gathers the demands put on it through two open sets (constraint demands and contributions),
// hosts its global constraints through a third, creates them on request (`use`), and dispatches the
// events of its demands' intervals to the constraints in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/open_set.h"

class ZovsResourceI;
class ZovsTimetableI;
class ZovsFunctionI;

// Base of every algorithm that works on a whole resource. The resource calls its hooks; it is not
// an engine constraint.
class ZovsResourceGlobalConstraintI {
public:
  enum Flags : std::uint64_t { SwitchedOff = 0x1, Switchable = 0x2 };
  explicit ZovsResourceGlobalConstraintI(ZovsResourceI* resource) : resource_(resource) {}
  virtual const char* getName() const { return "Resource Global Constraint"; }
  virtual ~ZovsResourceGlobalConstraintI();
  virtual void post() {}
  virtual void onDemandSetClosed() {}
  virtual void onDemandAdded(ZovsDemandI*) {}
  virtual void onConstDemandAdded(ZovsConstDemandI*) {}
  virtual void onDemandIntervalChanged(ZovsDemandI*) {}
  virtual void onDemandPresenceFixed(ZovsDemandI*) {}
  virtual void onDemandValueChanged(ZovsDemandI*) {}
  virtual void onDemandChanged(ZovsDemandI*) {}
  // The kept state requirement of an interval took in a later requirement of the same interval.
  virtual void onRequirementMerged(ZovsDemandI*) {}
  virtual void onHook10(ZovsDemandI*) {}
  virtual void onHook11(ZovsDemandI*) {}
  virtual void onHook12(ZovsDemandI*) {}
  virtual void onLevelMaxChanged() {}
  virtual std::ostream& display(std::ostream& os) const;

  ZovsResourceI* getResource() const { return resource_; }
  std::uint64_t getFlags() const { return flags_; }
  void setSwitchable() { flags_ |= Switchable; }
  void switchOff(bool on);

protected:
  ZovsResourceI* resource_;
  std::uint64_t flags_ = 0;
};

// A global constraint that propagates later, through an engine constraint of its own.
class ZovsResourcePushedGlobalConstraintI : public ZovsResourceGlobalConstraintI {
public:
  class PusherConstraintI : public ZovKSRConstraintI {
  public:
    PusherConstraintI(ZovManagerI* manager, ZovsResourcePushedGlobalConstraintI* owner)
        : ZovKSRConstraintI(manager), owner_(owner) {}
    void post() override {}
    void propagate() override { owner_->propagate(); }
    void display(std::ostream& os) const override;

  private:
    ZovsResourcePushedGlobalConstraintI* owner_;
  };
  ZovsResourcePushedGlobalConstraintI(ZovsResourceI* resource, int priority);
  const char* getName() const override { return "Resource Global Pushed Constraint"; }
  void post() override { push(); }
  void onDemandSetClosed() override { push(); }
  void onDemandAdded(ZovsDemandI*) override { push(); }
  void onDemandIntervalChanged(ZovsDemandI*) override { push(); }
  void onDemandPresenceFixed(ZovsDemandI*) override { push(); }
  void onDemandValueChanged(ZovsDemandI*) override { push(); }
  void onDemandChanged(ZovsDemandI*) override { push(); }
  void onHook10(ZovsDemandI*) override { push(); }
  void onHook11(ZovsDemandI*) override { push(); }
  void onHook12(ZovsDemandI*) override { push(); }
  virtual void propagate() = 0;
  void push() { pusher_.push(static_cast<int>(priority_)); }
  ZovKSRConstraintI* getPusher() { return &pusher_; }

private:
  std::int64_t priority_;
  PusherConstraintI pusher_;
};

// A global constraint that picks the algorithm doing the work when it is posted.
class ZovsPolyGlobalConstraintI : public ZovsResourceGlobalConstraintI {
public:
  explicit ZovsPolyGlobalConstraintI(ZovsResourceI* resource) : ZovsResourceGlobalConstraintI(resource) {}
  const char* getName() const override { return "Polymorphic Global Constraint"; }
  void post() override;
  void onDemandSetClosed() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onDemandIntervalChanged(ZovsDemandI* d) override;
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandValueChanged(ZovsDemandI* d) override;
  void onDemandChanged(ZovsDemandI* d) override;
  void onHook10(ZovsDemandI* d) override;
  void onHook11(ZovsDemandI* d) override;
  void onHook12(ZovsDemandI* d) override;
  std::ostream& display(std::ostream& os) const override;
  virtual void createInner() {}
  ZovsResourceGlobalConstraintI* getInner() const { return inner_; }

protected:
  ZovsResourceGlobalConstraintI* inner_ = nullptr;
};

// The resource's timetable constraint: a capacity, unsigned or sequence timetable chosen at post.
class ZovsPolyCumulTableConstraintI : public ZovsPolyGlobalConstraintI {
public:
  enum Kind : std::int64_t { None = 0, Capacity = 2, Sequence = 0x20000000, Unsigned = 0x40000000 };
  explicit ZovsPolyCumulTableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return "Polymorphic Cumulative Table Constraint"; }
  void onDemandAdded(ZovsDemandI* d) override;
  void onConstDemandAdded(ZovsConstDemandI* f) override;
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandValueChanged(ZovsDemandI*) override {}
  void onDemandChanged(ZovsDemandI* d) override;
  void onHook10(ZovsDemandI*) override {}
  void onHook11(ZovsDemandI*) override {}
  void onHook12(ZovsDemandI*) override {}
  void createInner() override;
  std::int64_t getKind() const { return kind_; }
  ZovsTimetableI* getTimetable() const { return timetable_; }

private:
  // Builds the timetable of the kind with its constraint and makes it the inner one (trailed).
  void makeInner(Kind kind);
  // Replaces the unsigned timetable by a capacity one posted over every demand.
  void handOverToCapacity();
  std::int64_t kind_ = None;
  ZovsFunctionI* function_ = nullptr;
  ZovsTimetableI* timetable_ = nullptr;
};

class ZovsResourceI {
public:
  enum Flags : std::uint64_t {
    AnalysisEnabled = 0x1,
    StateResource = 0x2,
    HasActiveDemand = 0x4,
    NoZeroHeight = 0x8,
    AllAdded = 0x10,
    AllSubtracted = 0x20,
    Unary = 0x40,
    NonConstantState = 0x80,
    PositiveMinimum = 0x100,
    InferenceLevelSet = 0x200,
    SignedTimetable = 0x4000,
    SomeSubtracted = 0x8000,
    DefaultResource = 0x40000000,
    Analysed = 0xFFFFFFFF80000000ULL
  };
  // The lazily created global constraints, each in its own field.
  enum Slot : int {
    PrecGraphSlot = 0,
    AutoRankSlot,
    TransitionSlot,
    DisjunctiveSlot,
    EdgeFinderSlot,
    IncrementalDisjunctiveSlot,
    TimetableSlot,
    StateTimetableSlot,
    SlotCount
  };
  // The builder of the constraint of a slot, from the resource's builder table (setBuilder replaces
  // one); a slot without a builder records its requests only.
  // It builds the constraint when existing is null; otherwise it may switch the existing one to its
  // full form and returns it.
  using Builder = ZovsResourceGlobalConstraintI* (*)(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                     bool full);
  static void setBuilder(Slot slot, Builder builder);
  static Builder getBuilder(Slot slot);
  // The variant operations of the edge-finding constraint, installed with its builder.
  enum VariantOperation : int { Reenable = 0, DropVariants, InstallVariants };
  using VariantHook = void (*)(ZovsResourceGlobalConstraintI* edgeFinder, VariantOperation op, std::uint64_t bits);
  static void setVariantHook(VariantHook hook);
  // The edge-finding variant bits and their groups.
  static constexpr std::uint64_t EdgeFindingMask = 0x1FFFFC80ULL;
  static std::uint64_t conflictsOf(std::uint64_t bits);

  class OpenSetInterface : public ZovsOpenSetInterface {
  public:
    explicit OpenSetInterface(ZovsResourceI* resource) : resource_(resource) {}
    void accept(ZovsOpenSetI* set, void* element) override;
    void reject(ZovsOpenSetI* set, void* element) override;
    void onClose(ZovsOpenSetI* set) override;

  private:
    ZovsResourceI* resource_;
  };
  class GlobalSetInterface : public ZovsOpenSetInterface {
  public:
    explicit GlobalSetInterface(ZovsResourceI* resource) : resource_(resource) {}
    void accept(ZovsOpenSetI* set, void* element) override;

  private:
    ZovsResourceI* resource_;
  };

  // A registered resource (registered: false builds the scheduler's default resource).
  explicit ZovsResourceI(ZovsSchedulerI* scheduler, bool registered = true);

  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  ZovManagerI* getManager() const;
  std::uint64_t getCreationStamp() const { return creationStamp_; }
  const char* getName() const;
  void setName(const char* text);
  void setInferenceLevel(int level);
  int getInferenceLevel() const { return inferenceLevel_; }
  void enableAnalysis();
  void closeContributionSet(bool atCurrentSize);
  void activateSets();
  // The converter's form: nothing until the scheduler is initialised.
  void activateSetsIfInitialized();

  std::uint64_t getFlags() const { return flags_; }
  void setFlags(std::uint64_t flags);
  // At construction time, not trailed.
  void addFlagsNow(std::uint64_t bits) { flags_ |= bits; }
  bool isDefault() const { return (flags_ & DefaultResource) != 0; }
  // The second flag word; its bit 1 (exact sizes) makes the edge finders' task table allocate
  // exactly the demand count instead of twice it.
  enum SecondFlags : std::uint64_t { ExactSizes = 0x2 };
  std::uint64_t getSecondFlags() const { return secondFlags_; }
  void setExactSizes() { secondFlags_ |= ExactSizes; }
  bool hasExactSizes() const { return (secondFlags_ & ExactSizes) != 0; }
  std::int64_t getLevelMin() const { return levelMin_; }
  std::int64_t getLevelMax() const { return levelMax_; }
  std::int64_t getCapacity() const { return capacity_; }
  std::int64_t getSecondaryRangeMin() const { return secondaryRangeMin_; }
  std::int64_t getSecondaryRangeMax() const { return secondaryRangeMax_; }
  void setLevelMinNow(std::int64_t v) { levelMin_ = v; }
  void setLevelMax(std::int64_t value, std::int32_t cause);
  void setCapacity(std::int64_t value);
  void setNegatedCapacity();
  void setTransitionTime(void* object, bool direct);
  void* getDirectTransition() const { return directTransition_; }
  void* getAnySuccessorTransition() const { return anySuccessorTransition_; }
  [[noreturn]] void fail(std::int32_t kind, std::int32_t cause, std::int64_t from, std::int64_t to);
  [[noreturn]] void failOnTimetable(std::int32_t cause, const ZovsTimetableI* timetable, std::int64_t from,
                                    std::int64_t to);
  void* getPrecGraph() const { return precGraph_; }
  void setPrecGraph(void* graph);
  void setPrecGraphDemons(void* record);
  void* getPrecGraphDemons();
  void* getSequence() const { return sequence_; }
  void setSequence(void* sequence) { sequence_ = sequence; }
  ZovsFunctionI* getCumulFunction() const { return cumulFunction_; }
  void setCumulFunction(ZovsFunctionI* function) { cumulFunction_ = function; }
  void* getStateFunction() const { return stateFunction_; }
  void setStateFunction(void* function) { stateFunction_ = function; }
  // The item of the scheduler's current decision interval among this resource's demands (null when
  // that interval has none here); trailed, since the item may be made below a choice point.
  ZovsDemandI* getDecisionItem() const { return decisionItem_; }
  void setDecisionItem(ZovsDemandI* item);

  // --- demand sets and stacks
  ZovsOpenSetI* getConstraintDemandSet() { return &constraintDemandSet_; }
  ZovsOpenSetI* getContributionDemandSet() { return &contributionDemandSet_; }
  ZovsOpenSetI* getGlobalConstraintSet() { return &globalConstraintSet_; }
  std::int64_t getIntervalDemandCount() const { return intervalDemandCount_.getValue(); }
  const ZovRevPtrStack& getIntervalDemands() const { return intervalDemands_; }
  ZovRevPtrStack& getIntervalConstraintDemands() { return intervalConstraintDemands_; }
  ZovRevPtrStack& getIntervalContributions() { return intervalContributions_; }
  const ZovRevPtrStack& getIntervalContributions() const { return intervalContributions_; }
  ZovRevPtrStack& getConstConstraintDemands() { return constConstraintDemands_; }
  ZovRevPtrStack& getConstContributions() { return constContributions_; }
  const ZovRevPtrStack& getActiveConstraints() const { return activeConstraints_; }
  const ZovRevPtrStack& getSwitchedOffConstraints() const { return switchedOffConstraints_; }
  void registerDemand(ZovsDemandI* demand);
  void registerDemand(ZovsConstDemandI* demand);
  // The processing of a demand that its set accepted.
  void addDemand(const ZovsDemandEntry* entry);
  void processIntervalDemand(ZovsDemandI* d);
  void processConstDemand(ZovsConstDemandI* d);

  // --- global constraints
  std::uint64_t getAlgorithmsInUse() const { return static_cast<std::uint64_t>(algorithmsInUse_.getValue()); }
  void use(std::uint64_t bits);
  std::uint64_t useEFAlgorithms(std::uint64_t bits);
  ZovsResourceGlobalConstraintI* getConstraint(Slot slot) const { return constraints_[slot]; }
  ZovsResourceGlobalConstraintI* getTimetableCt();
  ZovsResourceGlobalConstraintI* getStateTimetableCt();
  ZovsResourceGlobalConstraintI* getPrecGraphCt(bool full);
  ZovsResourceGlobalConstraintI* getAutoRankCt();
  ZovsResourceGlobalConstraintI* getTransitionCt();
  ZovsResourceGlobalConstraintI* getDisjunctiveCt();
  ZovsResourceGlobalConstraintI* getIncrementalDisjunctiveCt();
  ZovsResourceGlobalConstraintI* createEdgeFinderCt();
  // The state function's timetable constraint, given by the state function when it builds it.
  void setStateTimetableCt(ZovsResourceGlobalConstraintI* constraint);
  void addGlobalConstraint(ZovsResourceGlobalConstraintI* constraint);
  void switchOff(ZovsResourceGlobalConstraintI* constraint, bool on);
  std::uint64_t getSavedAlgorithms() const { return savedAlgorithms_; }

  // Calls the hook on every constraint in force, in stack order.
  template <class Hook>
  void forEachActive(Hook hook) const {
    for (std::int64_t i = 0; i < activeConstraints_.size(); ++i)
      hook(static_cast<ZovsResourceGlobalConstraintI*>(activeConstraints_[i]));
  }

  // The dispatch of an interval's events to the constraints of its demands' resources.
  static void dispatchIntervalChange(ZovRevPtrStack* demands, bool boundsChanged);
  static void dispatchPresenceFixed(ZovRevPtrStack* demands);

  void display(std::ostream& os) const;

  // --- analysis of the demands and choice of the algorithms
  // The solver parameters the choices read: TTEF, LowerBoundEffort and two bits of the search
  // configuration (0x1 the disjunctive constraint rather than the incremental one, 0x20 no advanced
  // timetable).
  struct AnalysisParameters {
    std::int64_t ttef = 1;
    double lowerBoundEffort = 1.0;
    bool useDisjunctive = false;
    bool noAdvancedTimetable = false;
  };
  // Answers the parameters instead of the manager's solver (null: the solver's, or the defaults).
  using AnalysisParameterQuery = AnalysisParameters (*)(const ZovsResourceI* resource);
  static void setAnalysisParameterQuery(AnalysisParameterQuery query);
  AnalysisParameters analysisParameters() const;
  void analyse();
  void recomputeLevelBounds();
  // The algorithms are requested through use: each bit lands in the algorithms in use, and the
  // builder of its slot, once one is installed, makes the constraint.
  void chooseAlgorithms();
  void chooseSearchAlgorithms();
  void chooseLowerBoundAlgorithms();
  void chooseStateAlgorithms(int level);

private:
  struct Strength {
    bool unary = false;
    bool bounded = false;
    bool tight = false;
    bool advanced = false;
  };
  static AnalysisParameterQuery parameterQuery_;
  AnalysisParameters readAnalysisParameters() const;
  void variableWindow(std::int64_t& s, std::int64_t& e) const;
  void buildLevelProfiles(ZovsStepProfile& lower, ZovsStepProfile& upper, std::int64_t s, std::int64_t e);
  void addFixedContributions(ZovsStepProfile& lower, ZovsStepProfile& upper);
  std::int64_t closedContributionCount() const;
  bool hasVaryingPulse() const;
  void setPrecGraphPropagates();
  void useEach(const std::uint64_t* bits, std::size_t n);
  Strength strength(const AnalysisParameters& p) const;
  void useDisjunctiveChoice(const AnalysisParameters& p);
  ZovsResourceGlobalConstraintI* getOrBuild(Slot slot, bool full);
  void onSetClosed();
  ZovKSRObjectName* name_ = nullptr;
  ZovsSchedulerI* scheduler_;
  std::uint64_t creationStamp_;
  void* anySuccessorTransition_ = nullptr;
  void* directTransition_ = nullptr;
  std::int64_t levelMin_ = 0;
  std::int64_t levelMax_;
  std::int64_t capacity_;
  std::int64_t secondaryRangeMin_ = 0;
  std::int64_t secondaryRangeMax_;
  ZovRevCell intervalDemandCount_;
  OpenSetInterface* demandInterface_;
  GlobalSetInterface* globalInterface_;
  ZovsOpenSetI constraintDemandSet_;
  ZovsOpenSetI contributionDemandSet_;
  ZovsOpenSetI globalConstraintSet_;
  ZovRevPtrStack intervalDemands_;
  ZovRevPtrStack intervalConstraintDemands_;
  ZovRevPtrStack intervalContributions_;
  ZovRevPtrStack constConstraintDemands_;
  ZovRevPtrStack constContributions_;
  ZovRevPtrStack activeConstraints_;
  ZovRevPtrStack switchedOffConstraints_;
  ZovRevCell algorithmsInUse_;
  std::uint64_t flags_;
  std::uint64_t secondFlags_ = 0;
  void* sequence_ = nullptr;
  ZovsFunctionI* cumulFunction_ = nullptr;
  void* stateFunction_ = nullptr;
  ZovsDemandI* decisionItem_ = nullptr;
  int inferenceLevel_ = 1;
  void* precGraph_ = nullptr;
  void* precGraphDemons_ = nullptr;
  ZovsResourceGlobalConstraintI* constraints_[SlotCount] = {};
  std::uint64_t savedAlgorithms_ = 0;
};

void ZovsDisplayResource(std::ostream& os, const void* resource);
