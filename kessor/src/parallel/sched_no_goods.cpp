/*
 * Lets the workers of a parallel search exchange no-goods. An outgoing block is copied into the
 * strategy's shared memory and sent as an event, while an incoming one is passed through the
 * solver's converter to its scheduler. Installation sets up both directions and, like sending,
 * works only on the thread of the worker that owns the solver.
 */
#include "zovp/parallel/sched_no_goods.h"

#include <cstring>

#include "zovp/convert/converter.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/search_services.h"
#include "zovp/solver/solver.h"

bool ZovsSendSharedNoGood(void* data, std::int64_t* block) {
  auto* solver = static_cast<KivCPI*>(data);
  ZovWorkerThread* worker = ZovCurrentWorker();
  // On false the block has not been released and still belongs to the caller.
  if (!solver || !block || !worker || worker->getSolver() != solver) return false;
  ZovParallelAllocator* shared = worker->strategy->getSharedState();
  const std::uint64_t bytes = ZovsSharedNoGood::byteSize(block[4]);
  auto* copy = static_cast<std::int64_t*>(shared->allocate(bytes));
  std::memcpy(copy, block, bytes);
  // Cast to the base class before the address is stored, because a reader that takes the word as a
  // ZovAllocator pointer needs the base address.
  copy[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(static_cast<ZovAllocator*>(shared)));
  copy[1] = 0;
  ZovsNoGoodMessageI* event;
  try {
    event = shared->make<ZovsNoGoodMessageI>(worker->strategy, worker, copy);
  } catch (...) {
    shared->free(copy, bytes);
    throw;
  }
  {
    // Keeps a reference to the event until sendEvent has returned or thrown.
    ZovEventRef hold(event);
    solver->sendEvent(event);
  }
  // Released only after sending, so an exception above leaves the caller's block intact.
  ZovsSharedNoGood::release(block);
  return true;
}

void ZovLeaveEventProcessors(KivCPI* solver, const ZovParallelEventProcessorI* processor) {
  solver->getEventProcessors().remove(processor);
}

void ZovsTraceIncomingNoGoodEvent::trace(KivCPI* solver, const std::int64_t* shared) {
  ZovLaCPConverter* converter = solver ? solver->getConverter() : nullptr;
  ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
  if (!scheduler || !shared) return;
  scheduler->receiveNoGoodMessage(shared);
}

void ZovsInstallWorkerNoGoodExchange(ZovsSchedulerI* scheduler) {
  KivCPI* solver = scheduler ? scheduler->getCPI() : nullptr;
  // Only on the thread of the worker whose solver this is.
  ZovWorkerThread* worker = ZovCurrentWorker();
  if (!solver || !worker || worker->getSolver() != solver) return;
  auto* processor = new ZovsNoGoodMessageProcessorI(solver);
  // Held by the destroy action from here on, error paths too.
  try {
    solver->addDestroyAction<ZovParallelEventProcessorI>(processor);
  } catch (...) {
    delete processor;
    throw;
  }
  processor->setRegistered(true);
  solver->registerEventProcessor(ZovParallelEventI::Engine, processor);
  scheduler->setNoGoodSender(&ZovsSendSharedNoGood, solver);
}
