/*
 * Reads present intervals off a schedule and hands the recorder pairs that follow each other on a
 * resource, each with a kind code. generate picks one method per resource from its flags; that
 * method turns demands into timed events, sorts pointers to them with before and reports pairs.
 * Where capacity lets several events overlap, buildChains lays them on a profile of time segments
 * and splitChains divides the capacity until each list is a chain. Some ties and the choice of
 * half are drawn from random_, so repeated calls can report different pairs.
 */
#include "zovp/sched/precedence_generator.h"

#include <algorithm>

#include "kiv/random.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

// The demand flags the generator reads.
constexpr std::uint64_t kSkipped = 0x2;
constexpr std::uint64_t kToEnd = 0x80;
// Set, the event sits at the interval's start; clear, at its end.
constexpr std::uint64_t kFromStart = 0x100;
// Set, the demand lasts to the interval's end; clear, to the horizon.
constexpr std::uint64_t kPrecedenceGeneratorUntilEnd = 0x400;
// The resource kinds, tested in this order.
constexpr std::uint64_t kChained = 0x40;
constexpr std::uint64_t kSplit = 0x30;
constexpr std::uint64_t kFlow = 0x4;
constexpr std::uint64_t kState = 0x2;
// These two are tested on contributions, not on resources, so kConsumes sharing the value 0x4 with
// kFlow causes no clash.
constexpr std::uint64_t kProduces = 0x8;
constexpr std::uint64_t kConsumes = 0x4;
// A state requirement whose state is given and held constant.
constexpr std::uint64_t kFixedState = ZovsFlaggedRange::Restricted | ZovsFlaggedRange::MustMeet;

bool isFixedPresent(const ZovsIntervalVarI* x) {
  return x->isPresent() && x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax();
}

}  // namespace

// One usage counter per profile segment.
struct KivsRCTNGeneratorI::Profile {
  // Entry s counts the use between the distinct times s and s + 1 of the profile that buildChains
  // makes.
  std::vector<std::int64_t> usage;
  // With usage {2, 5, 1}, an event over segments 0 to 1 has a peak of 5. An event whose last
  // segment precedes its first gives 0.
  std::int64_t peak(const Event* e) const {
    std::int64_t u = 0;
    for (std::int64_t s = e->firstSegment; s <= e->lastSegment; ++s)
      u = std::max(u, usage[static_cast<std::size_t>(s)]);
    return u;
  }
  void add(const Event* e, std::int64_t q) {
    for (std::int64_t s = e->firstSegment; s <= e->lastSegment; ++s) usage[static_cast<std::size_t>(s)] += q;
  }
};

KivsRCTNGeneratorI::KivsRCTNGeneratorI(ZovsSchedulerI* scheduler, KivGenAlloc* alloc)
    : scheduler_(scheduler), random_(new (alloc) KivRandomI(alloc, 0)) {}

KivsRCTNGeneratorI::~KivsRCTNGeneratorI() { delete random_; }

// Earlier events come first, then larger quantities, then the lower tie. generateByState stores
// the state as the quantity, so equal states at one time end up next to each other.
bool KivsRCTNGeneratorI::before(const Event* a, const Event* b) {
  if (a->time != b->time) return a->time < b->time;
  if (a->quantity != b->quantity) return a->quantity > b->quantity;
  return a->tie < b->tie;
}

// Returns false for a demand that is not fully fixed or covers no time. For an interval from 5 to
// 9, kFromStart with the until-end flag gives 5 to 9; neither flag gives 9 to the horizon; the
// until-end flag alone gives 9 to 9 and is refused. The event may have been overwritten even when
// the result is false.
bool KivsRCTNGeneratorI::readDemand(ZovsDemandI* d, Event& e) const {
  std::uint64_t flags = d->getFlags();
  const ZovsIntervalVarI* x = d->getInterval();
  if ((flags & kSkipped) || !isFixedPresent(x) || d->getValueMin() != d->getValueMax()) return false;
  e = Event{d, d, 0, -1, -1, -1, 0, 0, d->getValueMin(), 0.0};
  e.flags = (flags & kFromStart) ? 1 : 0;
  e.time = (flags & kFromStart) ? x->getStartMin() : x->getEndMin();
  e.endTime = (flags & kPrecedenceGeneratorUntilEnd) ? x->getEndMin() : scheduler_->getHorizon();
  return e.time < e.endTime;
}

// Bit 1 says that the earlier interval counts from its start instead of its end, bit 2 that the
// later one counts to its end instead of its start. An earlier demand with kFromStart alone and a
// later one with kToEnd give 3; 0 is the plain end-to-start order.
KivInt KivsRCTNGeneratorI::kindOf(const Event* earlier, const Event* later) {
  std::uint64_t a = earlier->target->getFlags();
  std::uint64_t b = later->source->getFlags();
  return ((b & kToEnd) ? 2 : 0) + (((a & kFromStart) && !(a & kPrecedenceGeneratorUntilEnd)) ? 1 : 0);
}

void KivsRCTNGeneratorI::generate(Recorder recorder, void* data) {
  const ZovRevPtrStack& resources = scheduler_->getRegistry(ZovsSchedulerI::Resources);
  for (std::int64_t i = 0; i < resources.size(); ++i) {
    auto* r = static_cast<ZovsResourceI*>(resources[i]);
    // A sequence's order is stored with its own saved sequence.
    if (r->getSequence()) continue;
    std::uint64_t flags = r->getFlags();
    // The first match wins: a resource with both 0x40 and 0x4 goes to generateChained alone, and
    // one with none of these bits yields nothing.
    if (flags & kChained)
      generateChained(r, recorder, data);
    else if (flags & kSplit)
      generateSplit(r, recorder, data);
    else if (flags & kFlow)
      generateFlow(r, recorder, data);
    else if (flags & kState)
      generateByState(r, recorder, data);
  }
}

// Works in two stages. Consumers are first matched with the producers that supply them, and each
// match between two different demands is reported. Each matched amount that waits between its
// producer and its consumer then becomes a flow event, and the flows are chained within the
// resource's capacity.
void KivsRCTNGeneratorI::generateFlow(ZovsResourceI* resource, Recorder recorder, void* data) {
  const std::int64_t horizon = scheduler_->getHorizon();
  // Events live in a deque-like store: their addresses stay valid.
  std::vector<std::vector<Event>> store;
  // Each event has its own one-element vector, so when the store grows the inner buffers are moved
  // as they are and the pointers into them hold.
  auto make = [&](const Event& e) {
    store.emplace_back(1, e);
    return &store.back().front();
  };
  std::vector<Event*> producers;
  std::vector<Event*> consumers;
  bool canProduce = false;
  bool canConsume = false;
  const ZovRevPtrStack& fixed = resource->getConstContributions();
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* c = static_cast<ZovsConstDemandI*>(fixed[i]);
    if (c->getStart() >= c->getEnd()) continue;
    // Set even for a zero quantity, because a contribution with an end acts on both sides: what it
    // adds at its start it takes back at its end, or the reverse.
    canProduce = canConsume = true;
    if (c->getValueMin() == 0) continue;
    // A constant contribution has no interval, hence the null source and target; the null tests
    // further down keep such events out of the reported pairs.
    Event* from = make(Event{nullptr, nullptr, 1, -1, -1, -1, c->getStart(), horizon, c->getValueMin(), 0.0});
    Event* to = make(Event{nullptr, nullptr, 0, -1, -1, -1, c->getEnd(), horizon, c->getValueMin(), 0.0});
    bool produces = (c->getFlags() & kProduces) != 0;
    (produces ? producers : consumers).push_back(from);
    (produces ? consumers : producers).push_back(to);
  }
  const ZovRevPtrStack& demands = resource->getIntervalContributions();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    std::uint64_t flags = d->getFlags();
    const ZovsIntervalVarI* x = d->getInterval();
    if (!isFixedPresent(x) || d->getValueMin() != d->getValueMax()) continue;
    bool produces = (flags & kProduces) != 0;
    if (flags & kPrecedenceGeneratorUntilEnd) {
      canProduce = canConsume = true;
    } else if (produces) {
      canProduce = true;
    } else if (flags & kConsumes) {
      canConsume = true;
    }
    std::int64_t q = d->getValueMin();
    if (q == 0) continue;
    std::uint64_t bit = (flags & kFromStart) ? 1 : 0;
    std::int64_t time = (flags & kFromStart) ? x->getStartMin() : x->getEndMin();
    Event* e = make(Event{d, d, bit, -1, -1, -1, time, horizon, q, 0.0});
    if (flags & kPrecedenceGeneratorUntilEnd) {
      // The return at the interval's end goes to the opposite side, with flag 0 because it sits at
      // an end.
      Event* back = make(Event{d, d, 0, -1, -1, -1, x->getEndMin(), horizon, q, 0.0});
      (produces ? producers : consumers).push_back(e);
      (produces ? consumers : producers).push_back(back);
    } else if (produces) {
      producers.push_back(e);
    } else if (flags & kConsumes) {
      consumers.push_back(e);
    }
  }
  if (!canProduce || !canConsume) return;
  // The ties must be in place before the sorts, since before reads them when time and quantity are
  // equal.
  for (std::vector<Event>& slot : store) slot.front().tie = random_->nextDouble();
  std::sort(producers.begin(), producers.end(), &KivsRCTNGeneratorI::before);
  std::sort(consumers.begin(), consumers.end(), &KivsRCTNGeneratorI::before);
  // Matching: each consumer takes from the producers that are not later, in order.
  std::vector<std::int64_t> supply;
  // Filled after the sort, because supply[k] is what remains of producers[k] and the two must keep
  // the same index.
  for (const Event* p : producers) supply.push_back(p->quantity);
  std::vector<Event*> flows;
  std::size_t next = 0;
  for (Event* c : consumers) {
    std::int64_t demand = c->quantity;
    // With producers of 3 at time 0 and 2 at time 4, a consumer of 4 at time 5 takes 3 from the
    // first and 1 from the second. That leaves a supply of {0, 1}, and next moves on to index 1.
    for (std::size_t k = next; k < producers.size() && demand > 0; ++k) {
      Event* p = producers[k];
      if (p->time > c->time) break;
      std::int64_t amount = std::min(demand, supply[k]);
      if (amount <= 0) continue;
      demand -= amount;
      supply[k] -= amount;
      if (p->target && c->source && p->target != c->source)
        recorder(data, p->target->getInterval(), c->source->getInterval(),
                 ((c->flags & 1) ? 0 : 2) + static_cast<KivInt>(p->flags & 1));
      // An amount used at the moment it is produced is never held, so it makes no flow.
      if (p->time < c->time)
        flows.push_back(make(Event{p->source, c->source, (p->flags & 1) | ((c->flags & 1) ? 0 : 2), -1, -1, -1, p->time,
                                   c->time, amount, 0.0}));
    }
    while (next < producers.size() && supply[next] == 0) ++next;
  }
  // What no consumer took is held up to the horizon. Its null target means that nothing can be
  // reported as following it.
  for (std::size_t k = 0; k < producers.size(); ++k)
    if (supply[k] > 0)
      flows.push_back(make(Event{producers[k]->source, nullptr, producers[k]->flags & 1, -1, -1, -1, producers[k]->time,
                                 horizon, supply[k], 0.0}));
  std::int64_t total = 0;
  for (const Event* f : flows) total += f->quantity;
  // If the sum of the flows fits, they can all be held at once and need no order: 3 and 4 in a
  // capacity of 10 stop here.
  if (flows.size() < 2 || total <= resource->getCapacity()) return;
  for (Event* f : flows) f->tie = random_->nextDouble();
  std::sort(flows.begin(), flows.end(), &KivsRCTNGeneratorI::before);
  for (const std::vector<Event*>& chain : buildChains(flows, resource->getCapacity()))
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const Event* a = chain[k - 1];
      const Event* b = chain[k];
      // A link runs from the consumer that ends flow a to the producer that starts flow b, so both
      // must exist and belong to different demands.
      if (!a->target || !b->source || a->target == b->source) continue;
      recorder(data, a->target->getInterval(), b->source->getInterval(),
               ((a->flags & 2) ? 0 : 1) + ((b->flags & 1) ? 0 : 2));
    }
}

void KivsRCTNGeneratorI::generateByState(ZovsResourceI* resource, Recorder recorder, void* data) {
  std::vector<Event> events;
  for (const ZovRevPtrStack* list : {&resource->getIntervalConstraintDemands(), &resource->getIntervalContributions()})
    for (std::int64_t i = 0; i < list->size(); ++i) {
      auto* d = static_cast<ZovsDemandI*>((*list)[i]);
      const ZovsFlaggedRange& r = d->getRequirement();
      const ZovsIntervalVarI* x = d->getInterval();
      // A fixed start is not required: the event takes the start min, and the single state value
      // serves as its quantity.
      if ((r.getFlags() & kFixedState) != kFixedState || !x->isPresent() || r.getMin() != r.getMax()) continue;
      events.push_back(
          Event{d, d, 0, -1, -1, -1, x->getStartMin(), x->getStartMin(), static_cast<std::int64_t>(r.getMin()), 0.0});
    }
  if (events.size() < 2) return;
  std::vector<Event*> order;
  for (Event& e : events) order.push_back(&e);
  std::sort(order.begin(), order.end(), &KivsRCTNGeneratorI::before);
  // Runs of one state: every event of a run follows every event of the run before it.
  std::size_t previous = 0;
  // States 1, 1, 2, 1 at times 10, 20, 30, 40 form three runs. The pairs reported are 10 to 30, 20
  // to 30 and 30 to 40; 10 to 40 is left to follow from the others. The order inside a run does
  // not matter.
  std::size_t start = 0;
  while (start < order.size()) {
    std::size_t end = start;
    while (end < order.size() && order[end]->quantity == order[start]->quantity) ++end;
    if (start > 0)
      for (std::size_t k = start; k < end; ++k)
        for (std::size_t j = previous; j < start; ++j)
          recorder(data, order[j]->source->getInterval(), order[k]->source->getInterval(), 0);
    previous = start;
    start = end;
  }
}

// Puts the demands in a single chain whatever the capacity, so n events give n - 1 pairs. Zero
// quantities stay in, unlike in generateSplit.
void KivsRCTNGeneratorI::generateChained(ZovsResourceI* resource, Recorder recorder, void* data) {
  const ZovRevPtrStack& demands = resource->getIntervalContributions();
  std::vector<Event> events;
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    Event e{};
    if (readDemand(static_cast<ZovsDemandI*>(demands[i]), e)) events.push_back(e);
  }
  if (events.size() < 2) return;
  std::vector<Event*> order;
  // Pointers are taken only once events is complete, as further growth could move its elements.
  for (Event& e : events) order.push_back(&e);
  std::sort(order.begin(), order.end(), &KivsRCTNGeneratorI::before);
  for (std::size_t k = 1; k < order.size(); ++k)
    recorder(data, order[k - 1]->target->getInterval(), order[k]->source->getInterval(),
             kindOf(order[k - 1], order[k]));
}

void KivsRCTNGeneratorI::generateSplit(ZovsResourceI* resource, Recorder recorder, void* data) {
  const ZovRevPtrStack& demands = resource->getIntervalContributions();
  std::vector<Event> events;
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    Event e{};
    if (!readDemand(static_cast<ZovsDemandI*>(demands[i]), e) || e.quantity == 0) continue;
    e.tie = random_->nextDouble();
    events.push_back(e);
  }
  if (events.size() < 2) return;
  std::vector<Event*> order;
  for (Event& e : events) order.push_back(&e);
  std::sort(order.begin(), order.end(), &KivsRCTNGeneratorI::before);
  for (const std::vector<Event*>& chain : buildChains(order, resource->getCapacity()))
    for (std::size_t k = 1; k < chain.size(); ++k)
      recorder(data, chain[k - 1]->target->getInterval(), chain[k]->source->getInterval(),
               kindOf(chain[k - 1], chain[k]));
}

// Writes segment indices into the events, then starts the split with the smallest quantity. The
// events must already be sorted with before, since splitChains keeps their order in the chains.
std::vector<std::vector<KivsRCTNGeneratorI::Event*>> KivsRCTNGeneratorI::buildChains(const std::vector<Event*>& events,
                                                                                     std::int64_t capacity) {
  std::vector<std::vector<Event*>> out;
  if (events.empty()) return out;
  // The profile: the distinct times of the events, the time origin and the horizon.
  std::vector<std::int64_t> times = {scheduler_->getOrigin(), scheduler_->getHorizon()};
  for (const Event* e : events) {
    times.push_back(e->time);
    times.push_back(e->endTime);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::vector<std::int64_t> quantities;
  std::int64_t m = events.front()->quantity;
  for (Event* e : events) {
    auto index = [&](std::int64_t t) { return std::lower_bound(times.begin(), times.end(), t) - times.begin(); };
    e->firstSegment = index(e->time);
    // Extents are half-open. With times 0, 5, 9, 100, an event from 0 to 5 gets segment 0 and one
    // from 5 to 9 gets segment 1, so events that merely touch do not compete.
    e->lastSegment = index(e->endTime) - 1;
    quantities.push_back(e->quantity);
    m = std::min(m, e->quantity);
  }
  splitChains(events, quantities, m, capacity, static_cast<std::int64_t>(times.size()), out);
  return out;
}

void KivsRCTNGeneratorI::splitChains(const std::vector<Event*>& events, const std::vector<std::int64_t>& quantities,
                                     std::int64_t m, std::int64_t capacity, std::int64_t segments,
                                     std::vector<std::vector<Event*>>& out) {
  // When the smallest quantity fills the capacity, two events cannot overlap within it, so the
  // list is a chain. For positive quantities the recursion ends at a capacity of 1 at the latest.
  if (m >= capacity) {
    out.push_back(events);
    return;
  }
  std::int64_t capacityA = capacity / 2;
  std::int64_t capacityB = capacity - capacityA;
  Profile a{std::vector<std::int64_t>(static_cast<std::size_t>(segments), 0)};
  Profile b{std::vector<std::int64_t>(static_cast<std::size_t>(segments), 0)};
  std::vector<Event*> listA;
  std::vector<Event*> listB;
  std::vector<std::int64_t> amountsA;
  std::vector<std::int64_t> amountsB;
  for (std::size_t k = 0; k < events.size(); ++k) {
    Event* e = events[k];
    std::int64_t q = quantities[k];
    std::int64_t uA = a.peak(e);
    std::int64_t uB = b.peak(e);
    bool fitsA = uA + q <= capacityA;
    bool fitsB = uB + q <= capacityB;
    // A half that alone has room is taken; when both or neither have room, the draw decides.
    bool preferA = fitsA && !fitsB ? true : (fitsB && !fitsA ? false : random_->nextDouble() < 0.5);
    std::int64_t takeA = 0;
    std::int64_t takeB = 0;
    // The preferred half takes what it has room for and the other takes the rest without a cap, so
    // the shares add up to q. With a capacity of 5 and an empty profile, a quantity of 4 gives 2
    // and 2 if A is preferred, or 1 and 3 if B is. An event can thus appear in several chains.
    if (preferA) {
      takeA = std::max<std::int64_t>(0, std::min(q, capacityA - uA));
      takeB = q - takeA;
    } else {
      takeB = std::max<std::int64_t>(0, std::min(q, capacityB - uB));
      takeA = q - takeB;
    }
    // Zero shares are left out, which keeps the minimum passed to the next level positive.
    if (takeA > 0) {
      a.add(e, takeA);
      listA.push_back(e);
      amountsA.push_back(takeA);
    }
    if (takeB > 0) {
      b.add(e, takeB);
      listB.push_back(e);
      amountsB.push_back(takeB);
    }
  }
  if (!listA.empty())
    splitChains(listA, amountsA, *std::min_element(amountsA.begin(), amountsA.end()), capacityA, segments, out);
  if (!listB.empty())
    splitChains(listB, amountsB, *std::min_element(amountsB.begin(), amountsB.end()), capacityB, segments, out);
}

// Serves sequences, whose resources generate passes over; the caller must invoke it separately.
// Intervals that are absent or not fixed drop out, so their neighbours are linked directly.
void KivsRCTNGeneratorI::chainSequence(const ZovsSequenceI* sequence, Recorder recorder, void* data) {
  std::vector<ZovsIntervalVarI*> present;
  for (std::int64_t i = 0; i < sequence->getCount(); ++i)
    if (isFixedPresent(sequence->getInterval(i))) present.push_back(sequence->getInterval(i));
  // The stable sort keeps intervals with equal starts in the order in which the sequence lists
  // them.
  std::stable_sort(present.begin(), present.end(), [](const ZovsIntervalVarI* x, const ZovsIntervalVarI* y) {
    return x->getStartMin() < y->getStartMin();
  });
  for (std::size_t k = 1; k < present.size(); ++k) recorder(data, present[k - 1], present[k], 0);
}
