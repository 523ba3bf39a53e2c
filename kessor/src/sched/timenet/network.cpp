#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"

namespace {
ZovsTimeNetArcI* arcAt(ZovRevPtrStack& list, std::int64_t i) { return static_cast<ZovsTimeNetArcI*>(list[i]); }
constexpr std::uint64_t FifoMarks = ZovsTimeNetNodeI::Stale | ZovsTimeNetNodeI::InFifo;

// An arc back to the search's root from a node s the search moved, which may not move the root
// because the root's presence does not imply s's. Every arc the search propagated went into a node
// whose presence implies its source's, so s's presence implies the root's, and s's bound is the
// root's plus the delays of the path that moved it. Were the arc to tighten the root's bound, the
// path and the arc would make a cycle of positive delay once s is present: s must be absent. Without
// this, a comparison outside the network that closes the cycle would push the root round after
// round by the cycle's delay, up to the horizon.
template <bool Forward>
bool closesCycleIfPresent(const ZovsTimeNetArcI* arc, std::int64_t bound) {
  if ((arc->flags & (Forward ? ZovsTimeNetArcI::PTarget : ZovsTimeNetArcI::PSource)) ||
      !(arc->flags & ZovsTimeNetArcI::True))
    return false;
  const std::int64_t delay = std::max(arc->getDelayMin(), -ZovsHorizon);
  return Forward ? bound + delay > arc->target->getMin() : bound - delay < arc->source->getMax();
}

// The interval whose start (forward) or end (backward) the node is; null for the origin.
template <bool Forward>
ZovsIntervalVarI* intervalPointOf(const ZovsTimeNetNodeI* node) {
  if (!node->isIntervalNode()) return nullptr;
  ZovsIntervalVarI* x = static_cast<const ZovsIntervalTNodeI*>(node)->getInterval();
  const ZovsTimeNetNodeI* point = Forward ? static_cast<const ZovsTimeNetNodeI*>(x->getStartNode()) : x->getEndNode();
  return point == node ? x : nullptr;
}
}  // namespace

ZovsTimeNetI::ZovsTimeNetI(ZovManagerI* manager, std::int64_t n)
    : ZovKSRConstraintI(manager),
      flags_(2 | NotSetUp),
      nodeCount_(ZovRevCell::make(manager, 0)),
      arcCount_(ZovRevCell::make(manager, 0)),
      tableStamp_(manager->getStamp()),
      capacity_(std::max<std::int64_t>(n, 16)),
      persistent_(ZovsPersistentAllocator(manager)) {
  table_ = static_cast<ZovsTimeNetNodeI**>(manager->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity_)));
  std::int64_t k = std::max<std::int64_t>(n, 16);
  touched_.init(persistent_, k);
  stack_.init(persistent_, k);
  forward_.init(persistent_, k);
  backward_.init(persistent_, k);
  heap_.init(persistent_, k);
  addNode(manager->make<ZovsSourceTimeNetNodeI>(manager));
}

ZovsTimeNetI::~ZovsTimeNetI() { release(); }

void ZovsTimeNetI::release() {
  if (released_) return;
  released_ = true;
  if (parent_) {
    for (std::int64_t* a : {parent_, succ_, pred_, children_})
      persistent_->freeArray(a, static_cast<std::uint64_t>(treeSize_));
  }
  parent_ = succ_ = pred_ = children_ = nullptr;
  if (distance_) persistent_->freeArray(distance_, static_cast<std::uint64_t>(distanceSize_));
  distance_ = nullptr;
  if (orderHeap_) {
    for (std::int64_t* a :
         {orderHeap_, orderPosition_, orderGain_, orderSeenIn_, orderParent_, orderMoves_, orderDelay_})
      persistent_->freeArray(a, static_cast<std::uint64_t>(orderSize_));
  }
  orderHeap_ = orderPosition_ = orderGain_ = orderSeenIn_ = orderParent_ = orderMoves_ = orderDelay_ = nullptr;
  touched_.free();
  stack_.free();
  forward_.free();
  backward_.free();
  heap_.free();
}

std::int64_t ZovsTimeNetI::addNode(ZovsTimeNetNodeI* node) {
  std::int64_t count = nodeCount_.getValue();
  node->index = count;
  node->flags = node->getStatus() & (ZovsTimeNetNodeI::Present | ZovsTimeNetNodeI::Absent);
  if (count == capacity_) {
    std::int64_t capacity = capacity_ * 2;
    auto** table =
        static_cast<ZovsTimeNetNodeI**>(manager_->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity)));
    std::memcpy(table, table_, sizeof(void*) * static_cast<std::uint64_t>(count));
    if (tableStamp_ != manager_->getStamp()) {
      manager_->saveValue(&capacity_);
      manager_->saveValue(&table_);
      tableStamp_ = manager_->getStamp();
    }
    capacity_ = capacity;
    table_ = table;
  }
  table_[count] = node;
  nodeCount_.setValue(manager_, count + 1);
  return count;
}

void ZovsTimeNetI::addArc(ZovsTimeNetNodeI* source, ZovsTimeNetNodeI* target, ZovsTimeNetArcI* arc) {
  if (!source || !target) return;
  arc->source = source;
  arc->target = target;
  std::uint64_t f = arc->getInitialStatus();
  if (arc->propagatesToTarget()) f |= ZovsTimeNetArcI::PTarget;
  if (arc->propagatesToSource()) f |= ZovsTimeNetArcI::PSource;
  if (arc->propagatesToDelay()) f |= ZovsTimeNetArcI::PDelay;
  arc->flags = f;
  arc->outPosition = source->outgoing().pushIndex(manager_, arc);
  arc->inPosition = target->incoming().pushIndex(manager_, arc);
  arcCount_.setValue(manager_, arcCount_.getValue() + 1);
  if (!isSetUp()) return;
  arc->attach(this);
  propagateArc(arc);
  if (flags_ & (SelfCleaning | ComponentMaintenance)) {
    if (flags_ & ComponentMaintenance) flags_ |= ComponentsStale;
    pushSelf();
  }
}

void ZovsTimeNetI::pushSelf() { push(static_cast<int>(priority_)); }

void ZovsTimeNetI::pushRule() {
  if (flags_ & (SelfCleaning | DelayInference | ComponentsStale)) pushSelf();
}

void ZovsTimeNetI::bothWaysFrozen(ZovsTimeNetArcI* arc) {
  ZovPropagationQueue* q = manager_->getQueue();
  q->freeze();
  relaxations_ += 2;
  arc->propagateToTarget(arc->source->getMin());
  arc->propagateToSource(arc->target->getMax());
  q->unfreeze();
}

void ZovsTimeNetI::propagateArc(ZovsTimeNetArcI* arc) {
  if (plainMode0()) {
    bothWaysFrozen(arc);
    return;
  }
  if (getMode() == 2) {
    queueForward(arc->source);
    queueBackward(arc->target);
    pushSelf();
    return;
  }
  bothWaysFrozen(arc);
  pushRule();
}

void ZovsTimeNetI::minIncreased(ZovsTimeNetNodeI* node) {
  std::int64_t mode = getMode();
  if (mode == 1) {
    forwardCycleSearch(node);
    pushRule();
    return;
  }
  if (mode == 2) {
    queueForward(node);
    pushSelf();
    return;
  }
  orderedSearch<true>(node, false);
  if (!plainMode0()) pushRule();
}

void ZovsTimeNetI::maxDecreased(ZovsTimeNetNodeI* node) {
  std::int64_t mode = getMode();
  if (mode == 1) {
    backwardCycleSearch(node);
    pushRule();
    return;
  }
  if (mode == 2) {
    queueBackward(node);
    pushSelf();
    return;
  }
  orderedSearch<false>(node, false);
  if (!plainMode0()) pushRule();
}

void ZovsTimeNetI::fifoPush(ZovsTimeNetNodeI* node) {
  node->flags = (node->flags & ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Stale)) | ZovsTimeNetNodeI::InFifo;
  node->next = nullptr;
  if (fifoTail_) {
    fifoTail_->next = node;
  } else {
    fifoHead_ = node;
  }
  fifoTail_ = node;
}

ZovsTimeNetNodeI* ZovsTimeNetI::fifoPop() {
  ZovsTimeNetNodeI* n = fifoHead_;
  if (!n) return nullptr;
  fifoHead_ = n->next;
  if (!fifoHead_) fifoTail_ = nullptr;
  n->next = nullptr;
  return n;
}

void ZovsTimeNetI::reserveOrder() {
  std::int64_t n = nodeCount_.getValue();
  if (orderSize_ >= n) return;
  if (orderHeap_) {
    for (std::int64_t* a :
         {orderHeap_, orderPosition_, orderGain_, orderSeenIn_, orderParent_, orderMoves_, orderDelay_})
      persistent_->freeArray(a, static_cast<std::uint64_t>(orderSize_));
  }
  orderSize_ = std::max<std::int64_t>(2 * n, 16);
  for (std::int64_t** a :
       {&orderHeap_, &orderPosition_, &orderGain_, &orderSeenIn_, &orderParent_, &orderMoves_, &orderDelay_})
    *a = persistent_->allocateArray<std::int64_t>(static_cast<std::uint64_t>(orderSize_));
  for (std::int64_t i = 0; i < orderSize_; ++i) {
    orderPosition_[i] = -1;
    orderSeenIn_[i] = -1;
  }
  orderCount_ = 0;
}

// Adds gain to the node's key (inserting it when out of the heap) and sifts it up.
void ZovsTimeNetI::orderPush(std::int64_t node, std::int64_t gain) {
  std::int64_t p = orderPosition_[node];
  if (p < 0) {
    p = orderCount_++;
    orderGain_[node] = gain;
  } else {
    orderGain_[node] += gain;
  }
  std::int64_t key = orderGain_[node];
  while (p > 0) {
    std::int64_t parent = (p - 1) / 2;
    if (orderGain_[orderHeap_[parent]] >= key) break;
    orderHeap_[p] = orderHeap_[parent];
    orderPosition_[orderHeap_[p]] = p;
    p = parent;
  }
  orderHeap_[p] = node;
  orderPosition_[node] = p;
}

std::int64_t ZovsTimeNetI::orderPop() {
  std::int64_t top = orderHeap_[0];
  orderPosition_[top] = -1;
  std::int64_t last = orderHeap_[--orderCount_];
  if (orderCount_ > 0) {
    std::int64_t key = orderGain_[last];
    std::int64_t p = 0;
    for (;;) {
      std::int64_t c = 2 * p + 1;
      if (c >= orderCount_) break;
      if (c + 1 < orderCount_ && orderGain_[orderHeap_[c + 1]] > orderGain_[orderHeap_[c]]) ++c;
      if (orderGain_[orderHeap_[c]] <= key) break;
      orderHeap_[p] = orderHeap_[c];
      orderPosition_[orderHeap_[p]] = p;
      p = c;
    }
    orderHeap_[p] = last;
    orderPosition_[last] = p;
  }
  return top;
}

// The node on a cycle of the "moved by" links reached from the given node, or -1 when the links
// lead back to the search's root instead. Such a cycle is a cycle of arcs with a positive total
// delay: every node on it pushed the next one beyond its own bound.
std::int64_t ZovsTimeNetI::orderCycleNode(std::int64_t from) const {
  const std::int64_t n = nodeCount_.getValue();
  std::int64_t w = from;
  for (std::int64_t k = 0; k < n; ++k) {
    w = orderParent_[w];
    if (w < 0) return -1;
  }
  // After n links the walk is on the cycle, if there is one: check that it comes back to w.
  std::int64_t v = w;
  for (std::int64_t k = 0; k < n; ++k) {
    v = orderParent_[v];
    if (v < 0) return -1;
    if (v == w) return w;
  }
  return -1;
}

template <bool Forward>
void ZovsTimeNetI::orderedSearch(ZovsTimeNetNodeI* x, bool detectCycle) {
  reserveOrder();
  // A failure inside leaves nodes in the heap: they are dropped at the next search.
  while (orderCount_ > 0) orderPop();
  const std::int64_t search = ++orderSearch_;
  const std::int64_t n = nodeCount_.getValue();
  ZovPropagationQueue* q = manager_->getQueue();
  orderSeenIn_[x->index] = search;
  orderParent_[x->index] = -1;
  orderMoves_[x->index] = 0;
  orderDelay_[x->index] = 0;
  // From the start (forward) or the end (backward) of a span's owner: a member whose start (end)
  // the search moves along a path of positive delay cannot start (end) the owner, see below.
  ZovsIntervalVarI* owner = intervalPointOf<Forward>(x);
  if (owner && !owner->isSpanMaster()) owner = nullptr;
  orderPush(x->index, std::numeric_limits<std::int64_t>::max() / 4);
  while (orderCount_ > 0) {
    ZovsTimeNetNodeI* s = table_[orderPop()];
    q->tick();
    if (s->isAbsent()) continue;
    ZovRevPtrStack& arcs = Forward ? s->outgoing() : s->incoming();
    std::int64_t bound = Forward ? s->getMin() : s->getMax();
    for (std::int64_t i = 0; i < arcs.size(); ++i) {
      ZovsTimeNetArcI* arc = arcAt(arcs, i);
      ZovsTimeNetNodeI* t = Forward ? arc->target : arc->source;
      if (t->isAbsent()) continue;
      ++relaxations_;
      if (t == x && s != x && closesCycleIfPresent<Forward>(arc, bound)) {
        while (orderCount_ > 0) orderPop();
        s->setMax(s->getMin() - 1);
        return;
      }
      std::int64_t before = Forward ? t->getMin() : t->getMax();
      const std::int64_t listed = arcs.size();
      bool moved = Forward ? arc->propagateToTargetChanged(bound) : arc->propagateToSourceChanged(bound);
      // A move may empty a node, which leaves the network with its arcs: the last arcs of the list
      // take their slots, slots the scan may have passed (an optional interval tied twice to s takes
      // two arcs out of s's list at once). The scan then starts again from the first arc; an arc
      // already propagated moves nothing the second time.
      if (arcs.size() < listed) i = -1;
      if (!moved || t->isAbsent()) continue;
      if (detectCycle && t == x) {
        while (orderCount_ > 0) orderPop();
        x->setMax(x->getMin() - 1);
        return;
      }
      std::int64_t gain = Forward ? t->getMin() - before : before - t->getMax();
      if (gain <= 0) continue;
      const std::int64_t ti = t->index;
      if (orderSeenIn_[ti] != search) {
        orderSeenIn_[ti] = search;
        orderMoves_[ti] = 0;
      }
      orderParent_[ti] = s->index;
      // The path that moved t: every arc on it went into a node whose presence implies its
      // source's, so t's presence implies the root's and that of every node on the path, and then
      // t lies at least the path's delay after (forward) or before (backward) the root. A span's
      // member at such a place cannot be the one that starts or ends its owner: the span group
      // leaves it out of the owner's bounds, which would otherwise follow the member's, the path
      // pushing the member on by the delay again, round after round up to the horizon.
      orderDelay_[ti] =
          std::clamp(orderDelay_[s->index] + std::max(arc->getDelayMin(), -ZovsHorizon), -ZovsHorizon, ZovsHorizon);
      if (owner && orderDelay_[ti] > 0) {
        ZovsIntervalVarI* member = intervalPointOf<Forward>(t);
        if (member && member->isSpanMember()) ZovsSpanGroup::memberInside(member, owner, Forward);
      }
      // Without a positive cycle a node is moved at most n - 1 times by one search in
      // Bellman-Ford order, and hardly more in this one: beyond, look for the cycle that keeps
      // moving it (with or without cycle detection, it would otherwise run until bounds cross).
      if (++orderMoves_[ti] % (n + 1) == 0) {
        std::int64_t w = orderCycleNode(ti);
        if (w >= 0) {
          while (orderCount_ > 0) orderPop();
          ZovsTimeNetNodeI* c = table_[w];
          c->setMax(c->getMin() - 1);
          return;
        }
      }
      orderPush(ti, gain);
    }
  }
}

void ZovsTimeNetI::forwardCycleSearch(ZovsTimeNetNodeI* x) { orderedSearch<true>(x, true); }

void ZovsTimeNetI::backwardCycleSearch(ZovsTimeNetNodeI* x) { orderedSearch<false>(x, true); }

void ZovsTimeNetI::refreshStatus(ZovsTimeNetNodeI* node) {
  constexpr std::uint64_t Bits = ZovsTimeNetNodeI::Present | ZovsTimeNetNodeI::Absent;
  std::uint64_t s = node->getStatus() & Bits;
  if ((node->flags & Bits) == s) return;
  manager_->saveValue(&node->flags);
  node->flags = (node->flags & ~Bits) | s;
}

bool ZovsTimeNetI::refreshConditions(ZovsTimeNetArcI* arc) {
  std::uint64_t gained = 0;
  if (!(arc->flags & ZovsTimeNetArcI::PTarget) && arc->propagatesToTarget()) gained |= ZovsTimeNetArcI::PTarget;
  if (!(arc->flags & ZovsTimeNetArcI::PSource) && arc->propagatesToSource()) gained |= ZovsTimeNetArcI::PSource;
  if (!(arc->flags & ZovsTimeNetArcI::PDelay) && arc->propagatesToDelay()) gained |= ZovsTimeNetArcI::PDelay;
  if (!gained) return false;
  manager_->saveValue(&arc->flags);
  arc->flags |= gained;
  return true;
}

void ZovsTimeNetI::removeFromLists(ZovsTimeNetArcI* arc) {
  if (auto* moved = static_cast<ZovsTimeNetArcI*>(arc->source->outgoing().takeLastInto(manager_, arc->outPosition))) {
    manager_->saveValue(&moved->outPosition);
    moved->outPosition = arc->outPosition;
  }
  if (auto* moved = static_cast<ZovsTimeNetArcI*>(arc->target->incoming().takeLastInto(manager_, arc->inPosition))) {
    manager_->saveValue(&moved->inPosition);
    moved->inPosition = arc->inPosition;
  }
}

void ZovsTimeNetI::removeArc(ZovsTimeNetArcI* arc) {
  removeFromLists(arc);
  arcCount_.setValue(manager_, arcCount_.getValue() - 1);
  arc->detach(this);
}

void ZovsTimeNetI::detachNode(ZovsTimeNetNodeI* node) {
  ZovRevPtrStack& in = node->incoming();
  ZovRevPtrStack& out = node->outgoing();
  if (in.size() == 0 && out.size() == 0) return;
  for (std::int64_t i = 0; i < in.size(); ++i) {
    ZovsTimeNetArcI* arc = arcAt(in, i);
    if (auto* moved = static_cast<ZovsTimeNetArcI*>(arc->source->outgoing().takeLastInto(manager_, arc->outPosition))) {
      manager_->saveValue(&moved->outPosition);
      moved->outPosition = arc->outPosition;
    }
    arc->detach(this);
  }
  for (std::int64_t i = 0; i < out.size(); ++i) {
    ZovsTimeNetArcI* arc = arcAt(out, i);
    if (auto* moved = static_cast<ZovsTimeNetArcI*>(arc->target->incoming().takeLastInto(manager_, arc->inPosition))) {
      manager_->saveValue(&moved->inPosition);
      moved->inPosition = arc->inPosition;
    }
    arc->detach(this);
  }
  arcCount_.setValue(manager_, arcCount_.getValue() - in.size() - out.size());
  in.clearReversibly(manager_);
  out.clearReversibly(manager_);
}

void ZovsTimeNetI::statusChanged(ZovsTimeNetNodeI* node) {
  refreshStatus(node);
  if (node->isAbsent()) {
    detachNode(node);
    return;
  }
  ZovRevPtrStack& in = node->incoming();
  ZovRevPtrStack& out = node->outgoing();
  if (getMode() == 2) {
    queueForward(node);
    queueBackward(node);
    for (std::int64_t i = 0; i < in.size(); ++i)
      if (refreshConditions(arcAt(in, i))) queueForward(arcAt(in, i)->source);
    for (std::int64_t i = 0; i < out.size(); ++i)
      if (refreshConditions(arcAt(out, i))) queueBackward(arcAt(out, i)->target);
    if (isSetUp()) pushSelf();
    return;
  }
  for (std::int64_t i = 0; i < in.size(); ++i) {
    ZovsTimeNetArcI* arc = arcAt(in, i);
    if (refreshConditions(arc)) {
      relaxations_ += 2;
      arc->propagateToTarget(arc->source->getMin());
      arc->propagateToSource(node->getMax());
    }
  }
  for (std::int64_t i = 0; i < out.size(); ++i) {
    ZovsTimeNetArcI* arc = arcAt(out, i);
    if (refreshConditions(arc)) {
      relaxations_ += 2;
      arc->propagateToTarget(node->getMin());
      arc->propagateToSource(arc->target->getMax());
    }
  }
  if (!plainMode0()) pushRule();
}

void ZovsTimeNetI::setup() {
  if (isSetUp()) return;
  manager_->saveValue(&flags_);
  flags_ &= ~static_cast<std::uint64_t>(NotSetUp);
  std::int64_t n = nodeCount_.getValue();
  std::int64_t counted = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    ZovsTimeNetNodeI* node = table_[k];
    node->flags = node->getStatus() & (ZovsTimeNetNodeI::Present | ZovsTimeNetNodeI::Absent);
    if (node->isAbsent()) continue;
    ZovRevPtrStack& out = node->outgoing();
    for (std::int64_t i = 0; i < out.size(); ++i) arcAt(out, i)->attach(this);
    ++counted;
  }
  if (getMode() == 2) {
    resetAll();
    queueStamp_ = manager_->getStamp();
    forward_.reserve(counted);
    backward_.reserve(counted);
    queueAll();
  }
  if (flags_ & (SelfCleaning | ComponentMaintenance)) flags_ |= ComponentsStale;
}

void ZovsTimeNetI::initialPropagate() {
  propagate();
  setCycleDetectionMode(cycleOption_);
}

void ZovsTimeNetI::setCycleDetectionMode(std::int64_t mode) {
  manager_->saveValue(&flags_);
  flags_ = (flags_ & ~static_cast<std::uint64_t>(ModeMask)) | static_cast<std::uint64_t>(mode & 3);
}

void ZovsTimeNetI::setComponentMaintenance(bool on) {
  if (on) {
    flags_ |= ComponentMaintenance | ComponentsStale;
    if (isSetUp()) pushSelf();
  } else {
    flags_ &= ~static_cast<std::uint64_t>(ComponentMaintenance);
  }
}

void ZovsTimeNetI::setSelfCleaningSensitivity(double x) {
  if (x != 0.0 || std::isnan(x)) {
    flags_ |= SelfCleaning;
    cleaningFactor_ = 1.0 / x - 1.0;
  } else {
    flags_ &= ~static_cast<std::uint64_t>(SelfCleaning);
  }
}

void ZovsTimeNetI::setDelayInference(bool on) {
  if (on) {
    flags_ |= DelayInference;
    if (isSetUp()) pushSelf();
  } else {
    flags_ &= ~static_cast<std::uint64_t>(DelayInference);
  }
}

void ZovsTimeNetI::display(std::ostream& os) const {
  os << "--------------------------------------------" << std::endl;
  os << "NODES:" << std::endl;
  os << "nodeid \ttrue \tmin \tmax" << std::endl;
  os << "\tto \ttrue \tpsource\tptarget\tpdelay \tdmin " << std::endl;
  auto presence = [](std::uint64_t f) { return (f & 1) ? "+" : (f & 2) ? "-" : "+-"; };
  for (std::int64_t k = 0; k < nodeCount_.getValue(); ++k) {
    ZovsTimeNetNodeI* node = table_[k];
    os << static_cast<std::uint64_t>(k) << " \t" << presence(node->flags) << " \t" << node->getMin() << " \t"
       << node->getMax() << std::endl;
    ZovRevPtrStack& out = node->outgoing();
    for (std::int64_t i = 0; i < out.size(); ++i) {
      ZovsTimeNetArcI* arc = arcAt(out, i);
      os << "\t" << static_cast<std::uint64_t>(arc->target->index) << " \t" << presence(arc->flags) << " \t"
         << ((arc->flags & ZovsTimeNetArcI::PSource) ? 1 : 0) << " \t"
         << ((arc->flags & ZovsTimeNetArcI::PTarget) ? 1 : 0) << " \t"
         << ((arc->flags & ZovsTimeNetArcI::PDelay) ? 1 : 0) << " \t" << arc->getDelayMin() << std::endl;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Queues and the Bellman-Ford pass

void ZovsTimeNetI::checkQueueStamp() {
  if (queueStamp_ == manager_->getStamp()) return;
  if (!forward_.empty() || !backward_.empty() || !touched_.empty()) resetAll();
  queueStamp_ = manager_->getStamp();
}

void ZovsTimeNetI::queueForward(ZovsTimeNetNodeI* node) {
  checkQueueStamp();
  if (node->flags & ZovsTimeNetNodeI::InForward) return;
  node->flags |= ZovsTimeNetNodeI::InForward;
  forward_.push(node);
}

void ZovsTimeNetI::queueBackward(ZovsTimeNetNodeI* node) {
  checkQueueStamp();
  if (node->flags & ZovsTimeNetNodeI::InBackward) return;
  node->flags |= ZovsTimeNetNodeI::InBackward;
  backward_.push(node);
}

void ZovsTimeNetI::queueAll() {
  for (std::int64_t k = 1; k < nodeCount_.getValue(); ++k) {
    ZovsTimeNetNodeI* node = table_[k];
    if (node->isAbsent()) continue;
    queueForward(node);
    queueBackward(node);
  }
}

void ZovsTimeNetI::resetAll() {
  constexpr std::uint64_t Marks = ZovsTimeNetNodeI::Stale | ZovsTimeNetNodeI::InFifo | ZovsTimeNetNodeI::InForward |
                                  ZovsTimeNetNodeI::InBackward | ZovsTimeNetNodeI::Touched;
  for (std::int64_t k = 0; k < nodeCount_.getValue(); ++k) table_[k]->flags &= ~Marks;
  if (parent_) {
    for (std::int64_t i = 0; i < treeSize_; ++i) parent_[i] = succ_[i] = pred_[i] = children_[i] = -1;
    parent_[0] = succ_[0] = pred_[0] = 0;
  }
  forward_.clear();
  backward_.clear();
  touched_.clear();
  fifoHead_ = fifoTail_ = nullptr;
}

void ZovsTimeNetI::resetTouched() {
  constexpr std::uint64_t Marks = ZovsTimeNetNodeI::Stale | ZovsTimeNetNodeI::InFifo | ZovsTimeNetNodeI::Touched;
  for (std::int64_t i = 0; i < touched_.size(); ++i) {
    auto* node = static_cast<ZovsTimeNetNodeI*>(touched_[i]);
    std::int64_t k = node->index;
    if (k < treeSize_) parent_[k] = succ_[k] = pred_[k] = children_[k] = -1;
    node->flags &= ~Marks;
  }
  touched_.clear();
  if (parent_) {
    parent_[0] = succ_[0] = pred_[0] = 0;
    children_[0] = -1;
  }
  fifoHead_ = fifoTail_ = nullptr;
}

void ZovsTimeNetI::ensureTree() {
  std::int64_t n = nodeCount_.getValue();
  if (parent_ && treeSize_ >= n) return;
  if (parent_) {
    for (std::int64_t* a : {parent_, succ_, pred_, children_})
      persistent_->freeArray(a, static_cast<std::uint64_t>(treeSize_));
  }
  treeSize_ = n;
  for (std::int64_t** a : {&parent_, &succ_, &pred_, &children_}) {
    *a = persistent_->allocateArray<std::int64_t>(static_cast<std::uint64_t>(n));
    for (std::int64_t i = 0; i < n; ++i) (*a)[i] = -1;
  }
  parent_[0] = succ_[0] = pred_[0] = 0;
}

void ZovsTimeNetI::touch(ZovsTimeNetNodeI* node) {
  if (node->flags & ZovsTimeNetNodeI::Touched) return;
  node->flags |= ZovsTimeNetNodeI::Touched;
  touched_.push(node);
}

void ZovsTimeNetI::bellmanFord() {
  checkQueueStamp();
  if (forward_.empty() && backward_.empty()) return;
  ensureTree();
  resetTouched();
  while (!pass<true>()) resetTouched();
  do {
    resetTouched();
  } while (!pass<false>());
  resetTouched();
}

// Moves v under u. False when v's subtree holds u: a positive cycle, whose nodes are emptied.
bool ZovsTimeNetI::treeUpdate(ZovsTimeNetNodeI* u, ZovsTimeNetNodeI* v) {
  std::int64_t vi = v->index;
  std::int64_t ui = u->index;
  if (pred_[vi] != -1) {
    std::int64_t before = pred_[vi];
    std::int64_t sum = 0;
    std::int64_t w = vi;
    std::int64_t after;
    for (;;) {
      if (w == ui) {
        parent_[vi] = ui;
        // The cycle: from u up the parent links back to u.
        std::int64_t c = ui;
        do {
          ZovsTimeNetNodeI* node = table_[c];
          std::int64_t up = parent_[c];
          if (!node->isAbsent()) {
            node->setMax(node->getMin() - 1);
            // The emptied interval is absent now, though its event has not reached the network
            // yet (or it already was, its node's marks lagging behind): the node leaves the
            // network here, or the next pass would find the same cycle through it again.
            refreshStatus(node);
            if (node->isAbsent()) detachNode(node);
          }
          c = up;
        } while (c != ui && c >= 0);
        return false;
      }
      sum += children_[w];
      std::int64_t next = succ_[w];
      pred_[w] = -1;
      children_[w] = -1;
      ZovsTimeNetNodeI* node = table_[w];
      touch(node);
      if ((node->flags & FifoMarks) == ZovsTimeNetNodeI::InFifo)
        node->flags = (node->flags & ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::InFifo)) | ZovsTimeNetNodeI::Stale;
      if (sum < 0) {
        after = next;
        break;
      }
      w = next;
    }
    std::int64_t oldParent = parent_[vi];
    if (oldParent >= 0) --children_[oldParent];
    succ_[before] = after;
    pred_[after] = before;
  }
  parent_[vi] = ui;
  ++children_[ui];
  std::int64_t uNext = succ_[ui];
  succ_[vi] = uNext;
  pred_[uNext] = vi;
  succ_[ui] = vi;
  pred_[vi] = ui;
  children_[vi] = -1;
  if (v->flags & FifoMarks) {
    v->flags = (v->flags & ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::Stale)) | ZovsTimeNetNodeI::InFifo;
  } else {
    fifoPush(v);
  }
  touch(v);
  touch(u);
  touch(table_[uNext]);
  return true;
}

template <bool Forward>
bool ZovsTimeNetI::pass() {
  ZovsPtrStack& queued = Forward ? forward_ : backward_;
  if (queued.empty()) return true;
  ensureTree();
  ZovsTimeNetNodeI* origin = table_[0];
  fifoHead_ = fifoTail_ = nullptr;
  fifoPush(origin);
  while (ZovsTimeNetNodeI* c = fifoPop()) {
    bool stale = (c->flags & FifoMarks) == ZovsTimeNetNodeI::Stale;
    c->flags &= ~FifoMarks;
    touch(c);
    if (stale) continue;
    if (c == origin) {
      for (std::int64_t i = queued.size() - 1; i >= 0; --i) {
        auto* v = static_cast<ZovsTimeNetNodeI*>(queued[i]);
        if (v->isAbsent()) continue;
        if (!treeUpdate(origin, v)) return false;
      }
      continue;
    }
    if (c->isAbsent()) continue;
    std::int64_t bound = Forward ? c->getMin() : c->getMax();
    ZovRevPtrStack& arcs = Forward ? c->outgoing() : c->incoming();
    for (std::int64_t i = 0; i < arcs.size(); ++i) {
      ZovsTimeNetArcI* arc = arcAt(arcs, i);
      ZovsTimeNetNodeI* t = Forward ? arc->target : arc->source;
      ++relaxations_;
      bool moved = Forward ? arc->propagateToTargetChanged(bound) : arc->propagateToSourceChanged(bound);
      if (moved && !t->isAbsent() && !treeUpdate(c, t)) return false;
      if (i < arcs.size() && arcs[i] != arc) --i;
    }
  }
  return true;
}

void ZovsTimeNetI::propagate() {
  if (nodeCount_.getValue() < 2) return;
  if (getMode() == 2) {
    bellmanFord();
    for (std::int64_t i = 0; i < forward_.size(); ++i)
      static_cast<ZovsTimeNetNodeI*>(forward_[i])->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::InForward);
    for (std::int64_t i = 0; i < backward_.size(); ++i)
      static_cast<ZovsTimeNetNodeI*>(backward_[i])->flags &= ~static_cast<std::uint64_t>(ZovsTimeNetNodeI::InBackward);
    forward_.clear();
    backward_.clear();
  }
  if (flags_ & ComponentsStale) {
    computeWeakComponents();
    computeStrongComponents();
    flags_ &= ~static_cast<std::uint64_t>(ComponentsStale);
  }
  if (flags_ & SelfCleaning) selfClean();
  if (flags_ & DelayInference) inferDelays();
}
