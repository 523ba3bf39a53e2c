/*
 * Answers small questions about expression nodes: how many elements an array has, how nodes
 * compare, whether a term may lack a value, and what a call's third argument allows. Nearly every
 * function reads a node's op code first and then casts to the matching class, so the op code
 * decides which cast is valid. The queries keep no state between calls. The exceptions that change
 * something are the duplicate removal, the sorts and the buffer's resize, which work in place.
 */
#include "zovp/la/la_terms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "kiv/operators.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"

std::int64_t ZovLaElementCount(const ZovLaObject* array) {
  switch (array->getOpCode()) {
    case ZovLaOp_IntArray:
      return static_cast<const ZovLaIntArray*>(array)->getCount();
    case ZovLaOp_FloatArray:
      return static_cast<const ZovLaFloatArray*>(array)->getCount();
    default:
      return array->getArgumentCount();
  }
}

// Any node other than an integer array is cast to a float array, so the caller must pass one of
// the two. The index is not checked here. Integers beyond 2^53 may be rounded by the conversion to
// double.
double ZovLaNumberAt(const ZovLaObject* array, std::int64_t i) {
  if (array->getOpCode() == ZovLaOp_IntArray)
    return static_cast<double>(static_cast<const ZovLaIntArray*>(array)->getValue(i));
  return static_cast<const ZovLaFloatArray*>(array)->getValue(i);
}

bool ZovLaScaledNumbersKeepValues(double x, const ZovLaObject* array, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (!KivProductKeepsValue(x, ZovLaNumberAt(array, i))) return false;
  return true;
}

// Walks the expression with an explicit stack, so deep nesting does not consume call stack. A
// subterm shared by several parents is visited once per path to it.
bool ZovLaMayHaveNoValue(const ZovLaObject* e) {
  std::vector<const ZovLaObject*> pending{e};
  while (!pending.empty()) {
    const ZovLaObject* o = pending.back();
    pending.pop_back();
    switch (o->getOpCode()) {
      case ZovLaOp_Constant:
      case ZovLaOp_IntVar:
      case ZovLaOp_FloatVar:
      case ZovLaOp_IntArray:
      case ZovLaOp_FloatArray:
        break;
      case ZovLaOp_Plus:
      case ZovLaOp_Minus:
      case ZovLaOp_UnaryMinus:
      case ZovLaOp_Times:
      case ZovLaOp_Sum:
      case ZovLaOp_ScalProd:
      case ZovLaOp_ObjectArray:
        for (std::int64_t i = 0; i < o->getArgumentCount(); ++i) pending.push_back(o->getArgument(i));
        break;
      // An operator not listed above counts as possibly valueless, so a new op code gets the
      // cautious answer until it is added to a case.
      default:
        return true;
    }
  }
  return false;
}

// Splits a two-argument product into its constant and the other factor. If both are constants,
// argument 0 is taken as the constant: 3 * 4 gives constant 3 and returns the node of 4. The
// constant is written even when the result is null.
ZovLaObject* ZovLaScaledFactor(const ZovLaObject* times, double& constant) {
  for (std::int64_t i = 0; i < 2; ++i) {
    const ZovLaObject* factor = times->getArgument(i);
    if (factor->getOpCode() != ZovLaOp_Constant) continue;
    ZovLaObject* other = times->getArgument(1 - i);
    constant = static_cast<const ZovLaConstant*>(factor)->getValue();
    // With a zero constant the product no longer depends on the other factor's number, but it
    // would still lose the fact that the factor has no value, so such a pair is refused.
    return constant != 0 || !ZovLaMayHaveNoValue(other) ? other : nullptr;
  }
  return nullptr;
}

std::int64_t ZovLaTruncate(double value) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // 2^63 is the first double above the range.
  if (value >= 9223372036854775808.0) return top;
  // Everything at or below -2^63 becomes -(2^63 - 1), so a result can be negated without overflow.
  if (value <= -9223372036854775808.0) return -top;
  return static_cast<std::int64_t>(value);
}

int ZovLaCompareIndex(const ZovLaObject* a, const ZovLaObject* b) {
  return a->getIndex() < b->getIndex() ? -1 : (a->getIndex() > b->getIndex() ? 1 : 0);
}

// A shorter array sorts first whatever its indices; equal lengths are decided by the first
// differing index. Indices {5} come before {1, 2}, and {1, 9} before {2, 3}.
int ZovLaCompareArrays(const ZovLaObject* a, const ZovLaObject* b) {
  const std::int64_t n = a->getArgumentCount();
  if (n != b->getArgumentCount()) return n < b->getArgumentCount() ? -1 : 1;
  for (std::int64_t i = 0; i < n; ++i)
    if (int c = ZovLaCompareIndex(a->getArgument(i), b->getArgument(i))) return c;
  return 0;
}

// Elements are told apart by address, so two separate constant nodes with the same value count as
// distinct.
bool ZovLaAllDistinct(const ZovLaObject* array) {
  std::unordered_set<const ZovLaObject*> seen;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (!seen.insert(array->getArgument(i)).second) return false;
  return true;
}

bool ZovLaContainsAll(const ZovLaObject* a, const ZovLaObject* b) {
  std::unordered_set<const ZovLaObject*> inB(b->getArguments(), b->getArguments() + b->getArgumentCount());
  for (std::int64_t i = 0; i < a->getArgumentCount(); ++i)
    if (!inB.count(a->getArgument(i))) return false;
  return true;
}

// For lists without repeats, equal length and containment one way imply containment the other way.
bool ZovLaSameElements(const ZovLaObject* a, const ZovLaObject* b) {
  return a->getArgumentCount() == b->getArgumentCount() && ZovLaContainsAll(a, b);
}

// Order is not kept, because the last element fills the place of a duplicate. The position is then
// examined again, since the moved element may be a duplicate too: a, b, a, c becomes a, b, c.
std::int64_t ZovLaRemoveDuplicates(ZovLaPtrArray& array) {
  std::unordered_set<const ZovLaObject*> seen;
  std::int64_t i = 0;
  while (i < array.size) {
    if (seen.insert(array[i]).second) {
      ++i;
    } else {
      array[i] = array[array.size - 1];
      --array.size;
    }
  }
  return array.size;
}

void ZovLaSortByIndex(ZovLaObject** objects, std::int64_t n) {
  std::sort(objects, objects + n,
            [](const ZovLaObject* a, const ZovLaObject* b) { return a->getIndex() < b->getIndex(); });
}

void ZovLaSortIntegers(std::int64_t* values, std::int64_t n) { std::sort(values, values + n); }

namespace {

// Argument 2 of a call when it is a constant or an integer variable, else null.
const ZovLaObject* thirdArgument(const ZovLaObject* call, int opCode) {
  if (call->getArgumentCount() < 3) return nullptr;
  const ZovLaObject* third = call->getArgument(2);
  return third->getOpCode() == opCode ? third : nullptr;
}

// A bound of argument 2: the constant's truncated value, the integer variable's bound, or the
// fallback.
template <class Bound>
std::int64_t thirdArgumentBound(const ZovLaObject* call, Bound bound, std::int64_t fallback) {
  if (const ZovLaObject* c = thirdArgument(call, ZovLaOp_Constant))
    return ZovLaTruncate(static_cast<const ZovLaConstant*>(c)->getValue());
  // Each caller passes the bound it wants as a function, so a variable yields its minimum or
  // maximum while a constant yields the same number for both.
  if (const ZovLaObject* v = thirdArgument(call, ZovLaOp_IntVar)) return bound(static_cast<const ZovLaIntVar*>(v));
  return fallback;
}

}  // namespace

std::int64_t ZovLaThirdArgumentMax(const ZovLaObject* call) {
  return thirdArgumentBound(
      call, [](const ZovLaIntVar* v) { return v->getMax(); }, std::numeric_limits<std::int64_t>::max());
}

std::int64_t ZovLaThirdArgumentMin(const ZovLaObject* call) {
  return thirdArgumentBound(
      call, [](const ZovLaIntVar* v) { return v->getMin(); }, 0);
}

// Gives 1 both for a missing argument and for one that is not constant;
// ZovLaHasConstantThirdArgument tells the two apart.
std::int64_t ZovLaThirdArgumentValue(const ZovLaObject* call) {
  const ZovLaObject* c = thirdArgument(call, ZovLaOp_Constant);
  return c ? ZovLaTruncate(static_cast<const ZovLaConstant*>(c)->getValue()) : 1;
}

bool ZovLaHasConstantThirdArgument(const ZovLaObject* call) {
  return call->getArgumentCount() < 3 || thirdArgument(call, ZovLaOp_Constant) != nullptr;
}

// Searches the object's users for an added two-argument equality with a constant on either side.
// The value must match exactly, without tolerance.
bool ZovLaHasAddedEqualityTo(const ZovLaObject* object, double value) {
  for (std::int64_t i = 0; i < object->getUserCount(); ++i) {
    const ZovLaObject* user = object->getUser(i);
    if (user->getOpCode() != ZovLaOp_Equal || !user->isAdded() || user->getArgumentCount() != 2) continue;
    const ZovLaObject* other = user->getArgument(0) == object ? user->getArgument(1) : user->getArgument(0);
    if (other->getOpCode() == ZovLaOp_Constant && static_cast<const ZovLaConstant*>(other)->getValue() == value)
      return true;
  }
  return false;
}

void ZovLaFloatBounds(const ZovLaObject*, double& min, double& max) {
  min = -std::numeric_limits<double>::infinity();
  max = std::numeric_limits<double>::infinity();
}

const char* ZovLaOpCodeName(int opCode) {
  return opCode >= 0 && opCode < ZovLaOpCodeCount ? ZovLaFunctionCodeNames[opCode] : nullptr;
}

// Old contents are not carried over, and the new words are not initialized here. A count of zero
// or less leaves the buffer empty.
void ZovLaIntBuffer::resize(std::int64_t count) {
  if (words_) model_->free(words_, static_cast<std::uint64_t>(count_) * sizeof(std::int64_t));
  // Cleared before allocating, so a failed allocation leaves an empty buffer and not a pointer to
  // freed words that a later resize would free again.
  words_ = nullptr;
  count_ = 0;
  if (count <= 0) return;
  words_ = static_cast<std::int64_t*>(model_->allocate(static_cast<std::uint64_t>(count) * sizeof(std::int64_t)));
  if (!words_) ZovLaThrowNoMemory();
  count_ = count;
}
