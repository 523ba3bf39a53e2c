#include "zovp/constraints/table/table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <ostream>

#include "constraints/domain_walk.h"
#include "constraints/value_numbering.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"

namespace {

template <class T>
T* words(ZovManagerI* m, std::int64_t n) {
  return static_cast<T*>(m->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(T)));
}

// Calls f(k) with the number k of each value of var's domain that the numbering holds, walking the
// numbering's values when they are fewer than the domain's (a forbidden table's variable may span
// the whole integer range).
template <class F>
void tableForNumberedValues(const ZovKSRIntVarI* var, const ZovValueNumbering& numbering, F f) {
  if (var->getSize() > numbering.count) {
    for (std::int64_t k = 0; k < numbering.count; ++k)
      if (var->isInDomain(numbering.values[k])) f(k);
    return;
  }
  const std::int64_t last = var->getMax();
  for (std::int64_t value = var->getMin();; value = var->getNextValue(value)) {
    const std::int64_t k = numbering.numberOf(value);
    if (k >= 0) f(k);
    if (value == last) break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compact table

ZovKSRCompactTableI::ZovKSRCompactTableI(const ZovTupleSet* set, std::int64_t n, ZovKSRIntVarI* const* vars,
                                         bool forbidden)
    : ZovKSRConstraintI(set->getManager()),
      set_(set),
      n_(n),
      vars_(vars),
      forbidden_(forbidden ? 1 : 0),
      numberings_(nullptr),
      words_(0),
      table_(nullptr),
      index_(nullptr),
      limit_{0, 0},
      supports_(nullptr),
      residues_(nullptr),
      mask_(nullptr),
      scratch_(nullptr),
      sizes_(nullptr),
      changed_(0),
      changedVar_(-1),
      failStamp_(set->getManager()->getFailStamp()),
      initialised_(0) {}

// The tuples valid in the domains at posting are numbered in the set's order; every memory of the
// constraint is made here, before the state a replayed search goes back to.
std::int64_t ZovKSRCompactTableI::collectTuples(const ZovTupleSet::Tuple** out) {
  std::int64_t count = 0;
  for (const ZovTupleSet::Tuple* t = set_->getTuples(); t; t = t->next) {
    std::int64_t j = 0;
    while (j < n_ && numberings_[j].numberOf(t->values[j]) >= 0) ++j;
    if (j == n_) out[count++] = t;
  }
  if (!forbidden_) return count;
  // A forbidden tuple counts once however often the set holds it.
  const std::int64_t n = n_;
  auto before = [n](const ZovTupleSet::Tuple* a, const ZovTupleSet::Tuple* b) {
    return std::lexicographical_compare(a->values, a->values + n, b->values, b->values + n);
  };
  std::sort(out, out + count, before);
  std::int64_t kept = 0;
  for (std::int64_t k = 0; k < count; ++k)
    if (kept == 0 || before(out[kept - 1], out[k])) out[kept++] = out[k];
  return kept;
}

// The tuples valid in the domains at posting are numbered; every memory of the constraint is made
// here, before the state a replayed search goes back to. Allowed tuples number every domain value
// (the caller narrowed the domains to the columns' values); forbidden tuples only the domain values
// that occur in their column.
void ZovKSRCompactTableI::post() {
  numberings_ = words<ZovValueNumbering>(manager_, n_);
  const std::int64_t setSize = set_->getTupleCount();
  std::int64_t largest = 1;
  std::int64_t* column = forbidden_ ? words<std::int64_t>(manager_, setSize) : nullptr;
  for (std::int64_t i = 0; i < n_; ++i) {
    ZovValueNumbering* numbering = new (numberings_ + i) ZovValueNumbering();
    if (forbidden_) {
      std::int64_t count = 0;
      for (const ZovTupleSet::Tuple* t = set_->getTuples(); t; t = t->next) column[count++] = t->values[i];
      std::sort(column, column + count);
      count = std::unique(column, column + count) - column;
      numbering->buildWithin(manager_, vars_[i], column, count);
    } else {
      numbering->build(manager_, vars_[i]);
    }
    largest = std::max(largest, numbering->count);
  }
  auto** kept = words<const ZovTupleSet::Tuple*>(manager_, setSize);
  const std::int64_t tuples = collectTuples(kept);
  words_ = (tuples + 63) / 64;
  table_ = words<ZovRevCell>(manager_, words_);
  index_ = words<std::int64_t>(manager_, words_);
  mask_ = words<std::uint64_t>(manager_, words_);
  for (std::int64_t w = 0; w < words_; ++w) {
    table_[w] = ZovRevCell{~std::uint64_t{0}, 0};
    index_[w] = w;
  }
  if (tuples % 64) table_[words_ - 1].value = (std::uint64_t{1} << (tuples % 64)) - 1;
  limit_ = ZovRevCell::make(manager_, words_);
  supports_ = words<std::uint64_t*>(manager_, n_);
  residues_ = words<std::int64_t*>(manager_, n_);
  for (std::int64_t i = 0; i < n_; ++i) {
    const std::int64_t bits = numberings_[i].count * words_;
    supports_[i] = words<std::uint64_t>(manager_, bits);
    std::fill(supports_[i], supports_[i] + bits, std::uint64_t{0});
    residues_[i] = words<std::int64_t>(manager_, numberings_[i].count);
    std::fill(residues_[i], residues_[i] + numberings_[i].count, std::int64_t{0});
  }
  for (std::int64_t position = 0; position < tuples; ++position)
    for (std::int64_t i = 0; i < n_; ++i)
      supports_[i][numberings_[i].numberOf(kept[position]->values[i]) * words_ + position / 64] |= std::uint64_t{1}
                                                                                                   << (position % 64);
  scratch_ = words<std::int64_t>(manager_, largest);
  sizes_ = words<std::int64_t>(manager_, n_);
  using Demon = ZovPositionDemonT<ZovKSRCompactTableI, &ZovKSRCompactTableI::varChanged>;
  for (std::int64_t i = 0; i < n_; ++i)
    vars_[i]->whenDomain(manager_->make<Demon>(this, i, "ZovKSRCompactTableIVarDomain"));
}

void ZovKSRCompactTableI::intersect(const std::uint64_t* mask, bool keep) {
  std::int64_t limit = limit_.getValue();
  for (std::int64_t p = limit - 1; p >= 0; --p) {
    const std::int64_t w = index_[p];
    const std::uint64_t old = table_[w].value;
    const std::uint64_t now = keep ? old & mask[w] : old & ~mask[w];
    if (now == old) continue;
    table_[w].setValue(manager_, static_cast<std::int64_t>(now));
    changed_ = 1;
    if (now == 0) {
      index_[p] = index_[limit - 1];
      index_[limit - 1] = w;
      --limit;
    }
  }
  if (limit != limit_.getValue()) limit_.setValue(manager_, limit);
  // No valid forbidden tuple left forbids nothing; no valid allowed tuple fails.
  if (limit == 0 && !forbidden_) manager_->fail();
}

void ZovKSRCompactTableI::addToMask(const std::uint64_t* bits, bool first) {
  const std::int64_t limit = limit_.getValue();
  if (first) {
    for (std::int64_t p = 0; p < limit; ++p) mask_[index_[p]] = bits[index_[p]];
  } else {
    for (std::int64_t p = 0; p < limit; ++p) mask_[index_[p]] |= bits[index_[p]];
  }
}

void ZovKSRCompactTableI::varChanged(std::int64_t i) {
  // What a failure interrupted was undone with it.
  if (failStamp_ != manager_->getFailStamp()) {
    failStamp_ = manager_->getFailStamp();
    changed_ = 0;
    changedVar_ = -1;
  }
  if (initialised_) {
    ZovKSRIntVarI* var = vars_[i];
    const ZovValueNumbering& numbering = numberings_[i];
    const std::int64_t before = changed_;
    changed_ = 0;
    const std::int64_t size = var->getSize();
    if (size == 1) {
      // A fixed variable keeps the tuples of its value, whatever it lost: no walk of its delta.
      const std::int64_t k = numbering.numberOf(var->getMin());
      if (k < 0) std::fill(mask_, mask_ + words_, std::uint64_t{0});
      intersect(k < 0 ? mask_ : supports(i, k), true);
    } else {
      std::int64_t removed = 0, v;
      if (ZovDeltaLongerThan(var, numbering.count)) {
        for (std::int64_t k = 0; k < numbering.count; ++k)
          if (var->isInDelta(numbering.values[k])) scratch_[removed++] = k;
      } else {
        ZovKSRIntVarDeltaIterator delta(var);
        while (delta.next(v)) {
          const std::int64_t k = numbering.numberOf(v);
          if (k >= 0) scratch_[removed++] = k;
        }
      }
      const bool keep = size < removed;
      const std::uint64_t* mask = mask_;
      if (keep) {
        bool first = true;
        tableForNumberedValues(var, numbering, [&](std::int64_t k) {
          addToMask(supports(i, k), first);
          first = false;
        });
        // No remaining value in a forbidden tuple: none stays valid.
        if (first) std::fill(mask_, mask_ + words_, std::uint64_t{0});
      } else if (removed == 1) {
        mask = supports(i, scratch_[0]);
      } else {
        for (std::int64_t r = 0; r < removed; ++r) addToMask(supports(i, scratch_[r]), r == 0);
      }
      if (removed > 0) intersect(mask, keep);
    }
    // Forbidden tuples also count the other domains' sizes: any change of a variable matters.
    if (changed_ || forbidden_) changedVar_ = before ? (changedVar_ == i ? i : -1) : i;
    changed_ |= before | forbidden_;
  }
  pushLowPriority();
}

void ZovKSRCompactTableI::filter(std::int64_t i) {
  ZovKSRIntVarI* var = vars_[i];
  if (var->getSize() == 1) return;
  const ZovValueNumbering& numbering = numberings_[i];
  const std::int64_t limit = limit_.getValue();
  std::int64_t removals = 0;
  const std::int64_t last = var->getMax();
  for (std::int64_t value = var->getMin();; value = var->getNextValue(value)) {
    const std::int64_t k = numbering.numberOf(value);
    const std::uint64_t* bits = supports(i, k);
    std::int64_t& residue = residues_[i][k];
    if ((table_[residue].value & bits[residue]) == 0) {
      std::int64_t p = 0;
      while (p < limit && (table_[index_[p]].value & bits[index_[p]]) == 0) ++p;
      if (p < limit)
        residue = index_[p];
      else
        scratch_[removals++] = value;
    }
    if (value == last) break;
  }
  for (std::int64_t r = 0; r < removals; ++r) var->removeValue(scratch_[r]);
}

// A value goes when every combination of the other domains with it is a valid forbidden tuple. The
// other domains' combinations are counted up to the valid tuples' number, beyond which no value of
// the variable can go.
void ZovKSRCompactTableI::filterForbidden() {
  const std::int64_t limit = limit_.getValue();
  std::int64_t valid = 0;
  for (std::int64_t p = 0; p < limit; ++p) valid += std::popcount(table_[index_[p]].value);
  if (valid == 0) return;
  // The valid tuples are those of the domains at entry (the demons of this pass's removals run
  // after it): the combinations are counted in those domains too.
  for (std::int64_t j = 0; j < n_; ++j) sizes_[j] = vars_[j]->getSize();
  for (std::int64_t i = 0; i < n_; ++i) {
    std::int64_t others = 1;
    for (std::int64_t j = 0; j < n_ && others <= valid; ++j)
      if (j != i) others = sizes_[j] > valid ? valid + 1 : others * sizes_[j];
    if (others > valid) continue;
    ZovKSRIntVarI* var = vars_[i];
    const ZovValueNumbering& numbering = numberings_[i];
    std::int64_t removals = 0;
    for (std::int64_t r = 0; r < numbering.count; ++r) {
      const std::int64_t value = numbering.values[r];
      if (!var->isInDomain(value)) continue;
      const std::uint64_t* bits = supports(i, r);
      std::int64_t count = 0;
      for (std::int64_t p = 0; p < limit && count < others; ++p)
        count += std::popcount(table_[index_[p]].value & bits[index_[p]]);
      if (count >= others) scratch_[removals++] = value;
    }
    for (std::int64_t r = 0; r < removals; ++r) var->removeValue(scratch_[r]);
  }
}

void ZovKSRCompactTableI::propagate() {
  if (failStamp_ != manager_->getFailStamp()) {
    failStamp_ = manager_->getFailStamp();
    changed_ = 0;
    changedVar_ = -1;
  }
  if (!initialised_) {
    // The domains may have narrowed since posting: each keeps the tuples of its values. Undone
    // with the search that made it, for the next search of the model.
    manager_->setReversible(initialised_, std::int64_t{1});
    if (!forbidden_ && words_ == 0) manager_->fail();
    // No variable: the empty tuple is the only one, forbidden when the set holds it.
    if (forbidden_ && n_ == 0 && words_ > 0) manager_->fail();
    for (std::int64_t i = 0; i < n_ && limit_.getValue() > 0; ++i) {
      ZovKSRIntVarI* var = vars_[i];
      const ZovValueNumbering& numbering = numberings_[i];
      std::int64_t kept = 0;
      tableForNumberedValues(var, numbering, [&](std::int64_t k) { addToMask(supports(i, k), kept++ == 0); });
      if (kept == 0) std::fill(mask_, mask_ + words_, std::uint64_t{0});
      if (kept != numbering.count) intersect(mask_, true);
    }
    changed_ = 1;
    changedVar_ = -1;
  }
  if (!changed_) return;
  const std::int64_t skip = changedVar_;
  changed_ = 0;
  changedVar_ = -1;
  if (forbidden_) return filterForbidden();
  for (std::int64_t i = 0; i < n_; ++i)
    if (i != skip) filter(i);
}

// ---------------------------------------------------------------------------------------------
// Allowed tuples as made

void ZovKSRGACSAllowedCallerCtI::propagate() {
  if (set_->getTupleCount() == 0) manager_->fail();
  if (n_ == 0) return;
  for (std::int64_t i = 0; i < n_; ++i) {
    const ZovTupleSet::Column& column = set_->getColumn(i);
    std::int64_t lo, hi;
    if (column.sortedValues) {
      lo = column.sortedValues[0];
      hi = column.sortedValues[column.valueCount - 1];
    } else {
      lo = hi = set_->getTuples()->values[i];
      for (const ZovTupleSet::Tuple* t = set_->getTuples(); t; t = t->next) {
        lo = std::min(lo, t->values[i]);
        hi = std::max(hi, t->values[i]);
      }
    }
    ZovKSRIntVarI* var = vars_[i];
    var->setRange(lo, hi);
    for (std::int64_t v = var->getMin();;) {
      std::int64_t next = var->getNextValue(v);
      if (set_->getValueIndex(i, v) < 0) var->removeValue(v);
      if (next == v) break;
      v = next;
    }
  }
  addSubConstraint(manager_->make<ZovKSRCompactTableI>(set_, n_, vars_, false));
}

ZovKSRConstraintI* ZovKSRGACSAllowedCallerCtI::makeOpposite() {
  return manager_->make<ZovKSRCompactTableI>(set_, n_, vars_, true);
}

// ---------------------------------------------------------------------------------------------
// Maker

ZovKSRConstraintI* ZovTableConstraint(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* vars,
                                      const ZovTupleSet* set, bool allowed) {
  if (!set->isClosed()) {
    manager->getErrorReporter()->reportPointer(56, "ZovTableConstraint", "the tuple set is not closed", set);
    return nullptr;
  }
  if (n != set->getArity()) {
    manager->getErrorReporter()->reportInt(5, "TableConstraint", "bad array size", n);
    return nullptr;
  }
  auto** v = words<ZovKSRIntVarI*>(manager, n);
  for (std::int64_t i = 0; i < n; ++i) v[i] = vars[i]->getIntVar();
  if (allowed) return manager->make<ZovKSRGACSAllowedCallerCtI>(set, n, v);
  return manager->make<ZovKSRCompactTableI>(set, n, v, true);
}

ZovKSRConstraintI* ZovTableConstraint(const ZovKSRIntVarArray& vars, const ZovTupleSet* set, bool allowed) {
  std::int64_t n = vars.getImpl() ? vars.getSize() : 0;
  return ZovTableConstraint(set->getManager(), n, vars.begin(), set, allowed);
}
