/*
 * Narrows the domain of an integer variable, which is either an interval or an ascending block of
 * distinct values. With a block, min and max follow its first and last value after each change.
 * Narrowing works inside the block: count shrinks, but the size word in front keeps the allocated
 * length, so the block can still be freed correctly. An empty domain is marked by max below min
 * and reported to the model as inconsistent.
 */
#include "zovp/la/la_domains.h"

#include <algorithm>
#include <cstring>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"

namespace {

// The words of a value block: the size word before the first value counts itself.
std::uint64_t blockBytes(const std::int64_t* firstValue) {
  return static_cast<std::uint64_t>(firstValue[-1]) * sizeof(std::int64_t);
}

}  // namespace

void ZovLaIntDomain::dropValues() const {
  if (values) variable->getModel()->free(values - 1, blockBytes(values));
  values = nullptr;
  count = 0;
}

void ZovLaIntDomain::setValues(std::int64_t n, const std::int64_t* list) const {
  // The old block is freed before the list is read, so the list must not point into it.
  dropValues();
  if (n <= 0) {
    emptied();
    return;
  }
  std::int64_t distinct = 0;
  values = ZovLaIntVar::copyDomain(variable->getModel(), n, list, distinct);
  count = static_cast<std::int32_t>(distinct);
  min = values[0];
  max = values[distinct - 1];
}

// Gives the position of the first value not below v, or count if there is none. For 2, 5, 9 the
// position is 0 for v = 1, 2 for v = 6 and 3 for v = 10.
std::int64_t ZovLaIntDomain::lowerBoundPosition(std::int64_t v) const {
  if (count <= 0 || v <= values[0]) return 0;
  if (v > values[count - 1]) return count;
  return std::lower_bound(values, values + count, v) - values;
}

void ZovLaIntDomain::setMin(std::int64_t v) const {
  if (min >= v) return;
  min = v;
  if (values) {
    std::int64_t p = lowerBoundPosition(v);
    // For 2, 5, 9 and v = 3, p is 1, the block becomes 5, 9 and min moves on to 5, the first value
    // really present.
    if (p < count) {
      std::memmove(values, values + p, static_cast<std::size_t>(count - p) * sizeof(std::int64_t));
      count = static_cast<std::int32_t>(count - p);
      min = values[0];
    } else {
      count = 0;
      min = max + 1;
    }
  }
  if (max < min) variable->getModel()->setInconsistent(variable);
}

void ZovLaIntDomain::setMax(std::int64_t v) const {
  if (v >= max) return;
  max = v;
  if (values) {
    std::int64_t p = lowerBoundPosition(v);
    // For 2, 5, 9 and v = 6, p is 2 and two values stay, so max becomes 5. For v = 5, p is 1 and
    // the match itself adds one, which again keeps two. The second test covers v equal to the
    // first value, where p is 0.
    if (p > 0 || (count > 0 && v >= values[0])) {
      count = static_cast<std::int32_t>(p + (p < count && values[p] == v ? 1 : 0));
      max = values[count - 1];
    } else {
      count = 0;
      max = min - 1;
    }
  }
  if (max < min) variable->getModel()->setInconsistent(variable);
}

// The sorted list must be ascending, since the merge steps past the smaller side and does not
// return to it.
void ZovLaIntDomain::intersectValues(std::int64_t n, const std::int64_t* sorted) const {
  if (values) {
    // Merge of two ascending sequences, in place.
    std::int64_t kept = 0;
    for (std::int64_t i = 0, j = 0; i < count && j < n;) {
      if (values[i] < sorted[j]) {
        ++i;
      } else if (sorted[j] < values[i]) {
        ++j;
      } else {
        values[kept++] = values[i];
        ++i;
        ++j;
      }
    }
    count = static_cast<std::int32_t>(kept);
    if (kept == 0) {
      emptied();
      return;
    }
    min = values[0];
    max = values[kept - 1];
    return;
  }
  // Interval domain: the listed values within [min, max] become the value block.
  ZovLaModel* model = variable->getModel();
  // At least one word is requested, so an empty list does not ask for zero bytes. It then ends in
  // setValues with no values, which empties the domain.
  const std::uint64_t bytes = static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(std::int64_t);
  ZovLaStorageGuard temporary{model, model->allocate(bytes), bytes};
  if (!temporary.storage) ZovLaThrowNoMemory();
  auto* inside = static_cast<std::int64_t*>(temporary.storage);
  std::int64_t m = 0;
  for (std::int64_t j = 0; j < n; ++j)
    if (sorted[j] >= min && sorted[j] <= max) inside[m++] = sorted[j];
  setValues(m, inside);
}

void ZovLaIntDomain::intersect(const ZovLaIntVar& other) const {
  // The bounds come first; for another variable with a plain interval they are all there is to
  // apply.
  setMin(other.getMin());
  setMax(other.getMax());
  if (other.getValues()) intersectValues(other.getValueCount(), other.getValues());
}

void ZovLaIntDomain::removeValue(std::int64_t v) const {
  // An interval domain is left as it is, whichever value is given, because there is no block to
  // take it from.
  if (v < min || v > max || !values) return;
  std::int64_t p = lowerBoundPosition(v);
  if (p >= count || values[p] != v) return;
  std::memmove(values + p, values + p + 1, static_cast<std::size_t>(count - p - 1) * sizeof(std::int64_t));
  if (--count == 0) {
    emptied();
    return;
  }
  min = values[0];
  max = values[count - 1];
}

void ZovLaIntDomain::emptied() const {
  max = min - 1;
  variable->getModel()->setInconsistent(variable);
}
