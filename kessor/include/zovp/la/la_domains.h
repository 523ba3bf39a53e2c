// The domain operations of La integer variables that presolve uses to tighten the model in place.
//
// A domain is a range [min, max], or, with a value block, exactly its `count` values in
// ascending order without duplicates. The block comes from the variable's model (its leading word
// holds its size in words, ZovLaIntVar::copyDomain). A tightening that empties the domain makes
// the model inconsistent (ZovLaModel::setInconsistent with the variable), and an emptied domain
// is left as an empty range (max below min), never with the bounds of the values it lost.
#pragma once

#include <cstdint>

class ZovLaIntVar;

// A view of the domain fields of one integer variable.
struct ZovLaIntDomain {
  std::int64_t& min;
  std::int64_t& max;
  std::int32_t& count;
  std::int64_t*& values;
  // The variable the fields belong to: its model owns the block and is told when it empties.
  ZovLaIntVar* variable;

  // Replaces the domain by the sorted distinct values (none: the domain is empty); min and max
  // become the first and last.
  void setValues(std::int64_t n, const std::int64_t* list) const;
  // Gives the value block back: the domain is the range again.
  void dropValues() const;
  // Position of the first value not below v: 0 below the first, the count above the last.
  std::int64_t lowerBoundPosition(std::int64_t v) const;
  void setMin(std::int64_t v) const;
  void setMax(std::int64_t v) const;
  // Keeps only the listed values (ascending).
  void intersectValues(std::int64_t n, const std::int64_t* sorted) const;
  // setMin and setMax with the other's bounds, then intersectValues with its values if it has any.
  void intersect(const ZovLaIntVar& other) const;
  // Removes v from a value-block domain (a range domain has no way to hold a hole).
  void removeValue(std::int64_t v) const;

private:
  void emptied() const;
};
