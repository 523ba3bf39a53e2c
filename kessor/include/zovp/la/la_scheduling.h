// The La classes of the scheduling part of the CP model language: interval and sequence variables,
// interval and sequence expressions, cumul atoms and functions with their constraints, state
// functions and conditions, precedences and the other interval constraints, and the four function
// objects that wrap an engine object built at once from the given data.
#pragma once

#include <cstdint>

#include "zovp/la/la_call.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/temporal_relations.h"

// Builds the objects of a scheduling model, mostly as thin shells over ZovLaCall: a static make
// packs a sub-kind, an operand list and a small data struct, and the getters read them back by
// slot. An optional operand that is null is left out of the list, so the operand count tells the
// forms of a constraint apart. The data structs answer plainInt and plainFloat with just the
// parameters the form in use has. The function objects work differently: each owns an engine
// object in storage of its model, built under guards by makeEngine, rebuilt in the target model on
// a copy, and destroyed before its storage is given back.
class KivSegmentedFunctionI;

// The scheduling horizon; these two values stand for an open bound.
inline constexpr std::int64_t ZovLaIntervalMax = 4503599627370494LL;
// Mirrors the maximum, so negating a bound keeps it inside the horizon, and adding or subtracting
// two horizon values stays far from the limits of a 64-bit integer.
inline constexpr std::int64_t ZovLaIntervalMin = -ZovLaIntervalMax;

// ---------------------------------------------------------------------------------------------
// Variables

struct ZovLaIntervalData {
  // The same codes are repeated as Present, Optional and Absent in ZovLaIntervalVar, whose tests
  // compare this field with them; change both places together.
  std::int32_t status;  // 0 present, 1 optional, 2 absent
  // Pairs of lower and upper bound, in the order start, end, size, length. make and setDomain take
  // their eight bounds in this same order.
  std::int64_t startMin, startMax, endMin, endMax, sizeMin, sizeMax, lengthMin, lengthMax;
  std::int64_t granularity;
  // No part of the domain is visible as a plain parameter: the answer is 0 at every index, so code
  // that needs a bound has to use the getters of the variable.
  std::int64_t plainInt(std::int64_t) const { return 0; }
  double plainFloat(std::int64_t) const { return 0; }
};

// Holds the domain in its data and the intensity function, when there is one, as operand 0. The
// domain is mutable after creation, unlike the operands and parameters of most constraints below.
class ZovLaIntervalVar final : public ZovLaCall<ZovLaIntervalVar, ZovLaOp_IntervalVar, ZovLaIntervalData> {
public:
  static constexpr std::int32_t Present = 0;
  static constexpr std::int32_t Optional = 1;
  static constexpr std::int32_t Absent = 2;
  using ZovLaCall::ZovLaCall;
  // Added and kept; error 86 when the intensity's integral leaves the integer range.
  static ZovLaIntervalVar* make(ZovLaModel* model, std::int64_t startMin, std::int64_t startMax, std::int64_t endMin,
                                std::int64_t endMax, std::int64_t sizeMin, std::int64_t sizeMax, std::int64_t lengthMin,
                                std::int64_t lengthMax, bool present, bool possible, ZovLaObject* intensity,
                                std::int64_t granularity, const char* name = nullptr);

  std::int32_t getStatus() const { return data_.status; }
  // This and the next two tests exclude each other. An optional interval fails both isPresent and
  // isAbsent, so !isPresent() does not mean absent.
  bool isPresent() const { return data_.status == Present; }
  bool isOptional() const { return data_.status == Optional; }
  bool isAbsent() const { return data_.status == Absent; }
  std::int64_t getStartMin() const { return data_.startMin; }
  std::int64_t getStartMax() const { return data_.startMax; }
  std::int64_t getEndMin() const { return data_.endMin; }
  std::int64_t getEndMax() const { return data_.endMax; }
  std::int64_t getSizeMin() const { return data_.sizeMin; }
  std::int64_t getSizeMax() const { return data_.sizeMax; }
  std::int64_t getLengthMin() const { return data_.lengthMin; }
  std::int64_t getLengthMax() const { return data_.lengthMax; }
  std::int64_t getGranularity() const { return data_.granularity; }
  // An interval without intensity has no operand at all, rather than a null one, so the count must
  // be tested before slot 0 is read.
  ZovLaObject* getIntensity() const { return getArgumentCount() > 0 ? getArgument(0) : nullptr; }
  // Hands out the stored data itself. Writes through this reference skip normalize, so whoever
  // changes a bound here must keep the ranges consistent or call normalize afterwards.
  ZovLaIntervalData& domain() { return data_; }

  // Optional, start and end over the horizon, size and length in [0, horizon end].
  void initDomain();
  // Takes the two flags before the bounds, while make takes them after. The flags also differ: the
  // second is absent here and possible in make. Since bool and integers convert into each other
  // silently, an argument list moved from one call to the other can compile and still be wrong.
  void setDomain(bool present, bool absent, std::int64_t startMin, std::int64_t startMax, std::int64_t endMin,
                 std::int64_t endMax, std::int64_t sizeMin, std::int64_t sizeMax, std::int64_t lengthMin,
                 std::int64_t lengthMax);
  // Tightens the bounds against each other, or makes the interval absent.
  void normalize(ZovLaObject* culprit);
  void setAbsent(ZovLaObject* culprit);
  void setPresent(ZovLaObject* culprit);
  void exclude(ZovLaIntervalVar* other, ZovLaObject* culprit);
  void sameDomainAs(ZovLaIntervalVar* other, bool thisImpliesOther, bool otherImpliesThis, ZovLaObject* culprit);
  void setIntensity(ZovLaObject* function, std::int64_t granularity);
};

// One 64-bit word that the plain-parameter readers do not report: they give 0 at every index, and
// the word is reached through getWord of the sequence variable.
struct ZovLaWordData {
  std::uint64_t word;
  std::int64_t plainInt(std::int64_t) const { return 0; }
  double plainFloat(std::int64_t) const { return 0; }
};

// Operand 0 is the array of intervals; operand 1, the array of types, exists only when types were
// given.
class ZovLaSequenceVar final : public ZovLaCall<ZovLaSequenceVar, ZovLaOp_SequenceVar, ZovLaWordData> {
public:
  using ZovLaCall::ZovLaCall;
  // Added and kept.
  static ZovLaSequenceVar* make(ZovLaModel* model, ZovLaObject* intervals, ZovLaObject* types, std::uint64_t word,
                                const char* name = nullptr);
  ZovLaObject* getIntervals() const { return getArgument(0); }
  // Null means that the sequence has no types, so callers must test the result before using it.
  ZovLaObject* getTypes() const { return getArgumentCount() > 1 ? getArgument(1) : nullptr; }
  std::uint64_t getWord() const { return data_.word; }
};

class ZovLaStateFunction final : public ZovLaCall<ZovLaStateFunction, ZovLaOp_StateFunction> {
public:
  using ZovLaCall::ZovLaCall;
  // Added and kept.
  static ZovLaStateFunction* make(ZovLaModel* model, ZovLaObject* matrix, const char* name = nullptr);
  // The matrix is an optional operand. A state function made without one has an operand count of 0
  // and gives null here.
  ZovLaObject* getTransitionMatrix() const { return getArgumentCount() > 0 ? getArgument(0) : nullptr; }
};

// ---------------------------------------------------------------------------------------------
// Function objects: each owns an engine object built at construction, added to the model from the
// start.

template <class Engine>
struct ZovLaEngineTraits;

// Shared base of the four function objects. Class is the derived class itself, which lets the base
// return the right size and cast a copy without virtual calls; Op and Type are the codes the
// object carries, and Engine is the type of the object it owns.
template <class Class, int Op, int Type, class Engine>
class ZovLaFunctionObject : public ZovLaObject {
public:
  // The engine was placed in storage of the model, so it cannot be released with delete. The model
  // must still be alive at this point, because getModel() is used to return the block.
  ~ZovLaFunctionObject() override {
    if (engine_) {
      // The destructor has to run before the free, since the engine may hold blocks of its own.
      // The size given to free equals the size asked for in makeEngine.
      engine_->~Engine();
      getModel()->free(engine_, sizeof(Engine));
      engine_ = nullptr;
    }
  }
  // Size of the derived object alone. The engine is a separate block and is not counted, which is
  // why copyOwnedBlocks has to handle it.
  std::uint64_t getSize() const override { return sizeof(Class); }
  // Gives the copy an engine of its own, so that the two objects never free the same block. `copy`
  // must really be a Class, as the cast is unchecked, and this object must have an engine, as it
  // is dereferenced.
  void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const override {
    auto& to = static_cast<Class&>(copy);
    // Cleared first because makeEngine can throw. If it does, the destructor of the copy finds
    // null and leaves the source's engine alone.
    to.engine_ = nullptr;
    // The storage comes from the target model, not from the source's, so the copy stays valid
    // after the source model is gone as far as this block is concerned.
    to.engine_ = makeEngine(&target, [&](Engine* e) { e->assign(*engine_); });
  }
  // The pointer is lent: the object keeps ownership, and the engine ends with it.
  Engine* getFunction() const { return engine_; }

  // Used by ZovLaMake only: `build` constructs the engine object in the storage it is given.
  template <class Build>
  ZovLaFunctionObject(ZovLaModel* model, const Build& build, const char* name) : ZovLaObject(model, Op, name) {
    // If build throws, the destructor of this class does not run, because its constructor has not
    // finished. Nothing leaks all the same, since makeEngine has by then undone its own work.
    engine_ = build(model);
    setTypeCode(Type);
  }

protected:
  // An engine object in storage of the model, built by `fill` after its empty construction.
  template <class Fill>
  static Engine* makeEngine(ZovLaModel* model, const Fill& fill) {
    // Raw storage for exactly one Engine; no constructor has run on it yet.
    void* storage = model->allocate(sizeof(Engine));
    // Tested before the guard takes over, so the guard never holds a null block.
    if (!storage) ZovLaThrowNoMemory();
    // From here on, leaving the function by an exception gives the block back to the model. The
    // guard is disarmed by setting its storage to null at the end.
    ZovLaStorageGuard guard{model, storage, sizeof(Engine)};
    // Construction goes through the traits so that this template need not know what each engine
    // type's constructor takes. The engine is empty but complete afterwards, and so may be
    // destroyed.
    Engine* engine = ZovLaEngineTraits<Engine>::construct(storage, model);
    // Declared after the guard, hence destroyed before it: on a failure in fill the engine's
    // destructor runs first, while its storage is still held, and the guard frees the block next.
    // Swapping the two declarations would destroy an engine in freed memory.
    struct Undo {
      Engine* engine;
      ~Undo() {
        if (engine) engine->~Engine();
      }
    } undo{engine};
    // The step that works on caller data and may throw halfway; the two guards then remove the
    // partly filled engine.
    fill(engine);
    // Both guards are disarmed only once fill has succeeded. After these two assignments the
    // caller owns the engine and its storage.
    undo.engine = nullptr;
    guard.storage = nullptr;
    return engine;
  }
  // Common route of the factories: wrap fill as a builder, let ZovLaMake construct the object with
  // it, then add the object to the model.
  template <class Fill>
  static Class* makeWith(ZovLaModel* model, const Fill& fill, const char* name) {
    // Capturing fill by reference is fine because the constructor calls the builder at once and
    // does not keep it. The model is a parameter so that the engine lands in the model the
    // constructor is given.
    auto build = [&](ZovLaModel* m) { return makeEngine(m, fill); };
    Class* object = ZovLaMake<Class>(model, build, name);
    // A null object is not added but returned as it is, so callers of the factories must be ready
    // for null.
    if (object) model->addObject(object);
    return object;
  }

  // Null until the constructor body has built the engine; the destructor relies on null meaning
  // that there is nothing to release.
  Engine* engine_ = nullptr;
};

// The primary template is only declared, so a function object over an engine type without such a
// specialisation does not compile. A new engine type needs its own construct, which builds an
// empty engine in the given storage.
template <>
struct ZovLaEngineTraits<ZovsStepFunctionI> {
  static ZovsStepFunctionI* construct(void* storage, ZovLaModel* model);
};
template <>
struct ZovLaEngineTraits<ZovsSegmentedFunctionI> {
  static ZovsSegmentedFunctionI* construct(void* storage, ZovLaModel* model);
};
template <>
struct ZovLaEngineTraits<ZovsIntervalArrayI> {
  static ZovsIntervalArrayI* construct(void* storage, ZovLaModel* model);
};
template <>
struct ZovLaEngineTraits<ZovTransitionMatrixI> {
  static ZovTransitionMatrixI* construct(void* storage, ZovLaModel* model);
};

// Takes integer points and values, whereas the segmented function below works with doubles.
class ZovLaStepFunction final
    : public ZovLaFunctionObject<ZovLaStepFunction, ZovLaOp_StepFunction, ZovLaType_StepFunction, ZovsStepFunctionI> {
public:
  using ZovLaFunctionObject::ZovLaFunctionObject;
  // n (point, value) pairs in increasing point order.
  static ZovLaStepFunction* make(ZovLaModel* model, std::int64_t n, const std::int64_t* points,
                                 const std::int64_t* values, const char* name = nullptr);
  // From a modelling-layer function; errors 116 to 118 give an empty function.
  static ZovLaStepFunction* makeFromFunction(ZovLaModel* model, const KivSegmentedFunctionI* function,
                                             const char* name = nullptr);
};

// Its make takes no name argument, unlike makeFromArrays, where the caller supplies the name.
class ZovLaSegmentedFunction final : public ZovLaFunctionObject<ZovLaSegmentedFunction, ZovLaOp_SegmentedFunction,
                                                                ZovLaType_SegmentedFunction, ZovsSegmentedFunctionI> {
public:
  using ZovLaFunctionObject::ZovLaFunctionObject;
  // Named like the modelling function.
  static ZovLaSegmentedFunction* make(ZovLaModel* model, const KivSegmentedFunctionI* function);
  // The value y0 and the slope slope0 are passed apart from the three arrays xs, ys and slopes, so
  // they must not be counted in n.
  static ZovLaSegmentedFunction* makeFromArrays(ZovLaModel* model, std::int64_t n, double y0, double slope0,
                                                const double* xs, const double* ys, const double* slopes,
                                                const char* name = nullptr);
};

// The values lie flat, start and end alternating: with n = 2, {0, 5, 8, 12} stands for the pairs
// (0, 5) and (8, 12). Passing the number of values as n would read past the end.
class ZovLaIntervalArray final : public ZovLaFunctionObject<ZovLaIntervalArray, ZovLaOp_IntervalArray,
                                                            ZovLaType_IntervalArray, ZovsIntervalArrayI> {
public:
  using ZovLaFunctionObject::ZovLaFunctionObject;
  // n {start, end} pairs (2n values).
  static ZovLaIntervalArray* make(ZovLaModel* model, std::int64_t n, const std::int64_t* values,
                                  const char* name = nullptr);
};

// The one function object here with methods that change its content after construction: closeFor
// and addTypesOf. Both act on the engine that getFunction hands out, so code holding that pointer
// sees the change.
class ZovLaTransitionMatrix final : public ZovLaFunctionObject<ZovLaTransitionMatrix, ZovLaOp_TransitionMatrix,
                                                               ZovLaType_TransitionMatrix, ZovTransitionMatrixI> {
public:
  using ZovLaFunctionObject::ZovLaFunctionObject;
  // Empty and growable.
  static ZovLaTransitionMatrix* make(ZovLaModel* model, const char* name = nullptr);
  // n x n zeros.
  static ZovLaTransitionMatrix* makeWithSize(ZovLaModel* model, std::int64_t n, const char* name = nullptr);
  // Closes the matrix under the smallest lengths of the no-overlap's intervals.
  void closeFor(const ZovLaObject* noOverlap);
  // Whether the matrix knows the type of every interval of the sequence.
  bool knowsTypesOf(const ZovLaObject* sequence) const;
  // Makes the matrix know the type of every interval of the sequence, a type it did not know being
  // at distance 0 from and to every other.
  void addTypesOf(const ZovLaObject* sequence);
};

// ---------------------------------------------------------------------------------------------
// Interval and sequence expressions

class ZovLaIntervalPresence final : public ZovLaOperator<ZovLaIntervalPresence, ZovLaOp_IntervalPresence, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// The sub-kind says which quantity of the interval is read; the single stored integer is the value
// the expression takes when the interval is absent.
class ZovLaIntervalExpr final : public ZovLaCall<ZovLaIntervalExpr, ZovLaOp_IntervalExpr, ZovLaIntData<1>> {
public:
  // Length comes before Size here, while ZovLaIntervalData stores size before length, so these
  // numbers cannot be used to index the pairs of that struct.
  enum { Start = 0, End = 1, Length = 2, Size = 3 };
  using ZovLaCall::ZovLaCall;
  static ZovLaIntervalExpr* make(ZovLaModel* model, int subKind, ZovLaObject* interval, std::int64_t absentValue,
                                 const char* name = nullptr) {
    // The doubled braces are needed because the data struct wraps an array: the outer pair is for
    // the struct, the inner one for its values. The other factories with numeric data follow the
    // same pattern.
    return create(model, subKind, {interval}, {{absentValue}}, name);
  }
  std::int64_t getAbsentValue() const { return data_.values[0]; }
};

class ZovLaIntervalModuloExpr final
    : public ZovLaCall<ZovLaIntervalModuloExpr, ZovLaOp_IntervalModuloExpr, ZovLaIntData<2>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaIntervalModuloExpr* make(ZovLaModel* model, int subKind, ZovLaObject* interval, std::int64_t first,
                                       std::int64_t second, const char* name = nullptr) {
    // Slot 0 takes first and slot 1 takes second; getFirst and getSecond depend on this order.
    return create(model, subKind, {interval}, {{first, second}}, name);
  }
  std::int64_t getFirst() const { return data_.values[0]; }
  std::int64_t getSecond() const { return data_.values[1]; }
};

// Operand 0 is the interval and operand 1 the function. The value for an absent interval is a
// double here, not an integer as in ZovLaIntervalExpr.
class ZovLaIntervalEval final : public ZovLaCall<ZovLaIntervalEval, ZovLaOp_IntervalEval, ZovLaFloatData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaIntervalEval* make(ZovLaModel* model, int subKind, ZovLaObject* interval, ZovLaObject* function,
                                 double absentValue, const char* name = nullptr) {
    return create(model, subKind, {interval, function}, {{absentValue}}, name);
  }
  double getAbsentValue() const { return data_.values[0]; }
};

// start, end, value when absent; the two-interval form reads only the last.
struct ZovLaOverlapData {
  std::int64_t start, end, absentValue;
  // Repeats what the sub-kind says, 1 for two intervals and 0 for a fixed range, because plainInt
  // sees only this struct. The two factories set flag and sub-kind together.
  bool twoIntervals;
  // Example with start 10, end 20 and absent value -1: the range form answers 10, 20, -1 for k =
  // 0, 1, 2, while the two-interval form answers -1 for k = 0. Any other index gives 0.
  std::int64_t plainInt(std::int64_t k) const {
    if (twoIntervals) return k == 0 ? absentValue : 0;
    return k == 0 ? start : k == 1 ? end : k == 2 ? absentValue : 0;
  }
  double plainFloat(std::int64_t) const { return 0; }
};

class ZovLaOverlapLength final : public ZovLaCall<ZovLaOverlapLength, ZovLaOp_OverlapLength, ZovLaOverlapData> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaOverlapLength* make(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b, std::int64_t absentValue,
                                  const char* name = nullptr) {
    // This form has no window, so start and end get filler values with start above end. plainInt
    // hides them, but getStart and getEnd still return them; check the form before using those
    // getters.
    return create(model, 1, {a, b}, {INT64_MAX, -INT64_MAX, absentValue, true}, name);
  }
  static ZovLaOverlapLength* makeWithRange(ZovLaModel* model, ZovLaObject* interval, std::int64_t start,
                                           std::int64_t end, std::int64_t absentValue, const char* name = nullptr) {
    // One operand instead of two: the second partner of the overlap is the fixed range held in the
    // data.
    return create(model, 0, {interval}, {start, end, absentValue, false}, name);
  }
  std::int64_t getStart() const { return data_.start; }
  std::int64_t getEnd() const { return data_.end; }
  std::int64_t getAbsentValue() const { return data_.absentValue; }
  void clampWindow();
};

class ZovLaSequenceExpr final : public ZovLaCall<ZovLaSequenceExpr, ZovLaOp_SequenceExpr, ZovLaIntData<2>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaSequenceExpr* make(ZovLaModel* model, int subKind, ZovLaObject* sequence, ZovLaObject* interval,
                                 std::int64_t first, std::int64_t second, const char* name = nullptr) {
    // The sequence is operand 0 and the interval operand 1, the same order as in the sequence
    // constraints further down.
    return create(model, subKind, {sequence, interval}, {{first, second}}, name);
  }
};

class ZovLaAlternativeExpr final : public ZovLaOperator<ZovLaAlternativeExpr, ZovLaOp_AlternativeExpr, 3> {
public:
  using ZovLaOperator::ZovLaOperator;
  // Adds nothing to the operator's own make; it fixes the three operands in the order interval,
  // intervals, values under a separate name.
  static ZovLaAlternativeExpr* makeFloat(ZovLaModel* model, ZovLaObject* interval, ZovLaObject* intervals,
                                         ZovLaObject* values, const char* name = nullptr) {
    return make(model, interval, intervals, values, name);
  }
};

// ---------------------------------------------------------------------------------------------
// Cumul atoms, functions and their constraints

// start, end, height; stepAt reads (start, height).
struct ZovLaConstAtomData {
  std::int64_t start, end, height;
  // Set by the factory along with the sub-kind, true with sub-kind 0 and false with 1. It shifts
  // the meaning of index 1 in plainInt from end to height.
  bool stepAt;
  // Example with start 5, end 9, height 3: a pulse-like window answers 5, 9, 3 for k = 0, 1, 2; a
  // step at 5 with the same height answers 5, 3 and then 0.
  std::int64_t plainInt(std::int64_t k) const {
    if (stepAt) return k == 0 ? start : k == 1 ? height : 0;
    return k == 0 ? start : k == 1 ? end : k == 2 ? height : 0;
  }
  double plainFloat(std::int64_t) const { return 0; }
};

class ZovLaConstCumulAtom final : public ZovLaCall<ZovLaConstCumulAtom, ZovLaOp_ConstCumulAtom, ZovLaConstAtomData> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaConstCumulAtom* make(ZovLaModel* model, std::int64_t start, std::int64_t end, std::int64_t height,
                                   const char* name = nullptr) {
    // The empty braces are the operand list: a constant atom refers to no variable and lives
    // entirely in its data.
    return create(model, 1, {}, {start, end, height, false}, name);
  }
  static ZovLaConstCumulAtom* makeWithTwoValues(ZovLaModel* model, std::int64_t start, std::int64_t height,
                                                const char* name = nullptr) {
    // A step never comes down again, so its end is the end of the horizon. getEnd therefore gives
    // a usable window for both forms, though plainInt does not report this end.
    return create(model, 0, {}, {start, ZovLaIntervalMax, height, true}, name);
  }
  std::int64_t getStart() const { return data_.start; }
  std::int64_t getEnd() const { return data_.end; }
  std::int64_t getHeight() const { return data_.height; }
  void clampWindow();
};

// height minimum, height maximum; the one-height forms read one value.
struct ZovLaHeightData {
  std::int64_t min, max;
  // Tells plainInt to report one height. min and max are both stored in either form, so the
  // getters work without looking at this flag.
  bool single;
  std::int64_t plainInt(std::int64_t k) const {
    if (single) return k == 0 ? min : 0;
    return k == 0 ? min : k == 1 ? max : 0;
  }
  double plainFloat(std::int64_t) const { return 0; }
};

// The interval is the operand, the height range the data. Form and number of heights share the
// sub-kind, so that one integer distinguishes six cases.
class ZovLaVarCumulAtom final : public ZovLaCall<ZovLaVarCumulAtom, ZovLaOp_VarCumulAtom, ZovLaHeightData> {
public:
  // These numbers are doubled to form the sub-kind, so they must stay consecutive from 0; getForm
  // reverses the doubling.
  enum Form { Pulse = 0, StepAtStart = 1, StepAtEnd = 2 };
  using ZovLaCall::ZovLaCall;
  // Added and kept; sub-kind 2 x form, plus 1 for one height.
  static ZovLaVarCumulAtom* make(ZovLaModel* model, int form, ZovLaObject* interval, std::int64_t heightMin,
                                 std::int64_t heightMax, const char* name = nullptr);
  // Integer division drops the low bit, which only records the number of heights. StepAtStart with
  // one height is 2 * 1 + 1 = 3, and 3 / 2 = 1; StepAtEnd with two heights is 4, and 4 / 2 = 2.
  int getForm() const { return getSubKind() / 2; }
  std::int64_t getHeightMin() const { return data_.min; }
  std::int64_t getHeightMax() const { return data_.max; }
  void clampHeight();
  // Narrows the height range (the form keeps its number of heights).
  void setHeightRange(std::int64_t min, std::int64_t max) {
    // Both bounds are overwritten without comparison with the old ones, so the caller has to pass
    // a range already intersected with them and with min not above max. For a one-height atom,
    // plainInt goes on reporting min alone.
    data_.min = min;
    data_.max = max;
  }
};

class ZovLaCumulFunction final : public ZovLaCall<ZovLaCumulFunction, ZovLaOp_CumulFunction, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaCumulFunction* make(ZovLaModel* model, ZovLaObject* first, ZovLaObject* second,
                                  const char* name = nullptr);
  std::int64_t getOwnIndex() const { return data_.values[0]; }
  // The index may be assigned after the function is created. It is bookkeeping rather than a
  // parameter, which is why getPlainInt is overridden below to keep it out of sight.
  void setOwnIndex(std::int64_t index) { data_.values[0] = index; }
  // The catalog reads no plain parameter of the function.
  std::int64_t getPlainInt(std::int64_t) const override { return 0; }
};

class ZovLaCumulHeight final : public ZovLaCall<ZovLaCumulHeight, ZovLaOp_CumulHeight, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaCumulHeight* make(ZovLaModel* model, int subKind, ZovLaObject* interval, ZovLaObject* cumul,
                                std::int64_t absentValue, const char* name = nullptr) {
    // The interval comes first and the cumul second, the reverse of ZovLaCumulAlwaysIn::make,
    // whose cumul argument precedes the interval.
    return create(model, subKind, {interval, cumul}, {{absentValue}}, name);
  }
};

class ZovLaCumulMinMax final : public ZovLaCall<ZovLaCumulMinMax, ZovLaOp_CumulMinMax, ZovLaIntData<2>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaCumulMinMax* make(ZovLaModel* model, int subKind, ZovLaObject* cumul, std::int64_t start,
                                std::int64_t end, const char* name = nullptr) {
    // The window is stored as start, then end, in the two plain slots; the cumul is the only
    // operand.
    return create(model, subKind, {cumul}, {{start, end}}, name);
  }
};

// start, end, height minimum, height maximum, read as the sub-kind's signature has them.
struct ZovLaAlwaysInData {
  std::int64_t start, end, min, max;
  // Kept in the data because plainInt has no access to the object and its sub-kind. The extra
  // value 5 lets it tell the interval form from the time-range form.
  int form;  // the sub-kind, and 5 for the interval form
  std::int64_t plainInt(std::int64_t k) const;
  double plainFloat(std::int64_t) const { return 0; }
};

// Keeps the height of a cumul between two bounds, over an interval or over a time window. All
// forms share one data struct, and form decides which of its four numbers count as parameters.
class ZovLaCumulAlwaysIn final : public ZovLaCall<ZovLaCumulAlwaysIn, ZovLaOp_CumulAlwaysIn, ZovLaAlwaysInData> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaCumulAlwaysIn* make(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* interval, std::int64_t heightMin,
                                  std::int64_t heightMax, const char* name = nullptr);
  // Over the whole horizon the form becomes one-sided where the heights allow it.
  static ZovLaCumulAlwaysIn* makeForRange(ZovLaModel* model, ZovLaObject* cumul, std::int64_t start, std::int64_t end,
                                          std::int64_t heightMin, std::int64_t heightMax, const char* name = nullptr);
  static ZovLaCumulAlwaysIn* makeForRangeAsIs(ZovLaModel* model, ZovLaObject* cumul, std::int64_t start,
                                              std::int64_t end, std::int64_t heightMin, std::int64_t heightMax,
                                              const char* name = nullptr);
  // The argument order follows the written comparison: value >= cumul says the same as cumul <=
  // value, so a value-first factory bounds the cumul on the side its cumul-first counterpart with
  // the opposite sign does.
  static ZovLaCumulAlwaysIn* makeValueGreaterOrEqual(ZovLaModel* model, std::int64_t value, ZovLaObject* cumul);
  static ZovLaCumulAlwaysIn* makeLessOrEqual(ZovLaModel* model, ZovLaObject* cumul, std::int64_t value);
  static ZovLaCumulAlwaysIn* makeGreaterOrEqual(ZovLaModel* model, ZovLaObject* cumul, std::int64_t value);
  static ZovLaCumulAlwaysIn* makeValueLessOrEqual(ZovLaModel* model, std::int64_t value, ZovLaObject* cumul);
  std::int64_t getStart() const { return data_.start; }
  std::int64_t getEnd() const { return data_.end; }
  std::int64_t getHeightMin() const { return data_.min; }
  std::int64_t getHeightMax() const { return data_.max; }
  // The window clamp (time-range form) and the height clamp; the height minimum it had before.
  std::int64_t normalize();

private:
  static ZovLaCumulAlwaysIn* makeOneSided(ZovLaModel* model, int subKind, ZovLaObject* cumul, std::int64_t value);
};

// Like ZovLaCumulAlwaysIn, but with bounds that are expressions and thus operands, not stored
// numbers.
class ZovLaCumulRange final : public ZovLaCall<ZovLaCumulRange, ZovLaOp_CumulRange> {
public:
  using ZovLaCall::ZovLaCall;
  // At least one bound; the cumul expression is always the first operand.
  static ZovLaCumulRange* make(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* lower, ZovLaObject* upper,
                               const char* name = nullptr);
  // Sub-kind 1 means that operand 1 is an upper bound of operand 0, and sub-kind 2 that it is a
  // lower bound. The four factories reduce each way of writing a comparison to one of these.
  static ZovLaCumulRange* makeLessOrEqual(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* e) {
    return create(model, 1, {cumul, e}, {}, nullptr);
  }
  static ZovLaCumulRange* makeExprGreaterOrEqual(ZovLaModel* model, ZovLaObject* e, ZovLaObject* cumul) {
    // e >= cumul is the same constraint as cumul <= e, so the operands are swapped and the
    // sub-kind is 1. Keeping the cumul in slot 0 spares readers a test of which side it is on.
    return create(model, 1, {cumul, e}, {}, nullptr);
  }
  static ZovLaCumulRange* makeGreaterOrEqual(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* e) {
    return create(model, 2, {cumul, e}, {}, nullptr);
  }
  static ZovLaCumulRange* makeExprLessOrEqual(ZovLaModel* model, ZovLaObject* e, ZovLaObject* cumul) {
    // e <= cumul becomes cumul >= e, hence sub-kind 2 with the cumul moved to the front.
    return create(model, 2, {cumul, e}, {}, nullptr);
  }
};

class ZovLaSameCumulAtom final : public ZovLaOperator<ZovLaSameCumulAtom, ZovLaOp_SameCumulAtom, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// ---------------------------------------------------------------------------------------------
// State conditions

struct ZovLaStateConditionData {
  // Bits that add up: a value range with an aligned start is 2 + 8 = 10. The named constants in
  // ZovLaStateCondition must keep the same values.
  std::int64_t flags;  // 1 no state, 2 value range, 4 constant, 8 start aligned, 16 end aligned
  std::int64_t start, end, min, max;
  // A second record of the object's sub-kind, since the methods of this struct cannot reach the
  // object. It has to change whenever the sub-kind does.
  int subKind;
  // Tells the form over a fixed time window, where start and end matter, from the one over an
  // interval operand.
  bool timeRange;
  std::int64_t plainInt(std::int64_t k) const;
  double plainFloat(std::int64_t) const { return 0; }
};

class ZovLaStateCondition final
    : public ZovLaCall<ZovLaStateCondition, ZovLaOp_StateCondition, ZovLaStateConditionData> {
public:
  // Each constant is a distinct power of two, so flags can be combined and tested with bit
  // operations. NoState together with Constant is the contradictory pair that makes addCondition
  // return false.
  static constexpr std::int64_t NoState = 1;
  static constexpr std::int64_t ValueRange = 2;
  static constexpr std::int64_t Constant = 4;
  static constexpr std::int64_t StartAligned = 8;
  static constexpr std::int64_t EndAligned = 16;
  using ZovLaCall::ZovLaCall;
  static ZovLaStateCondition* make(ZovLaModel* model, ZovLaObject* function, ZovLaObject* interval, bool valueGiven,
                                   bool constant, std::int64_t valueMin, std::int64_t valueMax, bool startAligned,
                                   bool endAligned, const char* name = nullptr);
  // Takes a fixed window in place of the interval operand. The remaining arguments match make, in
  // the same order.
  static ZovLaStateCondition* makeForState(ZovLaModel* model, ZovLaObject* function, std::int64_t start,
                                           std::int64_t end, bool valueGiven, bool constant, std::int64_t valueMin,
                                           std::int64_t valueMax, bool startAligned, bool endAligned,
                                           const char* name = nullptr);
  std::int64_t getFlags() const { return data_.flags; }
  std::int64_t getStart() const { return data_.start; }
  std::int64_t getEnd() const { return data_.end; }
  std::int64_t getValueMin() const { return data_.min; }
  std::int64_t getValueMax() const { return data_.max; }
  // Conjoins a condition; false when the bits then hold both no state and constant.
  bool addCondition(bool valueGiven, bool constant, std::int64_t valueMin, std::int64_t valueMax, bool startAligned,
                    bool endAligned);
  void updateSubKind();
  void normalize();
};

// ---------------------------------------------------------------------------------------------
// Interval constraints

class ZovLaAlternative final : public ZovLaCall<ZovLaAlternative, ZovLaOp_Alternative> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaAlternative* make(ZovLaModel* model, ZovLaObject* interval, ZovLaObject* intervals,
                                ZovLaObject* cardinality, const char* name = nullptr) {
    // Without a cardinality the list has two entries, not a null third one. Code that reads
    // operand 2 must therefore check the operand count first.
    if (!cardinality) return create(model, 0, {interval, intervals}, {}, name);
    return create(model, 0, {interval, intervals, cardinality}, {}, name);
  }
};
class ZovLaSpan final : public ZovLaOperator<ZovLaSpan, ZovLaOp_Span, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaSynchronize final : public ZovLaOperator<ZovLaSynchronize, ZovLaOp_Synchronize, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaChoice final : public ZovLaCall<ZovLaChoice, ZovLaOp_Choice, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaChoice* make(ZovLaModel* model, ZovLaObject* interval, ZovLaObject* expression, ZovLaObject* intervals,
                           std::int64_t parameter, const char* name = nullptr) {
    // Operand order is interval, expression, intervals; the integer parameter goes into the data.
    return create(model, 0, {interval, expression, intervals}, {{parameter}}, name);
  }
};

// The sub-kind is the relation (ZovsTemporalRelations, the first interval first).
class ZovLaPrecedence final : public ZovLaCall<ZovLaPrecedence, ZovLaOp_Precedence>, public ZovsTemporalRelations {
public:
  using ZovLaCall::ZovLaCall;
  // The relation is read from a to b, so exchanging the two intervals changes the constraint
  // unless the relation is changed as well.
  static ZovLaPrecedence* make(ZovLaModel* model, int subKind, ZovLaObject* a, ZovLaObject* b, ZovLaObject* delay,
                               const char* name = nullptr) {
    // A missing delay shortens the operand list to two, which is exactly what getDelay tests.
    if (!delay) return create(model, subKind, {a, b}, {}, name);
    return create(model, subKind, {a, b, delay}, {}, name);
  }
  // Null when the precedence was made without a delay, so the result needs a test before use.
  ZovLaObject* getDelay() const { return getArgumentCount() > 2 ? getArgument(2) : nullptr; }
  std::int64_t delayMin() const;
  std::int64_t delayMax() const;
  bool isDelayNonPositive() const;
  bool isLengthBoundViolated() const;
};

class ZovLaItvImplication final : public ZovLaCall<ZovLaItvImplication, ZovLaOp_ItvImplication> {
public:
  // Sub-kinds of the relation between the presence of two intervals. decide uses these numbers, so
  // they have to stay in the range 0 to 4.
  enum { Implies = 0, ImpliesNot = 1, Equivalence = 2, Opposite = 3, Or = 4 };
  // What the presence statuses of the two intervals decide of the relation: nothing yet (Keep),
  // that it holds, that it can never hold, or that it holds once one interval takes a status.
  enum class Decision : std::uint8_t {
    Keep,
    // Holds and Never are final: neither depends any more on how an optional interval is settled.
    // Keep, by contrast, means asking again when a status has changed.
    Holds,
    Never,
    // Each of these last four values names one interval and the status it has to take. No value
    // asks for a change to both intervals at once.
    MakeFirstPresent,
    MakeFirstAbsent,
    MakeSecondPresent,
    MakeSecondAbsent
  };
  using ZovLaCall::ZovLaCall;
  static ZovLaItvImplication* make(ZovLaModel* model, int subKind, ZovLaObject* a, ZovLaObject* b,
                                   const char* name = nullptr) {
    return create(model, subKind, {a, b}, {}, name);
  }
  // By the relation's sub-kind and the statuses (ZovLaIntervalVar::Present, Optional, Absent) of
  // its two intervals, or of one interval on both sides (`same`); a sub-kind outside 0 .. 4 holds.
  static Decision decide(int subKind, std::int32_t first, std::int32_t second, bool same);
};
class ZovLaSameItvDomain final : public ZovLaOperator<ZovLaSameItvDomain, ZovLaOp_SameItvDomain, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaForbidTimes final : public ZovLaCall<ZovLaForbidTimes, ZovLaOp_ForbidTimes> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaForbidTimes* make(ZovLaModel* model, int subKind, ZovLaObject* interval, ZovLaObject* function,
                                const char* name = nullptr) {
    return create(model, subKind, {interval, function}, {}, name);
  }
  // Builds the same operand list as make. Nothing in the object records whether slot 1 holds a
  // function or an interval array, so readers have to look at that operand itself.
  static ZovLaForbidTimes* makeForIntervalArray(ZovLaModel* model, int subKind, ZovLaObject* interval,
                                                ZovLaObject* array, const char* name = nullptr) {
    return create(model, subKind, {interval, array}, {}, name);
  }
};
class ZovLaIntervalMapConstraint final
    : public ZovLaCall<ZovLaIntervalMapConstraint, ZovLaOp_IntervalMapConstraint, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaIntervalMapConstraint* make(ZovLaModel* model, std::int64_t flag, ZovLaObject* a, ZovLaObject* b,
                                          ZovLaObject* expressions, std::int64_t parameter,
                                          const char* name = nullptr) {
    // Any nonzero flag counts as true: 1 and 8 both give sub-kind 1. Passing the flag through
    // unchanged would create sub-kinds beyond the two in use.
    int subKind = flag != 0 ? 1 : 0;
    // The expressions are optional: two operands without them, three with them. The parameter is
    // stored in either case.
    if (!expressions) return create(model, subKind, {a, b}, {{parameter}}, name);
    return create(model, subKind, {a, b, expressions}, {{parameter}}, name);
  }
};
class ZovLaSequenceFirstLast final : public ZovLaCall<ZovLaSequenceFirstLast, ZovLaOp_SequenceFirstLast> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaSequenceFirstLast* make(ZovLaModel* model, int subKind, ZovLaObject* sequence, ZovLaObject* interval,
                                      const char* name = nullptr) {
    return create(model, subKind, {sequence, interval}, {}, name);
  }
};
class ZovLaSequencePrec final : public ZovLaCall<ZovLaSequencePrec, ZovLaOp_SequencePrec> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaSequencePrec* make(ZovLaModel* model, int subKind, ZovLaObject* sequence, ZovLaObject* a, ZovLaObject* b,
                                 const char* name = nullptr) {
    // The sequence leads, followed by the two intervals in the given order; a and b are not
    // interchangeable in an ordering constraint.
    return create(model, subKind, {sequence, a, b}, {}, name);
  }
};
// The operand count tells the forms apart: 1 for the sequence alone, 2 with one matrix, 3 with two
// matrices.
class ZovLaNoOverlap final : public ZovLaCall<ZovLaNoOverlap, ZovLaOp_NoOverlap, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaNoOverlap* make(ZovLaModel* model, ZovLaObject* sequence, ZovLaObject* matrix, std::int64_t bit,
                              const char* name = nullptr) {
    // Leaving out a null matrix keeps slot 1 free of null operands; bit is stored whether or not
    // there is a matrix.
    if (!matrix) return create(model, 0, {sequence}, {{bit}}, name);
    return create(model, 0, {sequence, matrix}, {{bit}}, name);
  }
  static ZovLaNoOverlap* makeWithTwoMatrices(ZovLaModel* model, ZovLaObject* sequence, ZovLaObject* first,
                                             ZovLaObject* second, const char* name = nullptr) {
    // This form takes no bit from the caller and stores 0. Both matrices go into the list
    // untested, so each must be given.
    return create(model, 0, {sequence, first, second}, {{0}}, name);
  }
};
class ZovLaSameSequence final : public ZovLaCall<ZovLaSameSequence, ZovLaOp_SameSequence> {
public:
  using ZovLaCall::ZovLaCall;
  static ZovLaSameSequence* make(ZovLaModel* model, int subKind, ZovLaObject* first, ZovLaObject* second,
                                 ZovLaObject* firstArray, ZovLaObject* secondArray, const char* name = nullptr) {
    // All four operands are always listed, null or not. Callers without arrays should use
    // makeForSequences, which gives an operand count of 2.
    return create(model, subKind, {first, second, firstArray, secondArray}, {}, name);
  }
  static ZovLaSameSequence* makeForSequences(ZovLaModel* model, int subKind, ZovLaObject* first, ZovLaObject* second,
                                             const char* name = nullptr) {
    return create(model, subKind, {first, second}, {}, name);
  }
};
