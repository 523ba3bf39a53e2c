// The receiving side of the scheduling no-goods that the workers of a parallel search share: the
// processor that the master's event dispatch calls for every worker solver but the sender.
#pragma once

#include <cstdint>

class KivCPI;

class ZovsNoGoodMessageProcessorI {
public:
  explicit ZovsNoGoodMessageProcessorI(KivCPI* solver) : solver_(solver) {}
  // Copies the shared no-good into a new message at the head of the receiving solver's scheduler
  // list (ZovsSchedulerI::receiveNoGoodMessage); a solver without a scheduler ignores it. Runs on
  // the master's thread while the receiving worker may search.
  void process(const std::int64_t* shared) const;
  KivCPI* getSolver() const { return solver_; }

private:
  KivCPI* solver_;
};
