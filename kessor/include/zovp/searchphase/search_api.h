// The search-phase interface of the CP solver as users see it: evaluators that score variables or
// values, selectors that keep the best-scored candidates, choosers made of ordered selectors, and
// search phases that name the variables to instantiate with their choosers.
//
// All the objects live in an environment. A custom evaluator or chooser derives from
// KivIntVarEvalI, KivIntValueEvalI, KivIntVarChooserI or KivIntValueChooserI without declaring a
// run-time type of its own: the solver recognises it by the base class's type token.
#pragma once

#include "kiv/array_handles.h"
#include "kiv/rtti.h"
#include "kiv/scheduling/interval_arrays.h"
#include "kiv/variables.h"

class KivCP;

// A handle of the search-phase interface: one pointer to its implementation, shared on copy.
template <class Impl>
class KivSearchHandle {
public:
  KivSearchHandle(Impl* impl = nullptr) : impl_(impl) {}
  Impl* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

protected:
  Impl* impl_;
};

// ---- evaluators -----------------------------------------------------------------------------------

class KivIntVarEvalI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivIntVarEvalI)
public:
  explicit KivIntVarEvalI(KivEnvI* env) : KivExtensibleRttiEnvObjectI(env) {}
  ~KivIntVarEvalI() override;
  // The score of one variable during a search of the solver.
  virtual KivNum eval(const KivCP& cp, const KivIntVar& var) = 0;
};

class KivIntValueEvalI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivIntValueEvalI)
public:
  explicit KivIntValueEvalI(KivEnvI* env) : KivExtensibleRttiEnvObjectI(env) {}
  ~KivIntValueEvalI() override;
  // The score of a value for a variable during a search of the solver.
  virtual KivNum eval(const KivCP& cp, const KivIntVar& var, KivInt value) = 0;
};

class KivIntVarEval : public KivSearchHandle<KivIntVarEvalI> {
public:
  using KivSearchHandle::KivSearchHandle;
};

class KivIntValueEval : public KivSearchHandle<KivIntValueEvalI> {
public:
  using KivSearchHandle::KivSearchHandle;
};

// The built-in evaluators: the engine computes their scores, eval answers 0.
#define KIV_BUILTIN_EVAL_CLASS(Class, Base, Arguments)          \
  class Class final : public Base {                             \
    KIV_RTTI_DECLARE(Class)                                     \
  public:                                                       \
    explicit Class(KivEnvI* env) : Base(env) {}                 \
    ~Class() override;                                          \
    KivNum eval(const KivCP&, Arguments) override { return 0; } \
  };
#define KIV_VAR_EVAL_ARGUMENTS const KivIntVar&
#define KIV_VALUE_EVAL_ARGUMENTS const KivIntVar&, KivInt
#define KIV_BUILTIN_VAR_EVAL(Class) KIV_BUILTIN_EVAL_CLASS(Class, KivIntVarEvalI, KIV_VAR_EVAL_ARGUMENTS)
#define KIV_BUILTIN_VALUE_EVAL(Class) KIV_BUILTIN_EVAL_CLASS(Class, KivIntValueEvalI, KIV_VALUE_EVAL_ARGUMENTS)

KIV_BUILTIN_VAR_EVAL(KivDomainSizeI)
KIV_BUILTIN_VAR_EVAL(KivDomainMinI)
KIV_BUILTIN_VAR_EVAL(KivDomainMaxI)
KIV_BUILTIN_VAR_EVAL(KivVarImpactI)
KIV_BUILTIN_VAR_EVAL(KivVarSuccessRateI)
KIV_BUILTIN_VAR_EVAL(KivVarLowerObjVariationI)
KIV_BUILTIN_VAR_EVAL(KivVarUpperObjVariationI)
KIV_BUILTIN_VAR_EVAL(KivImpactOfLastBranchI)
KIV_BUILTIN_VAR_EVAL(KivValuePruningI)
KIV_BUILTIN_VAR_EVAL(KivBoundPruningI)
KIV_BUILTIN_VAR_EVAL(KivDegreeI)
KIV_BUILTIN_VAR_EVAL(KivSizeOverDegreeI)
KIV_BUILTIN_VAR_EVAL(KivRegretOnMinI)
KIV_BUILTIN_VAR_EVAL(KivRegretOnMaxI)
KIV_BUILTIN_VAR_EVAL(KivDichotomyI)
KIV_BUILTIN_VAR_EVAL(KivMaxSizeVarEvaluatorI)
KIV_BUILTIN_VAR_EVAL(KivRandomVarI)
KIV_BUILTIN_VALUE_EVAL(KivValueI)
KIV_BUILTIN_VALUE_EVAL(KivValueImpactI)
KIV_BUILTIN_VALUE_EVAL(KivValueSuccessRateI)
KIV_BUILTIN_VALUE_EVAL(KivValueLowerObjVariationI)
KIV_BUILTIN_VALUE_EVAL(KivValueUpperObjVariationI)
KIV_BUILTIN_VALUE_EVAL(KivValueLocalImpactI)
KIV_BUILTIN_VALUE_EVAL(KivRandomValueI)

// The local impact of a variable measured down to a depth (-1: no bound).
class KivVarLocalImpactI final : public KivIntVarEvalI {
  KIV_RTTI_DECLARE(KivVarLocalImpactI)
public:
  KivVarLocalImpactI(KivEnvI* env, KivInt depth) : KivIntVarEvalI(env), depth_(depth) {}
  ~KivVarLocalImpactI() override;
  KivNum eval(const KivCP&, const KivIntVar&) override { return 0; }
  KivInt getDepth() const { return depth_; }

private:
  KivInt depth_;
};

// Scores listed per variable. The three concrete classes answer the run-time type of this root.
class KivExplicitVarRootI : public KivIntVarEvalI {
  KIV_RTTI_DECLARE(KivExplicitVarRootI)
public:
  // Copies the variables (when given) into the environment.
  KivExplicitVarRootI(KivEnvI* env, KivArrayI* vars, KivNum defaultEval);
  ~KivExplicitVarRootI() override;
  KivNum eval(const KivCP&, const KivIntVar&) override { return 0; }
  virtual KivNum getEvaluation(KivInt i) const = 0;
  virtual KivInt getNumberOfEvaluations() const = 0;
  KivArrayI* getVariables() const { return vars_; }
  KivNum getDefault() const { return default_; }

private:
  KivArrayI* vars_;
  KivNum default_;
};

// The evaluations held as integers (KivInt) or numbers (KivNum).
template <class Value>
class KivExplicitVarEvalValuesI final : public KivExplicitVarRootI {
public:
  KivExplicitVarEvalValuesI(KivEnvI* env, KivArrayI* vars, KivArrayI* evaluations, KivNum defaultEval);
  ~KivExplicitVarEvalValuesI() override;
  KivNum getEvaluation(KivInt i) const override { return static_cast<KivNum>(evaluations_->get<Value>(i)); }
  KivInt getNumberOfEvaluations() const override { return evaluations_->getSize(); }

private:
  KivArrayI* evaluations_;
};
using KivExplicitVarEvalIntI = KivExplicitVarEvalValuesI<KivInt>;
using KivExplicitVarEvalNumI = KivExplicitVarEvalValuesI<KivNum>;

// The position of a variable in its array as its score; the default is the default index.
class KivVarIndexI final : public KivExplicitVarRootI {
public:
  using KivExplicitVarRootI::KivExplicitVarRootI;
  ~KivVarIndexI() override;
  KivNum getEvaluation(KivInt i) const override { return static_cast<KivNum>(i); }
  KivInt getNumberOfEvaluations() const override { return 0; }
};

// Scores listed per value: exactly one of the two evaluation arrays is set.
class KivExplicitValueEvalI final : public KivIntValueEvalI {
  KIV_RTTI_DECLARE(KivExplicitValueEvalI)
public:
  KivExplicitValueEvalI(KivEnvI* env, KivArrayI* values, KivArrayI* intEvaluations, KivArrayI* numEvaluations,
                        KivNum defaultEval);
  ~KivExplicitValueEvalI() override;
  KivNum eval(const KivCP&, const KivIntVar&, KivInt) override { return 0; }
  KivArrayI* getValues() const { return values_; }
  KivArrayI* getIntEvaluations() const { return intEvaluations_; }
  KivArrayI* getNumEvaluations() const { return numEvaluations_; }
  KivNum getDefault() const { return default_; }

private:
  KivArrayI* values_;
  KivArrayI* numEvaluations_;
  KivArrayI* intEvaluations_;
  KivNum default_;
};

// The position of a value in the array as its score.
class KivValueIndexI final : public KivIntValueEvalI {
  KIV_RTTI_DECLARE(KivValueIndexI)
public:
  KivValueIndexI(KivEnvI* env, KivArrayI* values, KivNum defaultIndex);
  ~KivValueIndexI() override;
  KivNum eval(const KivCP&, const KivIntVar&, KivInt) override { return 0; }
  KivArrayI* getValues() const { return values_; }
  KivNum getDefault() const { return default_; }

private:
  KivArrayI* values_;
  KivNum default_;
};

// Makers of built-in evaluators (no tests).
KivIntVarEval KivDomainSize(const KivEnv& env);
KivIntVarEval KivDomainMin(const KivEnv& env);
KivIntVarEval KivDomainMax(const KivEnv& env);
KivIntVarEval KivDegree(const KivEnv& env);
KivIntVarEval KivSizeOverDegree(const KivEnv& env);
KivIntVarEval KivRegretOnMin(const KivEnv& env);
KivIntVarEval KivRegretOnMax(const KivEnv& env);
KivIntVarEval KivImpactOfLastBranch(const KivEnv& env);
KivIntVarEval KivVarImpact(const KivEnv& env);
KivIntVarEval KivVarSuccessRate(const KivEnv& env);
KivIntVarEval KivVarLowerObjVariation(const KivEnv& env);
KivIntVarEval KivVarUpperObjVariation(const KivEnv& env);
KivIntVarEval KivRandomVar(const KivEnv& env);
KivIntVarEval KivVarLocalImpact(const KivEnv& env, KivInt depth = -1);
KivIntValueEval KivValue(const KivEnv& env);
KivIntValueEval KivValueImpact(const KivEnv& env);
KivIntValueEval KivValueSuccessRate(const KivEnv& env);
KivIntValueEval KivValueLocalImpact(const KivEnv& env);
KivIntValueEval KivValueLowerObjVariation(const KivEnv& env);
KivIntValueEval KivValueUpperObjVariation(const KivEnv& env);
KivIntValueEval KivRandomValue(const KivEnv& env);

// Makers with arrays: the arrays are copied (KivCP::EmptyHandle for an empty array or element,
// KivCP::Exception when the sizes differ).
KivIntVarEval KivExplicitVarEval(const KivEnv& env, const KivIntVarArray& x, const KivIntArray& evaluations,
                                 KivNum defaultEval = 0);
KivIntVarEval KivExplicitVarEval(const KivEnv& env, const KivIntVarArray& x, const KivNumArray& evaluations,
                                 KivNum defaultEval = 0);
KivIntVarEval KivVarIndex(const KivEnv& env, const KivIntVarArray& x, KivInt defaultIndex = -1);
KivIntValueEval KivExplicitValueEval(const KivEnv& env, const KivIntArray& values, const KivIntArray& evaluations,
                                     KivNum defaultEval = 0);
KivIntValueEval KivExplicitValueEval(const KivEnv& env, const KivIntArray& values, const KivNumArray& evaluations,
                                     KivNum defaultEval = 0);
KivIntValueEval KivValueIndex(const KivEnv& env, const KivIntArray& values, KivInt defaultIndex = -1);

// ---- selectors ------------------------------------------------------------------------------------

// How a selector keeps candidates: direction 0 keeps the largest scores, 1 the smallest; mode 0
// absolute tolerance, 1 relative tolerance, 2 minimum number, 3 minimum fraction, of the parameter.
class KivVarValueSelectorI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivVarValueSelectorI)
public:
  KivVarValueSelectorI(KivEnvI* env, KivInt direction, KivNum parameter, std::int32_t mode)
      : KivExtensibleRttiEnvObjectI(env), direction_(direction), parameter_(parameter), mode_(mode) {}
  // Releases the name.
  ~KivVarValueSelectorI() override;
  KivInt getDirection() const { return direction_; }
  KivNum getParameter() const { return parameter_; }
  std::int32_t getMode() const { return mode_; }
  const char* getName() const { return name_; }
  // Copies the name into the environment (null clears it).
  void setName(const char* name);

private:
  KivInt direction_;
  KivNum parameter_;
  std::int32_t mode_;
  char* name_ = nullptr;
};

// A selector over one evaluator, which it destroys with itself when it owns it.
template <class Eval>
class KivEvalSelectorI : public KivVarValueSelectorI {
public:
  KivEvalSelectorI(KivEnvI* env, Eval* evaluator, bool ownsEvaluator, KivInt direction, KivNum parameter,
                   std::int32_t mode)
      : KivVarValueSelectorI(env, direction, parameter, mode), evaluator_(evaluator), owns_(ownsEvaluator ? 1 : 0) {}
  ~KivEvalSelectorI() override {
    if (owns_) delete evaluator_;
  }
  Eval* getEvaluator() const { return evaluator_; }
  bool ownsEvaluator() const { return owns_ != 0; }

private:
  Eval* evaluator_;
  KivInt owns_;
};

class KivVarSelectorI final : public KivEvalSelectorI<KivIntVarEvalI> {
  KIV_RTTI_DECLARE(KivVarSelectorI)
public:
  using KivEvalSelectorI::KivEvalSelectorI;
  ~KivVarSelectorI() override;
};
class KivValueSelectorI final : public KivEvalSelectorI<KivIntValueEvalI> {
  KIV_RTTI_DECLARE(KivValueSelectorI)
public:
  using KivEvalSelectorI::KivEvalSelectorI;
  ~KivValueSelectorI() override;
};

class KivVarSelector : public KivSearchHandle<KivVarSelectorI> {
public:
  using KivSearchHandle::KivSearchHandle;
};
class KivValueSelector : public KivSearchHandle<KivValueSelectorI> {
public:
  using KivSearchHandle::KivSearchHandle;
};

class KivVarSelectorArray : public KivHandleArray<KivVarSelector> {
public:
  KivVarSelectorArray(KivArrayI* impl = nullptr) : KivHandleArray(impl) {}
  KivVarSelectorArray(const KivEnv& env, KivInt n) : KivHandleArray(env, n) {}
};
class KivValueSelectorArray : public KivHandleArray<KivValueSelector> {
public:
  KivValueSelectorArray(KivArrayI* impl = nullptr) : KivHandleArray(impl) {}
  KivValueSelectorArray(const KivEnv& env, KivInt n) : KivHandleArray(env, n) {}
};

// Selector makers: mode 2 with a minimum number (refused below 1), or mode 0 with tolerance 0.
// KivCP::Exception with the maker's message for an empty evaluator or a minimum below 1.
KivVarSelector KivSelectLargest(KivNum minNumber, const KivIntVarEval& e);
KivVarSelector KivSelectLargest(const KivIntVarEval& e);
KivValueSelector KivSelectLargest(KivNum minNumber, const KivIntValueEval& e);
KivValueSelector KivSelectLargest(const KivIntValueEval& e);
KivVarSelector KivSelectSmallest(KivNum minNumber, const KivIntVarEval& e);
KivVarSelector KivSelectSmallest(const KivIntVarEval& e);
KivValueSelector KivSelectSmallest(KivNum minNumber, const KivIntValueEval& e);
KivValueSelector KivSelectSmallest(const KivIntValueEval& e);
// Over a new random evaluator that the selector owns.
KivVarSelector KivSelectRandomVar(const KivEnv& env);
KivValueSelector KivSelectRandomValue(const KivEnv& env);

// ---- choosers -------------------------------------------------------------------------------------

class KivIntVarChooserI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivIntVarChooserI)
public:
  explicit KivIntVarChooserI(KivEnvI* env) : KivExtensibleRttiEnvObjectI(env) {}
  ~KivIntVarChooserI() override;
  // The index in vars of the variable to branch on, or -1 when none is left.
  virtual KivInt choose(const KivCP& cp, const KivIntVarArray& vars) = 0;
};

class KivIntValueChooserI : public KivExtensibleRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivIntValueChooserI)
public:
  explicit KivIntValueChooserI(KivEnvI* env) : KivExtensibleRttiEnvObjectI(env) {}
  ~KivIntValueChooserI() override;
  // The value to try first for vars[index].
  virtual KivInt choose(const KivCP& cp, const KivIntVarArray& vars, KivInt index) = 0;
};

// Choosers made of selectors, in order; the selector array is the chooser's own copy (the selectors
// are shared). The solver converts the selectors, so choose is never asked.
class KivIntVarEvalChooserI final : public KivIntVarChooserI {
  KIV_RTTI_DECLARE(KivIntVarEvalChooserI)
public:
  KivIntVarEvalChooserI(KivEnvI* env, KivArrayI* selectors);
  ~KivIntVarEvalChooserI() override;
  KivInt choose(const KivCP&, const KivIntVarArray&) override { return -1; }
  KivArrayI* getSelectors() const { return selectors_; }

private:
  KivArrayI* selectors_;
};

class KivIntValueEvalChooserI final : public KivIntValueChooserI {
  KIV_RTTI_DECLARE(KivIntValueEvalChooserI)
public:
  KivIntValueEvalChooserI(KivEnvI* env, KivArrayI* selectors);
  ~KivIntValueEvalChooserI() override;
  KivInt choose(const KivCP&, const KivIntVarArray&, KivInt) override { return 0; }
  KivArrayI* getSelectors() const { return selectors_; }

private:
  KivArrayI* selectors_;
};

class KivIntVarChooser : public KivSearchHandle<KivIntVarChooserI> {
public:
  using KivSearchHandle::KivSearchHandle;
  // A chooser over a copy of the selector array, in the array's environment
  // (KivEnv::IncompatibleMemoryManagerException when its allocator is not an environment's).
  KivIntVarChooser(const KivVarSelectorArray& selectors);
  KivIntVarChooser(const KivVarSelector& selector);
};

class KivIntValueChooser : public KivSearchHandle<KivIntValueChooserI> {
public:
  using KivSearchHandle::KivSearchHandle;
  KivIntValueChooser(const KivValueSelectorArray& selectors);
  KivIntValueChooser(const KivValueSelector& selector);
};

// ---- search phases --------------------------------------------------------------------------------

// A phase: its own copy of the variables (none for a phase made from choosers only) and the shared
// choosers. Kinds: 0 integer variables, 1 interval variables, 3 sequence variables.
class KivSearchPhaseI {
public:
  enum Kind : std::int32_t { Integer = 0, Interval = 1, Sequence = 3 };
  KivSearchPhaseI(KivGenAlloc* memoryManager, std::int32_t kind, KivArrayI* vars, KivIntVarChooserI* varChooser,
                  KivIntValueChooserI* valueChooser);
  KivSearchPhaseI(const KivSearchPhaseI&) = delete;
  KivSearchPhaseI& operator=(const KivSearchPhaseI&) = delete;
  // Releases the variable copy and the name; the choosers stay.
  virtual ~KivSearchPhaseI();

  KivGenAlloc* getMemoryManager() const { return memoryManager_; }
  std::int32_t getKind() const { return kind_; }
  KivArrayI* getVariables() const { return vars_; }
  KivIntVarChooserI* getVarChooser() const { return varChooser_; }
  KivIntValueChooserI* getValueChooser() const { return valueChooser_; }
  const char* getName() const { return name_; }
  // Copies the name into the phase's memory manager (null clears it).
  void setName(const char* name);

private:
  KivGenAlloc* memoryManager_;
  char* name_ = nullptr;
  std::int32_t kind_;
  KivArrayI* vars_;
  KivIntVarChooserI* varChooser_;
  KivIntValueChooserI* valueChooser_;
};

class KivSearchPhase : public KivSearchHandle<KivSearchPhaseI> {
public:
  using KivSearchHandle::KivSearchHandle;
  // KivCP::Exception with the constructor's message for an empty handle; nothing is made then.
  KivSearchPhase(const KivEnv& env, const KivIntVarArray& x);
  KivSearchPhase(const KivEnv& env, const KivIntVarArray& x, const KivIntVarChooser& v, const KivIntValueChooser& w);
  KivSearchPhase(const KivEnv& env, const KivIntVarChooser& v, const KivIntValueChooser& w);
  KivSearchPhase(const KivEnv& env, const KivIntervalVarArray& x);
  KivSearchPhase(const KivEnv& env, const KivIntervalSequenceVarArray& x);
  // Destroys the phase and empties the handle; nothing on an empty handle.
  void end();
};

class KivSearchPhaseArray : public KivHandleArray<KivSearchPhase> {
public:
  KivSearchPhaseArray(KivArrayI* impl = nullptr) : KivHandleArray(impl) {}
  KivSearchPhaseArray(const KivEnv& env, KivInt n) : KivHandleArray(env, n) {}
};
