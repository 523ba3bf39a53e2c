// The converter of a La model into engine objects: every La object is converted at most once, its
// engine object kept by object index (the first record of its conversion list) together with the
// same object coerced to the other types its users ask for. Plug-ins may take over parts of the
// model before the regular plug-in converts the rest in index order, posts the added constraints
// and hands the objective to the solver object.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "zovp/convert/convert_context.h"
#include "zovp/kernel/allocators.h"
#include "zovp/la/la_codes.h"

class KivCPI;
class ZovManagerI;
class ZovLaModel;
class ZovLaObject;
class ZovKSRConstraintI;
class ZovKSRIntExpI;
class ZovsSchedulerI;
class ZovKSRIntVarI;
class ZovKSRFloatExpI;
class ZovKSRIntVarArray;
class ZovKSRFloatVarArray;

// A growable table on an allocator: capacities are powers of two unless set exactly, new slots are
// zero, and the buffer goes back to the allocator with its size.
template <class T>
class ZovLaConverterTable {
public:
  explicit ZovLaConverterTable(ZovAllocator* owner) : owner_(owner) {}
  ZovLaConverterTable(const ZovLaConverterTable&) = delete;
  ZovLaConverterTable& operator=(const ZovLaConverterTable&) = delete;
  ~ZovLaConverterTable() { release(); }

  std::int64_t getSize() const { return size_; }
  std::int64_t getCapacity() const { return capacity_; }
  T& operator[](std::int64_t i) const { return items_[i]; }
  T* data() const { return items_; }
  bool isEmpty() const { return size_ == 0; }
  T& back() const { return items_[size_ - 1]; }
  void pop() { --size_; }
  void push(const T& value) {
    if (size_ == capacity_) reallocate(size_ < 8 ? 8 : powerOfTwo(size_ + 1));
    items_[size_++] = value;
  }
  // Extends the table with zero slots up to n entries (capacity a power of two).
  void growTo(std::int64_t n) {
    if (n <= size_) return;
    if (n > capacity_) reallocate(powerOfTwo(n));
    std::memset(static_cast<void*>(items_ + size_), 0, static_cast<std::size_t>(n - size_) * sizeof(T));
    size_ = n;
  }
  // Capacity exactly n when it differs, then zero slots up to n entries.
  void sizeExactly(std::int64_t n) {
    if (capacity_ != n) reallocate(n);
    growTo(n);
  }
  // Capacity cut to the size; the buffer goes back when the table is empty.
  void shrinkToFit() {
    if (size_ == 0)
      release();
    else if (capacity_ != size_)
      reallocate(size_);
  }
  void release() {
    if (items_) owner_->free(items_, static_cast<std::uint64_t>(capacity_) * sizeof(T));
    items_ = nullptr;
    capacity_ = size_ = 0;
  }

private:
  static std::int64_t powerOfTwo(std::int64_t n) {
    std::int64_t c = 1;
    while (c < n) c *= 2;
    return c;
  }
  void reallocate(std::int64_t capacity) {
    T* items =
        capacity > 0 ? static_cast<T*>(owner_->allocate(static_cast<std::uint64_t>(capacity) * sizeof(T))) : nullptr;
    if (capacity > 0 && !items) throw std::bad_alloc();
    std::int64_t kept = size_ < capacity ? size_ : capacity;
    if (kept > 0) std::memcpy(static_cast<void*>(items), items_, static_cast<std::size_t>(kept) * sizeof(T));
    if (items_) owner_->free(items_, static_cast<std::uint64_t>(capacity_) * sizeof(T));
    items_ = items;
    capacity_ = capacity;
    size_ = kept;
  }

  ZovAllocator* owner_;
  std::int64_t capacity_ = 0;
  std::int64_t size_ = 0;
  T* items_ = nullptr;
};

// The float expressions of a float-expression array, on the manager heap.
struct ZovLaFloatExprBlock {
  std::int64_t size;
  ZovKSRFloatExpI** items;
  ZovManagerI* manager;
};

// Base of the converters: the converter's own pool, the solver object (through its conversion
// context; none may be given) and a name.
class ZovLaConverter {
public:
  ZovLaConverter(ZovConvertContext* solver, const char* name);
  ZovLaConverter(const ZovLaConverter&) = delete;
  ZovLaConverter& operator=(const ZovLaConverter&) = delete;
  virtual ~ZovLaConverter();
  // Whether the model was converted without failure.
  virtual bool convert(ZovLaModel& model) = 0;

  KivCPI* getSolver() const { return solver_ ? solver_->conversionSolver() : nullptr; }
  const char* getName() const { return name_; }
  ZovFastAllocator& getAllocator() { return allocator_; }
  // A copy of the text on the converter's pool (null for null), given back with freeText.
  char* copyText(const char* text);
  void freeText(char* text);

  // An object of the converter's pool, destroyed and given back with its size by its owner.
  template <class T>
  struct PoolDeleter {
    ZovLaConverter* converter;
    void operator()(T* object) const {
      object->~T();
      converter->allocator_.free(object, sizeof(T));
    }
  };
  template <class T>
  using PoolPtr = std::unique_ptr<T, PoolDeleter<T>>;
  template <class T, class... Args>
  PoolPtr<T> makeOnPool(Args&&... args) {
    struct Block {
      ZovFastAllocator& pool;
      void* memory;
      ~Block() {
        if (memory) pool.free(memory, sizeof(T));
      }
    } block{allocator_, allocator_.allocate(sizeof(T))};
    if (!block.memory) throw std::bad_alloc();
    T* made = new (block.memory) T(static_cast<Args&&>(args)...);
    block.memory = nullptr;
    return PoolPtr<T>(made, PoolDeleter<T>{this});
  }

protected:
  ZovFastAllocator allocator_;
  ZovConvertContext* solver_;
  char* name_;
};

class ZovLaRegularPlugInTraverser;

class ZovLaCPConverter : public ZovLaConverter {
public:
  // One entry of an object's conversion list: the engine value of the object as one type (a number
  // for the types int and float, an engine object pointer otherwise). Three words: a model has a
  // record for every variable and constraint, twice while presolve's propagation converts its copy,
  // and the converter that owns a record is the one that reads it.
  struct Conversion {
    std::int32_t type;
    union Value {
      void* object;
      double number;
    } value;
    Conversion* next;

    void* getPointer() const { return value.object; }
    double getNumber() const { return value.number; }
    // The value as an engine object of the owning converter's manager: a new integer constant
    // (truncated value) for type int, a new float constant for type float, the stored pointer
    // otherwise.
    void* getObject(const ZovLaCPConverter& owner) const;
  };

  // A pass over the whole model that converts what it can better than one by one.
  class PlugIn {
  public:
    PlugIn(ZovLaCPConverter* converter, const char* name);
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;
    virtual ~PlugIn();
    // False stops the conversion of the model.
    virtual bool convert(ZovLaModel& model) = 0;
    // Before each conversion.
    virtual void reset() = 0;
    // When the converter ends.
    virtual void release() = 0;

    ZovLaCPConverter* getConverter() const { return converter_; }
    const char* getName() const { return name_; }
    std::int64_t getConversionCount() const { return count_; }
    void setConversionCount(std::int64_t count) { count_ = count; }

  protected:
    ZovLaCPConverter* converter_;
    char* name_;
    std::int64_t count_ = 0;
  };

  // Converts every added object that no other plug-in handled, in index order.
  class RegularPlugIn final : public PlugIn {
  public:
    explicit RegularPlugIn(ZovLaCPConverter* converter) : PlugIn(converter, "regularPlugIn") {}
    bool convert(ZovLaModel& model) override;
    void reset() override {}
    void release() override {}
  };

  explicit ZovLaCPConverter(ZovConvertContext* solver, const char* name = nullptr);
  ~ZovLaCPConverter() override;

  ZovManagerI* getManager() const;

  // ---- the conversion run ------------------------------------------------------------------------
  bool convert(ZovLaModel& model) override;
  // The run as the solver object drives it: reset, convert, the plug-in count, and the clean-up
  // when "ConversionCleanup" is 1. The plug-in conversions are returned through the out-argument.
  bool runConversion(ZovLaModel& model, std::int64_t* plugInConversions = nullptr);
  // Converts the object and what is below it that is not converted yet; false after an engine
  // failure (a false constraint is then on the manager).
  bool convertRegular(ZovLaObject* object);
  // convertRegular between the propagation trace's begin and end of the object's conversion.
  bool convertTraced(ZovLaObject* object);
  bool convertKeptObjects(ZovLaModel& model);
  void addConstraint(ZovKSRConstraintI* constraint);
  // The conversion under way changed the engine beyond the object's own constraint otherwise than
  // by addConstraint: the member converted is tied to it.
  void tieMember() { ++sideConstraintCount_; }
  // The opposite of the manager's true constraint, added: the model is infeasible.
  void addFalseConstraint();
  void reset();
  void cleanUp(ZovLaModel& model);
  // Forgets the records of the object, and the engine constraint kept for it through the clean-up.
  void forgetConversion(const ZovLaObject* object);
  // The engine constraint a member of the converted model was posted as, also after the clean-up
  // freed its records (so that the member can leave the engine later); null when it has none, or
  // when its conversion added constraints besides, which would stay behind it.
  ZovKSRConstraintI* getMemberConstraint(const ZovLaObject* object) const;
  std::int64_t countPlugInConversions() const;
  // The engine variables of the conversions: integer variables and float variables, in index order.
  void collectVariables(ZovKSRIntVarArray& intVars, ZovKSRFloatVarArray& floatVars);
  // Calls f with the engine expression of every conversion of an integer variable, in index order
  // (what collectVariables puts in its integer array, without making one).
  template <class F>
  void forEachIntVariable(F f) const {
    for (std::int64_t i = 0; i < conversions_.getSize(); ++i)
      if (const Conversion* first = conversions_[i]; first && first->type == ZovLaType_IntVar)
        f(static_cast<ZovKSRIntExpI*>(first->getPointer()));
  }
  // The La index whose conversion is the engine integer variable, -1 when none (a variable that
  // stands for several objects gives the lowest index of those converted as variables). The
  // reverse table is built on the first request after the conversions changed.
  std::int64_t findIntVarIndex(const ZovKSRIntVarI* var);

  // ---- conversion lists --------------------------------------------------------------------------
  // The first record of the object's list, or null when it is not converted.
  Conversion* getConversion(const ZovLaObject* object) const;
  bool isConverted(const ZovLaObject* object) const { return getConversion(object) != nullptr; }
  // The record of type t of the list, coerced and recorded on first request.
  Conversion* getConverted(Conversion* first, int type);
  // The object's value as an integer variable (3), integer expression (4), float expression (7),
  // integer-variable array (18, the first element), integer-expression array (11), and its first
  // record's engine object (a constraint, a tuple set, an engine array ...).
  ZovKSRIntVarI* getIntVar(const ZovLaObject* object);
  ZovKSRIntExpI* getIntExpr(const ZovLaObject* object);
  ZovKSRFloatExpI* getFloatExpr(const ZovLaObject* object);
  ZovKSRIntVarArray getIntVarArray(const ZovLaObject* object);
  ZovKSRIntVarArray getIntExprArray(const ZovLaObject* object);
  void* getDirect(const ZovLaObject* object) const;
  ZovKSRConstraintI* getConstraint(const ZovLaObject* object) const;
  // The float expressions of a float-expression array, built on first use (null for an empty one).
  ZovLaFloatExprBlock* getFloatExprArray(const ZovLaObject* object);
  // The engine float-variable array of those expressions (length 0 for an empty array).
  ZovKSRFloatVarArray getFloatVarArray(const ZovLaObject* object);

  // A record (this converter, type, value, no next) from the converter's pool.
  Conversion* newConversion(int type, void* object);
  Conversion* newNumberConversion(int type, double number);
  // Makes the record the object's list (a list already there is replaced).
  void setConversion(const ZovLaObject* object, Conversion* record);
  // The recording helpers of the conversions: the record of the type, named like the La object
  // where the type takes a name.
  void setIntVarConversion(const ZovLaObject* object, ZovKSRIntVarI* var);
  void setIntExprConversion(const ZovLaObject* object, ZovKSRIntExpI* expr);
  void setFloatExprConversion(const ZovLaObject* object, ZovKSRFloatExpI* expr);
  // Type boolExpr when the object is typed boolExpr, else constraint.
  void setConstraintConversion(const ZovLaObject* object, ZovKSRConstraintI* constraint);
  void setNumberConversion(const ZovLaObject* object, int type, double value);
  void setObjectConversion(const ZovLaObject* object, int type, void* value);

  // ---- handled marks -----------------------------------------------------------------------------
  void markHandled(const ZovLaObject* object);
  bool isHandled(const ZovLaObject* object) const;

  // ---- plug-ins ----------------------------------------------------------------------------------
  // A plug-in made on the converter's pool and owned by it; the first list runs before the regular
  // plug-in when "Presolve" is 1, the late list after it.
  template <class T, class... Args>
  T* addPlugIn(Args&&... args) {
    return addPlugInTo<T>(plugIns_, static_cast<Args&&>(args)...);
  }
  template <class T, class... Args>
  T* addLatePlugIn(Args&&... args) {
    return addPlugInTo<T>(latePlugIns_, static_cast<Args&&>(args)...);
  }
  RegularPlugIn& getRegularPlugIn() { return regularPlugIn_; }

  // ---- recording of conversions made during search ------------------------------------------------
  void setRecording(bool on) { recording_ = on; }
  bool isRecording() const { return recording_; }
  std::int64_t getRecordedCount() const { return recorded_.getSize(); }
  const ZovLaObject* getRecorded(std::int64_t i) const { return recorded_[i]; }
  void clearRecorded() { recorded_.release(); }

  // ---- conversion routines (used by the catalog's conversions) ------------------------------------
  // The inference level of an inference-level parameter of the solver.
  std::int32_t getInferenceLevel(std::int64_t parameterId) const;
  // The value of a solver parameter, or `absent` when the solver has no such parameter.
  double getParameterValue(std::int64_t parameterId, double absent) const;
  // The scheduler of the conversion run, made on the manager's heap and initialised at the first
  // call of the run; every routine that makes a scheduling object calls it first.
  ZovsSchedulerI* prepareScheduler();
  // Refuses an object whose engine object does not exist: KivAlgorithm::CannotExtractException
  // naming the modelling object it came from.
  [[noreturn]] void refuseObject(const ZovLaObject& object);
  // The scheduler of the run, null before prepareScheduler.
  ZovsSchedulerI* getScheduler() const { return scheduler_; }

private:
  friend class ZovLaRegularPlugInTraverser;
  struct OwnedPlugIn {
    PlugIn* plugIn;
    std::uint64_t size;
  };
  template <class T, class... Args>
  T* addPlugInTo(ZovLaConverterTable<OwnedPlugIn>& list, Args&&... args) {
    PoolPtr<T> made = makeOnPool<T>(this, static_cast<Args&&>(args)...);
    list.push(OwnedPlugIn{made.get(), sizeof(T)});
    return made.release();
  }
  void destroyPlugIn(const OwnedPlugIn& owned);
  // Runs a list of plug-ins; false when one refuses or fails (a failure adds the false constraint).
  bool runPlugIns(ZovLaConverterTable<OwnedPlugIn>& list, ZovLaModel& model);
  // Converts one object whose arguments are converted (the traverser's work).
  void convertObject(ZovLaObject* object);
  void freeList(Conversion* first);
  void freeConversions();
  // Coerces the first record's value to type t (null or 0.0 when the pair has no coercion).
  Conversion::Value coerce(const Conversion* first, int type);

  ZovLaConverterTable<Conversion*> conversions_;
  // The engine constraints of the members whose records the clean-up freed, by increasing index.
  struct MemberConstraint {
    std::int64_t index;
    ZovKSRConstraintI* constraint;
  };
  ZovLaConverterTable<MemberConstraint> memberConstraints_;
  MemberConstraint* findMemberConstraint(std::int64_t index) const;
  // The constraints added besides the members' own (the index bounds of an element, the counts of
  // a distribute), and the members, by increasing index, whose conversion added some: such a member
  // cannot leave the engine alone.
  std::int64_t sideConstraintCount_ = 0;
  ZovLaConverterTable<std::int64_t> tiedMembers_;
  bool isTiedMember(std::int64_t index) const;
  // A byte an object: whether a plug-in or the regular pass converted it.
  ZovLaConverterTable<std::uint8_t> handled_;
  ZovLaConverterTable<OwnedPlugIn> plugIns_;
  ZovLaConverterTable<OwnedPlugIn> latePlugIns_;
  bool recording_ = false;
  ZovLaConverterTable<const ZovLaObject*> recorded_;
  ZovsSchedulerI* scheduler_ = nullptr;
  // The traversals in progress, innermost last (each owned by its convertRegular).
  ZovLaConverterTable<ZovLaRegularPlugInTraverser*> traversers_;
  RegularPlugIn regularPlugIn_;
  // Engine integer variable and La index, sorted; stale once a conversion is made or freed.
  std::vector<std::pair<const ZovKSRIntVarI*, std::int64_t>> intVarIndexes_;
  bool intVarIndexesStale_ = true;
};
