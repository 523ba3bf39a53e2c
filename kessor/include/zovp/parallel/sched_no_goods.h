// The scheduling no-goods that the workers of a parallel search share: the event that carries one
// from its sender to the master (an engine message, kind 4), the sender a worker's failure-directed
// search calls, and the receiving side, the processor that the master's event dispatch calls for
// every worker solver but the sender.
#pragma once

#include <cstdint>

#include "zovp/parallel/parallel_search.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/solver/event_processors.h"

class KivCPI;
class ZovsSchedulerI;

// What an engine message needs of its payload type: its event name and the size of a block.
template <class Payload>
struct ZovMessageTraits;
template <>
struct ZovMessageTraits<ZovsSharedNoGood> {
  static const char* name() { return "FDS NoGood"; }
  static std::uint64_t byteSize(const std::int64_t* block) { return ZovsSharedNoGood::byteSize(block[4]); }
};

// An engine message: a block of 64-bit words that the event owns, on the parallel allocator (its
// owner word names that allocator), freed with the event.
template <class Payload, std::int64_t EventKind>
class ZovMessageEventI final : public ZovParallelEventI {
public:
  static constexpr std::int64_t Kind = EventKind;
  // Takes the block over (it must come from the strategy's parallel allocator).
  ZovMessageEventI(ZovParallelStrategy* strategy, ZovWorkerThread* worker, std::int64_t* block)
      : ZovParallelEventI(strategy, EventKind, worker), block_(block) {}
  ~ZovMessageEventI() override {
    if (block_) strategy->getSharedState()->free(block_, ZovMessageTraits<Payload>::byteSize(block_));
  }
  const char* getName() const override { return ZovMessageTraits<Payload>::name(); }
  const std::int64_t* getBlock() const { return block_; }

protected:
  void destroy() override { strategy->getSharedState()->destroy(this); }

private:
  std::int64_t* block_;
};
using ZovsNoGoodMessageI = ZovMessageEventI<ZovsSharedNoGood, ZovParallelEventI::Engine>;

// A copy of the block on the strategy's parallel allocator in an event, sent to the master from the
// worker solver `data` (on its own thread); the block then goes back to its owner and the answer is
// true. False (the block untouched) from a solver that is not a worker of a running parallel search.
bool ZovsSendSharedNoGood(void* data, std::int64_t* block);

// Leaves the solver's table of event processors.
void ZovLeaveEventProcessors(KivCPI* solver, const ZovParallelEventProcessorI* processor);

// The processor of one event class: every event of the class's kind reaches the trace as that
// class; the trace records in the receiving solver what it keeps of the event. Runs on the
// master's thread while the receiving worker may search.
template <class Event, class Trace>
class ZovCustomParallelEventProcessorI final : public ZovParallelEventProcessorI {
public:
  explicit ZovCustomParallelEventProcessorI(KivCPI* solver) : solver_(solver) {}
  // Leaves the solver's table (the destroy action of the search that made it runs this).
  ~ZovCustomParallelEventProcessorI() override {
    if (registered_ && solver_) ZovLeaveEventProcessors(solver_, this);
  }
  // Events of other kinds are ignored.
  void process(ZovParallelEventI* event) override {
    if (event && event->kind == Event::Kind) Trace::trace(solver_, *static_cast<const Event*>(event));
  }
  // The event's payload alone, as the trace takes it.
  void process(const typename Trace::Payload* payload) const { Trace::trace(solver_, payload); }
  KivCPI* getSolver() const { return solver_; }
  void setRegistered(bool registered) { registered_ = registered; }

private:
  KivCPI* solver_;
  bool registered_ = false;
};

// The trace of an incoming scheduling no-good: a copy of the shared no-good at the head of the
// receiving solver's scheduler list (ZovsSchedulerI::receiveNoGoodMessage); a solver without a
// scheduler, or a message without a block, leaves nothing.
struct ZovsTraceIncomingNoGoodEvent {
  using Payload = std::int64_t;
  static void trace(KivCPI* solver, const ZovsNoGoodMessageI& event) { trace(solver, event.getBlock()); }
  static void trace(KivCPI* solver, const std::int64_t* shared);
};

using ZovsNoGoodMessageProcessorI = ZovCustomParallelEventProcessorI<ZovsNoGoodMessageI, ZovsTraceIncomingNoGoodEvent>;

// The init event's step on a worker solver (the scheduler's init hook, installed by the parallel
// search): registers a no-good processor for engine messages, destroyed when the search backtracks
// over this point, and installs the sender of the worker's no-goods on its scheduler. Nothing on
// the master or a sequential solver.
void ZovsInstallWorkerNoGoodExchange(ZovsSchedulerI* scheduler);
