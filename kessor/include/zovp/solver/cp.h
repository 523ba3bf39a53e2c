// The CP solver handle KivCP and the exceptions of the CP solver: every error the solver reports
// to its caller is one of the KivCP::Exception tree, with code -1 unless another is given.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/types.h"
#include "zovp/kernel/cp_exceptions.h"

class KivCPI;
class KivExtractableI;
class KivMemoryManager;
class ZovKSRExprI;
class ZovManagerI;
class ZovMessageStore;
class ZovSolverHeap;
class ZovReversibleAlloc;
class ZovKSRRandomI;
class ZovKSRGoalI;
class ZovKSRSearchI;
class KivKSRGoalI;
class KivCumulFunctionExprI;
class KivCumulFunctionExpr;
class KivStateFunctionExprI;
class KivIntervalVar;
class KivIntervalSequenceVar;
class KivNumVar;
class KivNumExpr;
class KivIntExpr;
class KivConstraint;
class KivSolution;
class KivExtractable;
class KivConstraintArray;
class KivNumArray;
class KivIntArray;
class ZovKSRConstraintI;
class KivSearchPhase;
class KivSearchPhaseArray;

// The interface through which the solver prints modelling objects (installed by the modelling
// language as the solver's property "__CP_PrettyPrint").
class KivCPPrettyPrinterCallbackI {
public:
  static constexpr const char* PropertyName = "__CP_PrettyPrint";
  virtual ~KivCPPrettyPrinterCallbackI();
  virtual void printExtractable(std::ostream& os, const KivExtractableI* extractable) = 0;
  virtual void printName(std::ostream& os, const KivExtractableI* extractable, bool flag) = 0;
  // The source file (null when it has no name) and line of a modelling object, when known.
  virtual bool getSourceLine(const KivExtractableI*, const char*& file, std::int32_t& line) const {
    file = nullptr;
    line = -1;
    return false;
  }
};

class KivCP : public ZovCPExceptions {
public:
  // ---- the handle ------------------------------------------------------------------------------
  KivCP() : impl_(nullptr) {}
  KivCP(KivCPI* impl) : impl_(impl) {}
  // A new solver on the environment: no manager given, worker number 0, no master.
  explicit KivCP(const KivEnv& env);
  KivCPI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // Destroys the solver; the handle becomes empty. Nothing for an empty handle.
  void end();

  ZovManagerI* getManagerI() const;
  ZovSolverHeap* getHeap() const;
  ZovKSRRandomI* getRandom(ZovKSRRandomI*& random) const;
  KivNum getParameterValue(KivInt id) const;
  KivNum getParameterDefault(KivInt id) const;
  void setParameterValue(KivInt id, KivNum value) const;
  // The same by the parameter's name as scripts write it, in any letter case ("Workers",
  // "TimeLimit"), a symbolic value by its value name ("DepthFirst", "Quiet"). An unknown name raises
  // KivCP::NoSuchParameterException, an unknown value name KivCP::NoSuchParameterValueException.
  KivNum getParameter(const char* name) const;
  void setParameter(const char* name, KivNum value) const;
  void setParameter(const char* name, KivInt value) const { setParameter(name, static_cast<KivNum>(value)); }
  void setParameter(const char* name, int value) const { setParameter(name, static_cast<KivNum>(value)); }
  void setParameter(const char* name, const char* valueName) const;
  KivInt getStatus() const;
  void saveValue(void* address) const;
  [[noreturn]] void fail() const;
  void freezePropagation() const;
  void unfreezePropagation() const;
  void pushReversibleGoal(ZovKSRGoalI* goal) const;
  KivMemoryManager getGeneralMemoryManager() const;
  KivMemoryManager getSolveMemoryManager() const;

  // ---- search --------------------------------------------------------------------------------
  // A complete search: with a goal, the goal's engine form searches; the result says whether a
  // solution was found (the best one of an optimisation).
  bool solve() const;
  bool solve(const KivKSRGoalI* goal) const;
  // A search that next advances solution by solution, until endSearch.
  void startNewSearch() const;
  void startNewSearch(const KivKSRGoalI* goal) const;
  // The same with search phases in force for this search only, instead of the solver's own.
  bool solve(const KivSearchPhase& phase) const;
  bool solve(const KivSearchPhaseArray& phases) const;
  void startNewSearch(const KivSearchPhaseArray& phases) const;
  bool next() const;
  void endSearch() const;
  // From a goal running in the innermost search: one solution of the engine goal (undone again when
  // restore is set), or the engine search of the goal for the caller to step and end.
  bool solve(ZovKSRGoalI* goal, bool restore) const;
  ZovKSRSearchI* newSearch(ZovKSRGoalI* goal) const;
  void abortSearch() const;
  // A constraint added from a goal or during extraction.
  void add(ZovKSRConstraintI* constraint) const;
  // The default search starts from a copy of the solution (KivCP::EmptyHandle "KivSolution is an
  // empty handle" for an empty one), or from nothing again.
  void setStartingPoint(const KivSolution& solution) const;
  void clearStartingPoint() const;
  // The solver's own search phases: those of the array, in order, or none. They take effect at the
  // next search, also on a model extracted before.
  void setSearchPhases(const KivSearchPhaseArray& phases) const;
  void setSearchPhases(const KivSearchPhase& phase) const;
  void clearSearchPhases() const;

  // ---- conflicts -------------------------------------------------------------------------------
  // The status of a constraint or variable after a conflict refinement.
  enum ConflictStatus { ConflictPossibleMember = 0, ConflictMember = 1, ConflictExcluded = 2 };
  // A refinement over every constraint of the model, or over the given constraints with their
  // preferences (1 each when none are given; negative: left out; 0: always present); true when a
  // conflict was found. Empty arrays raise KivCP::EmptyHandle.
  bool refineConflict() const;
  bool refineConflict(const KivConstraintArray& constraints) const;
  bool refineConflict(const KivConstraintArray& constraints, const KivNumArray& preferences) const;
  // The status the last refinement gave the object (ConflictExcluded when it had no part in it).
  ConflictStatus getConflict(const KivExtractable& object) const;
  // The constraints of the conflict found, with their statuses (both arrays emptied first).
  void getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const;
  // The conflict found, in the CP model text format, to the stream or to the solver's log.
  void writeConflict(std::ostream& os) const;
  void writeConflict() const;

  // ---- model files -----------------------------------------------------------------------------
  // The model in the CP model text format, extracted first when the engine does not hold it: an
  // export (to be read back) or a dump (with the solver's internal data). The name must end with
  // ".ksr".
  void exportModel(const char* fileName) const;
  void dumpModel(const char* fileName) const;

  // ---- values ----------------------------------------------------------------------------------
  KivNum getObjValue() const;
  KivNum getObjValue(KivInt criterion) const;
  KivNum getValue(const KivNumVar& var) const;
  KivNum getValue(const KivNumExpr& expr) const;
  KivInt getValue(const KivIntExpr& expr) const;
  KivNum getMin(const KivNumVar& var) const;
  KivNum getMax(const KivNumVar& var) const;
  bool isFixed(const KivNumVar& var) const;
  bool isSolutionInForce() const;
  // The segments of a cumul function expression.
  KivInt _getNumberOfSegments(const KivCumulFunctionExpr& cumul) const;
  KivInt _getSegmentStart(const KivCumulFunctionExpr& cumul, KivInt i) const;
  KivInt _getSegmentEnd(const KivCumulFunctionExpr& cumul, KivInt i) const;
  KivInt _getSegmentValue(const KivCumulFunctionExpr& cumul, KivInt i) const;
  KivInt _getValue(const KivCumulFunctionExpr& cumul, KivInt t) const;
  // The segments and values of a state function expression (-1: no state); while the function is
  // not fixed, one segment over the whole horizon without state.
  KivInt _getNumberOfSegments(const KivStateFunctionExprI* function) const;
  KivInt _getSegmentStart(const KivStateFunctionExprI* function, KivInt i) const;
  KivInt _getSegmentEnd(const KivStateFunctionExprI* function, KivInt i) const;
  KivInt _getSegmentValue(const KivStateFunctionExprI* function, KivInt i) const;
  KivInt _getValue(const KivStateFunctionExprI* function, KivInt t) const;
  // The values of an interval variable: each time getter raises "Interval is absent" for an absent
  // interval and "Interval is not instantiated" for one whose value is not fixed; the presence
  // tests need nothing fixed (both false while the presence is open).
  KivInt _getStart(const KivIntervalVar& ti) const;
  KivInt _getEnd(const KivIntervalVar& ti) const;
  KivInt _getLength(const KivIntervalVar& ti) const;
  KivInt _getSize(const KivIntervalVar& ti) const;
  bool _isPresent(const KivIntervalVar& ti) const;
  bool _isAbsent(const KivIntervalVar& ti) const;
  // The order of an interval sequence variable: an empty handle when there is no such interval
  // (the order not fixed there, a first or last interval).
  KivIntervalVar _getFirst(const KivIntervalSequenceVar& seq) const;
  KivIntervalVar _getLast(const KivIntervalSequenceVar& seq) const;
  KivIntervalVar _getNext(const KivIntervalSequenceVar& seq, const KivIntervalVar& a) const;
  KivIntervalVar _getPrev(const KivIntervalSequenceVar& seq, const KivIntervalVar& a) const;

private:
  KivCPI* checked() const;
  KivCPI* impl_;
};

// Export errors of the model writer.
ZOV_CP_PLAIN_EXCEPTION(KivErrorFileNameNotKSR, KivCP::Exception);
ZOV_CP_PLAIN_EXCEPTION(KivErrorOpeningFileForExport, KivCP::Exception);
ZOV_CP_PLAIN_EXCEPTION(KivErrorNoModel, KivCP::Exception);
ZOV_CP_PLAIN_EXCEPTION(KivIOErrorWritingModel, KivCP::Exception);
