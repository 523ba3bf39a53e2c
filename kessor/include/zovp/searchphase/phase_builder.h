// From prepared La phases to the engine's search: the variable and value choosers of a phase made
// from its La selectors (filters, first filters, custom choosers and evaluators of the user), the
// phase's goals (one with both choosers given, else one per active completion strategy), and the
// search start of a solver, which prepares the phase list and hands it to the default search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/search/default_search.h"
#include "zovp/solver/stage_entries.h"

class KivArrayI;
class KivCPI;
class ZovLaObject;
class ZovLaSearchPhase;
class ZovKSRFloatExpI;

class ZovPhaseBuilder {
public:
  using StrategyList = std::vector<std::unique_ptr<ZovCompletionStrategy>>;

  explicit ZovPhaseBuilder(KivCPI* solver);
  ZovPhaseBuilder(const ZovPhaseBuilder&) = delete;
  ZovPhaseBuilder& operator=(const ZovPhaseBuilder&) = delete;
  // Releases the modelling-layer arrays it made.
  ~ZovPhaseBuilder();

  // The engine variables of a La array of integer variables, on the manager heap (empty for none);
  // KivCP::ObjectNotExtracted "Extractable not found for search phase (a variable is present in a
  // search phase but not in the model?)" when one of them has no engine variable.
  ZovIntVarPtrArray getEngineVars(const ZovLaObject* laVars);
  // The modelling-layer variables of the La variables (null elements for La objects that no
  // modelling object produced); kept until release.
  const KivArrayI* getModelVars(const ZovLaObject* laVars);

  // The engine chooser of a La chooser: the user's chooser, or a first filter (explicit-first for a
  // first selector over an explicit variable evaluator, else fixed-first) and one filter per
  // remaining selector.
  ZovVarChooserI* makeVarChooser(const ZovLaObject* chooser, const ZovLaObject* laVars, const KivArrayI* modelVars);
  ZovValueChooserI* makeValueChooser(const ZovLaObject* chooser, const ZovLaObject* laVars, const KivArrayI* modelVars);
  // One filter of a La selector; null for a selector that makes none.
  ZovKSRVarFilterI* makeVarFilter(const ZovLaObject* selector, const ZovLaObject* laVars);
  ZovKSRValueFilterI* makeValueFilter(const ZovLaObject* selector);
  // The explicit-first filter of a first selector over an explicit variable evaluator, else null.
  ZovVarFirstFilterI* makeExplicitFirstFilter(const ZovLaObject* selector, const ZovLaObject* laVars);

  // An integer La phase as the default search takes it: engine and modelling variables, the
  // choosers it names and its name.
  ZovEnginePhase makeEnginePhase(const ZovLaSearchPhase* phase);
  // The goals of a La phase: one named "(phase-[User strategy])" when it names both choosers, else
  // one per active strategy named "(phase-strategy)" ("?" for a phase without name).
  std::vector<ZovKSRGoalI*> makePhaseGoals(const ZovLaSearchPhase* phase, const StrategyList& strategies);
  ZovKSRGoalI* makePhaseGoal(const ZovLaSearchPhase* phase, ZovCompletionStrategy* strategy);

  // Forgets the arrays of the previous search.
  void release();

private:
  KivCPI* solver_;
  std::vector<KivArrayI*> modelArrays_;
};
