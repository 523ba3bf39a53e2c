// Strong inference: reasoning that a search phase runs at its choice points on top of propagation
// while the manager allows it. The bound constructive disjunction probes the values (small
// domains) or slices of the range (large domains) of a variable, each in a nested search, and
// narrows every variable to the hull of what the feasible probes left; its cost is amortised over
// the choice points. Custom inferencers of the solver follow the same protocol with a self-tuning
// schedule.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/search/prober.h"
#include "zovp/search/search_goals.h"

class KivCPI;
class ZovDefaultSearch;
class ZovSearchPhaseGoalI;
class ZovStrongInferencerList;
class KivInferencer;

// The base of the inferencers of a phase's list.
class ZovStrongInferencer {
public:
  virtual ~ZovStrongInferencer();
  virtual bool isDue() = 0;
  virtual void infer() = 0;
  virtual void reset() = 0;
  // Called once, when the inferencer joins a list.
  virtual void attach() = 0;

  ZovStrongInferencerList* list = nullptr;
  ZovStrongInferencer* next = nullptr;
};

// The inferencers of one phase goal (new ones go first) and the count of its choice points.
class ZovStrongInferencerList {
public:
  explicit ZovStrongInferencerList(ZovManagerI* manager) : manager(manager) {}
  void add(ZovStrongInferencer* inferencer);
  void resetAll();
  // Runs every due inferencer, counts one choice and answers the choice point between a and b.
  ZovKSRGoalI* branch(ZovKSRGoalI* a, ZovKSRGoalI* b);

  ZovStrongInferencer* head = nullptr;
  std::int64_t choices = 0;
  ZovManagerI* manager;
};

// The variables modified during one probe, with bounds; at most eight, then only the overflow flag.
struct ZovModifiedVarRecord {
  static constexpr std::int64_t Capacity = 8;
  std::int64_t low[Capacity];
  std::int64_t high[Capacity];
  std::int64_t index[Capacity];
  std::int64_t count = 0;
  std::int64_t capacity = Capacity;
  std::int64_t overflow = 0;
  void clear() {
    count = 0;
    overflow = 0;
  }
  void copyFrom(const ZovModifiedVarRecord& other);
};

// Tells a record which variables change their range while recording.
class ZovModifNotifierCtI : public ZovKSRConstraintI {
public:
  ZovModifNotifierCtI(ZovManagerI* manager, ZovIntVarPtrArray vars, ZovModifiedVarRecord* record)
      : ZovKSRConstraintI(manager), vars(vars), record(record) {}
  void post() override;
  void propagate() override {}
  void note(std::int64_t index);

  ZovIntVarPtrArray vars;
  ZovModifiedVarRecord* record;
  std::int64_t recording = 0;
};

class ZovBoundConstructiveDisjunction : public ZovStrongInferencer {
public:
  // Reads the probing parameters; the notifier joins the constraints the default search posts.
  ZovBoundConstructiveDisjunction(KivCPI* solver, ZovIntVarPtrArray vars);
  bool isDue() override;
  void infer() override;
  void reset() override { fresh = 1; }
  void attach() override;

  // One probe of variable i on [lo, hi]: 1 refuted, 3 feasible with at most one common variable,
  // 2 feasible otherwise.
  int probe(std::int64_t i, std::int64_t lo, std::int64_t hi);
  // Whether the probing of variable i narrowed anything.
  bool probeValues(std::int64_t i);
  bool probeSlices(std::int64_t i);
  bool shave(std::int64_t i);
  // Inside a probe's nested search, after its range was set: the hull takes the current bounds.
  void accumulate();

  ZovManagerI* manager;
  ZovIntVarPtrArray vars;
  std::int64_t n;
  std::int64_t maxSize;
  std::int64_t slices;
  std::int64_t fresh = 1;
  std::int64_t probedIndex = 0;
  std::int64_t lastRunChoices = 0;
  std::int64_t* hullMin;
  std::int64_t* hullMax;
  double* splits;
  std::int64_t* visited;
  std::int64_t* useful;
  ZovModifiedVarRecord common;
  ZovModifiedVarRecord probeRecord;
  std::int64_t mode = 3;
  ZovModifNotifierCtI* notifier;
  double ratio = 1.0;
  double factor;
  double weight;
  std::int64_t probes = 0;
  std::int64_t costTotal = 0;
  std::int64_t failureRuns = 0;
  std::int64_t adaptive;
  std::int64_t maxShave;
  std::int64_t probeVar = 0;
  std::int64_t probeLow = 0;
  std::int64_t probeHigh = 0;
  ZovKSRGoalI* shavingGoal;
  ZovKSRGoalI* accumulatingGoal;

private:
  // Applies the hull of the feasible probes; false when nothing changed; fails when none was.
  bool applyHull();
  int runProbe(ZovKSRGoalI* goal, std::int64_t i, std::int64_t lo, std::int64_t hi);
  void adapt();
};

// The implementation of a custom inferencer: its reasoning, the work it measured in its last run
// (reset to 0 before a run), an optional fixed period and the cost it expects for a budget.
class ZovCustomInferencerImplI {
public:
  virtual ~ZovCustomInferencerImplI();
  virtual void infer() = 0;
  // Entered when infer is asked while the inferencer is already running.
  virtual void inferAgain() { infer(); }
  virtual double estimateCost(double budget) = 0;
  virtual bool hasFixedPeriod() const { return false; }
  virtual double getPeriod() const { return 0; }
  double work = 0;
};

// A custom inferencer: the solver's own object (master) or a phase's wrapper of it.
class KivInferencer : public ZovStrongInferencer {
public:
  KivInferencer(ZovCustomInferencerImplI* impl, KivInferencer* master) : impl(impl), master(master) {}
  bool isDue() override;
  void infer() override;
  void reset() override;
  void attach() override;

  std::int64_t running = 0;
  double estimate = 0;
  std::int64_t lastRunChoices = 0;
  ZovCustomInferencerImplI* impl;
  double weightFactor = 1.0;
  double amortisation = 10.0;
  double minAmortisation = 0.01;
  double maxAmortisation = 20.0;
  std::int64_t dueWhileRunning = 0;
  KivInferencer* master;

private:
  std::int64_t listChoices() const;
};

// What the default search keeps for strong inference and probing: the prober, the solver's custom
// inferencers (in the order they were added) and the constraints the phase goals ask it to post
// when it prepares a solve.
struct ZovSearchInference {
  explicit ZovSearchInference(ZovDefaultSearch* owner);
  ~ZovSearchInference();
  // Adds a custom inferencer to the solver's list; the list owns it.
  KivInferencer* addCustomInferencer(std::unique_ptr<ZovCustomInferencerImplI> impl);
  // Calls every custom inferencer of the list, in order.
  void launchCustomInferencers();

  ZovProber prober;
  std::vector<std::unique_ptr<ZovCustomInferencerImplI>> impls;
  std::vector<std::unique_ptr<KivInferencer>> customInferencers;
  std::vector<ZovKSRConstraintI*> postedConstraints;
};

// The inferencer list of a phase over its variables, or null when strong inference has nothing
// to run.
ZovStrongInferencerList* ZovMakeStrongInferencers(KivCPI* solver, ZovIntVarPtrArray vars);
// The phase's execution with strong inference: one variable at a time, each choice point made by
// the phase's inferencer list.
ZovKSRGoalI* ZovMakePhaseExecuteWithStrongInference(ZovSearchPhaseGoalI* phase);
// Hands over to the custom inferencers of the solver.
ZovKSRGoalI* ZovMakeLaunchCustomInferencers(KivCPI* solver);
// Clear the manager's strong-inference flag.
ZovKSRGoalI* ZovMakeDisallowStrongInference(ZovManagerI* manager);
