// Comparison and hashing of the data a call holds besides its operands: its plain parameters in
// signature order, a constant's value, an array's elements, or, for the calls that must stay
// distinct objects, the call's own index.
#include <bit>
#include <cstring>

#include "kiv/exception.h"

#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_terms.h"

void ZovLaFnvHash::fold(double number) { fold(std::bit_cast<std::uint64_t>(number)); }

namespace {

// How a record's data is read; most records read their plain parameters in signature order.
enum class DataKind : std::uint8_t {
  Plain,
  IntConstant,       // the constant's value truncated to an integer
  FloatConstant,     // the constant's value as a double
  IntArray,          // count, then the elements (the count is not hashed)
  FloatArray,        // the same over doubles
  Identity,          // the call's own index: it equals only itself
  SubKind,           // the sub-kind, hashed as a 64-bit word
  SubKindThenFloat,  // the sub-kind hashed as a 32-bit word, then the float parameter
  IntAsDouble,       // the integer parameter converted to a double
  Masked,            // plain parameters whose "bit" values are flags of one flags word
  EngineObject,      // the engine object of the scheduling engine the call holds, by its own data
};

struct catalogDataSpecial {
  int position;
  DataKind kind;
  std::uint8_t masks[4];
};

// The records whose data are not just their plain parameters.
constexpr catalogDataSpecial catalogDataSpecials[] = {
    {ZovLaCatalogPos_Constant1, DataKind::IntConstant, {}},
    {ZovLaCatalogPos_Constant2, DataKind::FloatConstant, {}},
    {ZovLaCatalogPos_intArray1, DataKind::IntArray, {}},
    {ZovLaCatalogPos_floatArray1, DataKind::FloatArray, {}},
    {ZovLaCatalogPos_sameSequence3, DataKind::SubKind, {}},
    {ZovLaCatalogPos_sameCommonSubSequence1, DataKind::SubKind, {}},
    {ZovLaCatalogPos_selectSmallest5, DataKind::SubKindThenFloat, {}},
    {ZovLaCatalogPos_selectSmallest6, DataKind::SubKindThenFloat, {}},
    {ZovLaCatalogPos_selectLargest5, DataKind::SubKindThenFloat, {}},
    {ZovLaCatalogPos_selectLargest6, DataKind::SubKindThenFloat, {}},
    {ZovLaCatalogPos_varLocalImpact1, DataKind::IntAsDouble, {}},
    {ZovLaCatalogPos__stateCondition1, DataKind::Masked, {2, 4, 8, 16}},
    {ZovLaCatalogPos__stateCondition2, DataKind::Masked, {2, 4, 8, 16}},
    {ZovLaCatalogPos_alwaysEqual1, DataKind::Masked, {8, 16}},
    {ZovLaCatalogPos_alwaysConstant1, DataKind::Masked, {8, 16}},
    {ZovLaCatalogPos_intVar1, DataKind::Identity, {}},
    {ZovLaCatalogPos__intVar1, DataKind::Identity, {}},
    {ZovLaCatalogPos_intervalVar1, DataKind::Identity, {}},
    {ZovLaCatalogPos_sequenceVar1, DataKind::Identity, {}},
    {ZovLaCatalogPos_stateFunction1, DataKind::Identity, {}},
    {ZovLaCatalogPos_customConstraint1, DataKind::Identity, {}},
    {ZovLaCatalogPos_customVarEval1, DataKind::Identity, {}},
    {ZovLaCatalogPos_customValueEval1, DataKind::Identity, {}},
    {ZovLaCatalogPos_customVarChooser1, DataKind::Identity, {}},
    {ZovLaCatalogPos_customValueChooser1, DataKind::Identity, {}},
    {ZovLaCatalogPos_pulse1, DataKind::Identity, {}},
    {ZovLaCatalogPos_pulse2, DataKind::Identity, {}},
    {ZovLaCatalogPos_pulse3, DataKind::Identity, {}},
    {ZovLaCatalogPos_stepAt1, DataKind::Identity, {}},
    {ZovLaCatalogPos_stepAtStart1, DataKind::Identity, {}},
    {ZovLaCatalogPos_stepAtStart2, DataKind::Identity, {}},
    {ZovLaCatalogPos_stepAtEnd1, DataKind::Identity, {}},
    {ZovLaCatalogPos_stepAtEnd2, DataKind::Identity, {}},
    {ZovLaCatalogPos__intervalArray1, DataKind::EngineObject, {}},
    {ZovLaCatalogPos_segmentedFunction1, DataKind::EngineObject, {}},
    {ZovLaCatalogPos_stepFunction1, DataKind::EngineObject, {}},
    {ZovLaCatalogPos_transitionMatrix1, DataKind::EngineObject, {}},
};

const catalogDataSpecial* specialOf(std::uint64_t position) {
  for (const catalogDataSpecial& s : catalogDataSpecials)
    if (static_cast<std::uint64_t>(s.position) == position) return &s;
  return nullptr;
}

// One value of a call's data, with how it is compared and folded.
struct Datum {
  enum Kind : std::uint8_t { Int, Double, SubKind64, SubKind32 } kind;
  std::int64_t integer;
  double number;
};

// The data of a call that has a fixed number of values, at most one per parameter (and a second
// for the selectors' sub-kind).
struct FixedData {
  Datum values[ZovLaTableRecord::MaxParams + 1];
  int count = 0;
  void push(Datum::Kind kind, std::int64_t integer, double number) { values[count++] = {kind, integer, number}; }
};

void collect(const ZovLaTableRecord& record, const catalogDataSpecial* special, const ZovLaObject& call,
             FixedData& out) {
  DataKind kind = special ? special->kind : DataKind::Plain;
  switch (kind) {
    case DataKind::IntConstant:
      out.push(Datum::Int, ZovLaTruncate(static_cast<const ZovLaConstant&>(call).getValue()), 0);
      return;
    case DataKind::FloatConstant:
      out.push(Datum::Double, 0, static_cast<const ZovLaConstant&>(call).getValue());
      return;
    case DataKind::Identity:
      out.push(Datum::Int, call.getIndex(), 0);
      return;
    case DataKind::SubKind:
      out.push(Datum::SubKind64, call.getSubKind(), 0);
      return;
    case DataKind::SubKindThenFloat:
      out.push(Datum::SubKind32, call.getSubKind(), 0);
      out.push(Datum::Double, 0, call.getPlainFloat(0));
      return;
    case DataKind::IntAsDouble:
      out.push(Datum::Double, 0, static_cast<double>(call.getPlainInt(0)));
      return;
    case DataKind::IntArray:
    case DataKind::FloatArray:
    case DataKind::EngineObject:
      return;
    case DataKind::Plain:
    case DataKind::Masked:
      break;
  }
  std::int64_t ints = 0;
  std::int64_t floats = 0;
  int bits = 0;
  for (std::int64_t j = 0; j < record.maxParams; ++j) {
    ZovLaParamWord word = record.getWord(j);
    if (word == ZovLaParamWord::Operand) continue;
    if (word == ZovLaParamWord::Float) {
      out.push(Datum::Double, 0, call.getPlainFloat(floats++));
      continue;
    }
    std::int64_t value = call.getPlainInt(ints++);
    if (kind == DataKind::Masked && word == ZovLaParamWord::Bit) {
      std::uint8_t mask = special->masks[bits++];
      value = value != 0 ? mask : 0;
    }
    out.push(Datum::Int, value, 0);
  }
}

template <class T>
int order(T a, T b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;  // equal, or a NaN on either side
}

int compareDatum(const Datum& a, const Datum& b) {
  switch (a.kind) {
    case Datum::Double:
      return order(a.number, b.number);
    case Datum::SubKind64:
    case Datum::SubKind32:
      return order(static_cast<std::uint8_t>(a.integer), static_cast<std::uint8_t>(b.integer));
    case Datum::Int:
      break;
  }
  return order(a.integer, b.integer);
}

void foldDatum(ZovLaFnvHash& h, const Datum& d) {
  switch (d.kind) {
    case Datum::Double:
      h.fold(d.number);
      return;
    case Datum::SubKind32:
      h.foldBytes(static_cast<std::uint64_t>(d.integer), 4);
      return;
    case Datum::SubKind64:
    case Datum::Int:
      h.fold(d.integer);
      return;
  }
}

// The comparison and the hash of the engine object a function-like call holds (step and segmented
// functions, interval arrays, transition matrices), by the call's class.
template <class Call>
int compareEngineObjects(const ZovLaObject& a, const ZovLaObject& b) {
  return static_cast<const Call&>(a).getFunction()->compareData(*static_cast<const Call&>(b).getFunction());
}
template <class Call>
std::uint64_t hashEngineObject(const ZovLaObject& a) {
  return static_cast<const Call&>(a).getFunction()->hashData();
}
struct EngineObjectData {
  int opCode;
  int (*compare)(const ZovLaObject&, const ZovLaObject&);
  std::uint64_t (*hash)(const ZovLaObject&);
};
constexpr EngineObjectData EngineObjects[] = {
    {ZovLaOp_StepFunction, &compareEngineObjects<ZovLaStepFunction>, &hashEngineObject<ZovLaStepFunction>},
    {ZovLaOp_SegmentedFunction, &compareEngineObjects<ZovLaSegmentedFunction>,
     &hashEngineObject<ZovLaSegmentedFunction>},
    {ZovLaOp_IntervalArray, &compareEngineObjects<ZovLaIntervalArray>, &hashEngineObject<ZovLaIntervalArray>},
    {ZovLaOp_TransitionMatrix, &compareEngineObjects<ZovLaTransitionMatrix>, &hashEngineObject<ZovLaTransitionMatrix>},
};
const EngineObjectData& engineObjectOf(const ZovLaObject& call) {
  for (const EngineObjectData& d : EngineObjects)
    if (d.opCode == call.getOpCode()) return d;
  throw KivWrongUsage("ASSERT FAILED: a call without an engine object");
}

template <class Array>
int compareArrays(const ZovLaObject& a, const ZovLaObject& b) {
  const auto& x = static_cast<const Array&>(a);
  const auto& y = static_cast<const Array&>(b);
  if (int c = order(x.getCount(), y.getCount())) return c;
  for (std::int64_t i = 0; i < x.getCount(); ++i)
    if (int c = order(x.getValue(i), y.getValue(i))) return c;
  return 0;
}

template <class Array>
std::uint64_t hashArray(const ZovLaObject& a) {
  const auto& x = static_cast<const Array&>(a);
  ZovLaFnvHash h;
  for (std::int64_t i = 0; i < x.getCount(); ++i) h.fold(x.getValue(i));
  return h.value;
}

}  // namespace

int ZovLaTableRecord::compareData(const ZovLaObject& a, const ZovLaObject& b) const {
  const catalogDataSpecial* special = specialOf(position);
  if (special && special->kind == DataKind::IntArray) return compareArrays<ZovLaIntArray>(a, b);
  if (special && special->kind == DataKind::FloatArray) return compareArrays<ZovLaFloatArray>(a, b);
  if (special && special->kind == DataKind::EngineObject) return engineObjectOf(a).compare(a, b);
  FixedData x;
  FixedData y;
  collect(*this, special, a, x);
  collect(*this, special, b, y);
  for (int i = 0; i < x.count && i < y.count; ++i)
    if (int c = compareDatum(x.values[i], y.values[i])) return c;
  return order(x.count, y.count);
}

std::uint64_t ZovLaTableRecord::hashData(const ZovLaObject& call) const {
  const catalogDataSpecial* special = specialOf(position);
  if (special && special->kind == DataKind::IntArray) return hashArray<ZovLaIntArray>(call);
  if (special && special->kind == DataKind::FloatArray) return hashArray<ZovLaFloatArray>(call);
  if (special && special->kind == DataKind::EngineObject) return engineObjectOf(call).hash(call);
  FixedData data;
  collect(*this, special, call, data);
  ZovLaFnvHash h;
  for (int i = 0; i < data.count; ++i) foldDatum(h, data.values[i]);
  return h.value;
}

std::uint64_t ZovLaObject::hash() const {
  ZovLaFnvHash h{hashData()};
  h.fold(static_cast<std::uint64_t>(getOpCode()));
  h.fold(static_cast<std::uint64_t>(getSubKind()));
  h.fold(getArgumentCount());
  for (std::int64_t i = 0; i < getArgumentCount(); ++i) h.fold(getArgument(i)->getIndex());
  return h.value;
}

int ZovLaObject::compare(const ZovLaObject& other) const {
  if (int c = order(static_cast<std::uint8_t>(getOpCode()), static_cast<std::uint8_t>(other.getOpCode()))) return c;
  if (int c = order(static_cast<std::uint8_t>(getSubKind()), static_cast<std::uint8_t>(other.getSubKind()))) return c;
  if (int c = order(getArgumentCount(), other.getArgumentCount())) return c;
  for (std::int64_t i = 0; i < getArgumentCount(); ++i)
    if (int c = order(getArgument(i)->getIndex(), other.getArgument(i)->getIndex())) return c;
  return compareData(other);
}
