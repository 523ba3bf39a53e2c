// Whether the model's top-level objects include a constraint over integer expressions, as opposed to
// scheduling constraints only: the catalog record of each added object carries the mark.
#include "zovp/catalog/catalog_record.h"
#include "zovp/presolve/passes.h"

void ZovLaSetTimesChecker::transform(ZovLaModel& model) {
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    const ZovLaCatalogRecord* record = (*it)->findCatalogRecord();
    // An object without a record has no mark: the walk goes on.
    if (!record || record->setTimesFlag == 0) continue;
    getStatistics().fields[0] = 1;
    result_ = 1;
    return;
  }
  result_ = 0;
}
