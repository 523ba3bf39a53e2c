// Reification of table constraints used inside expressions.
#include "pass_support.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

ZovLaTableCtReifier::ZovLaTableCtReifier(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaTableCtReifier"),
      valueScratch_(&getAllocator()),
      objectScratch_(&getAllocator()),
      elementScratch_(&getAllocator()),
      tupleSetSlot_(&getAllocator()),
      forbidSets_(&getAllocator()),
      encodings_(&getAllocator()),
      columns_(&getAllocator()),
      values_(&getAllocator()) {}

namespace {
std::int64_t tupleValue(const ZovLaObject* tupleSet, std::int64_t t, std::int64_t i) {
  return static_cast<const ZovLaIntArray*>(tupleSet->getArgument(t))->getValue(i);
}
// Reads the first tuple, so the set must not be empty; transform deals with empty sets before it
// gets here.
std::int64_t arityOf(const ZovLaObject* tupleSet) {
  return static_cast<const ZovLaIntArray*>(tupleSet->getArgument(0))->getCount();
}
}  // namespace

// Gives each tuple set a small dense number, keyed by its model index, under which both helper
// sets are cached. Tables that share a tuple set therefore share these too. The two cache vectors
// grow together, so one slot number fits both.
std::int64_t ZovLaTableCtReifier::slotOf(const ZovLaObject* tupleSet) {
  std::int64_t i = tupleSet->getIndex();
  tupleSetSlot_.growTo(i + 1, -1);
  if (tupleSetSlot_[i] < 0) {
    tupleSetSlot_[i] = slotCount_++;
    forbidSets_.push(nullptr);
    encodings_.push({nullptr, -1});
  }
  return tupleSetSlot_[i];
}

// Draws random values between lo and hi until one is missing from the sorted values. It is called
// only when the values reach both ends of the integer range, so lo is negative, hi is positive and
// the difference of the two draws can fall on either side of zero.
std::int64_t ZovLaTableCtReifier::drawEscape(std::int64_t lo, std::int64_t hi, const std::int64_t* values,
                                             std::int64_t n) {
  ZovKSRRandomI* random = getManager()->getRandom();
  for (;;) {
    auto up = static_cast<std::int64_t>(random->getFloat() * static_cast<double>(hi));
    auto down = static_cast<std::int64_t>(random->getFloat() * -static_cast<double>(lo));
    std::int64_t v = up - down;
    if (!std::binary_search(values, values + n, v)) return v;
  }
}

// Builds, once per tuple set, the extended table used by postImplied. Each column gets an escape
// value that no tuple has there, and the sorted values with the escape are kept as the domain of
// the helper variable for that column.
const ZovLaTableCtReifier::Encoding& ZovLaTableCtReifier::encodingOf(ZovLaModel& model, ZovLaObject* t) {
  Encoding& encoding = encodings_[slotOf(t)];
  if (encoding.extended) return encoding;
  constexpr std::int64_t Edge = IntMax - 2;
  std::int64_t n = t->getArgumentCount();
  std::int64_t a = arityOf(t);
  std::int64_t first = columns_.size;
  for (std::int64_t i = 0; i < a; ++i) {
    valueScratch_.clear();
    for (std::int64_t k = 0; k < n; ++k) valueScratch_.push(tupleValue(t, k, i));
    std::sort(valueScratch_.begin(), valueScratch_.end());
    valueScratch_.size = std::unique(valueScratch_.begin(), valueScratch_.end()) - valueScratch_.begin();
    std::int64_t lo = valueScratch_[0];
    std::int64_t hi = valueScratch_.back();
    std::int64_t escape;
    // One below the smallest value is preferred, then one above the largest. Values 3, 5, 9 give
    // the escape 2 and the domain 2, 3, 5, 9.
    if (lo >= -Edge)
      escape = lo - 1;
    else if (hi <= Edge)
      escape = hi + 1;
    else
      escape = drawEscape(lo, hi, valueScratch_.buffer, valueScratch_.size);
    valueScratch_.push(escape);
    std::sort(valueScratch_.begin(), valueScratch_.end());
    // The count includes the escape, and start is the present end of values_, so the record must
    // be pushed before the values are.
    columns_.push({escape, valueScratch_.size, values_.size});
    for (std::int64_t v : valueScratch_) values_.push(v);
  }
  // T1: every tuple followed by 1, then the escapes followed by 0.
  objectScratch_.clear();
  // Tuples (1,4) and (2,5) with escapes 0 and 3 give (1,4,1), (2,5,1) and (0,3,0). The last round,
  // k == n, makes the escape row.
  for (std::int64_t k = 0; k <= n; ++k) {
    valueScratch_.clear();
    for (std::int64_t i = 0; i < a; ++i) valueScratch_.push(k < n ? tupleValue(t, k, i) : columns_[first + i].escape);
    valueScratch_.push(k < n ? 1 : 0);
    objectScratch_.push(ZovLaIntArray::make(&model, valueScratch_.size, valueScratch_.buffer));
  }
  ZovLaObject* extended = ZovLaTupleSet::make(&model, objectScratch_.size, objectScratch_.buffer);
  objectScratch_.clear();
  valueScratch_.clear();
  Encoding& stored = encodings_[tupleSetSlot_[t->getIndex()]];
  stored = {extended, first};
  return stored;
}

// Each tuple followed by 0, built once per tuple set: (1,4) becomes (1,4,0).
ZovLaObject* ZovLaTableCtReifier::forbidSetOf(ZovLaModel& model, ZovLaObject* t) {
  std::int64_t slot = slotOf(t);
  if (forbidSets_[slot]) return forbidSets_[slot];
  std::int64_t a = arityOf(t);
  objectScratch_.clear();
  for (std::int64_t k = 0; k < t->getArgumentCount(); ++k) {
    valueScratch_.clear();
    for (std::int64_t i = 0; i < a; ++i) valueScratch_.push(tupleValue(t, k, i));
    valueScratch_.push(0);
    objectScratch_.push(ZovLaIntArray::make(&model, valueScratch_.size, valueScratch_.buffer));
  }
  ZovLaObject* set = ZovLaTupleSet::make(&model, objectScratch_.size, objectScratch_.buffer);
  objectScratch_.clear();
  valueScratch_.clear();
  forbidSets_[slot] = set;
  return set;
}

// Posts that b = 1 forces x into the tuples. The helper variables and b must form a row of the
// extended table, and each x equals its helper unless that helper has the escape value. With b = 1
// the helpers are a real tuple, without escapes, so x equals it; with b = 0 they are all escapes
// and x is free.
void ZovLaTableCtReifier::postImplied(ZovLaModel& model, ZovLaObject* x, ZovLaObject* t, ZovLaObject* b) {
  const Encoding& encoding = encodingOf(model, t);
  std::int64_t a = arityOf(t);
  elementScratch_.clear();
  for (std::int64_t i = 0; i < a; ++i) {
    const Column& column = columns_[encoding.first + i];
    const std::int64_t* values = values_.buffer + column.start;
    elementScratch_.push(ZovLaIntVar::make(&model, values[0], values[column.count - 1], column.count, values));
  }
  elementScratch_.push(b);
  ZovLaObject* z = model.makeArray(elementScratch_.size, elementScratch_.buffer);
  post(model, ZovLaAllowedAssignments::make(&model, z, encoding.extended));
  for (std::int64_t i = 0; i < a; ++i)
    post(model,
         ZovLaEqualOrEscape::make(&model, x->getArgument(i), elementScratch_[i], columns_[encoding.first + i].escape));
  elementScratch_.clear();
}

// Posts the other direction: x followed by b may not be a tuple followed by 0, so b must be 1 when
// x is one of the tuples. Together with postImplied this makes b equal to membership.
void ZovLaTableCtReifier::postImplying(ZovLaModel& model, ZovLaObject* x, ZovLaObject* t, ZovLaObject* b) {
  ZovLaObject* forbid = forbidSetOf(model, t);
  elementScratch_.clear();
  for (std::int64_t i = 0; i < x->getArgumentCount(); ++i) elementScratch_.push(x->getArgument(i));
  elementScratch_.push(b);
  ZovLaObject* xb = model.makeArray(elementScratch_.size, elementScratch_.buffer);
  elementScratch_.clear();
  post(model, ZovLaForbiddenAssignments::make(&model, xb, forbid));
}

// Gives each table that is used inside an expression a 0-1 variable and ties the two together with
// tables at top level.
void ZovLaTableCtReifier::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_AllowedAssignments) == 0 && model.getOpCodeCount(ZovLaOp_ForbiddenAssignments) == 0)
    return;
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* k = *it;
    bool allowed = k->getOpCode() == ZovLaOp_AllowedAssignments;
    // Tables without users already stand alone. The tables posted below are not used in
    // expressions, so they are passed over as well.
    if ((!allowed && k->getOpCode() != ZovLaOp_ForbiddenAssignments) || k->getUserCount() == 0) continue;
    ZovLaObject* x = k->getArgument(0);
    ZovLaObject* t = k->getArgument(1);
    if (k->isAdded()) {
      // It stays on top level; its uses see the value true.
      model.removeObject(k);
      model.replaceWhereAccepted(k, ZovLaConstant::make(&model, 1.0), nullptr);
      if (k->getUserCount() > 0) model.replace(k, ZovLaTrue::make(&model));
      model.addObject(k);
      continue;
    }
    ZovLaIntVar* b = ZovLaIntVar::make(&model, 0, 1);
    // Uses that accept an integer take b itself; those that remain need a constraint and get b ==
    // 1.
    model.replaceWhereAccepted(k, b, nullptr);
    if (k->getUserCount() > 0) model.replace(k, ZovLaEqual::make(&model, b, ZovLaConstant::make(&model, 1.0)));
    // No assignment is in an empty set, so an allowed table is false and a forbidden one true.
    // Settling this here also keeps arityOf from asking for a first tuple.
    bool empty = t->getArgumentCount() == 0;
    if (empty) {
      post(model, ZovLaEqual::make(&model, b, ZovLaConstant::make(&model, allowed ? 0.0 : 1.0)));
      continue;
    }
    ZovLaObject* member = b;
    if (!allowed) {
      ZovLaIntVar* b2 = ZovLaIntVar::make(&model, 0, 1);
      // For a forbidden table b2 stands for membership and b is its negation: x in the set gives
      // b2 = 1 and b = 0. The two posting methods then need to know only membership.
      post(model, ZovLaEqual::make(&model, b, ZovLaMinus::make(&model, ZovLaConstant::make(&model, 1.0), b2)));
      member = b2;
    }
    postImplied(model, x, t, member);
    postImplying(model, x, t, member);
  }
}
