// The intermediate (La) model of the CP solver: a pooled allocator that owns its La objects,
// numbers, names and locates them, keeps their users lists, marks members ("added") and roots
// ("kept"), collects what no root reaches and edits the model for presolve.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "zovp/diagnostics/messages.h"
#include "zovp/kernel/allocators.h"
#include "zovp/la/la_array.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_object_watcher.h"

class KivCPI;
class ZovLaIntArray;
class ZovLaFloatArray;
class ZovLaObjectArray;
class ZovLaTupleSet;
class ZovLaIntVar;
class ZovLaFloatVar;
class ZovLaScalProd;
class ZovLaGeneralScalProd;
class ZovLaLexicographic;
class ZovLaSameCumulAtom;
class ZovLaNoOverlap;
class ZovKSRModelWriter;

// Base of the snapshot iterators: the objects to visit are copied when the iterator is made, so
// later changes of the model or set do not change what it yields.
class ZovLaObjectIterator {
public:
  virtual ~ZovLaObjectIterator();
  ZovLaObjectIterator(const ZovLaObjectIterator&) = delete;
  ZovLaObjectIterator& operator=(const ZovLaObjectIterator&) = delete;
  bool ok() const { return current_ < end_; }
  ZovLaObject* operator*() const { return snapshot_[current_]; }
  ZovLaObjectIterator& operator++() {
    ++current_;
    return *this;
  }
  std::int64_t count() const { return end_; }
  ZovLaObject* const* data() const { return snapshot_.buffer; }

protected:
  explicit ZovLaObjectIterator(ZovAllocator* owner) : snapshot_(owner) {}
  // Takes the snapshot; call at the end of the derived constructor.
  void finish() { end_ = snapshot_.size; }
  // Takes the snapshot of the objects of the table (all, or the added ones; all classes or one op
  // code); call in the derived constructor.
  void take(const ZovLaPtrArray& objects, bool addedOnly, int opCode);

  std::int64_t current_ = 0;
  std::int64_t end_ = 0;
  ZovLaPtrArray snapshot_;
};

class ZovLaModel : public ZovFastAllocator {
public:
  using LocationTable = ZovLaArray<ZovLaLocation>;
  // The presolve context while presolve runs (defined with the presolve driver).
  class Context;

  explicit ZovLaModel(ZovMessageManager* diagnostics, KivCPI* solver = nullptr);
  ~ZovLaModel() override;
  ZovLaModel(const ZovLaModel&) = delete;
  ZovLaModel& operator=(const ZovLaModel&) = delete;

  ZovMessageManager* getDiagnostics() const { return diagnostics_; }
  KivCPI* getSolver() const { return solver_; }

  // Object table. The object of an index, null for a free slot or an index beyond the table.
  ZovLaObject* getObject(std::int64_t index) const {
    return index >= 0 && index < objects_.size ? objects_[index] : nullptr;
  }
  std::int64_t getNextIndex() const { return nextIndex_; }
  // Objects entered from now on get indexes from `next` on (when it is above the next index).
  void reserveIndexesBelow(std::int64_t next) {
    if (nextIndex_ < next) nextIndex_ = next;
  }
  std::int64_t getTableSize() const { return objects_.size; }
  // Live objects of one op code.
  std::uint64_t getOpCodeCount(int opCode) const { return opCounts_[opCode]; }
  std::int64_t getAddedFalseCount() const { return addedFalseCount_; }

  // Names and locations by index; null and the empty record when there is none.
  const char* getName(std::int64_t index) const { return index >= 0 && index < names_.size ? names_[index] : nullptr; }
  const char* getName(const ZovLaObject& object) const { return getName(object.getIndex()); }
  void setName(ZovLaObject* object, const char* name);
  ZovLaLocation getLocation(std::int64_t index) const {
    return index >= 0 && index < locations_.size ? locations_[index] : ZovLaLocation{};
  }
  void setIndexRecord(std::int64_t index, const ZovLaLocation& location);
  // The location that the next object made takes (then the current location is empty again).
  void setCurrentLocation(const ZovLaLocation& location) { currentLocation_ = location; }
  const ZovLaLocation& getCurrentLocation() const { return currentLocation_; }
  // The current location, which becomes empty.
  ZovLaLocation takeCurrentLocation();

  // Puts a new object into the tables (the base constructors call it).
  void enterObject(ZovLaObject* object);

  // Membership and roots.
  void addObject(ZovLaObject* object);
  void removeObject(ZovLaObject* object);
  void releaseObject(ZovLaObject* object);
  void keepObject(ZovLaObject* object);
  bool isConsistent() const;
  // Adds one False unless an added False exists; warning 85 names the culprit when given.
  void setInconsistent(ZovLaObject* culprit);
  // Notes an object without users as possibly unused.
  void noteUnused(ZovLaObject* object);
  // Frees every object that no added or kept object reaches (each one told to the watcher first).
  void collectGarbage();
  // The owner of links into the model (none by default); a clone has none.
  void setWatcher(ZovLaObjectWatcher* watcher) { watcher_ = watcher; }
  ZovLaObjectWatcher* getWatcher() const { return watcher_; }
  // While on, an integer division or modulo that garbage collection frees leaves its divisor
  // different from 0 as a top-level constraint, and an element leaves its index inside its array,
  // unless the model still says so: what an operator asks of its operands holds wherever it stood,
  // also once a rewrite has made it unnecessary. Presolve turns it on for the model it transforms.
  void setKeepsConditions(bool on) { keepsConditions_ = on; }
  bool keepsConditions() const { return keepsConditions_; }
  void compact();
  void clear();
  void resetMembership();
  bool hasPersistentObjects() const;
  std::int64_t countTopLevelConstraints() const;

  // Editing. Every user of the old object uses the new one instead: each entry of the old
  // object's users list stands for one argument position holding it.
  void replace(ZovLaObject* oldObject, ZovLaObject* newObject);
  void replaceArgument(ZovLaObject* user, ZovLaObject* oldObject, ZovLaObject* newObject);
  bool replaceWhereAccepted(ZovLaObject* oldObject, ZovLaObject* newObject, const ZovLaObject* exceptedUser);
  void replaceByConstant(ZovLaObject* object, double value);
  void retype(ZovLaObject* object);

  // Array conversions.
  ZovLaFloatArray* toFloatArray(const ZovLaIntArray* array);
  ZovLaObjectArray* toConstantArray(const ZovLaObject* array);

  // Makers on the model (the size-checked ones return null after reporting an error at the
  // current location, which they empty).
  ZovLaObjectArray* makeArray(std::int64_t n, ZovLaObject* const* objects, const char* name = nullptr);
  ZovLaObjectArray* makeCumulAtomArray(std::int64_t n, ZovLaObject* const* objects, const char* name = nullptr);
  ZovLaObjectArray* makeSequenceVarArray(std::int64_t n, ZovLaObject* const* objects, const char* name = nullptr);
  ZovLaObjectArray* makeValueSelectorArray(std::int64_t n, ZovLaObject* const* objects, const char* name = nullptr);
  ZovLaObjectArray* makeVarSelectorArray(std::int64_t n, ZovLaObject* const* objects, const char* name = nullptr);
  ZovLaIntVar* addIntVar(std::int64_t min, std::int64_t max, std::int64_t n = 0, const std::int64_t* values = nullptr,
                         const char* name = nullptr);
  ZovLaFloatVar* addFloatVar(double min, double max, const char* name = nullptr);
  ZovLaTupleSet* makeTupleSet(std::int64_t n, ZovLaObject* const* tuples, const char* name = nullptr);
  ZovLaGeneralScalProd* makeGeneralScalProd(ZovLaObject* left, ZovLaObject* right, const char* name = nullptr);
  ZovLaLexicographic* makeLexicographic(ZovLaObject* left, ZovLaObject* right, const char* name = nullptr);
  ZovLaScalProd* makeScalProd(ZovLaIntArray* coefficients, ZovLaObject* expressions, const char* name = nullptr);
  ZovLaScalProd* makeScalProd(ZovLaFloatArray* coefficients, ZovLaObject* expressions, const char* name = nullptr);
  // Defined with the scheduling La classes (checkSameCumulAtom, then the class's maker).
  ZovLaSameCumulAtom* makeSameCumulAtom(ZovLaObject* left, ZovLaObject* right, const char* name = nullptr);
  // A no-overlap over a new sequence of the intervals (no types), carrying the name; null when the
  // sequence was not made.
  ZovLaNoOverlap* makeNoOverlapOfIntervals(ZovLaObject* intervals, const char* name = nullptr);
  // Error 226 at the current location when the two sizes differ.
  bool checkSizes(std::int64_t a, std::int64_t b);
  // Error 259 at the current location unless both are variable cumul atoms on one interval.
  bool checkSameCumulAtom(const ZovLaObject* left, const ZovLaObject* right);

  // Cloning: a new model from `allocator` holding copies of what the added objects reach, or of
  // what the given objects reach (they being its only top-level constraints).
  ZovLaModel* clone(ZovAllocator& allocator) const;
  ZovLaModel* cloneSubset(ZovAllocator& allocator, std::int64_t n, const std::int64_t* indexes) const;
  // The same into an empty model made elsewhere (one that reports to another solver).
  void copySubsetInto(ZovLaModel* target, std::int64_t n, const std::int64_t* indexes) const;
  // Copies one object whose arguments are already in the target.
  ZovLaObject* cloneObject(const ZovLaObject* object, ZovLaModel* target) const;

  // Writes the model in the CP model text format: write mode 0 (dump) or 2 (export), with the
  // search-state flag, both set on the writer for this write only. The stream is not tested.
  void write(std::ostream& os, KivCPI* solver, std::int64_t mode, std::int64_t searchState);

  // Scratch buffers and owned helpers.
  ZovLaArray<std::int64_t>& getValueScratch() { return valueScratch_; }
  ZovLaPtrArray& getPointerScratch() { return pointerScratch_; }
  ZovArrayAllocator& getFunctionAllocator() { return functionAllocator_; }
  // The model-file writer of this model, made on first use.
  ZovKSRModelWriter* getWriterContext();
  // For its lifetime the writer keeps one naming of the objects and the source locations (no
  // solver: locations on) for every diagnostic that names them; the writer is reset at its end.
  class WriterSession {
  public:
    explicit WriterSession(ZovLaModel& model);
    ~WriterSession();
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

  private:
    ZovKSRModelWriter* writer_;
  };
  Context* getContext() const { return context_; }
  void setContext(Context* context) { context_ = context; }

  // Runs an object's destructor and gives its storage back.
  void destroyObject(ZovLaObject* object);

  // Every live object (op code 0) or every live object of one op code, in index order.
  class ObjectIterator : public ZovLaObjectIterator {
  public:
    explicit ObjectIterator(ZovLaModel& model, int opCode = 0);
  };
  // The same over the added objects.
  class AddedObjectIterator : public ZovLaObjectIterator {
  public:
    explicit AddedObjectIterator(ZovLaModel& model, int opCode = 0);
  };

private:
  friend class ZovLaObject;
  void forget(ZovLaObject* object);
  // Takes a dying or half-built object out of the model (when it is still in the table) and
  // releases its argument array and users list.
  void withdraw(ZovLaObject* object);
  void releaseArguments(ZovLaObject* object);
  // The first part of garbage collection: each candidate's count of users that stay.
  void countSurvivingUsers();
  bool isDying(const ZovLaObject* object) const;
  // Posts the conditions of the dying operators that nothing else states; true when it posted one.
  bool keepDyingConditions();
  bool keepCondition(ZovLaObject* object);
  std::int64_t enterCandidate(ZovLaObject* object);
  void dropCandidate(ZovLaObject* object);
  void setAdded(ZovLaObject* object, bool added);
  void pushRetypeUsers(ZovLaObject* object);
  bool reresolve(ZovLaObject* object);
  void recomputeNextIndex();
  void releaseTables();
  void copyInto(ZovLaModel* target, const ZovLaObject* const* roots, std::int64_t n) const;

  std::int64_t nextIndex_ = 0;
  ZovLaPtrArray objects_;
  ZovLaArray<char*> names_;
  std::uint64_t opCounts_[ZovLaOpCodeCount] = {};
  ZovLaPtrArray unused_;
  ZovLaPairArray candidates_;
  ZovLaArray<std::int64_t> candidatePositions_;
  std::int64_t addedFalseCount_ = 0;
  ZovMessageManager* diagnostics_;
  KivCPI* solver_;
  LocationTable locations_;
  ZovLaLocation currentLocation_;
  ZovArrayAllocatorCPP functionAllocator_;
  ZovLaArray<std::int64_t> valueScratch_;
  ZovLaPtrArray pointerScratch_;
  std::unique_ptr<ZovKSRModelWriter> writer_;
  Context* context_ = nullptr;
  ZovLaObjectWatcher* watcher_ = nullptr;
  bool keepsConditions_ = false;
  // Where the last replacement in a user's arguments stopped: replacing the arguments of one user
  // in their order (the merge of equal sub-expressions walks them so) then finds each one at once.
  const ZovLaObject* replaceUser_ = nullptr;
  std::int64_t replacePosition_ = 0;
};

// Runs the model's destructor and gives its memory back to the allocator it came from.
void ZovDeleteLaModel(ZovAllocator& allocator, ZovLaModel* model);

// The subject of a report about one La object: its location in the model, its name as its text.
class ZovLaObjectSubject : public ZovMessageSubjectI {
public:
  explicit ZovLaObjectSubject(const ZovLaObject& object) : object_(object) {}
  ZovLaLocation getLocation() const override;
  const KivExtractableI* getSourceObject() const override { return nullptr; }
  void writeObject(std::ostream& os) const override;

private:
  const ZovLaObject& object_;
};
