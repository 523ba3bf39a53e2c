// Conversion of the sequence calls: interval arrays, sequence variables over them with their types,
// transition matrices, the no-overlap constraint with its matrices, and first, last, previous and
// before.
#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

using namespace ZovLaConversion;

// The engine form of an interval array: its intervals in order.
struct SequenceConversionIntervals {
  std::int64_t count;
  ZovsIntervalVarI** items;
};

ZovsIntervalVarI* sequenceConversionInterval(C& c, const O* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

ZovsSequenceI* sequenceOf(C& c, const O* sequence) { return static_cast<ZovsSequenceI*>(c.getDirect(sequence)); }

void convertIntervalArray(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  std::int64_t n = o.getArgumentCount();
  auto* items = static_cast<ZovsIntervalVarI**>(m->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(void*)));
  for (std::int64_t i = 0; i < n; ++i) items[i] = sequenceConversionInterval(c, arg(o, i));
  c.setObjectConversion(&o, ZovLaType_IntervalVarArray,
                        m->make<SequenceConversionIntervals>(SequenceConversionIntervals{n, items}));
}

// The sequences of an array are converted on their own; the array has no engine object.
void convertSequenceArray(C& c, O& o) { c.setObjectConversion(&o, ZovLaType_SequenceVarArray, nullptr); }

void convertSequenceVar(C& c, O& o) {
  ZovsSchedulerI* scheduler = c.prepareScheduler();
  auto& v = static_cast<ZovLaSequenceVar&>(o);
  auto* array = static_cast<SequenceConversionIntervals*>(c.getDirect(v.getIntervals()));
  std::int64_t n = array ? array->count : 0;
  ZovLaAccess::Values<std::int64_t> types{0, nullptr};
  if (v.getTypes()) types = ZovLaAccess::intArrayValues(*v.getTypes());
  auto* s = c.getManager()->make<ZovsSequenceI>(scheduler, n, false);
  if (v.getWord() != 0) s->setInternal(true);
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t t = i < types.count ? types.values[i] : -1;
    s->setInterval(i, array->items[i], t, t);
  }
  s->setInferenceLevel(c.getInferenceLevel(ZovParamIntervalSequenceInferenceLevel));
  s->closeIntervalSet();
  if (const char* name = ZovLaAccess::nameOf(o)) s->setName(name);
  c.setObjectConversion(&o, ZovLaType_SequenceVar, s);
}

// A copy of the model's matrix, so that the engine may expand it without changing the model.
void convertTransitionMatrix(C& c, O& o) {
  c.prepareScheduler();
  ZovManagerI* m = c.getManager();
  auto* copy = m->make<ZovTransitionMatrixI>(ZovsPersistentAllocator(m));
  copy->assign(*static_cast<ZovLaTransitionMatrix&>(o).getFunction());
  c.setObjectConversion(&o, ZovLaType_TransitionMatrix, copy);
}

ZovTransitionMatrixI* matrixOf(C& c, const O* matrix) {
  return matrix ? static_cast<ZovTransitionMatrixI*>(c.getDirect(matrix)) : nullptr;
}

// Three arguments: the direct and the any-successor matrix; two: the matrix is the direct one when
// the bit is set, the any-successor one otherwise; one: none.
void convertNoOverlap(C& c, O& o) {
  ZovsSequenceI* s = sequenceOf(c, arg(o, 0));
  ZovTransitionMatrixI* direct = nullptr;
  ZovTransitionMatrixI* any = nullptr;
  if (o.getArgumentCount() >= 3) {
    direct = matrixOf(c, arg(o, 1));
    any = matrixOf(c, arg(o, 2));
  } else if (o.getArgumentCount() == 2) {
    (o.getPlainInt(0) != 0 ? direct : any) = matrixOf(c, arg(o, 1));
  }
  // The engine reads the matrix as a full table.
  for (ZovTransitionMatrixI* matrix : {direct, any})
    if (matrix) matrix->expand();
  ZovsSchedulerI* scheduler = s->getScheduler();
  auto* made = c.getManager()->make<ZovsNoOverlapI>(scheduler, s, direct, any);
  ZovsResourceI* r = s->getResource();
  r->setInferenceLevel(c.getInferenceLevel(ZovParamNoOverlapInferenceLevel));
  if (const char* name = ZovLaAccess::nameOf(o))
    if (!r->getName()) r->setName(name);
  c.setConstraintConversion(&o, made);
}

ZovKSRConstraintI* makeFirst(ZovsSequenceI* s, ZovsIntervalVarI* a, ZovsIntervalVarI*) { return ZovsMakeFirst(s, a); }
ZovKSRConstraintI* makeLast(ZovsSequenceI* s, ZovsIntervalVarI* a, ZovsIntervalVarI*) { return ZovsMakeLast(s, a); }

// The sequence constraints by catalog record: first (null, a), last (a, null), previous and next
// (a, b), before (a, b).
template <ZovKSRConstraintI* (*Make)(ZovsSequenceI*, ZovsIntervalVarI*, ZovsIntervalVarI*)>
void convertSequenceOrder(C& c, O& o) {
  ZovsIntervalVarI* b = o.getArgumentCount() > 2 ? sequenceConversionInterval(c, arg(o, 2)) : nullptr;
  c.setConstraintConversion(&o, Make(sequenceOf(c, arg(o, 0)), sequenceConversionInterval(c, arg(o, 1)), b));
}

constexpr ZovLaCallConversionEntry sequenceConversionsEntries[] = {
    {ZovLaCatalogPos_intervalVarArray1, &convertIntervalArray},
    {ZovLaCatalogPos_sequenceVarArray1, &convertSequenceArray},
    {ZovLaCatalogPos_sequenceVar1, &convertSequenceVar},
    {ZovLaCatalogPos_transitionMatrix1, &convertTransitionMatrix},
    {ZovLaCatalogPos_noOverlap1, &convertNoOverlap},
    {ZovLaCatalogPos__noOverlap1, &convertNoOverlap},
    {ZovLaCatalogPos_noOverlap2, &convertNoOverlap},
    {ZovLaCatalogPos_first1, &convertSequenceOrder<&makeFirst>},
    {ZovLaCatalogPos_last1, &convertSequenceOrder<&makeLast>},
    {ZovLaCatalogPos_previous1, &convertSequenceOrder<&ZovsMakePrevious>},
    {ZovLaCatalogPos_next1, &convertSequenceOrder<&ZovsMakePrevious>},
    {ZovLaCatalogPos_before1, &convertSequenceOrder<&ZovsMakeBefore>},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::sequenceEntries() {
  return EntryList{sequenceConversionsEntries, static_cast<std::int64_t>(sizeof(sequenceConversionsEntries) /
                                                                         sizeof(sequenceConversionsEntries[0]))};
}
