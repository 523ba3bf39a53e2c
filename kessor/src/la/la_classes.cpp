/*
 * Builds the concrete model objects: constants, integer and float variables, tuple sets, object
 * arrays, and the objects made from catalog arguments. The constructors pass an operation code to
 * the base object and then settle the type code. An integer variable with a value list owns a
 * block from its model's allocator, laid out as one size word followed by the distinct values in
 * ascending order. copyDomain makes that block, the destructor frees it by its size word, and
 * copyOwnedBlocks repeats it for a clone.
 */
#include "zovp/la/la_classes.h"

#include <cmath>
#include <cstdint>

#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_containers.h"
#include "zovp/vars/int_set.h"

namespace {
constexpr double MaxIntegral = 9007199254740991.0;

int laClassesCompareWords(const void* a, const void* b) {
  std::int64_t x = *static_cast<const std::int64_t*>(a);
  std::int64_t y = *static_cast<const std::int64_t*>(b);
  // Compares rather than subtracts, because the difference of two 64-bit values can overflow.
  return x < y ? -1 : x > y ? 1 : 0;
}

ZovLaObject* const* copyOperands(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects) {
  return n > 0 ? ZovLaObject::makeArgumentArray(model, n, objects) : nullptr;
}
}  // namespace

bool ZovLaIsIntegral(double value) {
  // The negated test also turns away NaN, and the range keeps the cast below defined. For 2.5 the
  // cast gives 2, which differs, so the answer is false.
  if (!(value >= -MaxIntegral && value <= MaxIntegral)) return false;
  return static_cast<double>(static_cast<std::int64_t>(value)) == value;
}

ZovLaConstant::ZovLaConstant(ZovLaModel* model, double value, const char* name)
    : ZovLaObject(model, ZovLaOp_Constant, ZovLaIsIntegral(value) ? 1 : 0, name), value_(value) {
  setTypeCode(ZovLaIsIntegral(value) ? ZovLaType_Int : ZovLaType_Float);
}

// ---------------------------------------------------------------------------------------------
// Variables

ZovLaIntVar::ZovLaIntVar(ZovLaModel* model, std::int64_t min, std::int64_t max, std::int64_t n,
                         const std::int64_t* values, const char* name)
    : ZovLaObject(model, ZovLaOp_IntVar, 1, name), valueCount_(0), min_(min), max_(max), values_(nullptr) {
  // Without a list the domain is the interval from min to max and values_ stays null. With a list,
  // min_ and max_ still hold what the caller passed; they are not derived from the values.
  if (n > 0) {
    std::int64_t distinct = 0;
    values_ = copyDomain(model, n, values, distinct);
    valueCount_ = static_cast<std::int32_t>(distinct);
  }
  setTypeCode(ZovLaType_IntVar);
}

ZovLaIntVar::~ZovLaIntVar() {
  if (values_) getModel()->free(values_ - 1, static_cast<std::uint64_t>(values_[-1]) * 8);
  values_ = nullptr;
  valueCount_ = 0;
}

// Accepts values in any order and with repeats. For 5, 3, 5 the sorted scratch is 3, 5, 5, d ends
// at 2, and the block holds 3, 3, 5: the first 3 is its length in words, and the result points at
// the second word.
std::int64_t* ZovLaIntVar::copyDomain(ZovLaModel* model, std::int64_t n, const std::int64_t* values,
                                      std::int64_t& distinct) {
  // The scratch array belongs to the model and is reused between calls, so it is cleared on entry
  // whatever an earlier call left in it.
  ZovLaArray<std::int64_t>& scratch = model->getValueScratch();
  scratch.clear();
  scratch.growTo(n, 0);
  for (std::int64_t i = 0; i < n; ++i) scratch[i] = values[i];
  ZovSortArray(scratch.buffer, n, 8, &laClassesCompareWords);
  std::int64_t d = 0;
  // d does not pass i, so compacting in place overwrites no value that is still to be read.
  for (std::int64_t i = 0; i < n; ++i)
    if (i == 0 || scratch[i] != scratch[i - 1]) scratch[d++] = scratch[i];
  // The variable counts its values in 32 bits.
  if (d > INT32_MAX) {
    scratch.clear();
    ZovLaThrowNoMemory();
  }
  auto* block = static_cast<std::int64_t*>(model->allocate(static_cast<std::uint64_t>(d + 1) * 8));
  if (!block) ZovLaThrowNoMemory();
  block[0] = d + 1;
  for (std::int64_t i = 0; i < d; ++i) block[i + 1] = scratch[i];
  scratch.clear();
  distinct = d;
  return block + 1;
}

void ZovLaIntVar::copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const {
  auto& to = static_cast<ZovLaIntVar&>(copy);
  // After a bytewise copy this pointer is still the source's. Nulling it before the allocation
  // keeps a failure from leaving two owners of one block.
  to.values_ = nullptr;
  to.valueCount_ = 0;
  if (!values_) return;
  std::int64_t words = values_[-1];
  auto* block = static_cast<std::int64_t*>(target.allocate(static_cast<std::uint64_t>(words) * 8));
  if (!block) ZovLaThrowNoMemory();
  for (std::int64_t i = 0; i < words; ++i) block[i] = values_[i - 1];
  to.values_ = block + 1;
  to.valueCount_ = valueCount_;
}

ZovLaFloatVar::ZovLaFloatVar(ZovLaModel* model, double min, double max, const char* name)
    : ZovLaObject(model, ZovLaOp_FloatVar, 1, name), min_(min), max_(max) {
  setTypeCode(ZovLaType_FloatExpr);
}

// ---------------------------------------------------------------------------------------------
// Tuple sets and object arrays

ZovLaTupleSet::ZovLaTupleSet(ZovLaModel* model, std::int64_t n, ZovLaObject* const* tuples, const char* name)
    : ZovLaObject(model, ZovLaOp_TupleSet, n, copyOperands(model, n, tuples), name) {
  resolveType();
}

ZovLaObjectArray::ZovLaObjectArray(ZovLaModel* model, int opCode, std::int64_t n, ZovLaObject* const* objects, int type,
                                   const char* name)
    : ZovLaObject(model, opCode, type == ZovLaType_IntExprArray || type == ZovLaType_FloatExprArray ? 0 : type, n,
                  copyOperands(model, n, objects), name) {
  setTypeCode(type);
}

// Stops at the first constraint, so one call reports at most one element. The result is true even
// when the model has no message manager. The elements must not be null.
bool ZovLaReportConstraintElement(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (objects[i]->getTypeCode() != ZovLaType_Constraint) continue;
    if (ZovMessageManager* diagnostics = model->getDiagnostics())
      diagnostics->report<112>(ZovLaObjectSubject(*objects[i]), objects[i]->getFunctionName());
    return true;
  }
  return false;
}

ZovLaObjectArray* ZovLaObjectArray::make(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects,
                                         const char* name) {
  // The result is ignored: the array is built even when a constraint was reported.
  ZovLaReportConstraintElement(model, n, objects);
  return makeTyped(model, n, objects, ZovLaType_IntExprArray, name);
}

// ---------------------------------------------------------------------------------------------
// Catalog arguments

ZovLaObject* ZovLaCatalogArgument::toObject(ZovLaModel* model) const {
  if (kind == Object) return object;
  // Kinds other than Object and Number have no object form and give null.
  if (kind != Number) return nullptr;
  ZovLaConstant* constant = ZovLaConstant::make(model, number);
  if (constant && location.isKnown()) model->setIndexRecord(constant->getIndex(), location);
  return constant;
}
