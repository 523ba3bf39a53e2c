// The count aggregator: counts become cardinality variables of one distribute per set of counted
// expressions.
#include <algorithm>
#include <cstdio>

#include "pass_support.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

// Groups the counts that run over the same elements and posts one distribute for each group, with
// one cardinality variable for each distinct value counted. Every count becomes a record pointing
// to a sorted slice of elements_; sorting the records then brings equal lists together, with their
// values ascending. A single walk fills cards_ and values_ in step, and postDistribute empties
// both for the next group.
ZovLaCountAggregator::ZovLaCountAggregator(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaCountAggregator"),
      records_(&getAllocator()),
      elements_(&getAllocator()),
      cards_(&getAllocator()),
      values_(&getAllocator()) {}

ZovLaIntVar* ZovLaCountAggregator::makeCardinality(ZovLaObject* count) {
  char name[32];
  std::snprintf(name, sizeof name, "ksr_card_%ld", static_cast<long>(nextCardinality_++));
  return ZovLaIntVar::make(count->getModel(), 0, count->getArgument(0)->getArgumentCount(), 0, nullptr, name);
}

// Zero means the same elements with the same multiplicity, which holds only because both slices
// were sorted beforehand.
int ZovLaCountAggregator::compareLists(const Record& a, const Record& b) const {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (std::int64_t i = 0; i < a.size; ++i)
    if (int c = ZovLaCompareIndex(elements_[a.start + i], elements_[b.start + i])) return c;
  return 0;
}

void ZovLaCountAggregator::postDistribute(ZovLaModel& model, const Record& last) {
  ZovLaObject* cards = model.makeArray(cards_.size, cards_.begin());
  ZovLaObject* values = ZovLaIntArray::make(&model, values_.size, values_.begin());
  model.addObject(ZovLaDistribute::makeWithValues(&model, cards, values, last.count->getArgument(0)));
  addGenerated(1);
  cards_.clear();
  values_.clear();
}

void ZovLaCountAggregator::transform(ZovLaModel& model) {
  // Besides saving work, this keeps the final records_.back() from being reached with no record at
  // all.
  if (model.getOpCodeCount(ZovLaOp_Count) == 0) return;
  struct Release {
    ZovLaCountAggregator& a;
    ~Release() {
      a.records_.release();
      a.elements_.release();
      a.cards_.release();
      a.values_.release();
    }
  } release{*this};
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_Count); it.ok(); ++it) {
    ZovLaObject* count = *it;
    const ZovLaObject* array = count->getArgument(0);
    Record r{count, static_cast<const ZovLaCount*>(count)->getValue(), elements_.size, array->getArgumentCount()};
    for (std::int64_t i = 0; i < r.size; ++i) elements_.push(array->getArgument(i));
    // Order does not matter to a count, so arrays (y, x) and (x, y) must give the same slice.
    ZovLaSortByIndex(elements_.begin() + r.start, r.size);
    records_.push(r);
    addEliminated(1);
  }
  std::sort(records_.begin(), records_.end(), [this](const Record& a, const Record& b) {
    int c = compareLists(a, b);
    return c != 0 ? c < 0 : a.value < b.value;
  });
  ZovLaIntVar* current = nullptr;
  for (std::int64_t i = 0; i < records_.size; ++i) {
    const Record& r = records_[i];
    bool sameList = i > 0 && compareLists(records_[i - 1], r) == 0;
    if (i > 0 && !sameList) postDistribute(model, records_[i - 1]);
    // Counts of 3, 3 and 5 over one list give two variables, for 3 and 5; the second count of 3
    // reuses the first variable.
    if (!sameList || records_[i - 1].value != r.value) {
      current = makeCardinality(r.count);
      cards_.push(current);
      values_.push(r.value);
    }
    model.replace(r.count, current);
  }
  postDistribute(model, records_.back());
}
