// The precedences stored with a saved schedule: from a fixed solution, for each resource, the
// intervals whose demands cannot run side by side within the resource's capacity are chained in
// time order, one precedence per consecutive pair of a chain. A sequence without a precedence graph
// chains its present intervals by start.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/types.h"

class KivGenAlloc;
class KivRandomI;
class ZovsSchedulerI;
class ZovsResourceI;
class ZovsSequenceI;
class ZovsIntervalVarI;
class ZovsDemandI;

class KivsRCTNGeneratorI {
public:
  // Receives each precedence: before, after and the kind (1: from the earlier one's start, 2: to
  // the later one's end, both added).
  using Recorder = void (*)(void* data, ZovsIntervalVarI* before, ZovsIntervalVarI* after, KivInt kind);

  struct Event {
    ZovsDemandI* source;
    ZovsDemandI* target;
    std::uint64_t flags;
    std::int64_t index;
    std::int64_t firstSegment;
    std::int64_t lastSegment;
    std::int64_t time;
    std::int64_t endTime;
    std::int64_t quantity;
    double tie;
  };

  // The random generator (seed 0) on the solver's persistent allocator.
  KivsRCTNGeneratorI(ZovsSchedulerI* scheduler, KivGenAlloc* alloc);
  KivsRCTNGeneratorI(const KivsRCTNGeneratorI&) = delete;
  KivsRCTNGeneratorI& operator=(const KivsRCTNGeneratorI&) = delete;
  virtual ~KivsRCTNGeneratorI();

  // Every resource of the scheduler by its kind: unary resources are chained, cumulative ones split,
  // state resources ordered by their runs of one state.
  void generate(Recorder recorder, void* data);
  void generateChained(ZovsResourceI* resource, Recorder recorder, void* data);
  void generateSplit(ZovsResourceI* resource, Recorder recorder, void* data);
  // Producers and consumers of a reservoir matched in time, then the flows chained within the
  // capacity.
  void generateFlow(ZovsResourceI* resource, Recorder recorder, void* data);
  // Fixed state requirements by start: runs of one state follow each other.
  void generateByState(ZovsResourceI* resource, Recorder recorder, void* data);
  // The present fixed intervals of the sequence by start.
  void chainSequence(const ZovsSequenceI* sequence, Recorder recorder, void* data);

  // The chains of the events (sorted) within the capacity: events that may run side by side fall
  // into different chains.
  std::vector<std::vector<Event*>> buildChains(const std::vector<Event*>& events, std::int64_t capacity);
  // Time ascending, then quantity descending, then tie key ascending.
  static bool before(const Event* a, const Event* b);
  // The event of a counted demand (false when the demand does not count).
  bool readDemand(ZovsDemandI* d, Event& e) const;

private:
  struct Profile;
  void splitChains(const std::vector<Event*>& events, const std::vector<std::int64_t>& quantities, std::int64_t m,
                   std::int64_t capacity, std::int64_t segments, std::vector<std::vector<Event*>>& out);
  static KivInt kindOf(const Event* earlier, const Event* later);
  ZovsSchedulerI* scheduler_;
  KivRandomI* random_;
};
