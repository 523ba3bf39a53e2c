#include "zovp/parallel/sched_no_goods.h"

#include "zovp/convert/converter.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"

void ZovsNoGoodMessageProcessorI::process(const std::int64_t* shared) const {
  ZovLaCPConverter* converter = solver_ ? solver_->getConverter() : nullptr;
  ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
  if (!scheduler || !shared) return;
  scheduler->receiveNoGoodMessage(shared);
}
