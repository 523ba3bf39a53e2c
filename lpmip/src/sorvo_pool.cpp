// The solution pool of the solver object: counts, mean objective, deletions, the quality report and
// the pool filters, kept by column slots and handed to the library lazily.
#include <ostream>

#include "kiv/lp_extractor_manager.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "sorvo/sorvo.h"

// Reads and trims the library's solution pool and keeps the filters that steer it. A new filter
// becomes a record owned by poolFilters_ plus a slot from filters_, and syncPoolFilters later
// hands the records the library does not have yet to it. Records hold column slots instead of
// numbers, so positions are looked up at the moment of the handover. When columns go away, the
// remove methods take them out of the records.
KivInt KivSorvoI::getSolnPoolNsolns() { return SVOLgetsolnpoolnumsolns(svoEnv_, svoLp_); }

KivInt KivSorvoI::getSolnPoolNreplaced() { return SVOLgetsolnpoolnumreplaced(svoEnv_, svoLp_); }

KivNum KivSorvoI::getSolnPoolMeanObjValue() {
  double value = 0.0;
  check(SVOLgetsolnpoolmeanobjval(svoEnv_, svoLp_, &value));
  return value;
}

void KivSorvoI::delSolnPoolSolns(KivInt first, KivInt last) {
  check(SVOLdelsolnpoolsolns(svoEnv_, svoLp_, ClampIndex(first), ClampIndex(last)));
  // The cached values, slacks and quadratic slacks may come from a deleted solution, so they are
  // dropped once the library has accepted the deletion.
  for (ResultCache<double>* cache : {&poolValues_, &poolSlacks_, &poolQCSlacks_}) {
    cache->valid = 0;
    cache->pool = -1;
  }
}

void KivSorvoI::showQuality(std::ostream& os, KivInt index) {
  std::ostream& previous = out();
  setOut(os);
  // The destructor puts the former stream back even when the report ends in an exception.
  struct Restore {
    KivSorvoI* solver;
    std::ostream& previous;
    ~Restore() { solver->setOut(previous); }
  } restore{this, previous};
  check(SVOEshowquality(svoEnv_, svoLp_, ClampIndex(index)));
}

SvoSolnPoolFilter* KivSorvoI::makeFilter(int kind, KivNum lower, KivNum upper, const KivExtractableArray& vars,
                                         const KivNumArray& coefs, const KivNumArray* refs, const char* name) {
  auto* filter = new SvoSolnPoolFilter;
  // Holds the record until poolFilters_ has it: a variable without a column leaves by exception,
  // and the record is then deleted. After the append the pointer is set to null, which makes the
  // delete do nothing.
  struct Owned {
    SvoSolnPoolFilter* filter;
    ~Owned() { delete filter; }
  } owned{filter};
  filter->kind = kind;
  filter->lower = lower;
  filter->upper = upper;
  KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  filter->count = ClampIndex(n);
  for (KivInt i = 0; i < filter->count; ++i) {
    KivExtractableI* var = vars.getPointer(i);
    int* slot = var != nullptr ? manager_->getColumnSlot(var) : nullptr;
    if (slot == nullptr) throwNotExtracted(var);
    filter->slots.push_back(slot);
  }
  // Coefficients beyond the variable count are ignored, and a shorter list is stored as it is;
  // syncPoolFilters fills the gap.
  if (!coefs.isEmpty())
    for (KivInt i = 0; i < filter->count && i < coefs.getSize(); ++i) filter->coefs.push_back(coefs[i]);
  if (refs != nullptr && !refs->isEmpty())
    for (KivInt i = 0; i < filter->count && i < refs->getSize(); ++i) filter->refs.push_back((*refs)[i]);
  if (name != nullptr) {
    filter->hasName = true;
    filter->name = name;
  }
  poolFilters_.append(filter);
  owned.filter = nullptr;
  return filter;
}

int* KivSorvoI::addDiversityFilter(KivNum lower, KivNum upper, const KivExtractableArray& vars,
                                   const KivNumArray& weights, const KivNumArray& refs, const char* name) {
  makeFilter(1, lower, upper, vars, weights, &refs, name);
  return filters_->add(nullptr);
}

int* KivSorvoI::addRangeFilter(KivNum lower, KivNum upper, const KivExtractableArray& vars, const KivNumArray& coefs,
                               const char* name) {
  makeFilter(2, lower, upper, vars, coefs, nullptr, name);
  return filters_->add(nullptr);
}

// Relies on the records and the library's filters having the same order: with 2 filters known and
// 5 records, records 2, 3 and 4 are sent. Since the count is read from the library each time, a
// call after a failure resumes at the filter that was not added.
void KivSorvoI::syncPoolFilters() {
  KivInt known = SVOLgetsolnpoolnumfilters(svoEnv_, svoLp_);
  for (KivInt k = known; k < poolFilters_.getCount(); ++k) {
    SvoSolnPoolFilter* f = poolFilters_[k];
    KivSorvoBuffer<int> columns;
    KivSorvoBuffer<double> coefs;
    KivSorvoBuffer<double> refs;
    for (int i = 0; i < f->count; ++i) {
      columns.append(*f->slots[static_cast<std::size_t>(i)]);
      // A missing coefficient counts as 1.0 and a missing reference value as 0.0; with 3 variables
      // and coefficients {2}, the library gets {2, 1, 1}.
      coefs.append(i < static_cast<int>(f->coefs.size()) ? f->coefs[static_cast<std::size_t>(i)] : 1.0);
      refs.append(i < static_cast<int>(f->refs.size()) ? f->refs[static_cast<std::size_t>(i)] : 0.0);
    }
    const char* name = f->hasName ? f->name.c_str() : nullptr;
    if (f->kind == 1)
      check(SVOLaddsolnpooldivfilter(svoEnv_, svoLp_, f->lower, f->upper, f->count, columns.getData(), coefs.getData(),
                                     refs.getData(), name));
    else
      check(SVOLaddsolnpoolrngfilter(svoEnv_, svoLp_, f->lower, f->upper, f->count, columns.getData(), coefs.getData(),
                                     name));
  }
}

namespace {

// Entry k gives way to the last entry of the record.
void dropFilterEntry(SvoSolnPoolFilter* f, int k) {
  // Filling the gap from the end avoids shifting the lists, at the price of the entry order.
  auto last = static_cast<std::size_t>(f->count - 1);
  auto at = static_cast<std::size_t>(k);
  f->slots[at] = f->slots[last];
  f->slots.pop_back();
  if (last < f->coefs.size()) {
    f->coefs[at] = f->coefs[last];
    f->coefs.pop_back();
  }
  if (last < f->refs.size()) {
    f->refs[at] = f->refs[last];
    f->refs.pop_back();
  }
  --f->count;
}

}  // namespace

// Compares the positions behind the slots, so it must run while they still hold the numbers from
// before the removal. At most one entry leaves each record.
void KivSorvoI::removeColumnFromFilters(const int* slot) {
  for (KivInt r = 0; r < poolFilters_.getCount(); ++r) {
    SvoSolnPoolFilter* f = poolFilters_[r];
    for (int k = 0; k < f->count; ++k) {
      if (*f->slots[static_cast<std::size_t>(k)] != *slot) continue;
      dropFilterEntry(f, k);
      break;
    }
  }
}

void KivSorvoI::removeColumnsFromFilters(const KivSorvoBuffer<int>& positions, const KivSorvoBuffer<int>& flags) {
  if (poolFilters_.getCount() == 0 || positions.getCount() == 0) return;
  KivSorvoBuffer<int> marks;
  const KivSorvoBuffer<int>* flagged = &flags;
  // Without flags by column, marks are built from the positions: 5 columns and positions {1, 3}
  // give {0, 1, 0, 1, 0}. Positions outside the column range are skipped.
  if (flags.getCount() == 0) {
    marks.appendCopies(nCols_, 0);
    for (KivInt k = 0; k < positions.getCount(); ++k)
      if (positions[k] >= 0 && positions[k] < nCols_) marks[positions[k]] = 1;
    flagged = &marks;
  }
  for (KivInt r = 0; r < poolFilters_.getCount(); ++r) {
    SvoSolnPoolFilter* f = poolFilters_[r];
    // Runs backwards because a dropped entry is replaced by the last one, which has already been
    // looked at by then.
    for (int k = f->count - 1; k >= 0; --k) {
      int column = *f->slots[static_cast<std::size_t>(k)];
      if (column >= 0 && column < flagged->getCount() && (*flagged)[column] != 0) dropFilterEntry(f, k);
    }
  }
}

// The records are owned here, so they are deleted before the list is emptied; the slots in
// filters_ are not touched.
void KivSorvoI::clearPoolFilters() {
  for (KivInt r = 0; r < poolFilters_.getCount(); ++r) delete poolFilters_[r];
  poolFilters_.truncate(0);
}
