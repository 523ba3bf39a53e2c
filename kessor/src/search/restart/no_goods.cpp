#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"

void ZovDefaultSearch::addPathNoGoods() {}
void ZovDefaultSearch::addConflictNoGoods() {}
void ZovDefaultSearch::applyRootUnits() {}
void ZovDefaultSearch::forbidAssignment(const std::vector<ZovKSRIntVarI*>&, const std::vector<std::int64_t>&) {}
