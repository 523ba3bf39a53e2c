// Conversion of the interval-map calls: the isomorphism and the multi-span between two interval
// arrays, with the optional index expressions of the second array's intervals.
#include <vector>

#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/interval_map.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/map_constraints.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_var.h"

namespace {

using namespace ZovLaConversion;

// The result keeps the array's order, so a position in it is also the index used by the map. Each
// element must have an interval variable as its direct conversion, as the cast checks nothing.
std::vector<ZovsIntervalVarI*> mapConversionsIntervals(C& c, const O* array) {
  std::vector<ZovsIntervalVarI*> out;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    out.push_back(static_cast<ZovsIntervalVarI*>(c.getDirect(arg(*array, i))));
  return out;
}

// Masters are the first array, slaves the second; sub-kind 1 is the isomorphism.
void convertIntervalMap(C& c, O& o) {
  ZovsSchedulerI* scheduler = c.prepareScheduler();
  std::vector<ZovsIntervalVarI*> masters = mapConversionsIntervals(c, arg(o, 0));
  std::vector<ZovsIntervalVarI*> slaves = mapConversionsIntervals(c, arg(o, 1));
  auto na = static_cast<std::int64_t>(masters.size()), nb = static_cast<std::int64_t>(slaves.size());
  const O* indexes = o.getArgumentCount() > 2 ? arg(o, 2) : nullptr;
  // Without index expressions the absent index is na, one past the last master: with 3 masters, 0
  // to 2 name a master and 3 names none.
  std::int64_t absentIndex = indexes ? o.getPlainInt(0) : na;
  ZovManagerI* m = c.getManager();
  // The cast to the base gives both branches of the conditional a common type.
  ZovsIntervalMapI* map = o.getSubKind() == 1
                              ? static_cast<ZovsIntervalMapI*>(m->make<ZovsIsomorphicI>(scheduler, na, nb, absentIndex))
                              : m->make<ZovsMultiSpanI>(scheduler, na, nb, absentIndex);
  for (std::int64_t i = 0; i < na; ++i) map->setMaster(i, masters[i]);
  for (std::int64_t i = 0; i < nb; ++i) map->setSlave(i, slaves[i]);
  if (indexes) {
    // The index array may be shorter than the slaves; those beyond its end, and those with a null
    // element, keep no index variable.
    for (std::int64_t i = 0; i < nb && i < indexes->getArgumentCount(); ++i) {
      const O* element = arg(*indexes, i);
      if (!element) continue;
      ZovKSRIntVarI* var = c.getIntVar(element);
      map->setIndexVar(i, var);
      // Only a plain integer variable is also registered with the scheduler's maps; for any other
      // expression the map alone knows the engine variable.
      if (element->getOpCode() == ZovLaOp_IntVar) scheduler->getMaps()->add(slaves[i], var);
    }
  }
  if (const char* name = ZovLaAccess::nameOf(o)) map->setName(name);
  // Masters, slaves and indexes are all set before the map is recorded as the call's constraint.
  c.setConstraintConversion(&o, map);
}

constexpr ZovLaCallConversionEntry mapConversionsEntries[] = {
    {ZovLaCatalogPos_isomorphism1, &convertIntervalMap},
    {ZovLaCatalogPos_isomorphism2, &convertIntervalMap},
    {ZovLaCatalogPos__multiSpan1, &convertIntervalMap},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::mapEntries() {
  // The count follows the table's size, and the table outlives the call.
  return EntryList{mapConversionsEntries,
                   static_cast<std::int64_t>(sizeof(mapConversionsEntries) / sizeof(mapConversionsEntries[0]))};
}
