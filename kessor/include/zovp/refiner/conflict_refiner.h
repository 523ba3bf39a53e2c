// The conflict refiner of the CP solver: when the model has no solution, a small subset of its
// constraints (and, on request, of its variable domains) that has none either, each
// element reported as member (1), possible member (0) or excluded (2). The solver's own model is
// never touched: the refiner tests subsets of a copy of its La model in fresh sub-solvers of a
// private environment and narrows the candidates with a minimal-set algorithm.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "kiv/constraint.h"
#include "kiv/env.h"
#include "zovp/refiner/minimal_set.h"
#include "zovp/solver/solver.h"

class ZovLaModel;
class ZovLaObject;
class ZovLaIntVar;
class ZovLaIntervalVar;
class ZovConflictRefiner;

// One candidate of the refinement.
struct ZovConflictElement {
  // The id of the La object the element stands for, or the number of ids when it has several.
  std::int64_t key = 0;
  std::vector<std::int64_t> ids;
  double weight = 1.0;
  ZovLaObject* object = nullptr;
  KivExtractableI* modelObject = nullptr;
  // 2 excluded, 1 member, 0 possible member.
  std::int32_t status = 2;
  double randomKey = 0;
  std::int64_t index = 0;
  std::int64_t mark = 0;
  bool isVariable = false;
};

// The refiner's subset test as the minimal-set algorithms see it.
class ZovConflictRefinerCheckerI : public ZovMinimalSetAlgo::SubsetChecker {
public:
  explicit ZovConflictRefinerCheckerI(ZovConflictRefiner* refiner) : refiner_(refiner) {}
  bool isConflict(const ZovMinimalSetAlgo::Indices& subset) override;

private:
  ZovConflictRefiner* refiner_;
};

// Aborts a sub-solver's search once the main solver's search has been aborted (polled by the
// sub-solver's propagation queue).
class ZovCheckAbortMonitorI : public KivCPExternalStopI {
public:
  ZovCheckAbortMonitorI(KivCPI* main, KivCPI* sub) : main_(main), sub_(sub) {}
  bool shouldStop() override;

private:
  KivCPI* main_;
  KivCPI* sub_;
};

class ZovConflictRefiner {
public:
  using Indices = ZovMinimalSetAlgo::Indices;
  enum Definition : std::int32_t { Infeasible = 40, Hard = 41, ComplementaryFeasible = 42 };

  explicit ZovConflictRefiner(KivCPI* solver);
  ~ZovConflictRefiner();
  ZovConflictRefiner(const ZovConflictRefiner&) = delete;
  ZovConflictRefiner& operator=(const ZovConflictRefiner&) = delete;

  // Refines over every constraint of the model (no list), or over the listed constraints with
  // their preferences (weight; negative: left out of every test; 0: always present). Returns
  // whether a conflict was found. KivCP::ConflictRefinerNotAddedCt for a constraint never added.
  bool refineConflict(const KivConstraintArray* constraints = nullptr, const KivNumArray* preferences = nullptr);
  // Explains a failure of the running search: the refinement over every constraint of the model
  // (where the caller added the decisions of the failed path and the objective cut), quiet,
  // without variable domains, each subset tested by propagation. Returns whether a conflict was
  // found; writeConflict then writes it under "-- Conflict explaining failure" (members) and
  // "-- Possible conflict explaining failure", each in model, objective-improvement and branch
  // sections. `branches` holds the La indices of the decision constraints. Nothing is written with
  // ConflictRefinerWriteMode 0.
  bool explainFailure();
  void writeConflict(std::ostream& os, const std::set<std::int64_t>& branches, const ZovLaObject* improvement);
  // Empties both arrays; after a conflict, every constraint element not excluded, with its status,
  // in creation order.
  void getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const;
  // The status of the element of a modelling object (constraint or variable); 2 when none.
  std::int32_t getStatus(const KivExtractableI* object) const;
  bool isConflictFound() const { return conflictFound_; }
  // The number of elements (constraints and variables) not excluded from the conflict found.
  std::int64_t getMemberCount() const;
  // The members and possible members of the conflict found, one statement each, in creation order.
  void writeConflict(std::ostream& os);
  std::int32_t getState() const { return state_; }
  std::int64_t getIterations() const { return iterations_; }
  std::int64_t getChecks() const { return checks_; }
  const std::vector<std::unique_ptr<ZovConflictElement>>& getElements() const { return elements_; }

  // The subset test: loads the La objects of the elements of `subset` (of the others under
  // ComplementaryFeasible) into a new sub-solver and answers whether they form a conflict.
  bool isConflict(const Indices& subset);

private:
  struct ModelCopy;
  void reset();
  void makeCopies();
  void initFromModel();
  void initFromConstraints(const KivConstraintArray& constraints, const KivNumArray* preferences);
  void checkAdded(KivExtractableI* constraint) const;
  // The La objects an element stands for (its own, or those of its ids).
  void collectObjects(const ZovConflictElement& e, std::vector<const ZovLaObject*>& objects) const;
  // Each object as a statement through the working copy's model-file writer.
  void writeObjects(std::ostream& os, const std::vector<const ZovLaObject*>& objects);
  // The La indices a given constraint stands for (its own object, or those of a conjunction's
  // members).
  void collectIds(KivExtractableI* constraint, std::vector<std::int64_t>& ids) const;
  ZovConflictElement* makeElement(double weight, std::vector<std::int64_t> ids, KivExtractableI* modelObject);
  void countForLog();
  void orderElements();
  bool step();
  // Runs the states to the end, orders the elements by index and stops the clock.
  bool runSteps();
  void runAlgorithm();
  void takeMembersAsCandidates();
  void markElements();
  void addVariableElements();
  void addIntVarDomain(ZovConflictElement* element, ZovLaIntVar* var);
  void addIntervalDomain(ZovConflictElement* element, ZovLaIntervalVar* var);
  // The La ids an element loads: its own object, or its ids (a variable's domain constraints,
  // none when its domain was already the widest).
  static void appendIds(const ZovConflictElement& e, std::vector<std::int64_t>& ids);
  bool interpretSubSolve(KivCPI* sub, bool loaded);
  void configureSubSolver(KivCPI* sub) const;
  // Outside the explanation of a failure: the sub-solver's branch, fail and time limits lowered
  // to what is left of the refiner's budgets.
  void lowerSubLimits(KivCPI* sub) const;
  // The sub-solver takes the model as a timed activity: its time limit stops a propagation of
  // presolve that does not end, and the time spent counts against the refiner's budget.
  void installTimed(KivCPI* sub, ZovLaModel* model);
  void setStop() { checker_.stop = 1; }
  bool isStopped() const { return checker_.stop != 0; }
  bool isLimitExhausted() const;
  bool logs() const { return verbosity_ >= 22; }
  std::ostream& log() const;
  void writeParameterLine(std::ostream& os, KivInt id) const;
  void writeHeader();
  void writeSummary();
  void writeNotRun();
  double elapsed() const { return clock_.read(); }
  ZovLaModel* newModel(ZovLaModel* source);
  void freeModel(ZovLaModel*& model);

  KivCPI* solver_;
  std::unique_ptr<KivEnv> env_;
  ZovLaModel* reference_ = nullptr;
  ZovLaModel* working_ = nullptr;
  std::vector<std::unique_ptr<ZovConflictElement>> elements_;
  std::int32_t state_ = 0;
  std::int32_t writeMode_ = 1;
  std::int32_t definition_ = Infeasible;
  Indices background_, candidates_, rest_, excluded_;
  std::int32_t phasesLeft_ = 1;
  bool conflictFound_ = false;
  bool refineVariables_ = false;
  bool explainMode_ = false;
  std::int64_t iterationBudget_ = 0, branchBudget_ = 0, failBudget_ = 0;
  double timeBudget_ = 0;
  bool inconclusive_ = false;
  ZovSolverClock clock_;
  std::uint64_t peakMemory_ = 0;
  std::int32_t verbosity_ = 22;
  std::int64_t iterations_ = 0;
  std::int64_t checks_ = 0;
  std::int64_t constraintCount_ = 0, variableCount_ = 0;
  std::int64_t backgroundCount_ = 0;
  std::int64_t algorithmKind_ = -1;
  std::unique_ptr<ZovMinimalSetAlgo> algorithm_;
  ZovConflictRefinerCheckerI checker_{this};
};
