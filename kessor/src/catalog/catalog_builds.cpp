// Building La objects from the argument lists of calls: what a reader of the CP model text format,
// or any other client holding argument lists, calls to make the object of one call.
//
// A record of a fixed signature reads its parameters by position (operands through toObject or as
// arrays, numbers truncated and range-checked at their turn), then one body of the table below calls
// the record's maker; the declarations and literals ("(...)" and "[T,..]" signatures) read their
// arguments themselves. Every object built is stamped with the record's result type.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "kiv/exception.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"

// ---------------------------------------------------------------------------------------------
// Arguments and array literals

const char* ZovKSRModelArgument::typeName() const {
  // A kind not listed here, such as a bare keyword, falls to the default and is named "null", as
  // is a reference without an object. A number is named by its value and not by how it was
  // written: 3.0 gives "int" and 3.5 gives "float".
  switch (kind) {
    case Object:
      return object ? ZovLaTypeNames[object->getTypeCode()] : "null";
    case Number:
      return ZovLaIsIntegral(number) ? "int" : "float";
    case Range:
      return "Range";
    case Pair:
      return "Pair";
    case Triple:
      return "Triplet";
    default:
      return "null";
  }
}

// The scan stops at the first named argument, so one call gives at most one message. The
// diagnostics pointer may be null; the refusal then shows in the result alone, so callers must
// test the result and not count on a message.
bool ZovKSRModelArgumentList::checkUnnamed(ZovMessageManager* diagnostics, const char* function) const {
  for (const ZovKSRModelArgument& a : *this) {
    if (!a.name) continue;
    if (diagnostics) diagnostics->report<26>(a.location, function);
    return false;
  }
  return true;
}

// Pairs and triples are refused by kind, with one message at the first of them. The integer
// variable build runs this before collectIntegers: stopped here, a pair gives no variable at all,
// while a value fault found by collectIntegers still yields a variable with an empty domain.
bool ZovKSRModelArgumentList::checkNoPairs(ZovMessageManager* diagnostics) const {
  for (const ZovKSRModelArgument& a : *this) {
    if (a.kind != ZovKSRModelArgument::Pair && a.kind != ZovKSRModelArgument::Triple) continue;
    if (diagnostics) diagnostics->report<263>(a.location);
    return false;
  }
  return true;
}

// The object and float collectors keep one slot per argument, so a range that stands for several
// values has no place in their block. The test looks at the kind alone, and a range with its high
// end below its low end is refused too.
bool ZovKSRModelArgumentList::checkNoRanges(ZovMessageManager* diagnostics, const char* function) const {
  for (const ZovKSRModelArgument& a : *this) {
    if (a.kind != ZovKSRModelArgument::Range) continue;
    if (diagnostics) diagnostics->report<21>(a.location, function);
    return false;
  }
  return true;
}

// The byte count must be the one the block was allocated with, since the allocator takes the size
// back on free. Null is skipped because an empty literal has no block.
void ZovKSRModelArgumentList::giveBack(void* block, std::uint64_t bytes) const {
  if (block) allocator_->free(block, bytes);
}

namespace {

// A block of n values of T from `model`; null for n = 0.
template <class T>
T* allocateValues(ZovLaModel* model, std::int64_t n) {
  // This test also keeps a negative count from turning into a huge unsigned size in the cast
  // below. For a positive count the result is not null, as a failed allocation leaves through the
  // throw.
  if (n <= 0) return nullptr;
  void* block = model->allocate(static_cast<std::uint64_t>(n) * sizeof(T));
  if (!block) ZovLaThrowNoMemory();
  return static_cast<T*>(block);
}

// n must be the count passed to allocateValues, because the size handed to the model is worked out
// from it again. A null block, which is what a count of 0 gave, is left alone.
template <class T>
void freeValues(ZovLaModel* model, T* values, std::int64_t n) {
  if (values) model->free(values, static_cast<std::uint64_t>(n) * sizeof(T));
}

// Owns a block of n values taken from a list's allocator until it is handed over: gives it back on
// every other path out of the scope.
template <class T>
class ListBlock {
public:
  // The list is held by reference and its allocator is used in the destructor, so the list must
  // outlive this object. The block must come from that same allocator.
  ListBlock(const ZovKSRModelArgumentList& list, T* values, std::int64_t n) : list_(list), values_(values), n_(n) {}
  // A copy would own the same block, and both destructors would give it back.
  ListBlock(const ListBlock&) = delete;
  ListBlock& operator=(const ListBlock&) = delete;
  // After handOver the pointer is null and giveBack does nothing, so this runs without harm on the
  // successful path as well.
  ~ListBlock() { list_.giveBack(values_, static_cast<std::uint64_t>(n_) * sizeof(T)); }
  T* get() const { return values_; }
  // From here on the caller must give the block back, with the same count, since the destructor no
  // longer knows the pointer.
  T* handOver() {
    T* values = values_;
    values_ = nullptr;
    return values;
  }

private:
  const ZovKSRModelArgumentList& list_;
  T* values_;
  std::int64_t n_;
};

// The value of a La constant referenced by an argument, when the argument is one.
bool constantValue(const ZovKSRModelArgument& a, double& value) {
  // The operation code is tested before the cast, which is valid for constants alone. On false,
  // value is left as it was, so callers must not read it then.
  if (a.kind != ZovKSRModelArgument::Object || !a.object || a.object->getOpCode() != ZovLaOp_Constant) return false;
  value = static_cast<const ZovLaConstant*>(a.object)->getValue();
  return true;
}

// The most integers an array literal expands to: beyond it the allocation fails anyway.
constexpr std::uint64_t MaxLiteralValues = std::uint64_t{1} << 40;

}  // namespace

// On success the caller owns a block of count_ pointers taken from the list's allocator. An empty
// list succeeds with objects null, so success must be read from the result and not from the
// pointer. On failure objects is null and nothing is left to free.
bool ZovKSRModelArgumentList::collectObjects(ZovLaModel* model, int elementType, const char* function,
                                             ZovLaObject**& objects) const {
  objects = nullptr;
  ZovMessageManager* diagnostics = model->getDiagnostics();
  // Ranges are refused before the block is taken, since each argument fills exactly the slot of
  // its own index.
  if (!checkNoRanges(diagnostics, function)) return false;
  ListBlock<ZovLaObject*> block(*this, allocateValues<ZovLaObject*>(allocator_, count_), count_);
  for (std::int64_t i = 0; i < count_; ++i) {
    // References and numbers are turned into objects; the other kinds give a null element by their
    // kind alone and end in the type message below, the same as an object whose type does not
    // promote to the element type.
    const ZovKSRModelArgument& a = arguments_[i];
    ZovLaObject* element =
        a.kind == ZovKSRModelArgument::Object || a.kind == ZovKSRModelArgument::Number ? a.toObject(model) : nullptr;
    if (element && ZovLaTypePromotes(element->getTypeCode(), elementType)) {
      block.get()[i] = element;
      continue;
    }
    // The message names the type of the object when there is one, and otherwise the kind of the
    // argument, for instance "Pair".
    const char* given = element ? ZovLaTypeNames[element->getTypeCode()] : a.typeName();
    // Positions in messages count from 1, so a fault in arguments_[0] is reported as element 1.
    if (diagnostics) diagnostics->report<37>(a.location, i + 1, function, given, ZovLaTypeNames[elementType]);
    return false;
  }
  // The block is released from its guard after the last slot is filled. Each earlier return leaves
  // it with the guard, which gives it back.
  objects = block.handOver();
  return true;
}

// Works as collectObjects does, with one double per argument: the caller owns the block on
// success, an empty list succeeds with null, and a failure leaves values null. Numbers are copied,
// and references are accepted when they point to a constant.
bool ZovKSRModelArgumentList::collectFloats(ZovLaModel* model, const char* function, double*& values) const {
  values = nullptr;
  ZovMessageManager* diagnostics = model->getDiagnostics();
  if (!checkNoRanges(diagnostics, function)) return false;
  ListBlock<double> block(*this, allocateValues<double>(allocator_, count_), count_);
  for (std::int64_t i = 0; i < count_; ++i) {
    const ZovKSRModelArgument& a = arguments_[i];
    if (a.kind == ZovKSRModelArgument::Number) {
      block.get()[i] = a.number;
      continue;
    }
    // The slot is filled in place by constantValue. When that fails the slot stays unset, which
    // does no harm because the return below gives the whole block back.
    if (constantValue(a, block.get()[i])) continue;
    if (diagnostics) diagnostics->report<25>(a.location);
    return false;
  }
  values = block.handOver();
  return true;
}

// Works in two passes, the first checking and counting, the second filling a block of exactly that
// size. The arguments 1, 3..5, 9..8 count 1 + 3 + 0 = 4 and give 1, 3, 4, 5. The caller owns the
// block and must free it with count, which can differ from the number of arguments.
bool ZovKSRModelArgumentList::collectIntegers(ZovLaModel* model, const char* function, std::int64_t*& values,
                                              std::int64_t& count) const {
  values = nullptr;
  count = 0;
  ZovMessageManager* diagnostics = model->getDiagnostics();
  std::uint64_t total = 0;
  for (const ZovKSRModelArgument& a : *this) {
    double value = 0;
    bool fits = false;
    if (a.kind == ZovKSRModelArgument::Range) {
      // A range whose ends are reversed stands for no values; it is passed over without a message
      // and adds nothing to the total.
      if (a.high < a.low) continue;
      // The subtraction is done unsigned because the signed one can overflow: from INT64_MIN to
      // INT64_MAX the span is 2^64 - 1, which fits here.
      std::uint64_t span = static_cast<std::uint64_t>(a.high) - static_cast<std::uint64_t>(a.low);
      // The span is tested by itself first, so that a span near 2^64 cannot wrap the sum in the
      // second test. The limit itself is allowed: 0..2^40-1 has span 2^40 - 1, and with a total of
      // 0 the sum is 2^40, which passes.
      if (span >= MaxLiteralValues || total + span + 1 > MaxLiteralValues) ZovLaThrowNoMemory();
      total += span + 1;
      continue;
    }
    // A number must be a whole value, and so must a referenced constant: 4 and a constant 4.0
    // pass, 4.5 is refused and not rounded.
    if (a.kind == ZovKSRModelArgument::Number)
      fits = ZovLaIsIntegral(a.number);
    else
      fits = constantValue(a, value) && ZovLaIsIntegral(value);
    // Nothing has been allocated at this stage, so the early return has no block to give back.
    if (!fits) {
      if (diagnostics) diagnostics->report<23>(a.location, function);
      return false;
    }
    ++total;
  }
  count = static_cast<std::int64_t>(total);
  // With a total of 0, as for an empty list or for 9..8 alone, this is null and the result is
  // still true; the filling pass then writes nothing.
  values = allocateValues<std::int64_t>(allocator_, count);
  // The second pass must accept the same arguments as the first and expand them the same way,
  // otherwise k would not end at count. A change to one pass needs the matching change in the
  // other.
  std::int64_t k = 0;
  for (const ZovKSRModelArgument& a : *this) {
    double value = 0;
    if (a.kind == ZovKSRModelArgument::Range) {
      for (std::int64_t v = a.low; v <= a.high; ++v) {
        values[k++] = v;
        if (v == a.high) break;  // a range ending at the largest integer
      }
    } else if (a.kind == ZovKSRModelArgument::Number) {
      // The first pass has established that the value is whole, so truncation changes the type and
      // loses no fraction.
      values[k++] = ZovLaTruncate(a.number);
    } else if (constantValue(a, value)) {
      values[k++] = ZovLaTruncate(value);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// One build

namespace {

// The call under construction: where it stands, its record and arguments, and the parameters of a
// fixed signature as the record's body reads them (a operands, i truncated integers, x numbers;
// indexed from 0 by signature position).
struct Call {
  // The four references are not copies: the record, location, model and list must outlive this
  // object, which build keeps on its stack for one call.
  const ZovLaTableRecord& record;
  const ZovLaLocation& location;
  ZovLaModel& model;
  const ZovKSRModelArgumentList& arguments;
  // The three arrays share the signature position as index; they are not packed by kind. A
  // signature of operand, integer, float is read as a[0], i[1], x[2]. A position with no operand
  // stays null here, so a body that reads the wrong array gets null or 0 and no error.
  ZovLaObject* a[ZovLaTableRecord::MaxParams] = {};
  // Filled for float parameters as well, with the truncated number, because fetchParameters stores
  // both readings of each plain parameter.
  std::int64_t i[ZovLaTableRecord::MaxParams] = {};
  double x[ZovLaTableRecord::MaxParams] = {};

  ZovLaModel* m() const { return &model; }
  ZovMessageManager* diagnostics() const { return model.getDiagnostics(); }
  // One body can serve many records: the record's sub-kind tells the maker which of them was
  // called.
  int code() const { return static_cast<int>(record.subKind); }
  std::int64_t count() const { return arguments.getCount(); }
  const ZovKSRModelArgument& operator[](std::int64_t k) const { return arguments[k]; }
};

using Body = ZovLaObject* (*)(Call& c);

// The parameter types whose arguments are arrays, taken as they are given rather than as operands.
constexpr bool isArrayType(int type) {
  // A type listed here changes how fetchParameters reads the argument: the referenced object is
  // taken as given, and a number yields no array. A new array type has to be added here, or its
  // argument goes through toObject and skips normaliseArray.
  switch (type) {
    case ZovLaType_IntExprArray:
    case ZovLaType_FloatExprArray:
    case ZovLaType_IntervalVarArray:
    case ZovLaType_IntVarArray:
    case ZovLaType_IntArray:
    case ZovLaType_FloatArray:
    case ZovLaType_SequenceVarArray:
    case ZovLaType_CumulAtomArray:
    case ZovLaType_IntValueSelectorArray:
    case ZovLaType_IntVarSelectorArray:
      return true;
    default:
      return false;
  }
}

// An expression-array parameter given an integer or float array gets an object array of constants;
// a float-array parameter given an integer array gets a float array; anything else is kept.
ZovLaObject* normaliseArray(ZovLaModel& model, int type, ZovLaObject* array) {
  // Null passes through so that fetchParameters can decide between reporting a required array and
  // accepting an omitted optional one.
  if (!array) return nullptr;
  int op = array->getOpCode();
  // The choice goes by the operation code of the object and the type of the parameter. An integer
  // array given to a float-expression parameter therefore becomes an array of constants, whereas
  // the same array given to a float-array parameter takes the next branch.
  if ((type == ZovLaType_IntExprArray || type == ZovLaType_FloatExprArray) &&
      (op == ZovLaOp_IntArray || op == ZovLaOp_FloatArray))
    return model.toConstantArray(array);
  if (type == ZovLaType_FloatArray && op == ZovLaOp_IntArray)
    return ZovLaFloatArray::makeFromIntArray(&model, static_cast<const ZovLaIntArray*>(array));
  return array;
}

// The range classes of plain integer parameters ("int" has none).
struct RangeClass {
  // Both bounds are inclusive. The word ties a row to the parameters it applies to.
  ZovLaParamWord word;
  std::int64_t low;
  std::int64_t high;
};
constexpr RangeClass RangeClasses[] = {
    {ZovLaParamWord::Sint, ZovLaTableRecord::SintMin, ZovLaTableRecord::SintMax},
    {ZovLaParamWord::Uint, ZovLaTableRecord::UintMin, ZovLaTableRecord::UintMax},
    {ZovLaParamWord::Bit, 0, 1},
};

// Reads c.i[j], so the truncated value must be stored before the call. The truncated value is what
// counts: for a Bit parameter, 1.5 becomes 1 and passes, while 2 is reported with the limits 0 and
// 1. The position in the message counts from 1.
bool checkRange(const Call& c, std::int64_t j, const ZovLaLocation& at) {
  for (const RangeClass& range : RangeClasses) {
    if (range.word != c.record.getWord(j)) continue;
    if (c.i[j] >= range.low && c.i[j] <= range.high) return true;
    if (ZovMessageManager* d = c.diagnostics()) d->report<16>(at, j + 1, c.record.name, range.low, range.high);
    return false;
  }
  // Reached for words without a row in the table, that is Int and Float.
  return true;
}

// The number an argument holds (0 for a reference or a range; a bare keyword reads as 0).
double numberOf(const ZovKSRModelArgument& a) {
  // For a pair or a triple this is the first component, as number holds it.
  return a.kind == ZovKSRModelArgument::Object || a.kind == ZovKSRModelArgument::Range ? 0 : a.number;
}

// Reads the parameters of a fixed signature in order. A required parameter without an argument is
// reported (error 14); so is a required operand whose argument gives no object (error 263, at the
// argument): the makers need their operands. Omitted optional parameters take their defaults.
bool fetchParameters(Call& c) {
  const ZovLaTableRecord& r = c.record;
  ZovMessageManager* d = c.diagnostics();
  // With this test passed, each position below minParams has an argument, and the loop meets a
  // missing argument at optional positions alone.
  if (c.count() < r.minParams) {
    if (d) d->report<14>(c.location, r.name, r.minParams);
    return false;
  }
  for (std::int64_t j = 0; j < r.maxParams; ++j) {
    const ZovKSRModelArgument* arg = j < c.count() ? &c[j] : nullptr;
    bool required = j < r.minParams;
    if (r.getWord(j) == ZovLaParamWord::Operand) {
      // An omitted optional operand stays null in c.a[j], and the makers receive that null.
      if (!arg) continue;
      int type = static_cast<int>(r.params[j].type);
      // A number, keyword or range at an array position gives null here, which is reported below
      // when the array is required.
      if (isArrayType(type))
        c.a[j] = normaliseArray(c.model, type, arg->kind == ZovKSRModelArgument::Object ? arg->object : nullptr);
      else
        c.a[j] = arg->toObject(c.m());
      // An optional operand whose argument gives no object counts as omitted. This matches
      // listBySignature, which writes a reference without an object to hold the place of a lacking
      // operand when a later argument follows.
      if (c.a[j] || !required) continue;
      if (d) d->report<263>(arg->location);
      return false;
    }
    // The defaults table starts at the first optional parameter, not at position 0: with minParams
    // 2, position 3 reads defaults[1]. A record without a table takes 0.
    double fallback = !required && r.defaults ? r.defaults[j - r.minParams] : 0;
    // Both readings are stored whatever the word is, so a body can take x for the number or i for
    // its truncated value.
    c.x[j] = arg ? numberOf(*arg) : fallback;
    c.i[j] = ZovLaTruncate(c.x[j]);
    // Defaults go through the range check too. They have no place in the text, so a fault in one
    // would be reported at the call.
    if (!checkRange(c, j, arg ? arg->location : c.location)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Bodies shared by the records of one maker shape

template <class C>
ZovLaObject* none(Call& c) {
  // The maker shapes below are instantiated per class, which gives each the plain function type
  // Body that the table stores. A class fits a shape when its make accepts exactly that argument
  // list.
  return C::make(c.m());
}
template <class C>
ZovLaObject* unary(Call& c) {
  return C::make(c.m(), c.a[0]);
}
template <class C>
ZovLaObject* binary(Call& c) {
  return C::make(c.m(), c.a[0], c.a[1]);
}
// Takes the same two operands as binary but goes through makeInOrder. A row must keep to the one
// its class is listed with, since the two are separate makers.
template <class C>
ZovLaObject* inOrder(Call& c) {
  return C::makeInOrder(c.m(), c.a[0], c.a[1]);
}
template <class C>
ZovLaObject* ternary(Call& c) {
  return C::make(c.m(), c.a[0], c.a[1], c.a[2]);
}
// (a1, a2, i3)
template <class C>
ZovLaObject* binaryInt(Call& c) {
  // The integer is read at index 2 because it is third in the signature; the two operands occupy 0
  // and 1.
  return C::make(c.m(), c.a[0], c.a[1], c.i[2]);
}
// (a1, x2, x3)
template <class C>
ZovLaObject* rangeOf(Call& c) {
  return C::make(c.m(), c.a[0], c.x[1], c.x[2]);
}
// The record's code alone, or before the operands.
template <class C>
ZovLaObject* byCode(Call& c) {
  return C::make(c.m(), c.code());
}
template <class C>
ZovLaObject* codeBinary(Call& c) {
  // The sub-kind goes first and is what separates records sharing a class: before1, next1 and
  // previous1, for example, differ in nothing else in their rows.
  return C::make(c.m(), c.code(), c.a[0], c.a[1]);
}
template <class C>
ZovLaObject* codeTernary(Call& c) {
  return C::make(c.m(), c.code(), c.a[0], c.a[1], c.a[2]);
}
template <class C>
ZovLaObject* codeUnaryInt(Call& c) {
  return C::make(c.m(), c.code(), c.a[0], c.i[1]);
}
template <class C>
ZovLaObject* codeUnaryTwoInts(Call& c) {
  return C::make(c.m(), c.code(), c.a[0], c.i[1], c.i[2]);
}
template <class C>
ZovLaObject* codeBinaryTwoInts(Call& c) {
  // Two operands at 0 and 1 push the integers to positions 2 and 3; codeUnaryTwoInts, with one
  // operand, finds its own at 1 and 2.
  return C::make(c.m(), c.code(), c.a[0], c.a[1], c.i[2], c.i[3]);
}
template <class C>
ZovLaObject* codeBinaryInt(Call& c) {
  return C::make(c.m(), c.code(), c.a[0], c.a[1], c.i[2]);
}
// The selectors with a float: (x1, a2) and (a1, x2).
template <class C>
ZovLaObject* leadingValue(Call& c) {
  // The number stands first in the signature, so it is x[0] and the operand is a[1]. trailingValue
  // has them the other way round, a[0] and x[1], and uses a different maker.
  return C::makeWithMinimum(c.m(), c.code(), c.x[0], c.a[1]);
}
template <class C>
ZovLaObject* trailingValue(Call& c) {
  return C::makeWithTolerance(c.m(), c.code(), c.a[0], c.x[1]);
}
template <class C>
ZovLaObject* selectWithInt(Call& c) {
  // No record code is passed here: the integer comes from the call itself. The order of operand,
  // integer, number is the one in which listSubKindSelector writes these selectors, so a printed
  // call can be read back.
  return C::make(c.m(), c.a[0], c.i[1], c.x[2]);
}
// Objectives: the record's code over the criteria (a single expression or an array).
ZovLaObject* objective(Call& c) { return ZovLaObjective::make(c.m(), c.code(), c.a[0]); }
// Variable cumul atoms: the form is half the sub-kind; one height or two.
ZovLaObject* atomOneHeight(Call& c) { return ZovLaVarCumulAtom::make(c.m(), c.code() / 2, c.a[0], c.i[1], c.i[1]); }
// The division is an integer one, so codes 4 and 5 would both give form 2. The heights come from
// positions 1 and 2, where atomOneHeight passes position 1 twice.
ZovLaObject* atomTwoHeights(Call& c) { return ZovLaVarCumulAtom::make(c.m(), c.code() / 2, c.a[0], c.i[1], c.i[2]); }

// Scalar products: the coefficients first, of an integer or a float array.
ZovLaObject* scalProd(Call& c, ZovLaObject* coefficients, ZovLaObject* expressions) {
  // Both operands are tested before the operation code is read, as a null operand can reach a body
  // when its parameter is optional.
  if (!coefficients || !expressions) return nullptr;
  // The cast selects the overload of makeScalProd, so the operation code must be checked first for
  // it to be valid.
  if (coefficients->getOpCode() == ZovLaOp_IntArray)
    return c.model.makeScalProd(static_cast<ZovLaIntArray*>(coefficients), expressions);
  if (coefficients->getOpCode() == ZovLaOp_FloatArray)
    return c.model.makeScalProd(static_cast<ZovLaFloatArray*>(coefficients), expressions);
  return nullptr;
}

// State conditions over an interval variable and over a fixed window.
ZovLaObject* stateOnInterval(Call& c, bool valueGiven, bool constant, std::int64_t min, std::int64_t max,
                             std::int64_t startAligned, std::int64_t endAligned) {
  // The alignment parameters arrive as integers and any value other than 0 means true. The
  // condition's interval is an operand, a[1], so the plain parameters of these records start at
  // position 2.
  return ZovLaStateCondition::make(c.m(), c.a[0], c.a[1], valueGiven, constant, min, max, startAligned != 0,
                                   endAligned != 0);
}
ZovLaObject* stateOnWindow(Call& c, bool valueGiven, bool constant, std::int64_t min, std::int64_t max,
                           std::int64_t startAligned, std::int64_t endAligned) {
  // The window takes two integers, i[1] and i[2], where the interval form has one operand, so each
  // later parameter sits one position further on: alwaysConstant1 reads its alignments at 2 and 3,
  // alwaysConstant2 at 3 and 4.
  return ZovLaStateCondition::makeForState(c.m(), c.a[0], c.i[1], c.i[2], valueGiven, constant, min, max,
                                           startAligned != 0, endAligned != 0);
}

// ---------------------------------------------------------------------------------------------
// Literals and declarations

// Array literals of objects, through the maker of the record's array.
using ArrayMaker = ZovLaObject* (*)(ZovLaModel& model, std::int64_t n, ZovLaObject* const* objects);

// The maker is a template argument and not a parameter, so each instance is an ordinary function
// that fits the table of bodies.
template <ArrayMaker make>
ZovLaObject* objectLiteral(Call& c) {
  ZovLaObject** objects = nullptr;
  if (!c.arguments.collectObjects(c.m(), c.record.elementType, c.record.name, objects)) return nullptr;
  // The guard takes over the block that collectObjects handed out and gives it back once the maker
  // has returned or thrown. An array made here must therefore not keep the pointer. c.count() is
  // the right size, as each argument fills one slot.
  ListBlock<ZovLaObject*> block(c.arguments, objects, c.count());
  return make(c.model, c.count(), objects);
}
// These small adapters bring static makers and model methods to the one signature ArrayMaker asks
// for.
ZovLaObject* makeExprArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return ZovLaObjectArray::make(&m, n, o);
}
ZovLaObject* makeFloatExprArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) { return m.makeArray(n, o); }
ZovLaObject* makeIntervalVarArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return ZovLaIntervalVarArray::make(&m, n, o);
}
ZovLaObject* makeSequenceVarArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return m.makeSequenceVarArray(n, o);
}
ZovLaObject* makeCumulAtomArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return m.makeCumulAtomArray(n, o);
}
ZovLaObject* makeVarSelectorArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return m.makeVarSelectorArray(n, o);
}
ZovLaObject* makeValueSelectorArray(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) {
  return m.makeValueSelectorArray(n, o);
}
ZovLaObject* makeTupleSet(ZovLaModel& m, std::int64_t n, ZovLaObject* const* o) { return m.makeTupleSet(n, o); }

// The length is the n that collectIntegers counted and not c.count(): [1, 3..5] has two arguments
// and four values. Using the argument count would cut the array short and give back the block with
// a wrong size.
ZovLaObject* intArrayLiteral(Call& c) {
  std::int64_t* values = nullptr;
  std::int64_t n = 0;
  if (!c.arguments.collectIntegers(c.m(), "intArray", values, n)) return nullptr;
  ListBlock<std::int64_t> block(c.arguments, values, n);
  return ZovLaIntArray::make(c.m(), n, values);
}

// One value per argument is certain here, since collectFloats refuses ranges, so c.count() serves
// as the length of the array and as the size of the block.
ZovLaObject* floatArrayLiteral(Call& c) {
  double* values = nullptr;
  if (!c.arguments.collectFloats(c.m(), "floatArray", values)) return nullptr;
  ListBlock<double> block(c.arguments, values, c.count());
  return ZovLaFloatArray::make(c.m(), c.count(), values);
}

// What the declaration builds read: the model, the function named in their messages, where the
// call stands and its arguments.
struct Declaration {
  // Holds no record, because the public build functions at the end are called with a function name
  // alone. The declaration builds can therefore not read a sub-kind or a parameter table.
  ZovLaModel& model;
  const char* function;
  const ZovLaLocation& location;
  const ZovKSRModelArgumentList& arguments;

  ZovLaModel* m() const { return &model; }
  ZovMessageManager* diagnostics() const { return model.getDiagnostics(); }
  std::int64_t count() const { return arguments.getCount(); }
  const ZovKSRModelArgument& operator[](std::int64_t k) const { return arguments[k]; }
};

// Integer variables: one range, or the listed values (ranges expanded); after a value fault the
// variable is made with an empty domain all the same.
ZovLaObject* intVar(const Declaration& c, bool auxiliary) {
  // The flag changes the route and nothing else: an auxiliary variable is made directly, any other
  // is added through the model, both with the same bounds and values.
  auto make = [&](std::int64_t lo, std::int64_t hi, std::int64_t n, const std::int64_t* values) -> ZovLaObject* {
    if (auxiliary) return ZovLaIntVar::make(c.m(), lo, hi, n, values);
    return c.model.addIntVar(lo, hi, n, values);
  };
  // Names and pairs are refused with a null result before any value is read. Later value faults
  // give a variable instead, so the order of these tests decides what the caller receives.
  if (!c.arguments.checkUnnamed(c.diagnostics(), c.function)) return nullptr;
  if (!c.arguments.checkNoPairs(c.diagnostics())) return nullptr;
  // A lone range is passed on as two bounds without being expanded. So 0..2^41 is accepted here,
  // although collectIntegers would find it beyond MaxLiteralValues and throw. Two ranges, or a
  // range beside a number, do go through the expansion.
  if (c.count() == 1 && c[0].kind == ZovKSRModelArgument::Range) return make(c[0].low, c[0].high, 0, nullptr);
  std::int64_t* values = nullptr;
  std::int64_t n = 0;
  // The bounds 1 and 0 are the empty domain. A caller cannot see from the result that values were
  // faulty, since it is not null; the fault is known from the message.
  if (!c.arguments.collectIntegers(c.m(), "intVar", values, n)) return make(1, 0, 0, nullptr);
  // The bounds start crossed so that the first value sets both. The values 4, 1, 7 take lo through
  // 4, 1, 1 and hi through 4, 4, 7, and the variable is made with 1, 7 and the three values. With
  // no values the bounds stay crossed.
  std::int64_t lo = INT64_MAX;
  std::int64_t hi = INT64_MIN;
  for (std::int64_t k = 0; k < n; ++k) {
    lo = std::min(lo, values[k]);
    hi = std::max(hi, values[k]);
  }
  // The makers are not given the location, so the model is told it before they run.
  c.model.setCurrentLocation(c.location);
  // Owns the values from here, so they go back to the allocator after the variable is made, also
  // when the maker throws. The variable must not hold on to this block.
  ListBlock<std::int64_t> block(c.arguments, values, n);
  return make(lo, hi, n, values);
}

// The bounds have been read, or replaced by their defaults, by fetchParameters. The two float
// variants differ as the integer ones do: this one is added through the model and the next is made
// directly.
ZovLaObject* floatVar(Call& c) { return c.model.addFloatVar(c.x[0], c.x[1]); }
ZovLaObject* auxiliaryFloatVar(Call& c) { return ZovLaFloatVar::make(c.m(), c.x[0], c.x[1]); }

// Interval variables: every argument named, each at most once.
struct IntervalRanges {
  // Four pairs of low and high, at slots 0, 2, 4 and 6. A range the call does not name keeps 0 to
  // ZovLaIntervalMax.
  std::int64_t bounds[8] = {0, ZovLaIntervalMax, 0, ZovLaIntervalMax, 0, ZovLaIntervalMax, 0, ZovLaIntervalMax};
};
struct RangeName {
  const char* name;
  int slot;  // start 0, end 2, size 4, length 6
  // The least value either end may take. The upper limit is ZovLaIntervalMax for all four ranges
  // and has no field.
  std::int64_t low;
};
// Start and end may go down to ZovLaIntervalMin, size and length stop at 0. As an unnamed start
// begins at 0, a start below zero has to be asked for by name.
constexpr RangeName IntervalRangeNames[] = {
    {"start", 0, ZovLaIntervalMin}, {"end", 2, ZovLaIntervalMin}, {"size", 4, 0}, {"length", 6, 0}};

// A bare keyword counts as the value 0, in line with numberOf. Pairs, triples and ranges fail, as
// constantValue accepts references alone. On false, value may hold a number that is not whole and
// must not be used.
bool isIntegralArgument(const ZovKSRModelArgument& a, double& value) {
  if (a.kind == ZovKSRModelArgument::Number || a.kind == ZovKSRModelArgument::Keyword) {
    value = a.kind == ZovKSRModelArgument::Number ? a.number : 0;
    return ZovLaIsIntegral(value);
  }
  return constantValue(a, value) && ZovLaIsIntegral(value);
}

// Runs in stages that depend on each other: pairs are refused, then unnamed arguments, then
// repeated names, and the main loop sorts what is left by name. The first fault ends the build
// with one message and null. Arguments may come in any order, since the values are gathered first
// and passed to the maker at the end.
ZovLaObject* intervalVar(const Declaration& c) {
  ZovMessageManager* d = c.diagnostics();
  const char* function = c.function;
  if (!c.arguments.checkNoPairs(d)) return nullptr;
  for (const ZovKSRModelArgument& a : c.arguments) {
    // Each name is compared with strcmp from here on, which must not be given a null pointer, so
    // this loop has to come first.
    if (a.name) continue;
    if (d) d->report<28>(a.location, function);
    return nullptr;
  }
  // Compares each pair of arguments once and reports the later one: for start, end, start the
  // match is k = 0 and l = 2, and the message points at the third argument. The main loop relies
  // on this, as a repeated name would overwrite the earlier value.
  for (std::int64_t k = 0; k < c.count(); ++k)
    for (std::int64_t l = k + 1; l < c.count(); ++l) {
      if (std::strcmp(c[k].name, c[l].name) != 0) continue;
      if (d) d->report<29>(c[l].location, c[l].name);
      return nullptr;
    }
  IntervalRanges ranges;
  // Without any presence word the interval is present. The two flags are read together: present is
  // true and false, optional is false and true, absent is false and false.
  bool present = true;
  bool optional = false;
  bool presenceGiven = false;
  ZovLaObject* intensity = nullptr;
  // The default is the value that listIntervalVar leaves out when writing, so a call printed
  // without a granularity reads back with the same one.
  std::int64_t granularity = 100;
  for (const ZovKSRModelArgument& a : c.arguments) {
    const char* name = a.name;
    if (!std::strcmp(name, "present") || !std::strcmp(name, "absent") || !std::strcmp(name, "optional")) {
      // A word given twice has been caught by the name test, so this is for two different ones,
      // such as absent together with optional.
      if (presenceGiven) {
        if (d) d->report<30>(a.location);
        return nullptr;
      }
      // The presence words stand alone; one that carries a value is refused, whatever the value.
      if (a.kind != ZovKSRModelArgument::Keyword) {
        if (d) d->report<31>(a.location, name);
        return nullptr;
      }
      presenceGiven = true;
      present = !std::strcmp(name, "present");
      optional = !std::strcmp(name, "optional");
      continue;
    }
    // Stays null when the name is none of the four, and the tests further down then get their
    // turn.
    const RangeName* range = nullptr;
    for (const RangeName& r : IntervalRangeNames)
      if (!std::strcmp(name, r.name)) range = &r;
    if (range) {
      std::int64_t lo = 0;
      std::int64_t hi = 0;
      double value = 0;
      if (a.kind == ZovKSRModelArgument::Range) {
        lo = a.low;
        hi = a.high;
      } else if (a.kind != ZovKSRModelArgument::Object && isIntegralArgument(a, value)) {
        // A single value fixes both ends, so size given as 5 puts 5 in slots 4 and 5. A reference
        // to a constant does not get this far, because the kind test above shuts objects out,
        // whereas granularity accepts one.
        lo = hi = ZovLaTruncate(value);
      } else {
        if (d) d->report<33>(a.location, name);
        return nullptr;
      }
      // Each end is compared with both limits. The message gives the limits of the named range, so
      // a length below zero is reported with 0 as its minimum.
      if (lo < range->low || lo > ZovLaIntervalMax || hi < range->low || hi > ZovLaIntervalMax) {
        if (d) d->report<19>(a.location, name, range->low, ZovLaIntervalMax);
        return nullptr;
      }
      // The high end sits right after the low one: end given as 3..9 writes 3 to slot 2 and 9 to
      // slot 3.
      ranges.bounds[range->slot] = lo;
      ranges.bounds[range->slot + 1] = hi;
      continue;
    }
    if (!std::strcmp(name, "intensity")) {
      // The operation code is checked as well as the kind, so a reference to any object other than
      // a step function is refused.
      if (a.kind != ZovKSRModelArgument::Object || !a.object || a.object->getOpCode() != ZovLaOp_StepFunction) {
        if (d) d->report<20>(a.location, name);
        return nullptr;
      }
      intensity = a.object;
      continue;
    }
    if (!std::strcmp(name, "granularity")) {
      double value = 0;
      // Unlike the four ranges, this goes to isIntegralArgument for any kind, so a referenced
      // constant with a whole value is accepted too.
      if (!isIntegralArgument(a, value)) {
        if (d) d->report<15>(a.location, name);
        return nullptr;
      }
      if (value < 0) {
        if (d) d->report<19>(a.location, name, std::int64_t{0}, std::int64_t{INT64_MAX});
        return nullptr;
      }
      granularity = ZovLaTruncate(value);
      continue;
    }
    // Reached by unknown names alone, since each branch for a known name ends in continue or
    // return. A new name needs its own branch above this line.
    if (d) d->report<32>(a.location, function, name);
    return nullptr;
  }
  // The slots are passed in the order start, end, size, length. Size comes before length here,
  // while listIntervalVar prints length first; as arguments are matched by name, the difference
  // does not matter.
  const std::int64_t* b = ranges.bounds;
  c.model.setCurrentLocation(c.location);
  return ZovLaIntervalVar::make(c.m(), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], present, optional, intensity,
                                granularity);
}

// A component of a pair: reported (46) unless an integer value; then (17) unless within [low, high].
bool isIntegralComponent(const Declaration& c, double value, const ZovLaLocation& at) {
  // Kept apart from the range test because the callers truncate in between: the value must be
  // known to be whole before it is turned into an integer and compared.
  if (ZovLaIsIntegral(value)) return true;
  if (ZovMessageManager* d = c.diagnostics()) d->report<46>(at);
  return false;
}
// Both limits are allowed values. The message carries the value beside the limits.
bool isWithin(const Declaration& c, std::int64_t value, const ZovLaLocation& at, std::int64_t low, std::int64_t high) {
  if (value >= low && value <= high) return true;
  if (ZovMessageManager* d = c.diagnostics()) d->report<17>(at, value, low, high);
  return false;
}

// Tells by kind alone whether number and second may be read as the two components. The function
// name is part of the message because interval arrays and step functions share this test.
bool isPair(const Declaration& c, const ZovKSRModelArgument& a) {
  if (a.kind == ZovKSRModelArgument::Pair) return true;
  if (ZovMessageManager* d = c.diagnostics()) d->report<45>(a.location, c.function);
  return false;
}

// Owns a block of the model's storage until the end of the scope.
template <class T>
struct ModelBlock {
  // Takes its storage from the model and has no way to hand it over, unlike ListBlock: it is meant
  // for working arrays that end with the build.
  ZovLaModel* model;
  std::int64_t n;
  T* values;
  ModelBlock(ZovLaModel* m, std::int64_t count) : model(m), n(count), values(allocateValues<T>(m, count)) {}
  ModelBlock(const ModelBlock&) = delete;
  ModelBlock& operator=(const ModelBlock&) = delete;
  // Also runs on the returns in the middle of a loop, when the block is partly filled. The makers
  // that receive values must therefore not keep the pointer.
  ~ModelBlock() { freeValues(model, values, n); }
};

// Stores the pairs flat as start, end, start, end, hence two values for each argument. The
// intervals must come in order without overlapping, but may touch: (1,3), (3,5) gives 1, 3, 3, 5,
// while (1,3), (2,5) is refused because 2 lies below the previous end 3.
ZovLaObject* intervalArray(const Declaration& c) {
  ModelBlock<std::int64_t> pairs{c.m(), 2 * c.count()};
  // Starts next to the smallest integer, so the first interval has no predecessor to collide with.
  std::int64_t previous = -INT64_MAX;
  for (std::int64_t k = 0; k < c.count(); ++k) {
    const ZovKSRModelArgument& a = c[k];
    if (!isPair(c, a)) return nullptr;
    // Each component is checked with its own location, so the message points at the half of the
    // pair that is wrong.
    if (!isIntegralComponent(c, a.number, a.location) || !isIntegralComponent(c, a.second, a.secondLocation))
      return nullptr;
    std::int64_t start = ZovLaTruncate(a.number);
    std::int64_t end = ZovLaTruncate(a.second);
    if (!isWithin(c, start, a.location, ZovLaIntervalMin, ZovLaIntervalMax) ||
        !isWithin(c, end, a.secondLocation, ZovLaIntervalMin, ZovLaIntervalMax))
      return nullptr;
    ZovMessageManager* d = c.diagnostics();
    // Equal ends pass this test; a start beyond its own end does not.
    if (start > end) {
      if (d) d->report<127>(a.location, start, end);
      return nullptr;
    }
    if (start < previous) {
      if (d) d->report<126>(a.location, previous, start);
      return nullptr;
    }
    // The end is remembered and not the start, which is what makes the order test above reject
    // overlaps as well as wrong order.
    previous = end;
    pairs.values[2 * k] = start;
    pairs.values[2 * k + 1] = end;
  }
  c.model.setCurrentLocation(c.location);
  // The count is the number of pairs, half the number of values in the block.
  return ZovLaIntervalArray::make(c.m(), c.count(), pairs.values);
}

// Reads pairs of position and value into two parallel arrays. Positions must rise strictly, so
// (0,1), (0,2) is refused, and values must not be negative.
ZovLaObject* stepFunction(const Declaration& c) {
  // No pairs is a valid function, made without any arrays.
  if (c.count() == 0) return ZovLaStepFunction::make(c.m(), 0, nullptr, nullptr);
  ModelBlock<std::int64_t> xs{c.m(), c.count()};
  ModelBlock<std::int64_t> values{c.m(), c.count()};
  std::int64_t previous = -INT64_MAX;
  for (std::int64_t k = 0; k < c.count(); ++k) {
    const ZovKSRModelArgument& a = c[k];
    if (!isPair(c, a)) return nullptr;
    if (!isIntegralComponent(c, a.number, a.location)) return nullptr;
    // The position is fully checked before the value is looked at, so with both wrong the message
    // is about the position.
    std::int64_t x = ZovLaTruncate(a.number);
    if (!isWithin(c, x, a.location, ZovLaIntervalMin, ZovLaIntervalMax)) return nullptr;
    if (!isIntegralComponent(c, a.second, a.secondLocation)) return nullptr;
    std::int64_t value = ZovLaTruncate(a.second);
    if (!isWithin(c, value, a.secondLocation, 0, INT64_MAX)) return nullptr;
    // Equality is a fault here, unlike in intervalArray where a start may equal the previous end:
    // two steps at one position would leave its value ambiguous.
    if (x <= previous) {
      if (ZovMessageManager* d = c.diagnostics()) d->report<47>(a.location, c.function, previous, x);
      return nullptr;
    }
    previous = x;
    xs.values[k] = x;
    values.values[k] = value;
  }
  // Set after the last check, just before the maker that may need it.
  c.model.setCurrentLocation(c.location);
  return ZovLaStepFunction::make(c.m(), c.count(), xs.values, values.values);
}

// A number as printf's "%f" writes it (six decimals).
class FixedSix : public ZovFormatter {
public:
  // Keeps the value itself, so the text is made when a message asks for it.
  explicit FixedSix(double value) : value_(value) {}
  void print(std::ostream& os) const override {
    // Large enough for any finite double: the greatest has 309 digits before the point, and with a
    // sign, the point and six decimals that makes 317 characters plus the terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value_);
    os << text;
  }

private:
  double value_;
};

// The first argument is the pair (slope, value) of the first segment; each further one the triple
// (x, value, slope) of a segment starting at x.
ZovLaObject* segmentedFunction(const Declaration& c) {
  ZovMessageManager* d = c.diagnostics();
  const char* function = c.function;
  // This signature does not pass through fetchParameters, which would report a missing argument
  // for a fixed one, so the test for at least one is made here with the same message number.
  if (c.count() == 0) {
    if (d) d->report<14>(c.location, function, std::int64_t{1});
    return nullptr;
  }
  const ZovKSRModelArgument& first = c[0];
  if (first.kind != ZovKSRModelArgument::Pair) {
    if (d) d->report<49>(first.location, std::int64_t{1}, function);
    return nullptr;
  }
  // The pair holds slope before value, whereas the triples hold value before slope.
  // listSegmentedFunction writes them in the same way, and the two must stay in step for a printed
  // function to read back.
  double slope = first.number;
  double value = first.second;
  if (c.count() == 1) {
    // A function of one segment must be constant: (0, 4) is accepted and (1, 4) is refused. There
    // are no breakpoints, hence the null arrays.
    if (slope == 0) return ZovLaSegmentedFunction::makeFromArrays(c.m(), 1, value, slope, nullptr, nullptr, nullptr);
    if (d) d->report<257>(first.location);
    return nullptr;
  }
  // The first segment has no start of its own, so there is one breakpoint fewer than there are
  // segments. The maker still gets the number of segments, c.count().
  std::int64_t n = c.count() - 1;
  ModelBlock<double> xs{c.m(), n};
  ModelBlock<double> values{c.m(), n};
  ModelBlock<double> slopes{c.m(), n};
  // The first breakpoint must lie strictly above ZovLaIntervalMin, and each later one strictly
  // above its predecessor.
  double previous = static_cast<double>(ZovLaIntervalMin);
  for (std::int64_t k = 1; k < c.count(); ++k) {
    const ZovKSRModelArgument& a = c[k];
    if (a.kind != ZovKSRModelArgument::Triple) {
      if (d) d->report<50>(a.location, k + 1, function);
      return nullptr;
    }
    if (a.number <= previous) {
      // The formatter prints a position of 2.5 as 2.500000.
      if (d) d->report<48>(a.location, function, FixedSix(previous), FixedSix(a.number));
      return nullptr;
    }
    previous = a.number;
    // The arrays start with the second argument, hence k - 1. For (0,4), (10,4,1), (20,14,0) the
    // first pair goes to slope 0 and value 4, xs is 10, 20, values is 4, 14, slopes is 1, 0, and
    // the maker is told 3 segments.
    xs.values[k - 1] = a.number;
    values.values[k - 1] = a.second;
    slopes.values[k - 1] = a.third;
  }
  c.model.setCurrentLocation(c.location);
  return ZovLaSegmentedFunction::makeFromArrays(c.m(), c.count(), value, slope, xs.values, values.values,
                                                slopes.values);
}

// Makes the matrix from the model alone and takes no data from the arguments. This fits the
// writer's side, where the argument list of a transition matrix is empty.
ZovLaObject* transitionMatrix(Call& c) {
  c.model.setCurrentLocation(c.location);
  return ZovLaTransitionMatrix::make(c.m());
}

// The custom records cannot be read back: their objects live in the user's program.
template <std::int64_t Message>
ZovLaObject* custom(Call& c) {
  // The message number is a template argument because report takes it as one, so each of these
  // records needs its own instance. The result is null in each case, with or without diagnostics.
  if (ZovMessageManager* d = c.diagnostics()) d->report<Message>(c.location);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The table of builds

struct BuildRow {
  int position;
  Body body;
};

// Pastes the record name to the prefix: Plus1 becomes ZovLaCatalogPos_Plus1, and a name with a
// leading underscore such as _min1 gives a double one, ZovLaCatalogPos__min1. A misspelt name
// therefore fails to compile.
#define ROW(cls, body) \
  { ZovLaCatalogPos_##cls, body }
// The lambda captures nothing, which is what lets it convert to the function pointer in the row.
// The expression reads the call through the name c.
#define LAMBDA(expression) [](Call& c) -> ZovLaObject* { return expression; }

constexpr BuildRow BuildRows[] = {
    // Literals and declarations.
    ROW(intVar1, LAMBDA(ZovLaCatalogRecord::buildIntVar(c.model, false, c.record.name, c.location, c.arguments))),
    ROW(_intVar1, LAMBDA(ZovLaCatalogRecord::buildIntVar(c.model, true, c.record.name, c.location, c.arguments))),
    ROW(floatVar1, &floatVar),
    ROW(_floatVar1, &auxiliaryFloatVar),
    ROW(intArray1, &intArrayLiteral),
    ROW(floatArray1, &floatArrayLiteral),
    ROW(tupleSet1, &objectLiteral<&makeTupleSet>),
    ROW(intExprArray1, &objectLiteral<&makeExprArray>),
    ROW(floatExprArray1, &objectLiteral<&makeFloatExprArray>),
    ROW(intVarSelectorArray1, &objectLiteral<&makeVarSelectorArray>),
    ROW(intValueSelectorArray1, &objectLiteral<&makeValueSelectorArray>),
    ROW(intervalVarArray1, &objectLiteral<&makeIntervalVarArray>),
    ROW(_cumulAtomArray1, &objectLiteral<&makeCumulAtomArray>),
    ROW(sequenceVarArray1, &objectLiteral<&makeSequenceVarArray>),
    ROW(Constant1, LAMBDA(ZovLaConstant::make(c.m(), static_cast<double>(c.i[0])))),
    ROW(Constant2, LAMBDA(ZovLaConstant::make(c.m(), c.x[0]))),
    ROW(true1, &none<ZovLaTrue>),
    ROW(false1, &none<ZovLaFalse>),
    ROW(exoticObject1, &none<ZovLaExoticObject>),
    ROW(intervalVar1, LAMBDA(ZovLaCatalogRecord::buildIntervalVar(c.model, c.record.name, c.location, c.arguments))),
    ROW(stepFunction1, LAMBDA(ZovLaCatalogRecord::buildStepFunction(c.model, c.record.name, c.location, c.arguments))),
    ROW(segmentedFunction1,
        LAMBDA(ZovLaCatalogRecord::buildSegmentedFunction(c.model, c.record.name, c.location, c.arguments))),
    ROW(transitionMatrix1, &transitionMatrix),
    ROW(_intervalArray1,
        LAMBDA(ZovLaCatalogRecord::buildIntervalArray(c.model, c.record.name, c.location, c.arguments))),
    ROW(sequenceVar1, LAMBDA(ZovLaSequenceVar::make(c.m(), c.a[0], c.a[1], 0))),
    ROW(stateFunction1, &unary<ZovLaStateFunction>),
    ROW(customConstraint1, &custom<135>),
    ROW(customVarEval1, &custom<205>),
    ROW(customValueEval1, &custom<206>),
    ROW(customVarChooser1, &custom<207>),
    ROW(customValueChooser1, &custom<208>),
    // Arithmetic, logic and comparisons.
    ROW(And1, &inOrder<ZovLaAnd>),
    ROW(Or1, &inOrder<ZovLaOr>),
    ROW(IfThen1, &binary<ZovLaIfThen>),
    ROW(Not1, &unary<ZovLaNot>),
    ROW(Equal1, &inOrder<ZovLaEqual>),
    ROW(Equal2, &inOrder<ZovLaEqual>),
    ROW(Diff1, &inOrder<ZovLaDiff>),
    ROW(Diff2, &inOrder<ZovLaDiff>),
    ROW(Greater1, &binary<ZovLaGreater>),
    ROW(Greater2, &binary<ZovLaGreater>),
    ROW(GreaterOrEqual1, &binary<ZovLaGreaterOrEqual>),
    ROW(GreaterOrEqual2, &binary<ZovLaGreaterOrEqual>),
    ROW(Less1, &binary<ZovLaLess>),
    ROW(Less2, &binary<ZovLaLess>),
    ROW(LessOrEqual1, &binary<ZovLaLessOrEqual>),
    ROW(LessOrEqual2, &binary<ZovLaLessOrEqual>),
    ROW(Plus1, &inOrder<ZovLaPlus>),
    ROW(Plus2, &inOrder<ZovLaPlus>),
    ROW(Plus3, &binary<ZovLaPlus>),
    ROW(Minus1, &binary<ZovLaMinus>),
    ROW(Minus2, &binary<ZovLaMinus>),
    ROW(Minus3, &binary<ZovLaMinus>),
    ROW(UnaryMinus1, &unary<ZovLaUnaryMinus>),
    ROW(UnaryMinus2, &unary<ZovLaUnaryMinus>),
    ROW(UnaryMinus3, &unary<ZovLaUnaryMinus>),
    ROW(Times1, &inOrder<ZovLaTimes>),
    ROW(Times2, &inOrder<ZovLaTimes>),
    ROW(IntDiv1, &binary<ZovLaIntDiv>),
    ROW(Mod1, &binary<ZovLaMod>),
    ROW(FloatDiv1, &binary<ZovLaFloatDiv>),
    ROW(Power1, &binary<ZovLaPower>),
    ROW(max1, &inOrder<ZovLaBinaryMax>),
    ROW(max3, &inOrder<ZovLaBinaryMax>),
    ROW(min1, &inOrder<ZovLaBinaryMin>),
    ROW(min3, &inOrder<ZovLaBinaryMin>),
    ROW(max2, &unary<ZovLaMax>),
    ROW(max4, &unary<ZovLaMax>),
    ROW(min2, &unary<ZovLaMin>),
    ROW(min4, &unary<ZovLaMin>),
    ROW(sum1, &unary<ZovLaSum>),
    ROW(sum2, &unary<ZovLaSum>),
    ROW(abs1, &unary<ZovLaAbs>),
    ROW(abs2, &unary<ZovLaAbs>),
    ROW(square1, &unary<ZovLaSquare>),
    ROW(square2, &unary<ZovLaSquare>),
    ROW(_ceil1, &unary<ZovLaCeil>),
    ROW(_floor1, &unary<ZovLaFloor>),
    ROW(_round1, &unary<ZovLaRound>),
    ROW(_trunc1, &unary<ZovLaTrunc>),
    ROW(_sgn1, &unary<ZovLaSgn>),
    ROW(_floatToInt1, &unary<ZovLaFloatToInt>),
    ROW(_distToInt1, &unary<ZovLaDistToInt>),
    ROW(_fract1, &unary<ZovLaFract>),
    ROW(exponent1, &unary<ZovLaExponent>),
    ROW(log1, &unary<ZovLaLog>),
    ROW(_distance1, &binary<ZovLaDistance>),
    ROW(_asymDistance1, &binary<ZovLaAsymDistance>),
    ROW(_eqAsymDistance1, &ternary<ZovLaEqAsymDistance>),
    ROW(_minDistance1, &binaryInt<ZovLaMinDistance>),
    ROW(_maxDistance1, &binaryInt<ZovLaMaxDistance>),
    ROW(allMinDistance1, LAMBDA(ZovLaAllMinDistance::make(c.m(), c.a[0], c.i[1]))),
    ROW(range1, &rangeOf<ZovLaRange>),
    ROW(range2, &rangeOf<ZovLaRange>),
    ROW(_notRange1, &rangeOf<ZovLaNotRange>),
    ROW(_conditional1, &ternary<ZovLaConditional>),
    ROW(_conditional2, &ternary<ZovLaConditional>),
    ROW(_piecewiseLinear1, &binary<ZovLaPiecewiseLinear>),
    ROW(slopePiecewiseLinear1, LAMBDA(ZovLaSlopePiecewiseLinear::make(c.m(), c.a[0], c.a[1], c.a[2], c.x[3], c.x[4]))),
    ROW(coordinatePiecewiseLinear1,
        LAMBDA(ZovLaCoordinatePiecewiseLinear::make(c.m(), c.a[0], c.x[1], c.a[2], c.a[3], c.x[4]))),
    ROW(standardDeviation1, LAMBDA(ZovLaStandardDeviation::make(c.m(), c.a[0], c.x[1], c.x[2]))),
    // Arrays, elements and global constraints.
    ROW(element1, &binary<ZovLaIntElement>),
    ROW(element2, &binary<ZovLaObjectElement>),
    ROW(element3, &binary<ZovLaFloatElement>),
    ROW(element4, &binary<ZovLaObjectElement>),
    ROW(allowedAssignments1, &binary<ZovLaIntMember>),
    ROW(member1, &binary<ZovLaIntMember>),
    ROW(forbiddenAssignments1, &binary<ZovLaNotMember>),
    ROW(notMember1, &binary<ZovLaNotMember>),
    ROW(allowedAssignments2, &binary<ZovLaAllowedAssignments>),
    ROW(forbiddenAssignments2, &binary<ZovLaForbiddenAssignments>),
    ROW(count1, LAMBDA(ZovLaCount::make(c.m(), c.a[0], c.i[1]))),
    ROW(count2, LAMBDA(ZovLaCount::make(c.m(), c.a[1], c.i[0]))),
    ROW(countDifferent1, &unary<ZovLaCountDifferent>),
    ROW(alldiff1, &unary<ZovLaAlldiff>),
    ROW(inverse1, &binary<ZovLaInverse>),
    ROW(lexicographic1, LAMBDA(c.model.makeLexicographic(c.a[0], c.a[1]))),
    ROW(strong1, &unary<ZovLaStrong>),
    ROW(_subCircuit1, &unary<ZovLaSubCircuit>),
    ROW(distribute1, LAMBDA(ZovLaDistribute::makeWithValues(c.m(), c.a[0], c.a[1], c.a[2]))),
    ROW(distribute2, &binary<ZovLaDistribute>),
    ROW(pack1, LAMBDA(ZovLaPack::make(c.m(), c.a[0], c.a[1], c.a[2], c.a[3]))),
    ROW(spread1, &ternary<ZovLaSpread>),
    ROW(sequence1, LAMBDA(ZovLaSequence::make(c.m(), c.i[0], c.i[1], c.i[2], c.a[3], c.a[4], c.a[5]))),
    ROW(abstraction1, LAMBDA(ZovLaAbstraction::make(c.m(), c.a[0], c.a[1], c.a[2], c.i[3]))),
    ROW(boolAbstraction1, &ternary<ZovLaBoolAbstraction>),
    ROW(equalOrEscape1, &binaryInt<ZovLaEqualOrEscape>),
    ROW(_tableElement1, &ternary<ZovLaTableElement>),
    ROW(_binarySPEqual1, &binaryInt<ZovLaBinarySPEqual>),
    ROW(scalProd1, LAMBDA(scalProd(c, c.a[0], c.a[1]))),
    ROW(scalProd2, LAMBDA(scalProd(c, c.a[1], c.a[0]))),
    ROW(scalProd3, LAMBDA(c.model.makeGeneralScalProd(c.a[0], c.a[1]))),
    ROW(scalProd6, LAMBDA(c.model.makeGeneralScalProd(c.a[0], c.a[1]))),
    ROW(scalProd4, LAMBDA(scalProd(c, c.a[0], c.a[1]))),
    ROW(scalProd5, LAMBDA(scalProd(c, c.a[1], c.a[0]))),
    // Intervals.
    ROW(startOf1, &codeUnaryInt<ZovLaIntervalExpr>),
    ROW(endOf1, &codeUnaryInt<ZovLaIntervalExpr>),
    ROW(lengthOf1, &codeUnaryInt<ZovLaIntervalExpr>),
    ROW(sizeOf1, &codeUnaryInt<ZovLaIntervalExpr>),
    ROW(_startModulo1, &codeUnaryTwoInts<ZovLaIntervalModuloExpr>),
    ROW(_endModulo1, &codeUnaryTwoInts<ZovLaIntervalModuloExpr>),
    ROW(_lengthModulo1, &codeUnaryTwoInts<ZovLaIntervalModuloExpr>),
    ROW(_sizeModulo1, &codeUnaryTwoInts<ZovLaIntervalModuloExpr>),
    ROW(startEval1, LAMBDA(ZovLaIntervalEval::make(c.m(), c.code(), c.a[0], c.a[1], c.x[2]))),
    ROW(endEval1, LAMBDA(ZovLaIntervalEval::make(c.m(), c.code(), c.a[0], c.a[1], c.x[2]))),
    ROW(lengthEval1, LAMBDA(ZovLaIntervalEval::make(c.m(), c.code(), c.a[0], c.a[1], c.x[2]))),
    ROW(sizeEval1, LAMBDA(ZovLaIntervalEval::make(c.m(), c.code(), c.a[0], c.a[1], c.x[2]))),
    ROW(presenceOf1, &unary<ZovLaIntervalPresence>),
    ROW(overlapLength1, LAMBDA(ZovLaOverlapLength::make(c.m(), c.a[0], c.a[1], c.i[2]))),
    ROW(overlapLength2, LAMBDA(ZovLaOverlapLength::makeWithRange(c.m(), c.a[0], c.i[1], c.i[2], c.i[3]))),
    ROW(endBeforeEnd1, &codeTernary<ZovLaPrecedence>),
    ROW(startBeforeEnd1, &codeTernary<ZovLaPrecedence>),
    ROW(endAtEnd1, &codeTernary<ZovLaPrecedence>),
    ROW(startAtEnd1, &codeTernary<ZovLaPrecedence>),
    ROW(endBeforeStart1, &codeTernary<ZovLaPrecedence>),
    ROW(startBeforeStart1, &codeTernary<ZovLaPrecedence>),
    ROW(endAtStart1, &codeTernary<ZovLaPrecedence>),
    ROW(startAtStart1, &codeTernary<ZovLaPrecedence>),
    ROW(_implies1, &codeBinary<ZovLaItvImplication>),
    ROW(_impliesNot1, &codeBinary<ZovLaItvImplication>),
    ROW(_equivalence1, &codeBinary<ZovLaItvImplication>),
    ROW(_opposite1, &codeBinary<ZovLaItvImplication>),
    ROW(_or1, &codeBinary<ZovLaItvImplication>),
    ROW(forbidStart1, &codeBinary<ZovLaForbidTimes>),
    ROW(forbidEnd1, &codeBinary<ZovLaForbidTimes>),
    ROW(forbidExtent1, &codeBinary<ZovLaForbidTimes>),
    ROW(_forbidStart1, LAMBDA(ZovLaForbidTimes::makeForIntervalArray(c.m(), c.code(), c.a[0], c.a[1]))),
    ROW(_forbidEnd1, LAMBDA(ZovLaForbidTimes::makeForIntervalArray(c.m(), c.code(), c.a[0], c.a[1]))),
    ROW(_forbidExtent1, LAMBDA(ZovLaForbidTimes::makeForIntervalArray(c.m(), c.code(), c.a[0], c.a[1]))),
    ROW(alternative1, &ternary<ZovLaAlternative>),
    ROW(span1, &binary<ZovLaSpan>),
    ROW(synchronize1, &binary<ZovLaSynchronize>),
    ROW(_sameIntervalDomain1, &binary<ZovLaSameItvDomain>),
    ROW(_choice1, LAMBDA(ZovLaChoice::make(c.m(), c.a[0], c.a[1], c.a[2], c.i[3]))),
    ROW(_alternativeExpr1, &ternary<ZovLaAlternativeExpr>),
    ROW(_alternativeExpr2, LAMBDA(ZovLaAlternativeExpr::makeFloat(c.m(), c.a[0], c.a[1], c.a[2]))),
    ROW(_multiSpan1, LAMBDA(ZovLaIntervalMapConstraint::make(c.m(), 0, c.a[0], c.a[1], c.a[2], c.i[3]))),
    ROW(isomorphism1, LAMBDA(ZovLaIntervalMapConstraint::make(c.m(), 1, c.a[0], c.a[1], c.a[2], c.i[3]))),
    ROW(isomorphism2, LAMBDA(ZovLaIntervalMapConstraint::make(c.m(), 1, c.a[0], c.a[1], c.a[3], c.i[2]))),
    // Sequences.
    ROW(before1, &codeTernary<ZovLaSequencePrec>),
    ROW(next1, &codeTernary<ZovLaSequencePrec>),
    ROW(previous1, &codeTernary<ZovLaSequencePrec>),
    ROW(first1, &codeBinary<ZovLaSequenceFirstLast>),
    ROW(last1, &codeBinary<ZovLaSequenceFirstLast>),
    ROW(typeOfNext1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(startOfNext1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(endOfNext1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(sizeOfNext1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(lengthOfNext1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(typeOfPrev1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(startOfPrev1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(endOfPrev1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(sizeOfPrev1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(lengthOfPrev1, &codeBinaryTwoInts<ZovLaSequenceExpr>),
    ROW(noOverlap1, LAMBDA(ZovLaNoOverlap::make(c.m(), c.a[0], c.a[1], c.i[2]))),
    ROW(noOverlap2, LAMBDA(c.model.makeNoOverlapOfIntervals(c.a[0]))),
    ROW(_noOverlap1, LAMBDA(ZovLaNoOverlap::makeWithTwoMatrices(c.m(), c.a[0], c.a[1], c.a[2]))),
    ROW(sameSequence1, LAMBDA(ZovLaSameSequence::makeForSequences(c.m(), c.code(), c.a[0], c.a[1]))),
    ROW(sameCommonSubsequence1, LAMBDA(ZovLaSameSequence::makeForSequences(c.m(), c.code(), c.a[0], c.a[1]))),
    ROW(sameSequence3, LAMBDA(ZovLaSameSequence::makeForSequences(c.m(), static_cast<int>(c.i[2]), c.a[0], c.a[1]))),
    ROW(sameSequence2, LAMBDA(ZovLaSameSequence::make(c.m(), c.code(), c.a[0], c.a[1], c.a[2], c.a[3]))),
    ROW(sameCommonSubsequence2, LAMBDA(ZovLaSameSequence::make(c.m(), c.code(), c.a[0], c.a[1], c.a[2], c.a[3]))),
    ROW(sameCommonSubSequence1,
        LAMBDA(ZovLaSameSequence::make(c.m(), static_cast<int>(c.i[4]), c.a[0], c.a[1], c.a[2], c.a[3]))),
    // Cumul functions.
    ROW(pulse1, LAMBDA(ZovLaConstCumulAtom::make(c.m(), c.i[0], c.i[1], c.i[2]))),
    ROW(stepAt1, LAMBDA(ZovLaConstCumulAtom::makeWithTwoValues(c.m(), c.i[0], c.i[1]))),
    ROW(pulse2, &atomOneHeight),
    ROW(stepAtStart1, &atomOneHeight),
    ROW(stepAtEnd1, &atomOneHeight),
    ROW(pulse3, &atomTwoHeights),
    ROW(stepAtStart2, &atomTwoHeights),
    ROW(stepAtEnd2, &atomTwoHeights),
    ROW(_cumulFunction1, &binary<ZovLaCumulFunction>),
    ROW(_sameCumulAtom1, LAMBDA(c.model.makeSameCumulAtom(c.a[0], c.a[1]))),
    ROW(alwaysIn1, LAMBDA(ZovLaCumulAlwaysIn::make(c.m(), c.a[0], c.a[1], c.i[2], c.i[3]))),
    ROW(alwaysIn2, LAMBDA(ZovLaCumulAlwaysIn::makeForRangeAsIs(c.m(), c.a[0], c.i[1], c.i[2], c.i[3], c.i[4]))),
    ROW(cumulRange1, &ternary<ZovLaCumulRange>),
    ROW(heightAtStart1, &codeBinaryInt<ZovLaCumulHeight>),
    ROW(heightAtEnd1, &codeBinaryInt<ZovLaCumulHeight>),
    ROW(_min1, &codeUnaryTwoInts<ZovLaCumulMinMax>),
    ROW(_max1, &codeUnaryTwoInts<ZovLaCumulMinMax>),
    ROW(GreaterOrEqual3, LAMBDA(ZovLaCumulAlwaysIn::makeValueGreaterOrEqual(c.m(), c.i[0], c.a[1]))),
    ROW(LessOrEqual3, LAMBDA(ZovLaCumulAlwaysIn::makeLessOrEqual(c.m(), c.a[0], c.i[1]))),
    ROW(GreaterOrEqual4, LAMBDA(ZovLaCumulAlwaysIn::makeGreaterOrEqual(c.m(), c.a[0], c.i[1]))),
    ROW(LessOrEqual4, LAMBDA(ZovLaCumulAlwaysIn::makeValueLessOrEqual(c.m(), c.i[0], c.a[1]))),
    ROW(LessOrEqual5, LAMBDA(ZovLaCumulRange::makeLessOrEqual(c.m(), c.a[0], c.a[1]))),
    ROW(GreaterOrEqual6, LAMBDA(ZovLaCumulRange::makeExprGreaterOrEqual(c.m(), c.a[0], c.a[1]))),
    ROW(GreaterOrEqual5, LAMBDA(ZovLaCumulRange::makeGreaterOrEqual(c.m(), c.a[0], c.a[1]))),
    ROW(LessOrEqual6, LAMBDA(ZovLaCumulRange::makeExprLessOrEqual(c.m(), c.a[0], c.a[1]))),
    // State conditions: value given, constant, value minimum and maximum, alignments.
    ROW(alwaysNoState1, LAMBDA(stateOnInterval(c, false, false, 0, ZovLaIntervalMax, 0, 0))),
    ROW(alwaysNoState2, LAMBDA(stateOnWindow(c, false, false, 0, ZovLaIntervalMax, 0, 0))),
    ROW(alwaysConstant1, LAMBDA(stateOnInterval(c, false, true, 0, ZovLaIntervalMax, c.i[2], c.i[3]))),
    ROW(alwaysConstant2, LAMBDA(stateOnWindow(c, false, true, 0, ZovLaIntervalMax, c.i[3], c.i[4]))),
    ROW(alwaysEqual1, LAMBDA(stateOnInterval(c, true, true, c.i[2], c.i[2], c.i[3], c.i[4]))),
    ROW(alwaysEqual2, LAMBDA(stateOnWindow(c, true, true, c.i[3], c.i[3], c.i[4], c.i[5]))),
    ROW(alwaysIn3, LAMBDA(stateOnInterval(c, true, false, c.i[2], c.i[3], 0, 0))),
    ROW(alwaysIn4, LAMBDA(stateOnWindow(c, true, false, c.i[3], c.i[4], 0, 0))),
    ROW(_stateCondition1, LAMBDA(stateOnInterval(c, c.i[2] != 0, c.i[3] != 0, c.i[4], c.i[5], c.i[6], c.i[7]))),
    ROW(_stateCondition2, LAMBDA(stateOnWindow(c, c.i[3] != 0, c.i[4] != 0, c.i[5], c.i[6], c.i[7], c.i[8]))),
    // Search and objectives.
    ROW(domainSize1, &byCode<ZovLaIntVarEval>),
    ROW(domainMin1, &byCode<ZovLaIntVarEval>),
    ROW(domainMax1, &byCode<ZovLaIntVarEval>),
    ROW(varImpact1, &byCode<ZovLaIntVarEval>),
    ROW(varSuccessRate1, &byCode<ZovLaIntVarEval>),
    ROW(_varLowerObjVariation1, &byCode<ZovLaIntVarEval>),
    ROW(_varUpperObjVariation1, &byCode<ZovLaIntVarEval>),
    ROW(impactOfLastBranch1, &byCode<ZovLaIntVarEval>),
    ROW(_valuePruning1, &byCode<ZovLaIntVarEval>),
    ROW(_boundPruning1, &byCode<ZovLaIntVarEval>),
    ROW(_degree1, &byCode<ZovLaIntVarEval>),
    ROW(_sizeOverDegree1, &byCode<ZovLaIntVarEval>),
    ROW(_regretOnMin1, &byCode<ZovLaIntVarEval>),
    ROW(_regretOnMax1, &byCode<ZovLaIntVarEval>),
    ROW(_dichotomy1, &byCode<ZovLaIntVarEval>),
    ROW(_maxSizeVarEvaluator1, &byCode<ZovLaIntVarEval>),
    ROW(_randomVar1, &byCode<ZovLaIntVarEval>),
    ROW(value1, &byCode<ZovLaIntValueEval>),
    ROW(Value1, &byCode<ZovLaIntValueEval>),
    ROW(valueImpact1, &byCode<ZovLaIntValueEval>),
    ROW(ValueImpact1, &byCode<ZovLaIntValueEval>),
    ROW(valueSuccessRate1, &byCode<ZovLaIntValueEval>),
    ROW(ValueSuccessRate1, &byCode<ZovLaIntValueEval>),
    ROW(_valueLowerObjVariation1, &byCode<ZovLaIntValueEval>),
    ROW(ValueLowerObjVariation1, &byCode<ZovLaIntValueEval>),
    ROW(_valueUpperObjVariation1, &byCode<ZovLaIntValueEval>),
    ROW(ValueUpperObjVariation1, &byCode<ZovLaIntValueEval>),
    ROW(_valueLocalImpact1, &byCode<ZovLaIntValueEval>),
    ROW(ValueLocalImpact1, &byCode<ZovLaIntValueEval>),
    ROW(_randomValue1, &byCode<ZovLaIntValueEval>),
    ROW(RandomValue1, &byCode<ZovLaIntValueEval>),
    ROW(VarIndexEval1, LAMBDA(ZovLaVarIndex::makeForArray(c.m(), c.a[0], c.x[1]))),
    ROW(varIndex1, LAMBDA(ZovLaVarIndex::makeForArray(c.m(), c.a[0], c.x[1]))),
    ROW(_varIndex1, LAMBDA(ZovLaVarIndex::make(c.m(), c.x[0]))),
    ROW(varLocalImpact1, LAMBDA(ZovLaVarLocalImpact::make(c.m(), c.i[0]))),
    ROW(explicitVarEval1, LAMBDA(ZovLaExplicitVarEval::makeWithArray(c.m(), c.a[0], c.a[1], c.x[2]))),
    ROW(_explicitVarEval1, LAMBDA(ZovLaExplicitVarEval::make(c.m(), c.a[0], c.x[1]))),
    ROW(valueIndex1, LAMBDA(ZovLaValueIndex::make(c.m(), c.a[0], c.x[1]))),
    ROW(valueIndexEval1, LAMBDA(ZovLaValueIndex::make(c.m(), c.a[0], c.x[1]))),
    ROW(explicitValueEval1, LAMBDA(ZovLaExplicitValueEval::make(c.m(), c.a[0], c.a[1], c.x[2]))),
    ROW(selectSmallest1, &leadingValue<ZovLaSelectSmallest>),
    ROW(selectSmallest3, &leadingValue<ZovLaSelectSmallest>),
    ROW(selectSmallest2, &trailingValue<ZovLaSelectSmallest>),
    ROW(selectSmallest4, &trailingValue<ZovLaSelectSmallest>),
    ROW(selectSmallest5, &selectWithInt<ZovLaSelectSmallest>),
    ROW(selectSmallest6, &selectWithInt<ZovLaSelectSmallest>),
    ROW(selectLargest1, &leadingValue<ZovLaSelectLargest>),
    ROW(selectLargest3, &leadingValue<ZovLaSelectLargest>),
    ROW(selectLargest2, &trailingValue<ZovLaSelectLargest>),
    ROW(selectLargest4, &trailingValue<ZovLaSelectLargest>),
    ROW(selectLargest5, &selectWithInt<ZovLaSelectLargest>),
    ROW(selectLargest6, &selectWithInt<ZovLaSelectLargest>),
    ROW(selectRandomVar1, &none<ZovLaSelectRandomVar>),
    ROW(selectRandomValue1, &none<ZovLaSelectRandomValue>),
    ROW(searchPhase1, LAMBDA(ZovLaSearchPhase::makeForIntExprs(c.m(), c.a[0]))),
    ROW(searchPhaseInt1, LAMBDA(ZovLaSearchPhase::makeForIntExprs(c.m(), c.a[0]))),
    ROW(searchPhase2, LAMBDA(ZovLaSearchPhase::makeForChoosers(c.m(), c.a[0], c.a[1]))),
    ROW(searchPhaseInt2, LAMBDA(ZovLaSearchPhase::makeForChoosers(c.m(), c.a[0], c.a[1]))),
    ROW(searchPhase3, LAMBDA(ZovLaSearchPhase::make(c.m(), c.a[0], c.a[1], c.a[2]))),
    ROW(searchPhaseInt3, LAMBDA(ZovLaSearchPhase::make(c.m(), c.a[0], c.a[1], c.a[2]))),
    ROW(searchPhase4, LAMBDA(ZovLaSearchPhase::makeForIntervals(c.m(), c.a[0]))),
    ROW(searchPhaseSetTimes1, LAMBDA(ZovLaSearchPhase::makeForIntervals(c.m(), c.a[0]))),
    ROW(searchPhase5, LAMBDA(ZovLaSearchPhase::makeForSequences(c.m(), c.a[0]))),
    ROW(searchPhaseRank1, LAMBDA(ZovLaSearchPhase::makeForSequences(c.m(), c.a[0]))),
    ROW(maximize1, &objective),
    ROW(minimize1, &objective),
    ROW(maximize2, &objective),
    ROW(minimize2, &objective),
    ROW(_maximize1, &objective),
    ROW(_minimize1, &objective),
    ROW(maximizeStaticLex1, &objective),
    ROW(minimizeStaticLex1, &objective),
    ROW(_maximizeDynamicLex1, &objective),
    ROW(_minimizeDynamicLex1, &objective),
};

#undef LAMBDA
#undef ROW

// The body of each position; every record has exactly one.
constexpr std::array<Body, ZovLaCatalogSize> bodiesByPosition() {
  // The entries start as null pointers and are filled from the rows. A position without a row
  // would stay null, and one with two rows would keep the later body; the assertion below rules
  // out both.
  std::array<Body, ZovLaCatalogSize> bodies{};
  for (const BuildRow& row : BuildRows) bodies[row.position] = row.body;
  return bodies;
}
// Evaluated at compile time, so finding the body of a record costs one array access, and a row
// with a position outside the catalog does not compile.
constexpr std::array<Body, ZovLaCatalogSize> Bodies = bodiesByPosition();

constexpr bool everyPositionOnce() {
  std::array<int, ZovLaCatalogSize> seen{};
  // Counts the rows of each position: 0 means a record without a build, 2 or more a record listed
  // twice.
  for (const BuildRow& row : BuildRows) ++seen[row.position];
  for (int n : seen)
    if (n != 1) return false;
  return true;
}
// A record added to the catalog without a row here stops the compilation, so build can call
// through the table without testing for null.
static_assert(everyPositionOnce(), "one build per catalog record");

}  // namespace

// Null means that the arguments were refused or that the record has no readable form. The maker's
// object is otherwise returned after its type has been set.
ZovLaObject* ZovLaTableRecord::build(const ZovLaLocation& location, ZovLaModel& model,
                                     const ZovKSRModelArgumentList& arguments) const {
  // The operand, integer and number arrays are not listed, so they start as null and 0. For the
  // open and array signatures they stay that way, and the bodies of those records have to read the
  // argument list.
  Call call{*this, location, model, arguments};
  ZovLaSignatureForm form = getForm();
  bool fixed = form != ZovLaSignatureForm::Open && form != ZovLaSignatureForm::Array;
  // A fixed signature is read and checked in full before its body runs, so the bodies need no test
  // for missing required operands.
  if (fixed && !fetchParameters(call)) return nullptr;
  ZovLaObject* object = Bodies[position](call);
  // The type is set here because the record decides it, not the class: Plus1 and Plus2 share one
  // maker and can still carry different result types. Bodies may return null, hence the test.
  if (object) object->setTypeCode(resultType);
  return object;
}

// This and the four functions below give direct access to the declaration builds without a catalog
// record. The object comes back without the type stamp, which is applied by
// ZovLaTableRecord::build when the call goes through the table.
ZovLaObject* ZovLaCatalogRecord::buildIntVar(ZovLaModel& model, bool auxiliary, const char* function,
                                             const ZovLaLocation& location, const ZovKSRModelArgumentList& arguments) {
  // The braces build a temporary Declaration of references, which lasts until the call returns;
  // nothing may keep it longer.
  return intVar({model, function, location, arguments}, auxiliary);
}

// The name passed as function appears in the messages on unnamed and unknown arguments, so it
// should be the one the user wrote.
ZovLaObject* ZovLaCatalogRecord::buildIntervalVar(ZovLaModel& model, const char* function,
                                                  const ZovLaLocation& location,
                                                  const ZovKSRModelArgumentList& arguments) {
  return intervalVar({model, function, location, arguments});
}

// An empty argument list is accepted and asks for an array of 0 intervals.
ZovLaObject* ZovLaCatalogRecord::buildIntervalArray(ZovLaModel& model, const char* function,
                                                    const ZovLaLocation& location,
                                                    const ZovKSRModelArgumentList& arguments) {
  return intervalArray({model, function, location, arguments});
}

// Like the interval array it accepts an empty list, but it demands strictly rising positions.
ZovLaObject* ZovLaCatalogRecord::buildStepFunction(ZovLaModel& model, const char* function,
                                                   const ZovLaLocation& location,
                                                   const ZovKSRModelArgumentList& arguments) {
  return stepFunction({model, function, location, arguments});
}

// Needs at least one argument, unlike the two builds above, and reports an empty list at the
// location given here.
ZovLaObject* ZovLaCatalogRecord::buildSegmentedFunction(ZovLaModel& model, const char* function,
                                                        const ZovLaLocation& location,
                                                        const ZovKSRModelArgumentList& arguments) {
  return segmentedFunction({model, function, location, arguments});
}
