// The conversion of the search-phase interface into La objects of the solver's La model, and the
// checks the solver runs on every converted phase.
#pragma once

#include <cstdint>

#include "zovp/kernel/allocators.h"
#include "zovp/la/la_array.h"

class KivCPI;
class KivSearchPhaseI;
class KivIntVarChooserI;
class KivIntValueChooserI;
class KivVarSelectorI;
class KivValueSelectorI;
class KivIntVarEvalI;
class KivIntValueEvalI;
class KivArrayI;
class ZovLaModel;
class ZovLaObject;
class ZovLaSearchPhase;
class ZovMessageManager;

// One per master solver. Its scratch lists are emptied by each conversion that uses them, whose
// result copies what they collected.
class KivCPSearchPhaseExtractor {
public:
  explicit KivCPSearchPhaseExtractor(KivCPI* solver);
  KivCPSearchPhaseExtractor(const KivCPSearchPhaseExtractor&) = delete;
  KivCPSearchPhaseExtractor& operator=(const KivCPSearchPhaseExtractor&) = delete;
  ~KivCPSearchPhaseExtractor();

  // The La phase of a phase, in the La model of the solver's La extractor (not added to it).
  // KivCP::EmptyHandle "Empty handle in KivIntVarArray" for an empty variable of an integer phase.
  ZovLaSearchPhase* extractSearchPhase(const KivSearchPhaseI* phase);

  // A La selector, a La array of selectors or a La custom chooser.
  ZovLaObject* extractVarChooser(KivIntVarChooserI* chooser);
  ZovLaObject* extractValueChooser(KivIntValueChooserI* chooser);
  ZovLaObject* extractVarSelector(const KivVarSelectorI* selector);
  ZovLaObject* extractValueSelector(const KivValueSelectorI* selector);
  // La evaluators; KivCP::Exception "KivIntVarEval expected." ("KivIntValueEval expected.") for a
  // class the conversion does not know.
  ZovLaObject* extractVarEval(KivIntVarEvalI* evaluator);
  ZovLaObject* extractValueEval(KivIntValueEvalI* evaluator);

private:
  ZovLaModel* model() const;
  ZovLaObject* makeIntArray(const KivArrayI* values);
  ZovLaObject* makeFloatArrayFromInts(const KivArrayI* values);
  ZovLaObject* makeFloatArrayFromNums(const KivArrayI* values);
  template <class Chooser, class Selector, class Custom>
  ZovLaObject* extractChooser(Chooser* chooser, bool values);

  KivCPI* solver_;
  ZovFastAllocator allocator_;
  ZovLaPtrArray selectors_;
  ZovLaArray<double> floats_;
  ZovLaArray<std::int64_t> integers_;
};

// Reports diagnostics 201, 202, 203, 204 and 209 for the variables, selectors and evaluators of a
// La phase.
void KivCPCheckSearchPhase(ZovMessageManager* messages, const ZovLaSearchPhase* phase);

// The solver's conversion of its phase list in force (`alternative` when it is not empty, else
// `phases`; arrays of KivSearchPhaseI pointers): each phase is converted, made a member of the La
// model, checked and appended to `converted`. When errors were reported, they are raised
// together (KivCP::PresolveException).
// Whether every variable the phases name is a variable of the La model already. One that is not
// would be extracted outside a complete extraction, into the converted model, where a phase of
// the La model cannot hold it: the model is extracted again, with the phases.
bool KivCPPhasesNameOnlyVariablesOf(KivCPI* solver, const KivArrayI* phases, const ZovLaModel* model);
void KivCPConvertSearchPhases(KivCPI* solver, const KivArrayI* phases, const KivArrayI* alternative,
                              ZovLaPtrArray& converted);
