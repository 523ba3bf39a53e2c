// The solver's evaluator table: the evaluators of the search-phase interface made by name and
// argument kinds (names compared without regard to case), as the script bindings make them; and
// the test that tells whether selectors need the impacts learnt by the search.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "kiv/array_handles.h"
#include "zovp/la/la_array.h"
#include "zovp/searchphase/search_api.h"

class KivCPI;
class ZovLaObject;
class ZovKSRIntVarI;

// One argument of a maker of the table, of the kind its entry lists.
union ZovEvalArgument {
  KivInt integer;
  KivNum number;
  KivArrayI* array;
};

// What the engine filter of one La selector is made of: the filter's kind and display name, the
// smallest flag, the rule (mode) and its number, and the data of explicit and custom filters.
struct ZovFilterSpec {
  enum Kind : std::int32_t { None = 0, Builtin, LocalImpact, Explicit, Custom, Random };
  Kind kind = None;
  // The engine filter's display name ("DomainSize", "VarLocalImpact", "ValueItself" ...).
  const char* name = nullptr;
  bool minimize = true;
  double number = 0;
  std::int32_t mode = 0;
  // The depth of a local impact; the selector's argument count for "Dichotomy" and
  // "MaxSizeVarEvaluator".
  std::int64_t parameter = 0;
  // Explicit variable filters: one evaluation per phase variable. Explicit value filters: the
  // listed values, their evaluations and the default evaluation.
  std::vector<double> evaluations;
  std::vector<std::int64_t> values;
  double defaultEvaluation = 0;
  // The user's evaluator (KivIntVarEvalI or KivIntValueEvalI) of a custom filter.
  void* custom = nullptr;
};

// The engine chooser of a La chooser: the user's chooser object, or an explicit first filter (its
// order values, one per phase variable, negated for a largest selector) or none (the fixed first
// filter), then the filters in order.
struct ZovChooserSpec {
  void* custom = nullptr;
  bool explicitFirst = false;
  std::vector<double> firstEvaluations;
  std::vector<ZovFilterSpec> filters;
};

class ZovEvalList {
public:
  // Argument kinds of the table's entries.
  enum ArgumentKind : KivInt { Integer = 0, Number = 1, IntArray = 2, NumArray = 3, IntVarArray = 4 };
  enum EvalKind : std::int32_t { VarEval = 0, ValueEval = 1 };

  // One entry: the solver, its kind, its name and its argument kinds.
  class EvalInfo {
  public:
    using VarMaker = KivIntVarEval (*)(const KivEnv& env, const ZovEvalArgument* args);
    using ValueMaker = KivIntValueEval (*)(const KivEnv& env, const ZovEvalArgument* args);
    EvalInfo(KivCPI* solver, const char* name, const KivIntArray& kinds, VarMaker varMaker, ValueMaker valueMaker);
    EvalInfo(const EvalInfo&) = delete;
    EvalInfo& operator=(const EvalInfo&) = delete;
    // Releases the argument kinds.
    virtual ~EvalInfo();
    // The evaluator built from the arguments, given in the order of the argument kinds; an empty
    // handle from an entry of the other kind.
    KivIntVarEval makeVarEval(const KivEnv& env, const ZovEvalArgument* args) const;
    KivIntValueEval makeValueEval(const KivEnv& env, const ZovEvalArgument* args) const;
    KivCPI* getSolver() const { return solver_; }
    std::int32_t getKind() const { return kind_; }
    const char* getName() const { return name_; }
    const KivIntArray& getArgumentKinds() const { return kinds_; }

  private:
    KivCPI* solver_;
    std::int32_t kind_;
    const char* name_;
    KivIntArray kinds_;
    VarMaker varMaker_;
    ValueMaker valueMaker_;
  };

  explicit ZovEvalList(KivCPI* solver);
  ZovEvalList(const ZovEvalList&) = delete;
  ZovEvalList& operator=(const ZovEvalList&) = delete;
  ~ZovEvalList();

  KivCPI* getSolver() const { return solver_; }
  // Appends the 32 entries (the constructor calls it); clearEvalTable destroys them.
  void buildEvalTable();
  void clearEvalTable();
  // The first entry of that name (case ignored) and exactly those argument kinds, else null.
  const EvalInfo* findEvalInfo(const char* name, const KivInt* kinds, KivInt count) const;
  const EvalInfo* findEvalInfo(const char* name, const KivIntArray& kinds) const;
  bool hasEvalInfo(const char* name) const;
  KivInt getSize() const { return size_; }
  const EvalInfo* getEntry(KivInt i) const { return entries_[i]; }

  // The entries in table order.
  class Iterator {
  public:
    explicit Iterator(const ZovEvalList& list) : list_(list) {}
    bool ok() const { return position_ < list_.getSize(); }
    const EvalInfo* operator*() const { return list_.getEntry(position_); }
    Iterator& operator++() {
      ++position_;
      return *this;
    }

  private:
    const ZovEvalList& list_;
    KivInt position_ = 0;
  };

  // The evaluations of an explicit variable evaluator (La 125 with its own variables W and
  // evaluations E) for the phase's variables V: entry i is E[j] for the first j with W[j] = V[i],
  // else the evaluator's default. makeIndexEvaluations does the same for a variable-index
  // evaluator (La 123 with its array W), the position j in place of E[j].
  void makeExplicitEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* evaluator, ZovLaArray<double>& out);
  void makeIndexEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* evaluator, ZovLaArray<double>& out);

  // The description of the engine chooser of a La variable chooser over the phase's La variables,
  // and of a La value chooser.
  ZovChooserSpec describeVarChooser(const ZovLaObject* chooser, const ZovLaObject* phaseVars);
  ZovChooserSpec describeValueChooser(const ZovLaObject* chooser);
  ZovFilterSpec describeVarFilter(const ZovLaObject* selector, const ZovLaObject* phaseVars);
  ZovFilterSpec describeValueFilter(const ZovLaObject* selector);

private:
  void mapEvaluations(const ZovLaObject* phaseVars, const ZovLaObject* listed, const ZovLaObject* evaluations,
                      double defaultValue, ZovLaArray<double>& out);

  KivCPI* solver_;
  ZovLaArray<std::int64_t> positions_;
  EvalInfo** entries_ = nullptr;
  KivInt size_ = 0;
  KivInt capacity_ = 0;
};

// The elements of a La selector array in order, or the one selector a chooser is.
std::vector<const ZovLaObject*> ZovLaSelectorsOf(const ZovLaObject* chooser);

// Whether a La selector (or one element of a La selector array) ranks by a measure that needs
// impacts: a varLocalImpact, impact or objective-variation variable evaluator, or an impact or
// objective-variation value evaluator, under selectSmallest or selectLargest.
bool KivCPUsesImpactEvaluator(const ZovLaObject* selectors);

// The name of a phase goal: "(" phase name, "?" without one, "-" strategy name ")"; the strategy
// name is "[User strategy]" without strategy and "[Unknown strategy]" for a strategy without name.
std::string ZovPhaseGoalName(const char* phaseName, bool hasStrategy, const char* strategyName);

// Whether every element of a phase's modelling-layer variables is non-empty, extracted by the
// solver and converted into an engine object.
bool KivCPArePhaseVarsExtracted(KivCPI* solver, const KivArrayI* vars);
// The engine integer variables of a phase's modelling-layer variables, in order (none for no
// array); KivCP::ObjectNotExtracted "Extractable not found for search phase (a variable is present
// in a search phase but not in the model?)" when one of them is not extracted and converted.
void KivCPGetPhaseEngineVars(KivCPI* solver, const KivArrayI* vars, std::vector<ZovKSRIntVarI*>& out);
