// The propagation-based transformer: one propagation of the converted model by the engine, read
// back into the La model.
#include <algorithm>
#include <cstdint>

#include "pass_support.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/interval_var.h"
#include "zovp/vars/int_var.h"

using namespace zov_presolve;

namespace {

constexpr std::int64_t FixLimit = 9007199254740990;  // 2^53 - 2
constexpr KivInt FailStatusInfo = 11;
constexpr double SearchHasFailedNormally = 13;
constexpr KivInt MaxCaptureSize = 103;
constexpr KivInt MinCaptureSize = 108;

class ZovLaPropagationBasedTransformerGoalI : public ZovKSRGoalI {
public:
  ZovLaPropagationBasedTransformerGoalI(ZovManagerI* manager, ZovLaPropagationBasedTransformer* pass, ZovLaModel* model)
      : ZovKSRGoalI(manager), pass_(pass), model_(model) {}
  ZovKSRGoalI* execute() override {
    ZovLaCPConverter& c = *pass_->getConverter();
    bool converted = convertFrozen(manager_, c, *model_);
    // Unfreezing propagates; a failure there ends the goal without a solution.
    manager_->getQueue()->unfreeze();
    if (!converted) pass_->getManager()->fail();
    pass_->readBack(*model_, c);
    return nullptr;
  }

private:
  ZovLaPropagationBasedTransformer* pass_;
  ZovLaModel* model_;
};

// What the read-back learned of one object fixed by the propagation: its index, its value and the
// constant made for it.
struct Learned {
  std::int64_t index;
  double value;
  ZovLaObject* constant;
};

}  // namespace

bool zov_presolve::convertFrozen(ZovManagerI* manager, ZovLaCPConverter& converter, ZovLaModel& model) {
  manager->getQueue()->freeze();
  try {
    return converter.convert(model);
  } catch (const ZovKSRFailException&) {
    // The conversion itself found the model infeasible.
    return false;
  }
}

namespace {
// The presence and the bounds propagation left on the engine interval of an interval variable.
void readBackInterval(ZovLaIntervalVar* x, ZovLaCPConverter& c) {
  const ZovLaCPConverter::Conversion* record = c.getConversion(x);
  if (!record || record->type != ZovLaType_IntervalVar) return;
  const auto* e = static_cast<const ZovsIntervalVarI*>(record->getPointer());
  if (!e) return;
  if (e->isAbsent()) {
    x->setDomain(false, true, 0, 0, 0, 0, 0, 0, 0, 0);
    return;
  }
  x->setDomain(e->isPresent(), false, e->getStartMin(), e->getStartMax(), e->getEndMin(), e->getEndMax(),
               e->getSizeMin(), e->getSizeMax(), e->getLengthMin(), e->getLengthMax());
}
}  // namespace

void ZovLaPropagationBasedTransformer::readBack(ZovLaModel& m, ZovLaCPConverter& c) {
  ZovAllocator* own = &getAllocator();
  std::int64_t n = m.getNextIndex();
  // The fixed objects only: a bit an object and a record a fixed one, in the order of their indexes
  // (a record for every object was 24 bytes an object, on top of the engine model).
  ZovLaArray<std::uint64_t> fixedBits(own);
  fixedBits.growTo((n + 63) / 64, 0);
  ZovLaArray<Learned> table(own);
  ZovLaArray<std::int64_t> values(own);
  auto minCapture = static_cast<std::int64_t>(getParameterValue(MinCaptureSize, 0));
  auto maxCapture = static_cast<std::int64_t>(getParameterValue(MaxCaptureSize, 0));
  for (std::int64_t i = 0; i < n; ++i) {
    ZovLaObject* o = m.getObject(i);
    if (!o || !c.isConverted(o)) continue;
    if (o->getTypeCode() == ZovLaType_IntervalVar) {
      readBackInterval(static_cast<ZovLaIntervalVar*>(o), c);
      continue;
    }
    if (o->getTypeCode() != ZovLaType_IntVar) continue;
    auto* x = static_cast<ZovLaIntVar*>(o);
    ZovKSRIntVarI* e = c.getIntVar(x);
    std::int64_t lo = e->getMin();
    std::int64_t hi = e->getMax();
    domainOf(x).setMin(lo);
    domainOf(x).setMax(hi);
    if (lo == hi && lo >= -FixLimit && lo <= FixLimit) {
      fixedBits[i / 64] |= std::uint64_t{1} << (i % 64);
      table.push(Learned{i, static_cast<double>(lo), nullptr});
    }
    if (e->isInterval()) continue;
    std::int64_t size = e->getSize();
    double range = static_cast<double>(hi) - static_cast<double>(lo) + 1;
    if (size > minCapture && !(static_cast<double>(size) <= 0.7 * range && size <= maxCapture)) continue;
    values.clear();
    for (std::int64_t v = lo;;) {
      values.push(v);
      std::int64_t next = e->getNextValue(v);
      if (next == v || values.size > size) break;
      v = next;
    }
    if (values.size == size) domainOf(x).setValues(size, values.begin());
    values.release();
  }
  auto constantOf = [&](std::int64_t i) {
    Learned& record = *std::lower_bound(table.begin(), table.begin() + table.size, i,
                                        [](const Learned& r, std::int64_t index) { return r.index < index; });
    if (!record.constant) record.constant = ZovLaConstant::make(&m, record.value);
    return record.constant;
  };
  auto isFixed = [&](const ZovLaObject* o) {
    std::int64_t i = o->getIndex();
    return i < n && (fixedBits[i / 64] >> (i % 64) & 1) != 0;
  };
  ZovLaPtrArray elements(own);
  for (ZovLaModel::ObjectIterator it(m, ZovLaOp_ObjectArray); it.ok(); ++it) {
    ZovLaObject* a = *it;
    int type = a->getTypeCode();
    if ((type != ZovLaType_IntExprArray && type != ZovLaType_FloatExprArray) || a->getArgumentCount() == 0) continue;
    bool any = false;
    for (std::int64_t k = 0; k < a->getArgumentCount() && !any; ++k) any = isFixed(a->getArgument(k));
    if (!any) continue;
    elements.clear();
    for (std::int64_t k = 0; k < a->getArgumentCount(); ++k) {
      ZovLaObject* e = a->getArgument(k);
      elements.push(isFixed(e) ? constantOf(e->getIndex()) : e);
    }
    const char* name = m.getName(*a);
    ZovLaObject* fresh = type == ZovLaType_IntExprArray
                             ? ZovLaObjectArray::make(&m, elements.size, elements.begin(), name)
                             : m.makeArray(elements.size, elements.begin(), name);
    m.replace(a, fresh);
  }
  m.collectGarbage();
  // The fixed objects that the collection left, taken before any is replaced (the constants made
  // meanwhile may take indexes it freed).
  ZovLaPtrArray left(own);
  for (std::int64_t k = 0; k < table.size; ++k)
    if (ZovLaObject* o = m.getObject(table[k].index)) left.push(o);
  for (std::int64_t k = 0; k < left.size; ++k)
    if (isFixed(left[k])) m.replace(left[k], constantOf(left[k]->getIndex()));
}

void ZovLaPropagationBasedTransformer::transform(ZovLaModel& model) {
  ZovManagerI* manager = getManager();
  if (runPropagation(manager->make<ZovLaPropagationBasedTransformerGoalI>(manager, this, &model))) return;
  if (getPresolver()->getContext()->presolveInformation(FailStatusInfo) == SearchHasFailedNormally)
    model.addObject(ZovLaFalse::make(&model));
}
