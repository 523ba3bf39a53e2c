// The preparation of the final list of La phases before a search: the user's phases with their
// selectors bound to the phases' variables, a phase made from choosers only over the integer
// variables no other phase names, and default phases over the interval, integer and sequence
// variables that no phase names.
//
// The default search reads, after prepare: getFinalPhases (in search order), isMadeHere (phases
// the preparation made), the six arrays and the positions of the default interval and sequence
// phases. Everything it made is a member of the La model until release.
#pragma once

#include <cstdint>

#include "zovp/kernel/allocators.h"
#include "zovp/la/la_array.h"

class KivCPI;
class ZovLaModel;
class ZovLaObject;
class ZovLaSearchPhase;

// The variables of a La phase (1 or 3 arguments: the first), null when it has none; its variable
// chooser (which 0) or value chooser (which 1), null when it names none.
ZovLaObject* ZovLaPhaseVariables(const ZovLaObject* phase);
ZovLaObject* ZovLaPhaseChooser(const ZovLaObject* phase, int which);

class KivCPSearchPhasePreparer {
public:
  explicit KivCPSearchPhasePreparer(KivCPI* solver);
  KivCPSearchPhasePreparer(const KivCPSearchPhasePreparer&) = delete;
  KivCPSearchPhasePreparer& operator=(const KivCPSearchPhasePreparer&) = delete;
  ~KivCPSearchPhasePreparer();

  // Rebuilds the final list from the user's La phases (ignored when PhaseIgnore is 1). The free
  // integer variables are the La integer variables of the model (`intVars`, in the solver's order)
  // that no integer phase names, less the objective's criteria (`criteria`, may be null) that are
  // variables and come before its first computed criterion.
  void prepare(ZovLaModel* model, const ZovLaSearchPhase* const* phases, std::int64_t n, ZovLaObject* const* intVars,
               std::int64_t intVarCount, ZovLaObject* const* criteria, std::int64_t criteriaCount,
               bool hasSchedulingContent = false);
  // Takes what prepare made out of the La model and collects it.
  void release(ZovLaModel* model);
  // Empties the lists, the arrays and the positions.
  void reset();

  std::int64_t getPhaseCount() const { return final_.size; }
  ZovLaSearchPhase* getPhase(std::int64_t i) const { return reinterpret_cast<ZovLaSearchPhase*>(final_[i]); }
  const ZovLaPtrArray& getFinalPhases() const { return final_; }
  bool isMadeHere(std::int64_t i) const { return madeHere_[i] != 0; }
  ZovLaObject* getPhaseIntVars() const { return phaseIntVars_; }
  ZovLaObject* getPhaseIntervalVars() const { return phaseIntervalVars_; }
  ZovLaObject* getPhaseSequenceVars() const { return phaseSequenceVars_; }
  ZovLaObject* getFreeIntVars() const { return freeIntVars_; }
  ZovLaObject* getFreeIntervalVars() const { return freeIntervalVars_; }
  ZovLaObject* getFreeSequenceVars() const { return freeSequenceVars_; }
  std::int64_t getIntervalPosition() const { return intervalPosition_; }
  std::int64_t getSequencePosition() const { return sequencePosition_; }

  // The phase rebuilt with its selectors bound to its variables (or to the free integer variables
  // for a phase without variables); null when the phase stays as it is.
  ZovLaSearchPhase* bindPhase(ZovLaModel* model, const ZovLaSearchPhase* phase);
  ZovLaObject* bindVarSelectors(ZovLaModel* model, ZovLaObject* chooser, ZovLaObject* vars);
  ZovLaObject* bindVarSelector(ZovLaModel* model, ZovLaObject* selector, ZovLaObject* vars);
  ZovLaObject* bindVarEval(ZovLaModel* model, ZovLaObject* evaluator, ZovLaObject* vars);

private:
  void append(ZovLaObject* phase, bool madeHere);

  KivCPI* solver_;
  ZovFastAllocator allocator_;
  ZovLaPtrArray scratch_;
  ZovLaPtrArray scratch2_;
  ZovLaObject* phaseIntVars_ = nullptr;
  ZovLaObject* phaseIntervalVars_ = nullptr;
  ZovLaObject* phaseSequenceVars_ = nullptr;
  ZovLaObject* freeIntVars_ = nullptr;
  ZovLaObject* freeIntervalVars_ = nullptr;
  ZovLaObject* freeSequenceVars_ = nullptr;
  ZovLaArray<std::int64_t> madeHere_;
  ZovLaPtrArray final_;
  std::int64_t intervalPosition_ = -1;
  std::int64_t sequencePosition_ = -1;
};
