// The evolutionary model: the alternative completion goals, the encoding factories and the
// solver parameters of the run, turned into the run's settings (with the learned, random or fixed
// values that the kind texts ask for) when the evolutionary search starts.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/exception.h"
#include "zovp/multipoint/model/ea_objects.h"
#include "zovp/multipoint/solver/ea_settings.h"

class KivCPI;
class ZovKSRGoalI;
class KivKSREASolverI;

// The tournament kind "EA".
class CannotEncodeSelectionTournamentSizeException : public KivException {
public:
  CannotEncodeSelectionTournamentSizeException() : KivException("MultiPoint search: cannot encode tournament size") {}
};

// The value ladders among which learned or random values are chosen.
namespace KivEAValueLadders {
// e^-10 ... e^-1.
std::vector<double> mutation();
// 0.05, 0.10, ... 0.50.
std::vector<double> crossover();
// 0.1, 0.2, ... 1.0 (learning and improvement steps).
std::vector<double> tenths();
// max(3 x model size, 1) capped by the maximum, raised to at least 32, then halved while at
// least 32.
std::vector<double> failLimit(std::int64_t modelSize, std::int64_t maximum);
}  // namespace KivEAValueLadders

class KivEAModelI : public KivEAObjectI {
  KIV_RTTI_DECLARE(KivEAModelI)
public:
  // The model and its default settings on the memory manager.
  explicit KivEAModelI(KivGenAlloc* memoryManager);
  ~KivEAModelI() override;
  void accept(KivEAVisitorI*) override {}

  KivKSREASettings* getSettings() const { return settings_; }
  // The goal that runs the evolutionary search or, when no encoding applies, a search whose end
  // proves that nothing is left: every alternative completion goal in turn (the completion goal
  // picks one of several only, which may miss the solutions the others reach).
  ZovKSRGoalI* invoke(KivCPI* solver);
  // Every alternative completion goal in turn (null: the completion goal is the only one).
  void setEveryCompletion(ZovKSRGoalI* goal) { everyCompletion_ = goal; }
  // The settings of a run, on the solve allocator, or null when no encoding applies.
  KivKSREASettings* configureForPartialAssignment(KivCPI* solver);
  // The evaluator a kind text asks for, on the settings' memory manager, learners registered in
  // the settings' learner set.
  KivKSREvaluatorI<KivCP>* makeEvaluator(KivKSREASettings* settings, KivCPI* solver, const char* name, const char* kind,
                                         const std::vector<double>& ladder, KivKSREvaluatorI<KivCP>* constant) const;

private:
  KivKSREASettings* settings_;
  ZovKSRGoalI* everyCompletion_ = nullptr;
};

// The model over the alternative completion goals, on the solver's solve allocator: its
// completion goal, encoding factory and parameters.
KivEAModelI* KivMakeEAModel(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals);
// The goal that runs the evolutionary search over the alternative completion goals.
ZovKSRGoalI* KivEAModel(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals);

// The goals of the model (each displays its class name without the trailing I).
// The goal at the index the evaluator gives on the solver.
ZovKSRGoalI* ZovEvaluatedGoal(KivCPI* solver, const std::vector<ZovKSRGoalI*>& goals,
                              const KivKSREvaluatorI<KivCP>* evaluator);
// Sets the objective filter's activity (forced on while replaying) unless the optimisation filter
// is kept.
ZovKSRGoalI* ZovEASolverSetOptFilterActive(KivCPI* solver, std::int64_t flag);
// The initial propagation, then the assembly of the evolutionary solver.
ZovKSRGoalI* ZovKSREASolverStartEvolution(KivCPI* solver, KivKSREASolverI* eaSolver);
// The model's invocation at execution time.
ZovKSRGoalI* ZovInvokeEA(KivCPI* solver, KivEAModelI* model);
// A choice point: the first-solution goal, then the stored first solution; the other branch
// starts the evolutionary search.
ZovKSRGoalI* ZovFirstSolutionThenEA(KivCPI* solver, ZovKSRGoalI* first, KivEAModelI* model);
// Keeps the current values as the model settings' first solution.
ZovKSRGoalI* ZovEAStoreFirstSolution(KivCPI* solver, KivEAModelI* model);
// Restores the default search's starting point (and, with an objective, runs the default search's
// goal after it).
ZovKSRGoalI* ZovEARestoreStartingPoint(KivCPI* solver);
