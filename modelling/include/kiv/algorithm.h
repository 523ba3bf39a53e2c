// The algorithm base: every object that takes a model and computes something from it (solvers,
// model evaluators, expanders). It keeps which modelling object was extracted into which
// algorithm-side object, with use counts so that shared sub-expressions are extracted once,
// follows model changes, times its solve with a CPU timer and reports a status.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/attached_algorithm.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/extracted_table.h"
#include "kiv/rtti.h"
#include "kiv/timer.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivChange;
class KivConstraintI;
class KivEnv;
class KivEnvI;
class KivExtractableI;
class KivGenAlloc;
class KivGeneratorI;
class KivIntDataIterator;
class KivModel;
class KivModelEvaluatorI;
class KivNamedPropertyI;
class KivNumExprI;
class KivNumVarI;
class KivObjectiveI;
class KivPropertyHolder;
class KivSolutionManagerI;

// Optional replacement of the is-extracted test and the object lookup of an algorithm.
class KivExtractedObjectStore {
public:
  virtual ~KivExtractedObjectStore();
  virtual void reserved();
  virtual bool isExtracted(KivInt id) = 0;
  virtual void* getExtracted(KivInt id) = 0;
  virtual void setExtracted(KivInt id, void* object) = 0;
};

// Observer told when the model root is first extracted.
class KivAlgorithmExtractCallbackI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivAlgorithmExtractCallbackI)
public:
  explicit KivAlgorithmExtractCallbackI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivAlgorithmExtractCallbackI() override;
  virtual void beginExtract() = 0;
  virtual void endExtract() = 0;
};

// Handle of an algorithm; also carries the status vocabulary and the exceptions of algorithms.
class KivAlgorithm {
public:
  enum Status : KivInt {
    Unknown = 0,
    Feasible = 1,
    Optimal = 2,
    Infeasible = 3,
    Unbounded = 4,
    InfeasibleOrUnbounded = 5,
    Error = 6,
  };

  class Exception : public KivException {
  public:
    explicit Exception(const char* message = nullptr, KivBool copy = 0);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
  };

  // Base of the three exceptions that carry the extractables an algorithm failed on.
  class ListException : public Exception {
  public:
    // The list is made on the algorithm's environment, else on the first extractable's (none
    // without either); the first extractable, when given, is its first element.
    ListException(const char* message, KivAlgorithmI* algorithm, KivExtractableI* first = nullptr);
    ListException(const ListException&) = default;
    ListException& operator=(const ListException&) = default;
    ~ListException() override;
    KivAlgorithmI* getAlgorithm() const { return algorithm_; }
    const KivExtractableArray& getExtractables() const { return list_; }
    // Appends one extractable to the list.
    void addExtractable(KivExtractableI* extractable);
    // Deletes the list and clears the field.
    void end() override;

  protected:
    // " extractable <id>", " extractables a, b and c", or nothing.
    void printList(std::ostream& os) const;
    KivAlgorithmI* algorithm_;
    KivExtractableArray list_;
  };

  // "KivAlgorithm cannot extract extractable"
  class CannotExtractException : public ListException {
  public:
    explicit CannotExtractException(KivAlgorithmI* algorithm);
    CannotExtractException(KivAlgorithmI* algorithm, KivExtractableI* extractable);
    // Takes the given list as its own.
    CannotExtractException(KivAlgorithmI* algorithm, const KivExtractableArray& list);
    CannotExtractException(const CannotExtractException&) = default;
    CannotExtractException& operator=(const CannotExtractException&) = default;
    ~CannotExtractException() override;
    void print(std::ostream& os) const override;
  };

  // "KivAlgorithm cannot remove extractable"
  class CannotRemoveException : public ListException {
  public:
    explicit CannotRemoveException(KivAlgorithmI* algorithm);
    CannotRemoveException(KivAlgorithmI* algorithm, const KivExtractableArray& list);
    CannotRemoveException(const CannotRemoveException&) = default;
    CannotRemoveException& operator=(const CannotRemoveException&) = default;
    ~CannotRemoveException() override;
    void print(std::ostream& os) const override;
  };

  // "KivAlgorithm cannot change extractable"; the change broadcast merges the refusals of several
  // algorithms into the first one.
  class CannotChangeException : public ListException, public KivChangeRefusal {
  public:
    explicit CannotChangeException(KivAlgorithmI* algorithm);
    CannotChangeException(KivAlgorithmI* algorithm, KivExtractableI* extractable);
    CannotChangeException(const CannotChangeException&) = default;
    CannotChangeException& operator=(const CannotChangeException&) = default;
    ~CannotChangeException() override;
    void print(std::ostream& os) const override;
    void appendRefused(KivChangeRefusal& other) override;
    void endRefusal() override;
  };

  // "The referenced KivExtractable has not been extracted by the KivAlgorithm"
  class NotExtractedException : public Exception {
  public:
    NotExtractedException(KivAlgorithmI* algorithm, KivExtractableI* extractable);
    NotExtractedException(const NotExtractedException&) = default;
    NotExtractedException& operator=(const NotExtractedException&) = default;
    ~NotExtractedException() override;
    void print(std::ostream& os) const override;
    KivAlgorithmI* getAlgorithm() const { return algorithm_; }
    KivExtractableI* getExtractable() const { return extractable_; }

  private:
    KivAlgorithmI* algorithm_;
    KivExtractableI* extractable_;
  };

  // "No Objective has been extracted by the KivAlgorithm"
  class NoObjectiveException : public Exception {
  public:
    explicit NoObjectiveException(KivAlgorithmI* algorithm);
    NoObjectiveException(const NoObjectiveException&) = default;
    NoObjectiveException& operator=(const NoObjectiveException&) = default;
    ~NoObjectiveException() override;
    void print(std::ostream& os) const override;
    KivAlgorithmI* getAlgorithm() const { return algorithm_; }

  private:
    KivAlgorithmI* algorithm_;
  };

  // Internal signal: extraction of one extractable failed; its message is the class name.
  class ExtractFailure : public Exception {
  public:
    explicit ExtractFailure(const char* message = nullptr);
    ExtractFailure(const ExtractFailure&) = default;
    ExtractFailure& operator=(const ExtractFailure&) = default;
    ~ExtractFailure() override;
  };

  // Internal signal: removal of one extractable failed.
  class RemoveFailure : public Exception {
  public:
    RemoveFailure();
    RemoveFailure(const RemoveFailure&) = default;
    RemoveFailure& operator=(const RemoveFailure&) = default;
    ~RemoveFailure() override;
  };

  KivAlgorithm(KivAlgorithmI* impl = nullptr) : impl_(impl) {}
  KivAlgorithmI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  // KivEmptyHandleException "accessing KivAlgorithm through 0 handle" / "cannot extract empty model".
  void extract(const KivModel& model) const;
  // Times the implementation's solve with the CPU timer; true when a solution is available.
  bool solve() const;
  KivNum getObjValue() const;
  KivNum getValue(const KivExtractable& numVar) const;
  // Appends the value of each variable of the array to values.
  void getValues(const KivExtractableArray& vars, KivNumArray& values) const;
  bool isExtracted(const KivExtractable& extractable) const;
  KivEnv getEnv() const;
  KivExtractable getModel() const;
  // KivEmptyHandleException "KivAlgorithm: Using empty handle".
  std::ostream& out() const;
  // Deletes the implementation; the handle becomes empty. Nothing for an empty handle.
  void end();
  void clearExtracted() const;

private:
  KivAlgorithmI* checked(bool wrongUsage) const;
  KivAlgorithmI* impl_;
};

// The status text: "Unknown", "Feasible", "Optimal", "Infeasible", "Unbounded",
// "Infeasible or Unbounded", "Error" (also for any other value).
std::ostream& operator<<(std::ostream& os, KivAlgorithm::Status status);

// Raised by applyChange / applyChangeTo while a search runs: "This change is not allowed during a search."
// (the class itself is declared with the environment's exceptions: KivNoChangeDuringSearchException).

// The algorithm base. Heap object (plain new/delete); attached to its environment while it lives.
class KivAlgorithmI : public KivAttachedAlgorithmI {
public:
  static constexpr KivInt InitialCapacity = 1024;

  explicit KivAlgorithmI(KivEnvI* env);
  KivAlgorithmI(const KivAlgorithmI&) = delete;
  KivAlgorithmI& operator=(const KivAlgorithmI&) = delete;

  // An iterator, made on the allocator, over the values of an integer generator's collection: the
  // base refuses with KivAlgorithm::Exception "Cannot evaluate forall on dynamic sets."
  virtual KivIntDataIterator* evalForAll(KivGenAlloc* allocator, KivGeneratorI* generator);
  ~KivAlgorithmI() override;
  // Called by KivAlgorithm::end before the object goes: an algorithm that cannot be ended now (from
  // inside its own run) raises, and stays.
  virtual void checkEndable() const {}
  // Called after the output stream was replaced; nothing here.
  virtual void outChanged(std::ostream& os);
  // Clears the timer and starts it.
  virtual void resetTime();
  // Accumulated seconds plus the current run while the timer runs.
  virtual KivNum getTime() const;
  // "Elapsed time since last reset : " getTime() and a line end, on the output stream.
  virtual void printTime();
  virtual void clearTime();
  // Extraction of one extractable with use counting.
  virtual void extractOne(KivExtractableI* extractable);
  void applyChange(KivChange* change) override;
  void applyChangeTo(KivChange* change, KivExtractableI* extractable) override;
  // Release of one extraction.
  virtual void removeOne(KivExtractableI* extractable);
  // Makes the algorithm-side object; true on success.
  virtual bool extractImpl(KivExtractableI* extractable, void*& object) = 0;
  // Drops the algorithm-side object; true on success.
  virtual bool removeImpl(KivExtractableI* extractable, void* object) = 0;
  // Applies a change (object: the stored object or null; may be replaced); true on success.
  virtual bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) = 0;
  // A constraint added while the algorithm searches; nothing here.
  virtual void add(KivConstraintI* constraint);
  virtual void decrUseCount(KivExtractableI* extractable);
  // One more use of an extractable whose id the tables cover, and a use count set outright.
  void incrUseCount(const KivExtractableI* extractable);
  void setUseCount(const KivExtractableI* extractable, KivInt count);
  // Full extraction of a new model root (null only clears).
  virtual void extract(KivExtractableI* root);
  // Extraction of a further root, without clearing and without the visitors.
  virtual void extractUnchecked(KivExtractableI* root);
  // False here.
  virtual bool solve();
  // Error (6) here.
  virtual KivInt getStatus() const;
  // Forgets every extraction.
  virtual void clearExtracted();
  virtual KivNum getObjValue() = 0;
  // KivNotImplemented "KivAlgorithm::getValue(KivConstraint) is not implemented" here.
  virtual KivNum getValue(KivConstraintI* constraint);
  virtual KivNum getValue(KivObjectiveI* objective) = 0;
  virtual KivNum getValue(KivNumVarI* var) = 0;
  // getValue of the variable rounded half away from zero; KivWrongUsage
  // "overflow occurred during the computation of the variable value" beyond +-(2^53-1).
  virtual KivInt getIntValue(KivNumVarI* var);
  // Empties values, then appends the value of each element.
  virtual void getValues(const KivExtractableArray& vars, KivNumArray& values);
  virtual void getIntValues(const KivExtractableArray& vars, KivIntArray& values);
  // The expression's own evaluation with this algorithm.
  virtual KivNum getValue(KivNumExprI* expression);

  // ---- non-virtual operations -----------------------------------------------------------------
  KivEnvI* getEnv() const { return env_; }
  KivExtractableI* getModel() const { return model_; }
  bool isExtracted(const KivExtractableI* extractable) const override;
  // The algorithm-side object of an extracted extractable (null when none).
  void* getExtracted(const KivExtractableI* extractable) const;
  KivInt getUseCount(const KivExtractableI* extractable) const;
  std::ostream& out() const { return *out_; }
  std::ostream& warning() const { return *warning_; }
  std::ostream& error() const { return *error_; }
  void setOut(std::ostream& os);
  void setWarning(std::ostream& os) { warning_ = &os; }
  void setError(std::ostream& os) { error_ = &os; }
  // clearExtracted when a root is set, then the root becomes the extractable.
  void setModel(KivExtractableI* root);
  void extractAll(const KivExtractableArray& array);
  bool isAnyExtracted(const KivExtractableArray& array) const;
  void growExtractedTables();
  // Makes id n fit: the capacity doubles until it exceeds n.
  void reserveExtractedTables(KivInt n);
  KivInt getCapacity() const { return extracted_.getCapacity(); }
  KivTimer& getTimer() { return timer_; }
  const KivExtractableArray& getCannotExtractList() const { return cannotExtract_; }
  const KivExtractableArray& getCannotRemoveList() const { return cannotRemove_; }
  bool isInSearch() const { return inSearch_ != 0; }
  void setInSearch(bool inSearch) { inSearch_ = inSearch ? 1 : 0; }
  KivExtractedObjectStore* getExtractedObjectStore() const { return store_; }
  void setExtractedObjectStore(KivExtractedObjectStore* store) { store_ = store; }
  KivSolutionManagerI* getSolutionManager() const { return solutionManager_; }
  void setSolutionManager(KivSolutionManagerI* manager) { solutionManager_ = manager; }
  KivAlgorithmExtractCallbackI* getExtractCallback() const { return extractCallback_; }
  void setExtractCallback(KivAlgorithmExtractCallbackI* callback) { extractCallback_ = callback; }
  // The attached model evaluator, made on first use by the environment's evaluator factory;
  // null without factory.
  KivAlgorithmI* getModelEvaluator();
  void forgetModelEvaluator() { modelEvaluator_ = nullptr; }

  // Named properties of the algorithm.
  void addProperty(KivNamedPropertyI* property);
  void setAnyProperty(const char* name, void* value);
  void setIntProperty(const char* name, KivInt value);
  void setNumProperty(const char* name, KivNum value);
  void* getAnyProperty(const char* name) const;
  KivInt getIntProperty(const char* name) const;
  KivNum getNumProperty(const char* name) const;
  bool hasProperty(const char* name) const;
  void removeProperty(const char* name);
  void removeProperty(KivNamedPropertyI* property);

protected:
  // Runs the environment check and the normalisation of linear terms over a root.
  void runExtractionVisitors(KivExtractableI* root);
  // ExtractFailure / RemoveFailure turned into the public exceptions (after clearExtracted).
  [[noreturn]] void raiseCannotExtract();
  [[noreturn]] void raiseCannotRemove();
  void extractRoot(KivExtractableI* root);

  KivEnvI* env_;
  KivExtractableI* model_ = nullptr;
  KivTimer timer_;
  std::ostream* out_;
  std::ostream* warning_;
  std::ostream* error_;
  KivExtractedTable extracted_;
  KivExtractedObjectStore* store_ = nullptr;
  KivExtractableArray cannotRemove_;
  KivExtractableArray cannotExtract_;
  KivInt inSearch_ = 0;
  KivSolutionManagerI* solutionManager_ = nullptr;
  KivAlgorithmI* modelEvaluator_ = nullptr;
  KivAlgorithmExtractCallbackI* extractCallback_ = nullptr;
  KivPropertyHolder* holder_ = nullptr;
};

// Forwarding functions for the named properties of an algorithm.
void setAnyPropertyOf(KivAlgorithmI* algorithm, const char* name, void* value);
void setIntPropertyOf(KivAlgorithmI* algorithm, const char* name, KivInt value);
void setNumPropertyOf(KivAlgorithmI* algorithm, const char* name, KivNum value);

// Grows the array once by n entries, each set to value; n = 0 does nothing.
void addCopies(KivNumArray& array, KivInt n, KivNum value);
