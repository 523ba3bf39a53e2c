// Solutions: containers of stored values of modelling objects (variables, objectives and, through
// further element kinds, scheduling objects). A solution holds one saved element per modelling
// object, in insertion order, with a hash index once it holds more than 13 elements. Storing,
// restoring and feasibility checks go through the solution manager of the algorithm involved
// (kiv/solution_manager.h).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/end_watch.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAlgorithmI;
class KivConstraintI;
class KivEnv;
class KivExtractable;
class KivExtractableI;
class KivIntSet;
class KivIntVar;
class KivNumSet;
class KivNumVar;
class KivNumVarI;
class KivObjective;
class KivObjectiveI;
class KivIntervalSequenceVar;
class KivIntervalVar;
class KivIntervalVarI;
class KivSavedAtomI;
class KivSavedIntervalI;
class KivSavedNumVarI;
class KivSavedScheduleI;
class KivSavedSequenceI;
class KivSavedStateFunctionI;
class KivSavedObjectiveI;
class KivSolutionI;
class KivSolutionManagerI;

// Data the multi-point search attaches to a solution; the solution deletes it with itself.
class KivEASolutionDataI {
public:
  virtual ~KivEASolutionDataI();
};

// Base of the saved elements of a solution: the stored value of one modelling object.
class KivSolutionElementI : public KivMemoryManagerObjectI {
public:
  // Top flag bit: the element is inactive.
  static constexpr std::uint32_t InactiveFlag = 0x80000000u;

  KivSolutionElementI(KivGenAlloc* memoryManager, KivExtractableI* extractable)
      : KivMemoryManagerObjectI(memoryManager), extractable_(extractable) {}
  ~KivSolutionElementI() override;
  KivSolutionElementI(const KivSolutionElementI&) = delete;
  KivSolutionElementI& operator=(const KivSolutionElementI&) = delete;

  // Copies the stored values of another element of the same kind.
  virtual void copyFrom(const KivSolutionElementI* other) = 0;
  // The extractable's name, or "KivSolutionElement".
  virtual void display(std::ostream& os) const;
  // A constraint fixing the extractable to the stored values; null here.
  virtual KivConstraintI* makeConstraint() const;
  virtual bool isEqual(const KivSolutionElementI* other) const = 0;
  // True while the top flag bit is clear.
  virtual bool isActive() const;
  // A new element of the same kind with the same values, from the allocator.
  virtual KivSolutionElementI* makeClone(KivGenAlloc* allocator) const = 0;
  virtual void deactivate();
  virtual void activate();
  // The element's own hooks, used by the default solution operations: true / nothing / nothing.
  virtual bool isFeasible(KivAlgorithmI* algorithm);
  virtual void restore(KivAlgorithmI* algorithm);
  virtual void store(KivAlgorithmI* algorithm);

  KivExtractableI* getExtractable() const { return extractable_; }
  void* getAuxiliary() const { return auxiliary_; }
  void setAuxiliary(void* auxiliary) { auxiliary_ = auxiliary; }
  std::uint32_t getFlags() const { return flags_; }
  void setFlags(std::uint32_t flags) { flags_ = flags; }

protected:
  KivExtractableI* extractable_;
  void* auxiliary_ = nullptr;
  std::uint32_t flags_ = 0;
};

// A node of a solution's element list; deleting it deletes its element.
class KivSolutionElementListI : public KivMemoryManagerObjectI {
public:
  KivSolutionElementListI(KivGenAlloc* memoryManager, KivSolutionElementI* element)
      : KivMemoryManagerObjectI(memoryManager), element(element) {}
  ~KivSolutionElementListI() override;
  KivSolutionElementListI(const KivSolutionElementListI&) = delete;
  KivSolutionElementListI& operator=(const KivSolutionElementListI&) = delete;

  KivSolutionElementI* element;
  KivSolutionElementListI* next = nullptr;
  KivSolutionElementListI* previous = nullptr;
  KivSolutionElementListI* hashLink = nullptr;
  // The environment of the element's extractable while the solution watches its end.
  KivEnvI* watchedEnv = nullptr;
};

// Handle of a solution; also carries the exceptions of solutions and the iterators.
class KivSolution {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message = nullptr, KivBool copy = 0);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
  };

  // "Extractable already present in solution"
  class AlreadyPresentException : public Exception {
  public:
    AlreadyPresentException(const KivSolutionI* solution, const KivExtractableI* extractable);
    AlreadyPresentException(const AlreadyPresentException&) = default;
    AlreadyPresentException& operator=(const AlreadyPresentException&) = default;
    ~AlreadyPresentException() override;
    const KivSolutionI* getSolution() const { return solution_; }
    const KivExtractableI* getExtractable() const { return extractable_; }

  private:
    const KivSolutionI* solution_;
    const KivExtractableI* extractable_;
  };

  // "Extractable not present in solution"
  class NotPresentException : public Exception {
  public:
    NotPresentException(const KivSolutionI* solution, const KivExtractableI* extractable);
    NotPresentException(const NotPresentException&) = default;
    NotPresentException& operator=(const NotPresentException&) = default;
    ~NotPresentException() override;
    const KivSolutionI* getSolution() const { return solution_; }
    const KivExtractableI* getExtractable() const { return extractable_; }

  private:
    const KivSolutionI* solution_;
    const KivExtractableI* extractable_;
  };

  // "Solution operation unsupported by this algorithm"; prints "Solution operation <operation>
  // not supported by this algorithm" and " for <class>" when a class name is set. The texts are
  // not copied.
  class OperationNotSupportedException : public Exception {
  public:
    OperationNotSupportedException(const KivAlgorithmI* algorithm, const char* operation,
                                   const char* className = nullptr);
    OperationNotSupportedException(const OperationNotSupportedException&) = default;
    OperationNotSupportedException& operator=(const OperationNotSupportedException&) = default;
    ~OperationNotSupportedException() override;
    void print(std::ostream& os) const override;
    const KivAlgorithmI* getAlgorithm() const { return algorithm_; }
    const char* getOperation() const { return operation_; }
    const char* getClassNameText() const { return className_; }

  private:
    const KivAlgorithmI* algorithm_;
    const char* operation_;
    const char* className_;
  };

  // Walks the elements in insertion order; dereferencing gives the element's extractable.
  class Iterator {
  public:
    explicit Iterator(const KivSolution& solution);
    explicit Iterator(const KivSolutionI* solution);
    bool ok() const { return node_ != nullptr; }
    Iterator& operator++();
    KivExtractable operator*() const;
    KivSolutionElementI* getElement() const;

  protected:
    const KivSolutionI* solution_;
    KivSolutionElementListI* node_;
  };

  // Walks the elements whose extractable is of a class (or derives from it).
  class ObjectIterator {
  public:
    ObjectIterator(const KivSolution& solution, KivTypeToken type);
    ObjectIterator(const KivSolutionI* solution, KivTypeToken type);
    bool ok() const { return node_ != nullptr; }
    ObjectIterator& operator++();
    KivExtractable operator*() const;
    KivSolutionElementI* getElement() const;

  private:
    void skip();
    KivTypeToken type_;
    KivSolutionElementListI* node_;
  };

  KivSolution(KivSolutionI* impl = nullptr) : impl_(impl) {}
  // A new solution allocated from the memory manager's allocator (the name may be null).
  explicit KivSolution(const KivMemoryManager& memoryManager, const char* name = nullptr);
  // A new solution on the environment's memory manager.
  explicit KivSolution(const KivEnv& env, const char* name = nullptr);

  KivSolutionI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // Deletes the solution; the handle becomes empty. Nothing for an empty handle.
  void end();

  // Every operation below raises KivEmptyHandleException on an empty handle and otherwise
  // forwards to the implementation.
  void add(const KivIntVar& var) const;
  void add(const KivNumVar& var) const;
  void add(const KivObjective& objective) const;
  void addElement(KivSolutionElementI* element) const;
  KivSolutionElementI* getElement(const KivExtractable& extractable) const;
  bool contains(const KivExtractable& extractable) const;
  KivSavedNumVarI* getSavedNumVar(const KivNumVar& var) const;
  KivSavedObjectiveI* getSavedObjective(const KivObjective& objective) const;
  void setMin(const KivIntVar& var, KivInt value) const;
  void setMax(const KivIntVar& var, KivInt value) const;
  void setValue(const KivIntVar& var, KivInt value) const;
  KivNum getMin(const KivNumVar& var) const;
  KivNum getMax(const KivNumVar& var) const;
  KivInt getIntValue(const KivIntVar& var) const;
  // The saved value read with the solution's tolerance.
  KivNum getValue(const KivNumVar& var) const;
  bool isBound(const KivNumVar& var) const;
  KivNum getObjectiveValue(const KivObjective& objective) const;
  void setObjectiveValue(const KivObjective& objective, KivNum value) const;
  void activate(const KivExtractable& extractable) const;
  void deactivate(const KivExtractable& extractable) const;
  void copy(const KivExtractable& extractable, const KivSolution& other) const;
  void copy(const KivSolution& other) const;
  KivSolution makeClone(const KivMemoryManager& memoryManager) const;
  bool isBetterThan(const KivSolution& other) const;
  bool isEqual(const KivSolution& other) const;
  KivInt getSize() const;
  const char* getName() const;
  void setName(const char* name) const;
  void display(std::ostream& os) const;
  void store(KivAlgorithmI* algorithm) const;
  void restore(KivAlgorithmI* algorithm, const KivSolution& except = KivSolution()) const;
  bool isFeasible(KivAlgorithmI* algorithm) const;
  // The saved integer values ascending (KivSolution::Exception "KivSolution::getDomain(KivIntVar) -
  // domain is too large to build"); the saved values of a variable with an explicit value set
  // (KivSolution::Exception "KivSolution::getDomain not supported for variables with non-discrete
  // domain" for any other). NotPresentException when the variable is absent.
  KivIntSet getDomain(const KivIntVar& var) const;
  KivNumSet getDomain(const KivNumVar& var) const;

  // ---- scheduling elements (kiv/scheduling/saved_schedule.h) ---------------------------------------
  // Each adds a new element with the mask; AlreadyPresentException when the solution holds one for
  // the extractable already.
  KivSavedIntervalI* addIntervalVar(const KivIntervalVar& interval, KivInt mask) const;
  KivSavedSequenceI* addSequenceVar(const KivIntervalSequenceVar& sequence, KivInt mask) const;
  KivSavedStateFunctionI* addStateFunction(const KivExtractable& function, KivInt mask) const;
  KivSavedAtomI* addAtom(const KivExtractable& atom, KivInt mask) const;
  // The environment's scheduling extractable.
  KivSavedScheduleI* addSchedule(const KivExtractable& schedule, KivInt mask) const;
  // The saved interval, added with mask 4095 when absent.
  KivSavedIntervalI* getSavedInterval(const KivIntervalVar& interval) const;
  // Through getSavedInterval.
  void setStart(const KivIntervalVar& interval, KivInt value) const;
  void setStartMin(const KivIntervalVar& interval, KivInt value) const;
  void setStartMax(const KivIntervalVar& interval, KivInt value) const;
  void setEnd(const KivIntervalVar& interval, KivInt value) const;
  void setEndMin(const KivIntervalVar& interval, KivInt value) const;
  void setEndMax(const KivIntervalVar& interval, KivInt value) const;
  void setPresent(const KivIntervalVar& interval) const;
  void setAbsent(const KivIntervalVar& interval) const;
  void setUndetermined(const KivIntervalVar& interval) const;
  // The interval must be in the solution as a saved interval (NotPresentException otherwise).
  KivInt getStartMin(const KivIntervalVar& interval) const;
  KivInt getStartMax(const KivIntervalVar& interval) const;
  KivInt getEndMin(const KivIntervalVar& interval) const;
  KivInt getEndMax(const KivIntervalVar& interval) const;
  // KivSolution::Exception "KivSolution::getStart - saved domain not bound" (getEnd likewise).
  KivInt getStart(const KivIntervalVar& interval) const;
  KivInt getEnd(const KivIntervalVar& interval) const;
  bool isPresent(const KivIntervalVar& interval) const;
  bool isAbsent(const KivIntervalVar& interval) const;
  // The search's mark (mask bit 12) and the stored parts (mask bits 0-11) of a saved interval.
  bool isMarked(const KivIntervalVar& interval) const;
  void mark(const KivIntervalVar& interval) const;
  void unmark(const KivIntervalVar& interval) const;
  void setStoredParts(const KivIntervalVar& interval, KivInt bits) const;
  // The whole mask word of any scheduling element (NotPresentException when absent).
  void setMask(const KivExtractable& extractable, KivInt mask) const;
  // First, last and next interval of a saved sequence; null when the solution holds no element for
  // the sequence (next: also without graph, node or next arc).
  KivIntervalVarI* getFirst(const KivIntervalSequenceVar& sequence) const;
  KivIntervalVarI* getLast(const KivIntervalSequenceVar& sequence) const;
  KivIntervalVarI* getNext(const KivIntervalSequenceVar& sequence, const KivIntervalVar& interval) const;
  // The mask and every node value of the saved schedule or sequence of the extractable.
  void setGraphValue(const KivExtractable& extractable, KivInt value) const;
  // Runs the contraction of every saved schedule and saved sequence.
  void contractAll() const;
  // A handle on the solution's allocator.
  KivMemoryManager getMemoryManager() const;

  // For solvers that store objectives as variables: null for a multi-criterion objective; the
  // variable of the objective's expression when it has exactly one term and no non-linear part;
  // else null.
  static KivNumVarI* getObjectiveVariable(const KivObjectiveI* objective);

private:
  KivSolutionI* checked() const;
  KivSolutionI* impl_;
};

// The solution's display; returns the stream.
std::ostream& operator<<(std::ostream& os, const KivSolution& solution);

// A solution watches the end of every stored extractable: an ended one leaves the solution.
class KivSolutionI : public KivExtensibleRttiMemoryManagerObjectI, private KivEndWatcher {
  KIV_RTTI_DECLARE(KivSolutionI)
public:
  // Element count from which the hash index is built before an addition.
  static constexpr KivInt IndexThreshold = 13;

  KivSolutionI(KivGenAlloc* memoryManager, const char* name = nullptr);
  // Deletes the evolutionary data, the index, every element and the owned solution manager.
  ~KivSolutionI() override;
  KivSolutionI(const KivSolutionI&) = delete;
  KivSolutionI& operator=(const KivSolutionI&) = delete;

  // ---- virtual operations --------------------------------------------------------------------------
  // This solution's element of the extractable copies the other solution's (NotPresentException
  // from either side).
  virtual void copy(KivExtractableI* extractable, const KivSolutionI* other);
  // Copies every element of the other solution, its solution manager and, when this solution has
  // none, its objective.
  virtual void copy(const KivSolutionI* other);
  virtual void display(KivExtractableI* extractable, std::ostream& os) const;
  // name (or "KivSolution") "[ " each element's display and " " "]", then " (Obj = " values ")"
  // when there is an objective.
  virtual void display(std::ostream& os) const;
  // A new solution from the allocator with the same name and a copy of every element.
  virtual KivSolutionI* makeClone(KivGenAlloc* allocator) const;
  // Whether this solution's objective values are better than the other's (same objective only).
  virtual bool isBetterThan(const KivSolutionI* other) const;
  virtual bool isEqual(const KivSolutionI* other) const;
  virtual bool isFeasible(KivExtractableI* extractable, KivAlgorithmI* algorithm);
  virtual bool isFeasible(KivAlgorithmI* algorithm);
  virtual void restore(KivExtractableI* extractable, KivAlgorithmI* algorithm);
  // Restores every active element; with another solution, only those whose extractable the other
  // solution does not hold.
  virtual void restore(KivAlgorithmI* algorithm, const KivSolutionI* other = nullptr);
  virtual void store(KivExtractableI* extractable, KivAlgorithmI* algorithm);
  virtual void store(KivAlgorithmI* algorithm);

  // ---- elements ------------------------------------------------------------------------------------
  // A saved variable with integer bounds / with the bounds of the variable's type.
  KivSavedNumVarI* addIntVar(KivNumVarI* var);
  KivSavedNumVarI* addNumVar(KivNumVarI* var);
  // A saved objective; the first objective added becomes the solution's objective.
  KivSavedObjectiveI* addObjective(KivObjectiveI* objective);
  // Takes the element over; AlreadyPresentException (the element deleted) when its extractable is
  // present already.
  void addElement(KivSolutionElementI* element);
  // The list node of the extractable's element, or null.
  KivSolutionElementListI* findElement(const KivExtractableI* extractable) const;
  // NotPresentException when absent.
  KivSolutionElementI* getElement(const KivExtractableI* extractable) const;
  // The element when present and of that kind, else null.
  KivSavedNumVarI* getSavedNumVar(const KivNumVarI* var) const;
  KivSavedObjectiveI* getSavedObjective(const KivObjectiveI* objective) const;
  // The same, with NotPresentException when absent or of another kind.
  KivSavedNumVarI* getSavedNumVarStrict(const KivNumVarI* var) const;
  KivSavedObjectiveI* getSavedObjectiveStrict(const KivObjectiveI* objective) const;
  // The saved variable, added with integer bounds when absent.
  KivSavedNumVarI* getOrAddSavedNumVar(KivNumVarI* var);

  void setMin(KivNumVarI* var, KivInt value);
  void setMax(KivNumVarI* var, KivInt value);
  void setValue(KivNumVarI* var, KivInt value);
  KivNum getMin(const KivNumVarI* var) const;
  KivNum getMax(const KivNumVarI* var) const;
  KivInt getIntValue(const KivNumVarI* var) const;
  KivNum getValue(const KivNumVarI* var) const;
  // Integer domain of size 1, else lower and upper equal as 64-bit words.
  bool isBound(const KivNumVarI* var) const;
  // The single saved value; KivNotAllowedWithMultiCriterionException "KivSavedObjective::getValue"
  // for several criteria.
  KivNum getObjectiveValue(const KivObjectiveI* objective) const;
  void setObjectiveValue(const KivObjectiveI* objective, KivNum value);
  void activate(const KivExtractableI* extractable);
  void deactivate(const KivExtractableI* extractable);

  // ---- state ---------------------------------------------------------------------------------------
  const char* getName() const;
  KivInt getSize() const { return count_; }
  KivSolutionElementListI* getFirst() const { return first_; }
  KivSolutionElementListI* getLast() const { return last_; }
  KivObjectiveI* getObjective() const { return objective_; }
  KivInt getIndexBucketCount() const;
  KivSolutionManagerI* getSolutionManager() const { return manager_; }
  // Installs a manager: owned (deleted with the solution) unless borrowed.
  void setSolutionManager(KivSolutionManagerI* manager, bool borrowed);
  bool isManagerBorrowed() const { return managerBorrowed_ != 0; }
  KivNum getTolerance() const { return tolerance_; }
  void setTolerance(KivNum tolerance) { tolerance_ = tolerance; }
  KivEASolutionDataI* getEvolutionaryData() const { return eaData_; }
  // Replaces (and deletes) the data held so far.
  void setEvolutionaryData(KivEASolutionDataI* data);

private:
  struct Index {
    KivSolutionI* owner;
    KivSolutionElementListI** buckets;
    KivInt bucketCount;
  };
  static KivInt BucketOf(const KivExtractableI* key, KivInt bucketCount);
  void referentEnded(KivExtractableI* referent) override;
  void watchedEnvEnded(KivEnvI* env) override;
  // Unlinks the node from the list and the index and deletes it with its element.
  void dropNode(KivSolutionElementListI* node);
  void rebuildIndex();
  void freeIndex();
  void dropManager();
  KivSolutionManagerI* requireManager(KivAlgorithmI* algorithm) const;

  KivSolutionElementListI* first_ = nullptr;
  KivSolutionElementListI* last_ = nullptr;
  KivInt count_ = 0;
  KivObjectiveI* objective_ = nullptr;
  Index* index_ = nullptr;
  KivSolutionManagerI* manager_ = nullptr;
  KivInt managerBorrowed_ = 0;
  KivNum tolerance_ = 1e-10;
  KivEASolutionDataI* eaData_ = nullptr;
};
