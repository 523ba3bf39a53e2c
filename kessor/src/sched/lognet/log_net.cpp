/*
 * Groups boolean literals into equivalence classes, keeps implications between classes, and
 * derives fixings, merges and further implications until nothing new follows. A class is a pair of
 * parts, one per polarity, and older pointers reach the current part through `representative`.
 * Public calls settle what they can at once and queue the rest; `propagate` drains the queues in a
 * fixed order, restarting at fixings after each step. Class state is changed through the manager's
 * reversible writes so that backtracking restores it, while the queues are plain storage checked
 * against the manager's stamp. While the network is deferred in edit mode, requests collect in
 * `pending_` and `start` replays them.
 */
#include "zovp/sched/log_net.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"

namespace {
// Value of `livePosition` for a part that is not in `liveParts_`. Only one part of a pair is
// listed, so its complement keeps this value.
constexpr std::int64_t NotListed = static_cast<std::int64_t>(0x8000000000000001ULL);
// A literal link's `queued` holds the queue generation in which it was last queued; this value
// marks one that is not waiting.
constexpr std::int64_t NotQueued = INT64_MAX;

// Bob Jenkins' lookup2 mix of (min(x, y), max(x, y), 0); the final c is the key. a and b shift
// logically; c's shifts by 12 and 3 are arithmetic.
std::uint64_t pairKey(std::int64_t x, std::int64_t y) {
  // Ordering the arguments makes the key symmetric: (3, 7) and (7, 3) give the same bucket, so a
  // link is found whichever end is named first.
  std::uint64_t a = static_cast<std::uint64_t>(std::min(x, y));
  std::uint64_t b = static_cast<std::uint64_t>(std::max(x, y));
  std::uint64_t c = 0;
  auto arith = [](std::uint64_t v, int n) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) >> n); };
  a -= b;
  a -= c;
  a ^= c >> 13;
  b -= c;
  b -= a;
  b ^= a << 8;
  c -= a;
  c -= b;
  c ^= b >> 13;
  a -= b;
  a -= c;
  a ^= arith(c, 12);
  b -= c;
  b -= a;
  b ^= a << 16;
  c -= a;
  c -= b;
  c ^= b >> 5;
  a -= b;
  a -= c;
  a ^= arith(c, 3);
  b -= c;
  b -= a;
  b ^= a << 10;
  c -= a;
  c -= b;
  c ^= b >> 15;
  return c;
}

// Must give the same key as the `pairKey` calls in `addLink` and `findLink`; otherwise a lookup
// would search the wrong bucket.
std::uint64_t implLinkHash(const void* object) {
  auto* link = static_cast<const ZovsImplLink*>(object);
  return pairKey(link->idA, link->idB);
}
std::uint64_t literalLinkHash(const void* object) {
  auto* link = static_cast<const ZovsLiteralLink*>(object);
  return pairKey(link->a->index, link->b->index);
}
std::uint64_t objectHash(const void* object) {
  return static_cast<std::uint64_t>(
      reinterpret_cast<std::uintptr_t>(static_cast<const ZovsLogNetLiteral*>(object)->object));
}
std::uint64_t objectKey(const void* object) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
}

// Dropped links stay in the table and in the list of their other end, so code that walks either
// must filter with this.
bool isAlive(const ZovsImplLink* link) { return link->dead == 0; }
}  // namespace

ZovsLiteralInterfaceI::~ZovsLiteralInterfaceI() = default;
void ZovsLiteralInterfaceI::display(std::ostream& os, void* object) const { os << "Literal<" << object << ">"; }

void ZovsLogNetEvtHI::processEvents() {
  state_ = 6;
  network_->propagate();
  state_ &= 4;
}

void ZovsLogNetEvtHI::display(std::ostream& os) const {
  os << "ZovsLogNetEvtHI<";
  network_->display(os);
  os << ">";
}

// Carries a value from the outside object into the network. The node's class may have been merged
// since the demon was attached, so the current representative is looked up on each run. A false
// value is expressed by making the complement true.
void ZovImplGraphSetExecValueDemonI::propagate() {
  if (!node_->interface->isFixed(node_->object)) return;
  ZovsLitEqPart* p = node_->part;
  while (p->representative != p) p = p->representative;
  network_->fixPart(node_->interface->getValue(node_->object) ? p : p->complement);
}

void ZovImplGraphSetExecValueDemonI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << "ZovImplGraphSetExecValueDemon";
  }
}

// ---------------------------------------------------------------------------------------------

ZovsLogNetI::ZovsLogNetI(ZovManagerI* manager, std::int64_t n)
    : manager_(manager),
      persistent_(ZovsPersistentAllocator(manager)),
      queueStamp_(manager->getStamp()),
      handler_(manager, this) {
  linkTable_ = manager->make<ZovKSRHashTable>(manager, 17, 2.0, implLinkHash);
  literalLinkTable_ = manager->make<ZovKSRHashTable>(manager, 17, 2.0, literalLinkHash);
  objectTable_ = manager->make<ZovKSRHashTable>(manager, 17, 2.0, objectHash);
  literals_.init(manager, 16);
  liveParts_.init(manager, 16);
  deadParts_.init(manager, 16);
  // The requested size is only a lower bound on capacity: n = 5 still reserves 16 entries, n = 100
  // reserves 100.
  for (auto& q : queues_) q.init(persistent_, std::max<std::int64_t>(n, 16));
  pending_.init(persistent_, 16);
  scratch_.init(persistent_, 16);
  // The constant class. It never enters `liveParts_` and carries Dead from the start, which
  // `watchRelation` uses to recognise literals whose fixing is fully processed.
  true_ = newPair(static_cast<std::int64_t>(0x8000000000000001ULL));
  true_->flags = ZovsLitEqPart::True | ZovsLitEqPart::Dead;
  true_->complement->flags = ZovsLitEqPart::False | ZovsLitEqPart::Dead;
}

void ZovsLogNetI::release() {
  for (auto& q : queues_) q.free();
  pending_.free();
  scratch_.free();
}

// Both parts share one id, so the key of a class pair does not depend on polarity. That is why
// `findLink` compares each end with a part and its complement.
ZovsLitEqPart* ZovsLogNetI::newPair(std::int64_t id) {
  auto* p = manager_->make<ZovsLitEqPart>();
  auto* q = manager_->make<ZovsLitEqPart>();
  for (ZovsLitEqPart* x : {p, q}) {
    x->links.init(manager_, 2);
    x->literals.init(manager_, 2);
    x->id = id;
    x->representative = x;
    x->flags = 0;
    x->livePosition = NotListed;
  }
  p->complement = q;
  q->complement = p;
  return p;
}

bool ZovsLogNetI::deferring() const { return deferred_ != 0 && manager_->isInEditMode(); }

void ZovsLogNetI::resetQueuesIfStale() {
  if (queueStamp_ == manager_->getStamp()) return;
  // While the handler waits on the propagation queue or runs, the queues hold requests of the
  // current propagation: a backtrack takes the handler off that queue. The stamp has then risen
  // through a frame pushed during propagation (a reversible goal registered there, as a worker's
  // no-good receiver is), which leaves them current.
  if (!handler_.isIdle()) {
    queueStamp_ = manager_->getStamp();
    return;
  }
  // The queues are not restored by backtracking, so with an idle handler and a changed stamp their
  // entries may refer to undone state and are discarded.
  clearQueues();
  queueStamp_ = manager_->getStamp();
}

void ZovsLogNetI::clearQueues() {
  for (int i = 0; i < QueueCount; ++i) {
    queues_[i].clear();
    heads_[i] = 0;
  }
  // Raising the generation unmarks all queued literal links at once, without visiting them.
  // Clearing the queues without this would leave links marked as waiting and block their next
  // queuing.
  ++queueGeneration_;
}

void ZovsLogNetI::pushHandler() {
  // A running handler needs no second push, because the loop in `propagate` picks up entries added
  // while it works.
  if (handler_.isQueued() || handler_.isProcessing()) return;
  handler_.push();
}

// Queue 1 fixing: a is the part. Queues 2 and 3: pairs a, b. Queue 0: literal node.
void ZovsLogNetI::enqueue(int queue, void* a, void* b) {
  if (deferring()) {
    auto* r = manager_->make<Request>();
    *r = Request{a, b, queue};
    // `pending_` itself is not trailed, only its count. If a backtrack lowers `pendingCount_` from
    // 5 to 3, entries 3 and 4 must go before the new request is stored at index 3.
    dropUndonePending();
    pending_.push(r);
    manager_->setReversible(pendingCount_, pending_.size());
    return;
  }
  resetQueuesIfStale();
  queues_[queue].push(a);
  // Equivalences and implications take two slots each, and `propagate` advances the head by two
  // for them, so both pushes belong together.
  if (queue == 2 || queue == 3) queues_[queue].push(b);
  pushHandler();
}

ZovsLitEqPart* ZovsLogNetI::getRoot(std::int64_t i) const {
  if (!valid(i)) return nullptr;
  return root(getLiteral(i)->part);
}

ZovsLitEqPart* ZovsLogNetI::getPart(void* object) const {
  for (auto* n = objectTable_->bucket(objectKey(object)); n; n = n->next) {
    auto* lit = static_cast<ZovsLogNetLiteral*>(n->object);
    if (lit->object == object) return root(lit->part);
  }
  return nullptr;
}

std::int64_t ZovsLogNetI::createLiteral(void* object, ZovsLiteralInterfaceI* interface) {
  return getLiteralNode(object, interface, nullptr)->index;
}

// Keeps one node per object: a known object returns its existing node, and a `given` part then
// becomes a request to merge the two classes. A new node joins `given`, the constant class if the
// object is already fixed, or otherwise a recycled or new pair.
ZovsLogNetLiteral* ZovsLogNetI::getLiteralNode(void* object, ZovsLiteralInterfaceI* interface, ZovsLitEqPart* given) {
  for (auto* n = objectTable_->bucket(objectKey(object)); n; n = n->next) {
    auto* lit = static_cast<ZovsLogNetLiteral*>(n->object);
    if (lit->object != object) continue;
    if (given) requestEquivalence(root(lit->part), root(given));
    return lit;
  }
  auto* node = manager_->make<ZovsLogNetLiteral>();
  // The index is the node's position in `literals_`, so it has to be read before the push below.
  node->index = literals_.size();
  node->object = object;
  node->interface = interface;
  node->links.init(manager_, 2);
  bool fixedObject = interface->isFixed(object);
  ZovsLitEqPart* part = given;
  if (!part && fixedObject) {
    part = interface->getValue(object) ? true_ : true_->complement;
  } else if (!part) {
    if (ZovsLitEqPart* recycled = takeDeadPart()) {
      part = recycled;
      // A recycled pair can be older than the current choice point, so its position is trailed and
      // returns to NotListed on backtrack. The new pair in the other branch can be written
      // directly.
      manager_->setReversible(part->livePosition, liveParts_.pushIndex(manager_, part));
    } else {
      part = newPair(nextId_++);
      part->livePosition = liveParts_.pushIndex(manager_, part);
    }
  }
  node->part = part;
  part->literals.push(manager_, node);
  literals_.push(manager_, node);
  objectTable_->insert(node, objectKey(object));
  ZovsLitEqPart* r = root(part);
  // Three cases remain: a fixed object decides the given class, a fixed class decides the object,
  // and if neither is fixed the node is queued so that `processLiteral` can attach a demon. A
  // fixed object without `given` already sits in the constant class.
  if (fixedObject) {
    if (given) fixPart(interface->getValue(object) ? r : r->complement);
  } else if (fixed(r)) {
    interface->setValue(object, (r->flags & ZovsLitEqPart::True) != 0);
  } else {
    enqueue(0, node, nullptr);
  }
  return node;
}

// The pair keeps its id when reused. Links from its earlier use may share a bucket with new ones,
// but `dropLinks` marked them dead before the pair was retired, so lookups skip them.
ZovsLitEqPart* ZovsLogNetI::takeDeadPart() {
  std::int64_t n = deadParts_.size();
  if (n == 0) return nullptr;
  auto* p = static_cast<ZovsLitEqPart*>(deadParts_[n - 1]);
  deadParts_.removeAt(manager_, n - 1);
  // Nothing points to a dead pair any more (its literals and links went to the class that absorbed
  // it), so its state is made fresh without trail records: a backtrack past this point returns the
  // pair to the list unreferenced, and one past its death restores what it was.
  for (ZovsLitEqPart* x : {p, p->complement}) {
    x->flags = 0;
    x->representative = x;
  }
  return p;
}

// Removes in constant time by moving the last entry into the hole: taking position 1 out of five
// entries puts the one from position 4 there, and its stored position must follow. Both parts are
// tried because callers may pass either polarity.
void ZovsLogNetI::leaveLiveList(ZovsLitEqPart* p) {
  for (ZovsLitEqPart* x : {p, p->complement}) {
    if (x->livePosition == NotListed) continue;
    std::int64_t pos = x->livePosition;
    if (auto* moved = static_cast<ZovsLitEqPart*>(liveParts_.takeLastInto(manager_, pos)))
      manager_->setReversible(moved->livePosition, pos);
    manager_->setReversible(x->livePosition, NotListed);
  }
}

// Asks every literal of the two classes, in both polarities, to explain, then fails. `fixPart`
// goes on to set True right after this call, so it relies on `fail` not returning.
void ZovsLogNetI::contradiction(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  for (ZovsLitEqPart* x : {p, p->complement, q, q->complement}) {
    for (std::int64_t i = 0; i < x->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(x->literals[i]);
      lit->interface->explainFailure(lit->object);
    }
  }
  manager_->fail();
}

// Makes the class of x true; callers pass the complement to make it false. Fixing an already true
// class does nothing, fixing a false one is a contradiction. Consequences over links are left to
// `processFixing`.
void ZovsLogNetI::fixPart(ZovsLitEqPart* x) {
  ZovsLitEqPart* p = root(x);
  if (p->flags & ZovsLitEqPart::True) return;
  if (p->flags & ZovsLitEqPart::False) contradiction(p, p);
  leaveLiveList(p);
  // The flags are set before any literal is told, so a call that comes back here for the same
  // class returns at once.
  manager_->setReversible(p->flags, p->flags | ZovsLitEqPart::True);
  manager_->setReversible(p->complement->flags, p->complement->flags | ZovsLitEqPart::False);
  // While deferred, the objects are not touched; the request queued below lets `start` tell them
  // later.
  if (!deferring()) {
    for (std::int64_t i = 0; i < p->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(p->literals[i]);
      // An object that already has the right value is skipped. One fixed to the opposite value
      // still gets the call, so the conflict reaches its interface.
      if (!lit->interface->isFixed(lit->object) || !lit->interface->getValue(lit->object))
        lit->interface->setValue(lit->object, true);
    }
    ZovsLitEqPart* c = p->complement;
    for (std::int64_t i = 0; i < c->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(c->literals[i]);
      if (!lit->interface->isFixed(lit->object) || lit->interface->getValue(lit->object))
        lit->interface->setValue(lit->object, false);
    }
  }
  enqueue(1, p, nullptr);
}

// The hash only selects a bucket, so the ends are compared by pointer, in either direction and
// polarity. `addLink` refuses a second live link between two classes, so the first match is the
// answer.
ZovsImplLink* ZovsLogNetI::findLink(const ZovsLitEqPart* p, const ZovsLitEqPart* q) const {
  for (auto* n = linkTable_->bucket(pairKey(p->id, q->id)); n; n = n->next) {
    auto* link = static_cast<ZovsImplLink*>(n->object);
    if (!isAlive(link)) continue;
    bool firstP = link->first == p || link->first == p->complement;
    bool firstQ = link->first == q || link->first == q->complement;
    bool secondP = link->second == p || link->second == p->complement;
    bool secondQ = link->second == q || link->second == q->complement;
    if ((firstP && secondQ) || (firstQ && secondP)) return link;
  }
  return nullptr;
}

// The code of p to q from the link between their classes: 7 p => q, 3 p => !q, 5 !p => q,
// 1 q => p; 0 without link.
int ZovsLogNetI::linkCode(const ZovsLitEqPart* p, const ZovsLitEqPart* q) const {
  ZovsImplLink* link = findLink(p, q);
  if (!link) return 0;
  // Orient the link from p's class: x => y with x on p's side.
  const ZovsLitEqPart* x = link->first;
  const ZovsLitEqPart* y = link->second;
  // Example: for a stored !q => p, asked as (p, q), the first end is on q's side. The
  // contrapositive is !p => q, so the first end is negated and the second is not, which gives code
  // 5.
  if (x != p && x != p->complement) {
    // y => x read as !x => !y (contrapositive) from p's side.
    const ZovsLitEqPart* nx = y->complement;
    const ZovsLitEqPart* ny = x->complement;
    x = nx;
    y = ny;
  }
  bool xp = x == p;
  bool yq = y == q;
  if (xp && yq) return 7;
  if (xp && !yq) return 3;
  if (!xp && yq) return 5;
  return 1;
}

int ZovsLogNetI::getRelation(std::int64_t a, std::int64_t b) const {
  ZovsLitEqPart* p = valid(a) ? root(getLiteral(a)->part) : nullptr;
  ZovsLitEqPart* q = valid(b) ? root(getLiteral(b)->part) : nullptr;
  bool pf = p && fixed(p);
  bool qf = q && fixed(q);
  // Fixed values are tested before identity. Once processed, two true literals share the constant
  // class and would otherwise be reported as Equivalent instead of BothTrue.
  if (pf && qf) {
    bool pt = (p->flags & ZovsLitEqPart::True) != 0;
    bool qt = (q->flags & ZovsLitEqPart::True) != 0;
    return pt ? (qt ? BothTrue : ATrueBFalse) : (qt ? AFalseBTrue : BothFalse);
  }
  if (pf) return (p->flags & ZovsLitEqPart::True) ? ATrue : AFalse;
  if (qf) return (q->flags & ZovsLitEqPart::True) ? BTrue : BFalse;
  if (!p || !q) return None;
  if (p == q) return Equivalent;
  if (p == q->complement) return Opposite;
  return linkCode(p, q);
}

// Expects roots and returns true when no merge is needed. It runs when the request is made and
// again when it is processed, because classes can be fixed or merged in between.
bool ZovsLogNetI::trivialEquivalence(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  if (p == q) return true;
  if (p == q->complement) contradiction(p, q);
  if (fixed(p)) {
    fixPart((p->flags & ZovsLitEqPart::True) ? q : q->complement);
    return true;
  }
  if (fixed(q)) {
    fixPart((q->flags & ZovsLitEqPart::True) ? p : p->complement);
    return true;
  }
  return false;
}

// Settles p => q without a new link where possible and returns false only if one is needed. The
// case p => !p forces p false, which is `fixPart(q)` since q is then the complement. A false p or
// a true q leaves nothing to do.
bool ZovsLogNetI::trivialImplication(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  if (p == q) return true;
  if (p == q->complement) {
    fixPart(q);
    return true;
  }
  if (fixed(p)) {
    if (p->flags & ZovsLitEqPart::True) fixPart(q);
    return true;
  }
  if (fixed(q)) {
    if (q->flags & ZovsLitEqPart::False) fixPart(p->complement);
    return true;
  }
  int r = linkCode(p, q);
  // Combines p => q with the existing link: p => !q makes p false, !p => q makes q true, and q =>
  // p makes the classes equivalent. Two classes therefore never need more than one link.
  if (r == 0) return false;
  if (r == 7) return true;
  if (r == 3) {
    fixPart(p->complement);
  } else if (r == 5) {
    fixPart(q);
  } else {
    requestEquivalence(p, q);
  }
  return true;
}

void ZovsLogNetI::requestEquivalence(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  if (trivialEquivalence(root(p), root(q))) return;
  // The parts are queued as given; the processing step takes their roots again, since they may
  // have been absorbed by then.
  enqueue(2, p, q);
}

void ZovsLogNetI::requestImplication(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  if (trivialImplication(root(p), root(q))) return;
  enqueue(3, p, q);
}

void ZovsLogNetI::linkEquivalent(std::int64_t a, std::int64_t b, bool same) {
  if (!valid(a) || !valid(b)) return;
  ZovsLitEqPart* p = root(getLiteral(a)->part);
  ZovsLitEqPart* q = root(getLiteral(b)->part);
  requestEquivalence(p, same ? q : q->complement);
}

void ZovsLogNetI::addImplication(std::int64_t a, std::int64_t b, bool polarityA, bool polarityB) {
  if (!valid(a) || !valid(b)) return;
  ZovsLitEqPart* p = root(getLiteral(a)->part);
  ZovsLitEqPart* q = root(getLiteral(b)->part);
  requestImplication(polarityA ? p : p->complement, polarityB ? q : q->complement);
}

void ZovsLogNetI::fixLiteral(std::int64_t a, bool value) {
  if (!valid(a)) return;
  ZovsLitEqPart* p = root(getLiteral(a)->part);
  fixPart(value ? p : p->complement);
}

void ZovsLogNetI::watchRelation(std::int64_t a, std::int64_t b, ZovKSRDemonI* demon) {
  if (a == b || !valid(a) || !valid(b)) return;
  ZovsLogNetLiteral* x = getLiteral(a);
  ZovsLogNetLiteral* y = getLiteral(b);
  // Dead on a root means the constant class, so both values have been fully processed. A class
  // that is fixed but still waiting in queue 1 is accepted, because `processFixing` will still
  // queue this link.
  if ((root(x->part)->flags & ZovsLitEqPart::Dead) && (root(y->part)->flags & ZovsLitEqPart::Dead)) return;
  for (auto* n = literalLinkTable_->bucket(pairKey(a, b)); n; n = n->next) {
    auto* link = static_cast<ZovsLiteralLink*>(n->object);
    if ((link->a == x && link->b == y) || (link->a == y && link->b == x)) {
      link->demons.add(manager_, demon);
      return;
    }
  }
  auto* link = manager_->make<ZovsLiteralLink>();
  link->a = x;
  link->b = y;
  link->demons.init();
  link->queued = NotQueued;
  link->demons.add(manager_, demon);
  literalLinkTable_->insert(link, pairKey(a, b));
  // Registered with both literals, so a change on either side finds the link.
  x->links.push(manager_, link);
  y->links.push(manager_, link);
}

void ZovsLogNetI::addPairDemon(std::int64_t a, std::int64_t b, ZovKSRDemonI* demon) {
  if (a == b || !valid(a) || !valid(b)) return;
  // Stricter than `watchRelation`: classes that are fixed but not yet processed are refused too.
  if (fixed(root(getLiteral(a)->part)) && fixed(root(getLiteral(b)->part))) return;
  watchRelation(a, b, demon);
}

void ZovsLogNetI::start() {
  if (!deferred_) return;
  resetQueuesIfStale();
  // Cleared before the replay so that requests caused by the calls below go to the queues. The
  // write is trailed and `pending_` is kept, so a backtrack past this point is deferred again with
  // the same requests.
  manager_->setReversible(deferred_, static_cast<std::int64_t>(0));
  dropUndonePending();
  for (std::int64_t i = 0; i < pending_.size(); ++i) {
    auto* r = static_cast<Request*>(pending_[i]);
    if (r->kind == 1) {
      // A fixing made before the start tells its literals now.
      auto* p = static_cast<ZovsLitEqPart*>(r->a);
      for (std::int64_t k = 0; k < p->literals.size(); ++k) {
        auto* lit = static_cast<ZovsLogNetLiteral*>(p->literals[k]);
        lit->interface->setValue(lit->object, true);
      }
      for (std::int64_t k = 0; k < p->complement->literals.size(); ++k) {
        auto* lit = static_cast<ZovsLogNetLiteral*>(p->complement->literals[k]);
        lit->interface->setValue(lit->object, false);
      }
    }
    queues_[r->kind].push(r->a);
    if (r->kind == 2 || r->kind == 3) queues_[r->kind].push(r->b);
  }
  propagate();
}

void ZovsLogNetI::dropUndonePending() {
  while (pending_.size() > pendingCount_) pending_.pop();
}

template <class F>
void ZovsLogNetI::forLiveLinks(ZovsLitEqPart* p, F f) {
  for (std::int64_t i = 0; i < p->links.size(); ++i) {
    auto* link = static_cast<ZovsImplLink*>(p->links[i]);
    if (isAlive(link)) f(link);
  }
}

void ZovsLogNetI::addLink(ZovsLitEqPart* p, ZovsLitEqPart* q) {
  // Equal ids mean the same or the opposite part, which has no link of its own.
  if (p->id == q->id || findLink(p, q)) return;
  auto* link = manager_->make<ZovsImplLink>();
  *link = ZovsImplLink{p, q, p->id, q->id, 0};
  p->links.push(manager_, link);
  q->links.push(manager_, link);
  linkTable_->insert(link, pairKey(p->id, q->id));
}

void ZovsLogNetI::dropLinks(ZovsLitEqPart* p) {
  for (std::int64_t i = 0; i < p->links.size(); ++i) {
    auto* link = static_cast<ZovsImplLink*>(p->links[i]);
    // The link remains in the other end's list, where the dead mark hides it. This saves a search
    // there, and backtracking revives it with one write.
    if (link->dead == 0) manager_->setReversible(link->dead, static_cast<std::int64_t>(1));
  }
  p->links.clearReversibly(manager_);
}

void ZovsLogNetI::runLiteralLink(ZovsLiteralLink* link) {
  // Unmarked before the demons run, so that a change they cause can queue the link again.
  link->queued = NotQueued;
  ZovQueueMonitorI* listener = manager_->getPropagationListener();
  (void)listener;
  for (std::int64_t i = 0; i < link->demons.size(); ++i) link->demons.begin()[i]->run();
  if (link->a->interface == link->b->interface) {
    ZovsLiteralInterfaceI* itf = link->a->interface;
    // The interface's demons are shared by its literals, so the pair concerned is published in
    // these two fields just before they run. The fields hold only the latest pair.
    itf->firstObject = link->a->object;
    itf->secondObject = link->b->object;
    for (std::int64_t i = 0; i < itf->demons.size(); ++i) itf->demons.begin()[i]->run();
  }
}

// Queues the literal links of p's class whose other end lies in other's class (any when other is
// null).
void ZovsLogNetI::queueLiteralLinks(ZovsLitEqPart* p, const ZovsLitEqPart* other) {
  for (ZovsLitEqPart* side : {p, p->complement}) {
    for (std::int64_t i = 0; i < side->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(side->literals[i]);
      for (std::int64_t k = 0; k < lit->links.size(); ++k) {
        auto* link = static_cast<ZovsLiteralLink*>(lit->links[k]);
        // Already waiting in this generation; a link reached from both ends is queued once.
        if (link->queued == queueGeneration_) continue;
        if (other) {
          ZovsLogNetLiteral* far = link->a == lit ? link->b : link->a;
          ZovsLitEqPart* r = root(far->part);
          if (r != other && r != other->complement) continue;
        }
        link->queued = queueGeneration_;
        queues_[4].push(link);
      }
    }
  }
}

void ZovsLogNetI::processFixing(ZovsLitEqPart* x) {
  ZovsLitEqPart* p = root(x);
  // A class fixed twice over, or already processed, resolves to the constant class and needs
  // nothing more.
  if (p == true_ || p == true_->complement) return;
  if (p->flags & ZovsLitEqPart::Dead) return;
  if (p->flags & ZovsLitEqPart::False) p = p->complement;
  queueLiteralLinks(p, nullptr);
  // `scratch_` is used as a stack: each user remembers its base and drops back to it. Copying the
  // links first keeps the lists from being walked while `fixPart` calls into literals.
  const std::int64_t base = scratch_.size();
  forLiveLinks(p, [&](ZovsImplLink* l) { scratch_.push(l); });
  forLiveLinks(p->complement, [&](ZovsImplLink* l) { scratch_.push(l); });
  for (std::int64_t i = base; i < scratch_.size(); ++i) {
    auto* l = static_cast<ZovsImplLink*>(scratch_[i]);
    // With p true, p => y makes y true and x => !p makes x false. Links whose premise is now
    // false, or whose conclusion is now true, yield nothing.
    if (l->first == p) fixPart(l->second);
    if (l->second == p->complement) fixPart(l->first->complement);
  }
  dropScratch(base);
  for (ZovsLitEqPart* side : {p, p->complement}) {
    ZovsLitEqPart* target = side == p ? true_ : true_->complement;
    for (std::int64_t i = 0; i < side->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(side->literals[i]);
      // The literals now point to the constant class but are not added to its list, which holds
      // only those created there.
      manager_->setReversible(lit->part, target);
    }
    manager_->setReversible(side->representative, target);
    side->literals.clearReversibly(manager_);
    dropLinks(side);
    manager_->setReversible(side->flags, side->flags | ZovsLitEqPart::Dead);
  }
  queues_[5].push(p);  // the pair goes to the dead parts once the queues above are drained
}

void ZovsLogNetI::processEquivalence(ZovsLitEqPart* a, ZovsLitEqPart* b) {
  ZovsLitEqPart* p = root(a);
  ZovsLitEqPart* q = root(b);
  if (trivialEquivalence(p, q)) return;
  // Merging p and q turns p => !q into p => !p, so both are false; !p => q becomes !p => p, so
  // both are true.
  int r = linkCode(p, q);
  if (r == 3) {
    fixPart(p->complement);
    fixPart(q->complement);
    return;
  }
  if (r == 5) {
    fixPart(p);
    fixPart(q);
    return;
  }
  // Done before the literals move, because the links are selected by the class of their far end.
  queueLiteralLinks(p, q);
  queueLiteralLinks(q, p);
  // The links of q and of its complement move to p's pair.
  auto mapTo = [&](ZovsLitEqPart* x) {
    if (x == q) return p;
    if (x == q->complement) return p->complement;
    return x;
  };
  const std::int64_t base = scratch_.size();
  auto repost = [&](ZovsImplLink* l) {
    // Stored as pairs of parts because the links themselves are dropped below. A link p => q maps
    // to p => p, which `trivialImplication` later discards.
    scratch_.push(mapTo(l->first));
    scratch_.push(mapTo(l->second));
  };
  forLiveLinks(q, repost);
  forLiveLinks(q->complement, repost);
  for (ZovsLitEqPart* side : {q, q->complement}) {
    ZovsLitEqPart* into = side == q ? p : p->complement;
    for (std::int64_t i = 0; i < side->literals.size(); ++i) {
      auto* lit = static_cast<ZovsLogNetLiteral*>(side->literals[i]);
      manager_->setReversible(lit->part, into);
      into->literals.push(manager_, lit);
    }
    side->literals.clearReversibly(manager_);
    manager_->setReversible(side->representative, into);
    dropLinks(side);
  }
  leaveLiveList(q);
  manager_->setReversible(q->flags, q->flags | ZovsLitEqPart::Dead);
  manager_->setReversible(q->complement->flags, q->complement->flags | ZovsLitEqPart::Dead);
  queues_[5].push(q);
  // Comes last, when q's old links are dead and its parts resolve to p. Reposting also combines
  // knowledge: with p => x present, a former q => !x arrives as p => !x and makes p false.
  requestScratchImplications(base);
}

void ZovsLogNetI::processImplication(ZovsLitEqPart* a, ZovsLitEqPart* b) {
  ZovsLitEqPart* p = root(a);
  ZovsLitEqPart* q = root(b);
  if (trivialImplication(p, q)) return;
  queueLiteralLinks(p, q);
  addLink(p, q);
  // Closure: q => y gives p => y; x => !q gives p => !x; x => p gives x => q; !p => y gives !y => q.
  const std::int64_t base = scratch_.size();
  auto request = [&](ZovsLitEqPart* x, ZovsLitEqPart* y) {
    scratch_.push(x);
    scratch_.push(y);
  };
  // Each scan looks one link beyond the new one, and the queued requests extend it further. With x
  // => p and q => y present, adding p => q requests x => q and p => y; processing those leads to x
  // => y.
  forLiveLinks(q, [&](ZovsImplLink* l) {
    if (l->first == q && l->second != q) request(p, l->second);
  });
  forLiveLinks(q->complement, [&](ZovsImplLink* l) {
    if (l->second == q->complement) request(p, l->first->complement);
  });
  forLiveLinks(p, [&](ZovsImplLink* l) {
    if (l->second == p && l->first != q) request(l->first, q);
  });
  forLiveLinks(p->complement, [&](ZovsImplLink* l) {
    if (l->first == p->complement) request(l->second->complement, q);
  });
  requestScratchImplications(base);
}

void ZovsLogNetI::dropScratch(std::int64_t base) {
  while (scratch_.size() > base) scratch_.pop();
}

void ZovsLogNetI::requestScratchImplications(std::int64_t base) {
  // Entries are consumed in pairs: with base 4 and size 8, the implications are (4, 5) and (6, 7).
  for (std::int64_t i = base; i + 1 < scratch_.size(); i += 2)
    requestImplication(static_cast<ZovsLitEqPart*>(scratch_[i]), static_cast<ZovsLitEqPart*>(scratch_[i + 1]));
  dropScratch(base);
}

void ZovsLogNetI::processLiteral(ZovsLogNetLiteral* node) {
  ZovsLitEqPart* p = root(node->part);
  // The object may have been fixed while the node waited, in which case no demon is needed and the
  // class takes its value.
  if (node->interface->isFixed(node->object)) {
    fixPart(node->interface->getValue(node->object) ? p : p->complement);
    return;
  }
  if (fixed(p)) return;
  node->interface->whenValue(node->object, manager_->make<ZovImplGraphSetExecValueDemonI>(manager_, this, node));
}

void ZovsLogNetI::propagate() {
  if (deferred_) {
    // Outside edit mode a deferred network starts here; `start` clears `deferred_` and calls back,
    // so the second entry reaches the loop.
    if (!manager_->isInEditMode()) start();
    return;
  }
  scratch_.clear();  // what a failed step left
  // One step is taken per pass, then the search restarts at fixings, which can make waiting merges
  // and implications trivial. Heads advance before the step runs, so an entry is not taken twice.
  for (;;) {
    if (heads_[1] < queues_[1].size()) {
      processFixing(static_cast<ZovsLitEqPart*>(queues_[1][heads_[1]++]));
      continue;
    }
    if (heads_[2] < queues_[2].size()) {
      auto* a = static_cast<ZovsLitEqPart*>(queues_[2][heads_[2]++]);
      auto* b = static_cast<ZovsLitEqPart*>(queues_[2][heads_[2]++]);
      processEquivalence(a, b);
      continue;
    }
    if (heads_[3] < queues_[3].size()) {
      auto* a = static_cast<ZovsLitEqPart*>(queues_[3][heads_[3]++]);
      auto* b = static_cast<ZovsLitEqPart*>(queues_[3][heads_[3]++]);
      processImplication(a, b);
      continue;
    }
    // Retired pairs become reusable only once queues 1 to 3 are empty, since requests there may
    // still hold pointers to them. Queue 0 comes later because its entries are nodes, not parts.
    if (heads_[5] < queues_[5].size()) {
      while (heads_[5] < queues_[5].size()) deadParts_.push(manager_, queues_[5][heads_[5]++]);
      continue;
    }
    if (heads_[0] < queues_[0].size()) {
      processLiteral(static_cast<ZovsLogNetLiteral*>(queues_[0][heads_[0]++]));
      continue;
    }
    // Relation demons come last, so they start from a network whose queued deductions are done.
    // The batch is drained completely before anything they request is processed.
    if (heads_[4] < queues_[4].size()) {
      while (heads_[4] < queues_[4].size()) runLiteralLink(static_cast<ZovsLiteralLink*>(queues_[4][heads_[4]++]));
      continue;
    }
    break;
  }
  clearQueues();
}

void ZovsLogNetI::display(std::ostream& os) const { os << "<ZovsLogNetI>"; }

void ZovsLogNetI::displayPart(std::ostream& os, const ZovsLitEqPart* part) const {
  os << "ZovsLitEqPartI<";
  if (part->representative != part) os << "Merged>";
  // The value comes from the representative, while the literals printed below are the part's own;
  // an absorbed part has handed its literals over and shows none.
  const ZovsLitEqPart* r = root(const_cast<ZovsLitEqPart*>(part));
  os << ((r->flags & ZovsLitEqPart::True) ? "true" : (r->flags & ZovsLitEqPart::False) ? "false" : "unBound") << "><";
  for (std::int64_t i = 0; i < part->literals.size(); ++i) {
    auto* lit = static_cast<ZovsLogNetLiteral*>(part->literals[i]);
    lit->interface->display(os, lit->object);
    os << " ";
  }
  os << ">";
}

void ZovsLogNetI::displayLiteral(std::ostream& os, const ZovsLogNetLiteral* node) const {
  const ZovsLitEqPart* r = root(node->part);
  os << "ZovsLiteralNodeI<"
     << ((r->flags & ZovsLitEqPart::True)    ? "true"
         : (r->flags & ZovsLitEqPart::False) ? "false"
                                             : "unBound")
     << "><";
  node->interface->display(os, node->object);
  os << ">";
}

void ZovsLogNetI::displayLink(std::ostream& os, const ZovsLiteralLink* link) const {
  os << "Link<";
  displayLiteral(os, link->a);
  os << ", ";
  displayLiteral(os, link->b);
  os << "]";
}
