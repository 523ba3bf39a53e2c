// Bounds and coefficients of ranges and forall ranges changed and read from scripts.
#include "script/range_bounds.h"

#include "kiv/forall.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"

// Sets and reads bounds and coefficients on a constraint that is either a forall range or a plain
// range. A dynamic_cast picks out the forall kind, and what fails it is cast unchecked to
// KivRangeI, so callers must pass one of the two. The array version is told the kind by a flag
// instead and hands whole arrays to the library in one call.
void KivQelScriptSetRangeBounds(KivConstraintI* constraint, KivQelRangeSide side, double first, double second) {
  if (auto* forAll = dynamic_cast<KivForAllRangeI*>(constraint)) {
    if (side == KivQelRangeSide::Lower) {
      forAll->setLB(first);
    } else if (side == KivQelRangeSide::Upper) {
      forAll->setUB(first);
    } else {
      forAll->setBounds(first, second);
    }
    return;
  }
  auto* range = static_cast<KivRangeI*>(constraint);
  if (side == KivQelRangeSide::Lower) {
    range->setLB(first);
  } else if (side == KivQelRangeSide::Upper) {
    // One differing bound is enough: 0..10 set to 0..12 stores and announces both values.
    range->setUB(first);
  } else if (range->getLB() != first || range->getUB() != second) {
    range->storeLB(first);
    range->storeUB(second);
    // Both bounds are stored before the change is announced, so whoever is notified already reads
    // the new pair.
    KivSetRangeBounds change(range, first, second);
    range->notifyChange(&change);
  }
}

void KivQelScriptSetRangeArrayBounds(const KivExtractableArray& ranges, bool forAll, KivQelRangeSide side,
                                     const KivNumArray& first, const KivNumArray& second) {
  // Forall ranges and plain ranges take their bounds through the same three calls.
  auto set = [&](const auto& array) {
    if (side == KivQelRangeSide::Lower) {
      array.setLBs(first);
    } else if (side == KivQelRangeSide::Upper) {
      array.setUBs(first);
    } else {
      array.setBounds(first, second);
    }
  };
  if (forAll) {
    set(KivForAllRangeArray(ranges.getImpl()));
  } else {
    set(KivRangeArray(ranges.getImpl()));
  }
}

void KivQelScriptSetRangeCoef(KivConstraintI* constraint, KivNumVarI* var, double coef) {
  if (auto* forAll = dynamic_cast<KivForAllRangeI*>(constraint)) {
    forAll->setLinearCoef(var, coef);
  } else {
    static_cast<KivRangeI*>(constraint)->setLinearCoef(var, coef);
  }
}

double KivQelScriptGetRangeBound(KivConstraintI* constraint, KivSorvoI* sorvo, bool lower) {
  // The solver is consulted only for a forall range; a plain range never touches sorvo.
  if (dynamic_cast<KivForAllRangeI*>(constraint) != nullptr)
    return lower ? sorvo->getRowLowerBound(constraint) : sorvo->getRowUpperBound(constraint);
  auto* range = static_cast<KivRangeI*>(constraint);
  return lower ? range->getLB() : range->getUB();
}
