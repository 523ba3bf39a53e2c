// The LP/MIP solver object: the algorithm that solves linear, quadratic and mixed-integer problems
// through the Sorvo library. KivSorvoI owns one library environment and one problem, the
// extractor framework that turns modelling objects into rows and columns, the index sets that map
// extracted objects to solver positions, the change cache, the status and the result caches.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/lp_extractor.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"
#include "sorvo/svocache.h"

class KivColumnExtractor;
class KivConstraint;
class KivConstraintI;
class KivDefaultLPExtractor;
class KivExprParser;
class KivLPExtractorManager;
class KivLogicalExtractor;
class KivNumExprI;
class KivNumVarI;
class KivObjectiveI;
class KivRangeI;
class KivSorvoCallbackManager;
class KivSorvoI;
class KivSorvoIndexSet;
class KivSorvoTerminator;
class KivSorvoMutex;
class SvoGoalI;
class SvoNodeI;
class KivModel;
class KivNumVarArray;
class KivObjective;

// A filter of the solution pool as the solver object keeps it: kind 1 diversity (coefficients are
// weights, with reference values), 2 range; the columns by their slots, read again whenever the
// filter is handed to the library.
struct SvoSolnPoolFilter {
  int kind = 2;
  int count = 0;
  KivNum lower = 0.0;
  KivNum upper = 0.0;
  std::vector<KivNum> coefs;
  std::vector<int*> slots;
  std::vector<KivNum> refs;
  bool hasName = false;
  std::string name;
};

// Handle of the solver object: one pointer to a KivSorvoI; copying it shares the object.
class KivSorvo : public KivAlgorithm {
public:
  // Error of the binding: a message and a 64-bit status (the library's code, -1 for the binding's
  // own errors). The message is always a private copy.
  class Exception : public KivAlgorithm::Exception {
  public:
    Exception(const char* message, KivInt status);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
    KivInt getStatus() const { return status_; }

  protected:
    KivInt status_;
  };

  // "UnknownExtractableException: extractable is not known to KivSorvo algorithm"
  class UnknownExtractableException : public Exception {
  public:
    explicit UnknownExtractableException(KivExtractableI* extractable);
    ~UnknownExtractableException() override;
    KivExtractableI* getExtractable() const { return extractable_; }

  private:
    KivExtractableI* extractable_;
  };

  // "ExtractedConstraintException: constraint already extracted"
  class ExtractedConstraintException : public Exception {
  public:
    explicit ExtractedConstraintException(KivExtractableI* constraint);
    ~ExtractedConstraintException() override;
    KivExtractableI* getConstraint() const { return constraint_; }

  private:
    KivExtractableI* constraint_;
  };

  // "InvalidCutException: invalid cut"
  class InvalidCutException : public Exception {
  public:
    explicit InvalidCutException(KivExtractableI* cut);
    ~InvalidCutException() override;
    KivExtractableI* getCut() const { return cut_; }

  private:
    KivExtractableI* cut_;
  };

  // "MultipleObjException: KivSorvo can not handle multiple objectives"
  class MultipleObjException : public Exception {
  public:
    explicit MultipleObjException(KivExtractableI* objective);
    ~MultipleObjException() override;
    // The objective already extracted.
    KivExtractableI* getObjective() const { return objective_; }

  private:
    KivExtractableI* objective_;
  };

  // "MultipleConversionException: KivSorvo can not handle multiple variable type conversions"
  class MultipleConversionException : public Exception {
  public:
    MultipleConversionException(KivExtractableI* conversion, const KivExtractableArray& variables);
    ~MultipleConversionException() override;
    KivExtractableI* getConversion() const { return conversion_; }
    const KivExtractableArray& getVariables() const { return variables_; }

  private:
    KivExtractableI* conversion_;
    KivExtractableArray variables_;
  };

  // Run handles (kiv/sorvo_run.h): the root of the run kinds and the interfaces of the kinds.
  class AsyncHandleI;
  class SolveHandleI;
  class PopulateHandleI;
  class RefineConflictHandleI;
  class FeasOptHandleI;

  // Callbacks (kiv/sorvo_callbacks.h): the root and the interfaces of the families.
  class CallbackI;
  class OptimizationCallbackI;
  class MIPInfoCallbackI;
  class MIPCallbackI;
  class ControlCallbackI;
  class LazyConstraintCallbackI;
  class UserCutCallbackI;
  class BranchCallbackI;
  class NodeCallbackI;
  class IncumbentCallbackI;
  class HeuristicCallbackI;
  class SolveCallbackI;

  KivSorvo(KivSorvoI* impl = nullptr);
  // Makes the solver object on the environment; KivEmptyHandleException on an empty environment,
  // KivSorvo::Exception when the library cannot be opened.
  explicit KivSorvo(const KivEnv& env);

  KivSorvoI* getImpl() const;
  // The objective value of a solution of the pool.
  KivNum getPoolObjValue(KivInt index) const;
  // Appends the forall ranges the solver object made for the forall, in its order;
  // KivAlgorithm::NotExtractedException for a forall it has not extracted.
  void getForAllRanges(const KivConstraint& forall, KivExtractableArray& ranges) const;
};

// Stop record of the language runtime's abort helper: setting its flag stops the optimisations of
// every solver object attached to it.
class KivSorvoTerminator {
public:
  // A new record on the environment: flag 0, no solver object.
  static KivSorvoTerminator* create(KivEnvI* env);
  // Frees the record (the solver objects attached to it must be ended or detached first).
  void end();
  // Sets the flag to 1 (from any thread).
  void terminate();
  // Back to 0.
  void reset();
  bool isTerminated() const;
  // Appends the solver object unless it is already there.
  void add(KivSorvoI* solver);
  // Drops the solver object from the list.
  void remove(KivSorvoI* solver);
  KivInt getSolverCount() const { return count_; }
  KivSorvoI* getSolver(KivInt i) const { return solvers_[i]; }
  // The word the library reads.
  volatile int* getFlagAddress() { return &flag_; }
  KivEnvI* getEnv() const { return env_; }

private:
  explicit KivSorvoTerminator(KivEnvI* env) : env_(env) {}
  ~KivSorvoTerminator() = default;

  alignas(std::atomic_ref<int>::required_alignment) int flag_ = 0;
  KivEnvI* env_;
  KivSorvoI** solvers_ = nullptr;
  KivInt count_ = 0;
  KivInt capacity_ = 0;
};

// Opens a library environment; the arguments are the ones given to KivSorvoI::create.
using KivSorvoOpenFunction = SVOENV (*)(void* argument1, void* argument2, void* argument3, int* status);
// The distributed optimiser and the release of a distributed configuration.
using KivSorvoDistributedFunction = int (*)(SVOENV env, SVOPROB lp);
using KivSorvoReleaseFunction = int (*)(SVOENV env);

class KivSorvoI : public KivAlgorithmI {
public:
  // General-constraint kinds in use: 6 indicators, 7 minima, 8 maxima, 9 absolute values and
  // piecewise-linear functions; index sets exist for kinds 6 to 26.
  static constexpr int FirstGeneralKind = 6;
  static constexpr int GeneralKindCount = 27;
  static constexpr double Infinity = 1e20;
  static constexpr const char* SolutionManagerName = "SorvoSolutionManger";

  // Makes a solver object (heap, global allocator). KivMemoryException when it cannot be built,
  // KivSorvo::Exception (with the library's status) when the library cannot be opened.
  static KivSorvoI* create(KivEnvI* env, bool eagerFlush, KivSorvoOpenFunction open, void* argument1, void* argument2,
                           void* argument3, void* remoteFunctions);
  KivSorvoI(KivEnvI* env, bool eagerFlush, KivSorvoOpenFunction open, void* argument1, void* argument2, void* argument3,
            void* remoteFunctions);
  ~KivSorvoI() override;
  // Opens the environment unless it is open, then creates the problem and connects the channels.
  void openSolver(KivSorvoOpenFunction open, void* argument1, void* argument2, void* argument3);

  // ---- algorithm operations ----------------------------------------------------------------------------
  void extractOne(KivExtractableI* extractable) override;
  void applyChange(KivChange* change) override;
  void applyChangeTo(KivChange* change, KivExtractableI* extractable) override;
  void removeOne(KivExtractableI* extractable) override;
  // Never called: the operations above do the work.
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  // True when the optimisation found a primal-feasible solution.
  bool solve() override;
  // The algorithm status (0 to 6) of the detailed status.
  KivInt getStatus() const override;
  void clearExtracted() override;
  KivNum getObjValue() override;
  KivNum getValue(KivConstraintI* constraint) override;
  KivNum getValue(KivObjectiveI* objective) override;
  KivNum getValue(KivNumVarI* var) override;
  KivNum getValue(KivNumExprI* expression) override;
  void getValues(const KivExtractableArray& vars, KivNumArray& values) override;
  using KivAlgorithmI::getValue;

  // ---- parts ---------------------------------------------------------------------------------------------
  KivExprParser* getExprParser() const { return parser_; }
  KivLPExtractorManager* getManager() const { return manager_; }
  KivDefaultLPExtractor* getDefaultExtractor() const { return defaultExtractor_; }
  KivColumnExtractor* getColumnExtractor() const { return columnExtractor_; }
  KivLogicalExtractor* getLogicalExtractor() const { return logicalExtractor_; }
  KivSorvoCallbackManager* getCallbackManager() const { return callbacks_; }
  // A fresh expression parser becomes current; returns the previous one.
  KivExprParser* pushExprParser();
  // Destroys the current parser and reinstalls the previous one.
  void popExprParser(KivExprParser* previous);
  void addAdvancedColumnExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer);
  void addAdvancedDefaultExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer);
  void addAdvancedParserExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer);
  void addAdvancedLogicalExtractor(KivExtensionFactory factory, KivExtensionDestroyer destroyer);
  SVOENV getSorvoEnv() const { return svoEnv_; }
  SVOPROB getSorvoProblem() const { return svoLp_; }
  SVOcache* getCache() const { return cache_; }
  KivInt getNcols() const { return nCols_; }
  KivInt getNrows() const { return nRows_; }
  KivInt getNQCs() const { return nQCs_; }
  KivInt getNSOSs() const { return nSOS_; }
  KivInt getNintColumns() const { return nInt_; }
  bool isEagerFlush() const { return eagerFlush_; }
  KivSorvoIndexSet* getRowSet() const { return rows_; }
  KivSorvoIndexSet* getColumnSet() const { return columns_; }
  KivSorvoIndexSet* getQCSet() const { return qcs_; }
  KivSorvoIndexSet* getSOSSet() const { return sos_; }
  KivSorvoIndexSet* getFilterSet() const { return filters_; }
  KivSorvoIndexSet* getGeneralSet(int kind) const {
    return kind >= 0 && kind < GeneralKindCount ? general_[kind] : nullptr;
  }
  // Kind of an extractable (-1 when it is no special entity).
  int getKind(const KivExtractableI* extractable) const;
  KivObjectiveI* getExtractedObjective() const { return objective_; }
  void setExtractedObjective(KivObjectiveI* objective) { objective_ = objective; }
  // Raises / lowers the algorithm base's extraction count of an extractable.
  void incrExtractionCount(KivExtractableI* extractable);
  // The same raise by the extractable's id (nothing for a negative one).
  void incrExtractionCountOf(KivInt id) {
    if (id < 0) return;
    if (id >= getCapacity()) reserveExtractedTables(id);
    ++extracted_.countAt(id);
  }
  void decrExtractionCount(KivExtractableI* extractable);
  // Forgets the extracted model (when the model is removed).
  void forgetModel() { model_ = nullptr; }
  // Column type entry ('C', 'I', 'B', 'S', 'N') and conversion mark of a column; a position
  // outside the columns raises the library's column-range error.
  char getColumnType(KivInt column) const;
  char getColumnConversion(KivInt column) const;
  // The mirror of parameter 1056: non-zero while NaN data is refused.
  KivInt getDataCheck() const { return dataCheck_; }
  const char* getErrorText() const { return errorText_; }
  // Whether the object's problem is solved as mixed-integer.
  bool isMixedInteger();

  // ---- basis and starting point --------------------------------------------------------------------------
  // A starting basis: the library's current one (all rows 1, all columns 0 when it has none) with
  // the statuses given for the variables that have a column and the ranges that have a row.
  void setBasis(const KivIntArray& columnStatuses, const KivExtractableArray& vars, const KivIntArray& rowStatuses,
                const KivExtractableArray& ranges);
  // A starting point; an empty value array means that kind of value is not given. With variables
  // and ranges a full start, with ranges only a dual start, without ranges a primal start.
  void setStart(const KivNumArray& values, const KivNumArray& reducedCosts, const KivExtractableArray& vars,
                const KivNumArray& slacks, const KivNumArray& duals, const KivExtractableArray& ranges);

  // ---- solution operations and MIP starts ---------------------------------------------------------------
  // The solution manager under SolutionManagerName and, once per environment, the add-ons of the
  // variable and objective operations.
  void installSolutionOperations(KivEnvI* env);
  void removeSolutionOperations();
  // A new start of the variables' values; its index. A variable without a column raises not
  // extracted before the library is called.
  KivInt addMIPStart(const KivExtractableArray& vars, const KivNumArray& values, KivInt effort = 0,
                     const char* name = nullptr);
  void changeMIPStart(KivInt index, const KivExtractableArray& vars, const KivNumArray& values);
  void changeMIPStart(KivInt index, const KivExtractableArray& vars, const KivNumArray& values, KivInt effort);
  // Starts first .. first + count - 1 (cut at the last start).
  void deleteMIPStarts(KivInt first, KivInt count);
  // The start's values of the variables (0 with flag 0 where it sets none); its effort level.
  KivInt getMIPStart(KivInt index, const KivExtractableArray& vars, KivNumArray& values, KivIntArray& flags);
  KivInt getMIPStartIndex(const char* name);
  // Lives in the scratch text buffer until its next use.
  const char* getMIPStartName(KivInt index);
  KivInt getNMIPStarts();

  // ---- lazy constraints and user cuts (sorvo_cuts.cpp) ---------------------------------------------------
  // Each range becomes rows of the library's lazy constraints or user cuts (one row for equal
  // bounds, else one per finite bound); any other constraint raises InvalidCutException.
  void addLazyConstraint(KivConstraintI* constraint);
  void addLazyConstraints(const KivExtractableArray& constraints);
  void addUserCut(KivConstraintI* constraint);
  void addUserCuts(const KivExtractableArray& constraints);
  // The library's code (0 done), without raising.
  int clearLazyConstraints();
  int clearUserCuts();
  // Whether the problem carries user cuts or lazy constraints.
  bool hasCutsOrLazyConstraints();

  // ---- files ---------------------------------------------------------------------------------------------
  // The problem (the library chooses the format by the name), the basis, MIP starts (first ..
  // first + count - 1, cut at the last start) and a branching order (the tables are read back).
  // The files that show column and row names (problem, basis, MIP starts) first let the namer,
  // when one is set, name the objects the model left unnamed.
  void exportModel(const char* filename);
  void readBasis(const char* filename);
  void writeBasis(const char* filename);
  void readMIPStarts(const char* filename);
  void writeMIPStarts(const char* filename, KivInt first, KivInt count);
  void readOrder(const char* filename);
  // Reads a problem file through a separate library problem and rebuilds it in the model (made on
  // the solver's environment when the handle is empty): variables by column, rows as ranges,
  // the objective, SOS1 and SOS2 sets, each appended to the caller's arrays (an empty handle is
  // served by a working array during the import). Lazy constraints and user cuts are built only
  // into arrays given for them.
  void importModel(KivModel& model, const char* filename, KivObjective& objective, KivNumVarArray& variables,
                   KivExtractableArray& ranges, KivExtractableArray& sos1, KivExtractableArray& sos2,
                   KivExtractableArray& lazy, KivExtractableArray& cuts);

  // The namer the files call first (empty: none); the modelling layer that generated the model
  // sets it while the model is attached.
  void setNamer(std::function<void()> namer) { namer_ = std::move(namer); }
  // Gives the library's column or row of the extracted object the object's current name (no
  // change record: nothing else hears of it); nothing for an object the solver did not extract.
  void renameExtracted(const KivExtractableI* extractable);

  // ---- solution pool -----------------------------------------------------------------------------------
  KivInt getSolnPoolNsolns();
  KivInt getSolnPoolNreplaced();
  KivNum getSolnPoolMeanObjValue();
  // Pool solutions first .. last; the pool result caches become stale.
  void delSolnPoolSolns(KivInt first, KivInt last);
  // The library's quality report of a solution (-1 the current one) on the stream.
  void showQuality(std::ostream& os, KivInt index);
  // A filter over the variables' columns (not extracted: KivAlgorithm::NotExtractedException);
  // its slot in the filter index set. Handed to the library by the next refresh of a
  // mixed-integer problem.
  int* addDiversityFilter(KivNum lower, KivNum upper, const KivExtractableArray& vars, const KivNumArray& weights,
                          const KivNumArray& refs, const char* name);
  int* addRangeFilter(KivNum lower, KivNum upper, const KivExtractableArray& vars, const KivNumArray& coefs,
                      const char* name);
  KivInt getNfilters() const { return poolFilters_.getCount(); }
  const SvoSolnPoolFilter* getFilter(KivInt i) const { return poolFilters_[i]; }
  // The records beyond the library's filter count are handed to it.
  void syncPoolFilters();
  // A deleted column leaves every filter (the last entry moves into its place).
  void removeColumnFromFilters(const int* slot);
  // Deleted positions (flags: one per column, built from the positions when empty).
  void removeColumnsFromFilters(const KivSorvoBuffer<int>& positions, const KivSorvoBuffer<int>& flags);
  void clearPoolFilters();
  // A 64-bit count or index clamped to the library's 32-bit range.
  static int ClampIndex(KivInt n) {
    if (n > 2147483647LL) return 2147483647;
    if (n < -2147483648LL) return -2147483647 - 1;
    return static_cast<int>(n);
  }

  // ---- errors ----------------------------------------------------------------------------------------------
  // KivSorvo::Exception with the library's text for the code (or its last error message).
  [[noreturn]] void raiseError(int code);
  // Raises when the code is not 0.
  void check(int code) {
    if (code != 0) raiseError(code);
  }
  [[noreturn]] void throwNotExtracted(KivExtractableI* extractable);
  // Messages of the library's channels.
  void receiveError(const char* message);

  // ---- parameters -------------------------------------------------------------------------------------------
  void setRawIntParam(int id, int value);
  void setIntParam(int id, int value);
  void setLongParam(int id, KivInt value);
  void setNumParam(int id, KivNum value);
  void setStrParam(int id, const char* value);
  int getIntParam(int id);
  int getRawIntParam(int id);
  KivInt getLongParam(int id);
  KivNum getNumParam(int id);
  // Valid until the next text query on this object.
  const char* getStrParam(int id);
  int getIntParamDefault(int id);
  KivInt getLongParamDefault(int id);
  KivNum getNumParamDefault(int id);
  const char* getStrParamDefault(int id);

  // ---- terminate flag ------------------------------------------------------------------------------------
  KivSorvoTerminator* getTerminator() const { return terminator_; }
  void setTerminator(KivSorvoTerminator* terminator);

  // ---- extraction buffers and the problem -------------------------------------------------------
  // Adds one coefficient (row slot, column position, value) through the change cache.
  void addCoefficient(int* row, int column, KivNum value);
  // Adds the terms of one row, values[k] * factor in the column of slot columns[k], in order, but
  // for the zero values: as addCoefficient would one by one, a NaN value raising the NaN error
  // under the data check first. The terms before a failing one stay added.
  void addRowTerms(int* row, const KivNum* values, int* const* columns, KivInt count, KivNum factor);
  // The library takes finite coefficients and right-hand sides only: an infinite or NaN one raises
  // KivSorvo::Exception with status 1225 (bounds of columns may be infinite).
  static KivNum finiteCoefficient(KivNum value) {
    if (!std::isfinite(value)) [[unlikely]]
      raiseCoefficientError();
    return value;
  }
  static KivNum finiteRhs(KivNum value);
  // The error of an infinite or NaN coefficient.
  [[noreturn]] static void raiseCoefficientError();
  // A row's bounds may be infinite on their open side only: a lower bound of +infinity (or 1e20)
  // or an upper bound of -infinity raises the right-hand-side error. (NaN bounds are crossed bounds.)
  static void checkRowBounds(KivNum lb, KivNum ub);
  template <class Values>
  static void checkCoefficients(const Values& values) {
    for (KivInt i = 0; i < values.getCount(); ++i) finiteCoefficient(values[i]);
  }
  int* addAbs(KivExtractableI* extractable, int* result, int* argument, const char* name);
  // The indicator constraint "indicator = 1 (= 0 when complemented) forces the terms sense rhs".
  int* addIndicator(KivExtractableI* extractable, int* indicator, KivNum rhs, char sense,
                    const KivSorvoBuffer<int*>& columns, const KivSorvoBuffer<KivNum>& values, const char* name,
                    bool complemented = false);
  int* addMax(KivExtractableI* extractable, int* result, const KivSorvoBuffer<int*>& arguments, KivNum constant,
              const char* name);
  int* addMin(KivExtractableI* extractable, int* result, const KivSorvoBuffer<int*>& arguments, KivNum constant,
              const char* name);
  int* addPiecewiseLinear(KivExtractableI* extractable, int* result, const KivNumArray& breakpoints,
                          const KivNumArray& slopes, KivNum anchorX, KivNum anchorY, int* argument, const char* name);
  int* addQuadraticConstraint(KivExtractableI* extractable, const KivSorvoBuffer<KivNum>& linearValues,
                              const KivSorvoBuffer<int*>& linearColumns, const KivSorvoBuffer<KivNum>& quadValues,
                              const KivSorvoBuffer<int*>& quadColumns1, const KivSorvoBuffer<int*>& quadColumns2,
                              char sense, KivNum rhs, const char* name);
  // type '1' or '2'.
  int* addSOS(KivExtractableI* extractable, char type, const KivSorvoBuffer<int*>& columns,
              const KivSorvoBuffer<KivNum>& weights, const char* name);
  void setQuadraticObjective(const long long* begins, const int* counts, const int* indices, const double* values);
  void removeQuadraticObjective();
  bool hasQuadraticObjective() const { return quadObjective_ != 0; }
  void linearizeQuadraticConstraints();
  int* addGeneralConstraint(KivExtractableI* extractable, int kind);
  void setProblemType();
  void syncProblemType();
  void syncOrder();
  // The slot of an extracted constraint; NotExtractedException when there is none.
  int* getSlot(KivExtractableI* extractable);
  // Conflict refinement by the library over its whole problem: the constraints (null entries
  // skipped) are the groups, each with the entities it became and those made for it; true when
  // the problem with every group is infeasible. getConflictStatus then answers -1 (not in the
  // conflict), 0 (possibly in it) or 3 (in it); UnknownExtractableException for a constraint
  // that the last refinement did not take.
  KivBool refineConflict(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences);
  int getConflictStatus(KivExtractableI* constraint);
  // The conflict status of each constraint, in order.
  std::vector<int> getConflictStatuses(const std::vector<KivExtractableI*>& constraints);
  // Feasibility relaxation by the library over groups of constraints (a KivBoundI stands for a
  // variable's bound): true when a relaxation exists; the solution is then the relaxed point and
  // the status the library's.
  KivBool feasOpt(const std::vector<KivExtractableI*>& constraints, const std::vector<KivNum>& preferences);
  // Feasibility relaxation by bounds: the lower and upper sides of ranges (then of the further
  // constraints, appended to them) and the bounds of variables may move, each at the cost of its
  // violation divided by its preference. An empty preference list is not given; a side whose
  // preference is zero or less stays exact. An equality row given a side becomes a range of width
  // zero, and stays one. True when a relaxation exists.
  struct FeasOptSides {
    std::vector<KivExtractableI*> objects;
    std::vector<KivNum> lower;
    std::vector<KivNum> upper;
  };
  KivBool feasOpt(const FeasOptSides& ranges, const FeasOptSides& variables, const FeasOptSides* further = nullptr);
  // Appends the solver entities (index, kind) that the extractable became.
  void listEntities(KivExtractableI* extractable, KivSorvoBuffer<int>& indices, KivSorvoBuffer<char>& kinds, bool all);
  bool listEntity(KivExtractableI* extractable, KivSorvoBuffer<int>& indices, KivSorvoBuffer<char>& kinds);
  KivInt getNumIndConstrs();
  // Reduced bounds of the variables (null arrays are skipped) and redundancy flags of the constraints.
  void basicPresolve(const KivExtractableArray& vars, KivNumArray* lbs, KivNumArray* ubs,
                     const KivExtractableArray* constraints, KivIntArray* flags);
  void freePresolve();

  // ---- status -----------------------------------------------------------------------------------------
  // Brings the library's problem up to date (always when forced or with eager flushing).
  void refreshStatus(bool force);
  int getSorvoStatus();
  KivNum getSorvoTime();
  // Stores the status code that the library reports after an optimisation.
  void storeStatus();
  static int MapLibraryStatus(int code);
  static KivInt MapAlgorithmStatus(int code, int primal, int dual);

  // ---- solution queries ----------------------------------------------------------------------------
  // Drops the results read from the library (a change of the problem makes them stale); nothing to
  // do while none is held, as when a model is being extracted.
  void invalidateResults() {
    if (resultsHeld_) dropResults();
  }
  KivNum getPoolValue(KivExtractableI* var, KivInt pool);
  KivNum getReducedCost(KivExtractableI* var);
  KivNum getDual(KivExtractableI* constraint);
  // A negative pool index is the current solution.
  KivNum getSlack(KivConstraintI* constraint, KivInt pool = -1);
  // Only -1 is the current solution.
  KivNum getSlack(KivRangeI* range, KivInt pool);
  KivNum getRowActivity(KivExtractableI* constraint);
  void getBasisStatuses(KivIntArray& statuses, const KivExtractableArray& vars);
  KivNum getPoolObjValue(KivInt pool);
  KivNum getBestObjValue();
  KivNum getCutoff();
  KivNum getMIPRelativeGap();
  KivNum getObjCoef(int column);
  KivInt getNNZs();
  KivInt getNbarrierIterations();
  KivInt getNbinVars();
  KivInt getNcrossDExch();
  KivInt getNcrossDPush();
  KivInt getNcrossPExch();
  KivInt getNcrossPPush();
  KivInt getNdualSuperbasics();
  KivInt getNintVars();
  KivInt getNphaseOneIterations();
  KivInt getNprimalSuperbasics();
  KivInt getNsemiContVars();
  KivInt getNsemiIntVars();
  KivInt getNsiftingIterations();
  KivInt getNsiftingPhaseOneIterations();
  KivInt getNiterations();
  KivInt getNnodes();
  KivInt getNnodesLeft();
  KivInt getIncumbentNode();
  KivInt getNumCores();
  KivNum getDetTime();
  bool isPrimalFeasible();
  bool isDualFeasible();
  int getRowIndex(KivExtractableI* constraint);
  void getRowBounds(KivExtractableI* constraint, KivNum& lb, KivNum& ub);
  KivNum getRowLowerBound(KivExtractableI* constraint);
  KivNum getRowUpperBound(KivExtractableI* constraint);
  KivNum getCoef(int row, int column);
  // Appends to out the objects generated for an extracted forall constraint, in their order;
  // NotExtractedException for anything else.
  void getGeneratedConstraints(KivExtractableArray& out, KivExtractableI* forall);
  // Fills the outputs that are not empty handles; returns the proof value.
  KivNum dualFarkas(KivExtractableArray& constraints, KivNumArray& values);
  KivNum getInfeasibility(KivExtractableI* constraint, const KivNumArray* rowInfeasibilities = nullptr);
  KivNum getInfeasibility(KivNumVarI* var);
  // The bound-sensitivity ranges of columns 0 .. n - 1 (forced refresh, then the library's bound
  // ranging): per column the lower bound's lower and upper limits, then the upper bound's.
  void getBoundSA(KivInt n, KivNum* lbLower, KivNum* lbUpper, KivNum* ubLower, KivNum* ubUpper);
  // The column of an extracted variable; NotExtractedException when it has none.
  KivInt getColumnIndex(const KivExtractableI* var);
  // The name of the solver's property that caches the bound-sensitivity ranges of a solution: the
  // property is dropped whenever the results are (a new solve, a change of the problem).
  static constexpr const char* BoundSAProperty = "_BOUND_SA_";

  // ---- problem modification ------------------------------------------------------------------------
  // The row for lb <= row <= ub (null for crossed bounds); its slot in the row set.
  int* addRangeRow(KivExtractableI* extractable, KivNum lb, KivNum ub, const char* name);
  bool setRowBounds(int row, KivNum lb, KivNum ub);
  bool setRowBoundsList(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& lbs,
                        const KivSorvoBuffer<KivNum>& ubs);
  bool setRowLowerBounds(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& lbs);
  bool setRowUpperBounds(const KivSorvoBuffer<int>& rows, const KivSorvoBuffer<KivNum>& ubs);
  void setCoef(KivNum value, int row, int column);
  void setRowCoefs(int row, const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int>& columns);
  void setRowName(int row, const char* name);
  void setQCName(int position, const char* name);
  void setSOSName(int position, const char* name);
  void setColumnBounds(int column, KivNum lb, KivNum ub);
  void setColumnBoundLists(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<KivNum>& lbs,
                           const KivSorvoBuffer<KivNum>& ubs);
  void setColumnBoundArrays(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<KivNum>& lbs,
                            const KivSorvoBuffer<KivNum>& ubs);
  void setColumnTypes(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<int>& types);
  void setColumnType(int column, char type);
  void setColumnConversions(const KivSorvoBuffer<int>& columns, const KivSorvoBuffer<int>& types);
  void setColumnName(int column, const char* name);
  void protectVariables(const KivExtractableArray& vars);
  void setObjSense(int sense);
  void setObjOffset(KivNum offset);
  void setObjName(const char* name);
  void setObjCoef(KivNum value, int column);
  // NaN refused while the data check is on; pending columns get the value in the cache.
  void setObjCoefChecked(KivNum value, int* column);
  void setObjCoefs(const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int>& columns);
  // New sense, offset and coefficients (every other coefficient 0). The list variant refreshes.
  void replaceObjective(int sense, const KivSorvoBuffer<KivNum>& values, const KivSorvoBuffer<int*>& columns,
                        KivNum offset);
  void replaceObjective(int sense, const KivNumArray& values, const KivSorvoBuffer<int>& columns, KivNum offset);
  void setQuadObjCoef(KivNum value, int i, int j);
  void deleteColumn(int column);
  void deleteColumns(const KivSorvoBuffer<int>& columns);
  void deleteRow(int row);
  void deleteRows(const KivSorvoBuffer<int>& rows);
  void deleteQC(int position);
  void deleteSOS(int position);
  void deleteGeneralConstraint(int position, int kind);
  void replaceOwner(int* position, KivExtractableI* oldOwner, KivExtractableI* newOwner);
  // A new column (lb, ub, type) for the variable; its slot in the column set.
  int* newColumn(KivExtractableI* variable, KivNum lb, KivNum ub, char type, const char* name);

  // ---- branching priorities and directions -----------------------------------------------------------
  // Not extracted: KivAlgorithm::NotExtractedException. A priority is the integer part of
  // (number + 0.5); the tables reach the library with the refresh of a mixed-integer problem.
  void setPriority(KivExtractableI* var, KivNum number);
  void setPriorities(const KivExtractableArray& vars, const KivNumArray& numbers);
  void setPriorities(const KivExtractableArray& vars, const KivIntArray& numbers);
  // 0 for a variable without column.
  KivNum getPriority(KivExtractableI* var);
  void delPriority(KivExtractableI* var);
  // Variables without column are skipped.
  void delPriorities(const KivExtractableArray& vars);
  void setDirection(KivExtractableI* var, int direction);
  int getDirection(KivExtractableI* var);
  void delDirection(KivExtractableI* var);
  void delDirections(const KivExtractableArray& vars);
  // Both tables read back from the library (after an order file was read into it).
  void reloadOrder();
  bool isOrderPending() const { return orderPending_; }

  // ---- callbacks (sorvo_callbacks.cpp) -----------------------------------------------------------------
  // Registers the callback for the optimisations of this object, at its kind and thread 0 (a
  // callback registered elsewhere is unregistered first); the caller keeps ownership, and deleting
  // the callback unregisters it.
  void use(KivSorvo::CallbackI* callback);
  // Unregisters the callback (nothing when it is not registered).
  void remove(KivSorvo::CallbackI* callback);

  // ---- runs ------------------------------------------------------------------------------------------
  // Fills the solution pool (the library's populate); true when a primal-feasible solution exists.
  KivBool populate();
  // Starts a solve on a thread of its own and returns its handle (the caller deletes it; deleting
  // a running handle ends the run first). Nothing else may use the object until the run is over.
  KivSorvo::SolveHandleI* solveAsync();
  // Installs the empty deleter when the environment has none; whether it did.
  bool installEmptyDeleter();
  // A run (solve, populate, conflict refinement, feasibility relaxation) of this object begins or
  // ends: while one runs, its callbacks may not start another, end the object or change what it
  // extracted (KivWrongUsage). A change refused so is taken with the whole model at the next run.
  void beginRun();
  void endRun();
  // Before a run: KivWrongUsage inside another; the model extracted anew after a refused change.
  void catchUpWithModel();
  bool isRunning() const { return running_; }
  void checkEndable() const override;
  // ---- goal search (sorvo_goals.cpp) --------------------------------------------------------------
  // Before a mixed-integer optimisation: parameters 2070 and 1001 kept for endGoalSearch; with a
  // goal, the per-thread cut lists and the root node data carrying the goal.
  void beginGoalSearch(KivInt& saved2070, int& saved1001);
  // After it: the goal-search state released (the goal is dropped) and the parameters restored.
  void endGoalSearch(KivInt saved2070, int saved1001);
  // The goal of the next mixed-integer solve (a reference is taken; null drops the goal).
  void setGoal(SvoGoalI* goal);
  bool hasGoal() const { return goal_ != nullptr; }
  bool hadGoal() const { return lastGoal_ != nullptr; }
  // While set, the goal node callback chooses the next node by the nodes' evaluators.
  void setNodeSelection(bool on) { nodeSelection_ = on; }
  bool isNodeSelection() const { return nodeSelection_; }
  SvoNodeI* getRootNode() const { return root_; }
  // The goal callbacks: 0 branch, 1 node, 2 incumbent, 3 user cut, 4 lazy constraint.
  KivSorvo::CallbackI* getGoalCallback(int which) const { return goalCallbacks_[which]; }
  void addThreadCuts(int thread, const KivExtractableArray& cuts);
  void clearThreadCuts(int thread);
  int getGoalThreadCount() const { return static_cast<int>(threadCuts_.size()); }
  const KivExtractableArray& getThreadCuts(int thread) const { return threadCuts_[static_cast<size_t>(thread)]; }
  KivSorvoMutex* getThreadMutex(int thread) const { return threadMutexes_[static_cast<size_t>(thread)]; }
  bool hasVMConfig();
  KivSorvoDistributedFunction getDistributedFunction() const { return distributed_; }
  void setVMConfig(const char* file, int (*read)(SVOENV, const char*), KivSorvoReleaseFunction release,
                   KivSorvoDistributedFunction distributed);
  int delVMConfig();
  void setCurrentStatus(int status) { status_ = status; }
  int getCurrentStatus() const { return status_; }

  // Scratch buffers shared by the operations that build lists.
  KivSorvoBuffer<int>& getIndexBuffer() { return indexBuffer_; }
  KivSorvoBuffer<char>& getByteBuffer() { return byteBuffer_; }
  KivSorvoBuffer<KivNum>& getNumBuffer() { return numBuffer_; }
  void growScratch(KivInt n);
  // Whether a row position is the extractable's quadratic constraint.
  bool isQuadraticPosition(int position, const KivExtractableI* extractable) const;
  // The ids of the constraints of the last conflict refinement, ascending (group g is entry g).
  std::vector<KivInt>& getConflictIds() { return conflictIds_; }

private:
  template <class T>
  struct ResultCache {
    KivSorvoBuffer<T> data;
    KivInt valid = 0;
    KivInt pool = -1;
  };

  void dropResults();
  void addCutRows(const KivExtractableArray& constraints, bool lazy);
  void closeProblem();
  // Closes the problem and the library environment and deletes the parts (the manager deletes the
  // extractors registered with it).
  void deleteParts();
  void connectChannels();
  // Column lookup and row lookup of the queries (null when there is none).
  int* columnSlotOf(const KivExtractableI* extractable);
  int* rowSlotOf(const KivExtractableI* extractable);
  bool isMixedIntegerType(int type) const { return type == 1 || type == 7 || type == 11; }
  SvoSolnPoolFilter* makeFilter(int kind, KivNum lower, KivNum upper, const KivExtractableArray& vars,
                                const KivNumArray& coefs, const KivNumArray* refs, const char* name);
  int getProblemType();
  void fillValues();
  KivNum slackOf(KivExtractableI* constraint, KivInt pool, bool current);
  void continuousFallback();
  void forgetKind(const KivExtractableI* extractable);
  void dropColumnState(const KivSorvoBuffer<int>& flags, KivInt listed);
  void writeRowBounds(int row, char sense, KivNum rhs, KivNum range, bool writeRange);
  int* addGeneralEntity(KivExtractableI* extractable, int kind, int status);
  void markColumnTypesStale();
  void growOrderTables();
  int orderColumnOf(KivExtractableI* var);
  // Raises the library's column-range error for a position outside the columns.
  void checkColumnPosition(KivInt column) const;
  // Writes out the types of the first `count` columns when they are not all kept ('C' for those
  // that were not).
  void spellColumnTypes(KivInt count);
  // The type of the column newColumn just counted, kept when the types are (or it is not 'C'), and
  // the count of integer columns. Out of line: most columns are continuous and keep no type, and
  // newColumn then sets up nothing for it.
  [[gnu::noinline]] void keepNewColumnType(char type);
  // The columns of the variables (one without a column raises not extracted) in the scratch index
  // buffer and the values in the scratch number buffer; the count.
  int startEntries(const KivExtractableArray& vars, const KivNumArray& values);

  KivDefaultLPExtractor* defaultExtractor_ = nullptr;
  KivColumnExtractor* columnExtractor_ = nullptr;
  KivLogicalExtractor* logicalExtractor_ = nullptr;
  KivExprParser* parser_ = nullptr;
  KivLPExtractorManager* manager_ = nullptr;
  KivSorvoCallbackManager* callbacks_ = nullptr;
  KivSorvoTerminator* terminator_ = nullptr;
  bool running_ = false;
  // A model change arrived during a run and was refused: the model is extracted anew before the
  // next run.
  bool modelBehind_ = false;
  KivSorvoIndexSet* rows_ = nullptr;
  KivSorvoIndexSet* columns_ = nullptr;
  KivSorvoIndexSet* qcs_ = nullptr;
  KivSorvoIndexSet* sos_ = nullptr;
  KivSorvoIndexSet* filters_ = nullptr;
  KivSorvoBuffer<SvoSolnPoolFilter*> poolFilters_;
  KivSorvoIndexSet* general_[GeneralKindCount] = {};
  KivSorvoBuffer<int> kinds_;
  char nameBuffer_[256] = {};
  SVOENV svoEnv_ = nullptr;
  SVOPROB svoLp_ = nullptr;
  char openFailureText_[1024] = {};
  KivInt openFailureStatus_ = 0;
  KivObjectiveI* objective_ = nullptr;
  KivInt dataCheck_ = 0;
  char errorText_[512] = {};
  char paramText_[512] = {};
  int modeWord_ = 0;
  bool eagerFlush_ = false;
  bool destroying_ = false;
  void* remoteFunctions_ = nullptr;
  KivSorvoDistributedFunction distributed_ = nullptr;
  KivSorvoReleaseFunction releaseVM_ = nullptr;
  KivSorvoBuffer<int> indexBuffer_;
  KivSorvoBuffer<char> byteBuffer_;
  KivSorvoBuffer<KivNum> numBuffer_;
  KivSorvoBuffer<long long> longBuffer_;
  SVOcache* cache_ = nullptr;
  // The type of every column, or none while every column is continuous ('C').
  KivSorvoBuffer<char> colTypes_;
  bool colTypesStale_ = false;
  // The conversion marks of the first columns, up to the last one given a mark (the others have
  // none: 0).
  KivSorvoBuffer<char> convTypes_;
  bool convTypesStale_ = false;
  bool typeSynced_ = false;
  bool orderPending_ = false;
  // Whether bound ranges were computed since the results were last dropped: only then may the
  // property BoundSAProperty exist (it is looked up by name, which costs too much per column).
  bool boundSAComputed_ = false;
  // Whether a result cache may be valid or bound ranges were computed since results were last
  // dropped.
  bool resultsHeld_ = false;
  KivSorvoBuffer<int> priorities_;
  KivSorvoBuffer<int> directions_;
  int nInt_ = 0;
  int nCols_ = 0;
  int nRows_ = 0;
  int nQCs_ = 0;
  int nSOS_ = 0;
  KivInt quadObjective_ = 0;
  int status_ = 0;
  // Ids of the constraints of the last conflict refinement, ascending: group g is the g-th.
  std::vector<KivInt> conflictIds_;
  ResultCache<double> values_;
  ResultCache<double> slacks_;
  ResultCache<double> duals_;
  ResultCache<double> reducedCosts_;
  ResultCache<double> qcSlacks_;
  ResultCache<int> columnBasis_;
  ResultCache<int> rowBasis_;
  ResultCache<double> poolValues_;
  ResultCache<double> poolSlacks_;
  ResultCache<double> poolQCSlacks_;
  void createGoalCallbacks();
  void deleteGoalCallbacks();
  // Goal-search state: the goal, the goal of the last prepared solve (compared with null only),
  // the root node data, per-thread cut lists with their locks, one further lock, the
  // node-selection marker and the five goal callbacks.
  SvoGoalI* goal_ = nullptr;
  SvoGoalI* lastGoal_ = nullptr;
  SvoNodeI* root_ = nullptr;
  std::vector<KivExtractableArray> threadCuts_;
  std::vector<KivSorvoMutex*> threadMutexes_;
  KivSorvoMutex* goalMutex_ = nullptr;
  bool nodeSelection_ = false;
  std::function<void()> namer_;
  KivSorvo::CallbackI* goalCallbacks_[5] = {};
  KivExtensionArrays extensions_[4];
};

inline KivSorvo::KivSorvo(KivSorvoI* impl) : KivAlgorithm(impl) {}
inline KivSorvoI* KivSorvo::getImpl() const { return static_cast<KivSorvoI*>(KivAlgorithm::getImpl()); }

// Writes the name of a detailed status code of the Sorvo library; nothing for an unknown code.
std::ostream& KivSorvoWriteStatus(std::ostream& os, int code);
