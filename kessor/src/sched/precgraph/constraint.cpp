// The precedence-graph constraint of a resource: installation, the replay of requests made before
// search, the resource hooks, the contribution demon and the ranking operations.
#include <atomic>
#include <new>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/time_net.h"
#include "zovp/sched/transition_time.h"

namespace {
// Events that concern a single node pass this value as their second node.
constexpr const char* kConstraintFile = "src/zovspgcti";
constexpr std::int64_t constraintNone = ZovsPrecGraphI::NoNode;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Exception

KivNoPGException::KivNoPGException(const char* function, const char* method, KivInt line)
    : KivEngineException("Engine exception", kConstraintFile, method, line),
      detail_("Function only available on precedence graph during search"),
      function_(function) {}

KivNoPGException::~KivNoPGException() = default;

// The function name is optional: with a null function_ the message ends after the fixed text and
// no colon is printed.
void KivNoPGException::print(std::ostream& os) const {
  os << detail_;
  if (function_) os << ": " << function_;
}

// Throws a copy with this exact type, so a caller holding the exception through a base reference
// can rethrow it without slicing off detail_ and function_.
void KivNoPGException::raise() const { throw KivNoPGException(*this); }

ZovsPGJobI::~ZovsPGJobI() = default;

namespace {
// Installed by every sequence made, also on the threads of parallel workers.
std::atomic<ZovsSequenceOrderHook> gSequenceOrderHook{nullptr};
}  // namespace

// Relaxed order keeps the pointer itself whole across threads but orders no other memory. Data
// that a hook depends on must therefore be made visible to the other threads by some other means.
void ZovsSetSequenceOrderHook(ZovsSequenceOrderHook hook) { gSequenceOrderHook.store(hook, std::memory_order_relaxed); }

// The pointer is loaded once into a local, so a concurrent store of null between the test and the
// call cannot lead to a null call. With no hook installed this does nothing.
void ZovsNoteSequenceOrderComplete(ZovsResourceI* resource) {
  if (ZovsSequenceOrderHook hook = gSequenceOrderHook.load(std::memory_order_relaxed)) hook(resource);
}

void ZovsPushPGCtDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << text_;
}

// ---------------------------------------------------------------------------------------------
// Construction and installation

ZovsPrecGraphCtI::ZovsPrecGraphCtI(ZovsResourceI* resource, bool fullGraph, bool graphOnly)
    : ZovsResourcePushedGlobalConstraintI(resource, 2) {
  ZovManagerI* m = resource->getManager();
  // Both modes are kept in cells allocated on the manager rather than in plain members, because
  // switchToFullGraph and setGraphOnly may change them after construction.
  graphOnly_ = ZovRevCell::make(m, graphOnly ? 1 : 0);
  fullGraph_ = ZovRevCell::make(m, fullGraph ? 1 : 0);
  jobs_.init(m, 4);
  nodeDemands_.init(m, 4);
}

ZovsPrecGraphCtI::~ZovsPrecGraphCtI() = default;

ZovManagerI* ZovsPrecGraphCtI::manager() const { return resource_->getManager(); }

// One-way switch from the light to the full graph. Before the graph exists it is enough to set the
// cell, since createGraph and registerDemons read it later. With a live graph, the graph is
// upgraded first, and then the demons of full mode are added and the constraint is pushed. In
// graph-only mode neither of these last two steps happens.
void ZovsPrecGraphCtI::switchToFullGraph() {
  if (isFullGraph()) return;
  fullGraph_.setValue(manager(), 1);
  if (!graph_) return;
  graph_->enableFull();
  if (!isGraphOnly()) {
    registerDemons();
    push();
  }
}

void ZovsPrecGraphCtI::setGraphOnly(bool value) { graphOnly_.setValue(manager(), value ? 1 : 0); }

// Nodes 0 and 1 are the source and sink of the order and carry no demand, so they give null, as
// does any index past the end. Before createGraph the table is empty and each lookup gives null.
ZovsDemandI* ZovsPrecGraphCtI::getNodeDemand(std::int64_t node) const {
  if (node < 2 || node >= nodeDemands_.size()) return nullptr;
  return static_cast<ZovsDemandI*>(nodeDemands_[node]);
}

// The sentinel stands in for a null demand: callers pass 0 for a missing predecessor and 1 for a
// missing successor. A demand that has no node gives a negative index, which callers have to test.
std::int64_t ZovsPrecGraphCtI::nodeOf(const ZovsDemandI* d, std::int64_t sentinel) const {
  return d ? d->getNodeIndex() : sentinel;
}

bool ZovsPrecGraphCtI::isContributionDemand(const ZovsDemandI* d) const {
  return d && d->isContribution() && d->getNodeIndex() >= 0 && graph_;
}

// Installs the constraint in a fixed order: graph and demons first, then the presences already
// known, then the precedences implied by the time net and, for a full graph, by the time windows.
// The later steps send events to graph_ and look demands up by node, so createGraph has to come
// before them.
void ZovsPrecGraphCtI::post() {
  ZovManagerI* m = manager();
  auto* any = static_cast<ZovsTransitionTimeI*>(resource_->getAnySuccessorTransition());
  auto* direct = static_cast<ZovsTransitionTimeI*>(resource_->getDirectTransition());
  // Cleared when there is no transition time or when the distances obey the triangle inequality;
  // otherwise the member keeps the value it had.
  if (!any || any->satisfiesTriangle()) triangleUnsafe_ = 0;
  // Compares the two transition objects by address. Sharing one object, or having none at all,
  // gives 0, and the extra handling of direct neighbours is then left out.
  directDistances_ = any != direct ? 1 : 0;
  resource_->getScheduler()->setPrecGraphInUse();
  createGraph();
  registerDemons();
  std::int64_t n = graph_->getNodeCount();
  // The node count leaves out nodes 0 and 1, so with 3 demands the loop visits nodes 2, 3 and 4.
  for (std::int64_t i = 2; i < n + 2; ++i) {
    ZovsDemandI* d = getNodeDemand(i);
    if (!d) continue;
    if (d->getInterval()->isPresent())
      setToContribute(d);
    else if (d->getInterval()->isAbsent())
      setToNotContribute(d);
  }
  if (!isGraphOnly()) {
    // Propagation is held back while precedences are posted in bulk, so that the graph does not
    // react to each one in turn. It must be enabled again before reasonOnUnranked is called.
    graph_->setPropagationEnabled(false);
    ZovRevPtrStack& contributions = resource_->getIntervalContributions();
    for (std::int64_t i = 0; i < contributions.size(); ++i) {
      auto* d = static_cast<ZovsDemandI*>(contributions[i]);
      if (!d->getInterval()->isAbsent()) postTemporalPrecedences(d, false);
    }
    if (isFullGraph()) {
      for (std::int64_t i = 0; i < contributions.size(); ++i)
        postBoundPrecedences(static_cast<ZovsDemandI*>(contributions[i]));
      graph_->propagate();
    }
    graph_->enablePropagation();
    // Reasoning on unranked demands waits for a closed set here; if the set is still open,
    // onDemandSetClosed does it later.
    if (resource_->getContributionDemandSet()->isClosed()) reasonOnUnranked();
  }
  (void)m;
  push();
}

// Does nothing when the graph exists already. Otherwise it builds the graph over the current
// contributions, numbers the demands, and then replays the requests queued in jobs_ by request.
void ZovsPrecGraphCtI::createGraph() {
  if (graph_) return;
  ZovManagerI* m = manager();
  ZovRevPtrStack& contributions = resource_->getIntervalContributions();
  std::int64_t n = contributions.size();
  ZovsSchedulerI* scheduler = resource_->getScheduler();
  pool_ = static_cast<ZovsPrecGraphEventPool*>(scheduler->getPrecGraphEventPool());
  if (!pool_) {
    // The scheduler's pool, made once on the allocator that outlives choice points.
    void* block = ZovsPersistentAllocator(m)->allocate(sizeof(ZovsPrecGraphEventPool));
    pool_ = new (block) ZovsPrecGraphEventPool();
    pool_->init(m);
    scheduler->setPrecGraphEventPool(pool_);
  }
  ZovsPrecGraphGlobalDemon* record = ZovsGetPrecGraphDemons(resource_);
  bool closed = resource_->getContributionDemandSet()->isClosed();
  auto* g = m->make<ZovsPrecGraphI>(m, n, pool_, true, closed, record, reinterpret_cast<std::intptr_t>(resource_),
                                    isFullGraph());
  // The old null pointer is saved before it is overwritten, so that backtracking past this point
  // restores it. The save has to precede the assignment.
  m->saveValue(&graph_);
  graph_ = g;
  m->add(g);
  g->setOwnPriority(1);
  g->setNodeHandlersPriority(1);
  resource_->setPrecGraph(g);
  // Two empty slots for nodes 0 and 1 keep the table index equal to the node index. The
  // contribution at k = 0 becomes node 2 and sits in nodeDemands_[2].
  nodeDemands_.push(m, nullptr);
  nodeDemands_.push(m, nullptr);
  for (std::int64_t k = 0; k < n; ++k) {
    auto* d = static_cast<ZovsDemandI*>(contributions[k]);
    d->setNodeIndex(k + 2);
    nodeDemands_.push(m, d);
  }
  // The replay comes after the numbering because nodeOf reads each demand's node index. A null
  // from becomes node 0 and a null to becomes node 1, just as in request.
  for (std::int64_t i = 0; i < jobs_.size(); ++i) {
    auto* job = static_cast<ZovsPGJobI*>(jobs_[i]);
    graph_->notifyEvent(static_cast<std::int32_t>(job->kind), nodeOf(job->from, 0), nodeOf(job->to, 1));
  }
}

namespace {
using EngineBody = ZovsPrecGraphCtEngineDemonI::Body;
constexpr EngineBody kPossibleFirsts = [](ZovsPrecGraphCtI* c) { c->computePossibleFirsts(); };
constexpr EngineBody kPossibleLasts = [](ZovsPrecGraphCtI* c) { c->computePossibleLasts(); };
// This and the two bodies below test the mode when they run, not when they are registered: demons
// added for the light graph stay in the record after switchToFullGraph and must then do nothing.
constexpr EngineBody kRankFirst = [](ZovsPrecGraphCtI* c) {
  if (!c->isFullGraph()) c->propagateFirstChain();
};
constexpr EngineBody kRankLast = [](ZovsPrecGraphCtI* c) {
  if (!c->isFullGraph()) c->propagateLastChain();
};
constexpr EngineBody kUnranked = [](ZovsPrecGraphCtI* c) {
  if (!c->isFullGraph()) c->push();
};
}  // namespace

// Chooses the demons from the modes in force at the time of the call. A light graph gets callbacks
// for possible firsts and lasts and for the two ranked chains; a full graph gets successor demons,
// plus next and previous demons when direct distances differ.
void ZovsPrecGraphCtI::registerDemons() {
  ZovManagerI* m = manager();
  ZovsPrecGraphGlobalDemon* record = graph_->getGlobalDemon();
  bool full = isFullGraph();
  bool only = isGraphOnly();
  auto engine = [&](EngineBody body, const char* text) {
    return m->make<ZovsPrecGraphCtEngineDemonI>(m, this, body, text);
  };
  if (directDistances_) record->addContributionCallback(m, m->make<ZovsPrecGraphNotContribCallBackI>(m, this));
  record->addDemon(m, m->make<ZovsPrecGraphContribDemonI>(m, this));
  if (!full) {
    record->addPossibleFirstsCallback(m, engine(kPossibleFirsts, "ZovsComputePossibleFirstsCallBack"));
    record->addPossibleLastsCallback(m, engine(kPossibleLasts, "ZovsComputePossibleLastsCallBack"));
  }
  if (!full && !only) {
    record->enqueueFirst(m, engine(kRankFirst, "ZovsRankFirstDemon"));
    record->enqueueSecond(m, engine(kRankLast, "ZovsRankLastDemon"));
    record->addUnrankedDemon(m, engine(kUnranked, "ZovsUnrankedDemon"));
    record->addNewLightPredecessorDemon(m, m->make<ZovsPrecGraphNewLightPredecessorDemonI>(m, this));
    record->addNewLightSuccessorDemon(m, m->make<ZovsPrecGraphNewLightSuccessorDemonI>(m, this));
  }
  if (full && !only) {
    record->addSuccessorDemon(m, m->make<ZovsPrecGraphSuccDemonI>(m, this));
    if (directDistances_) {
      record->addNextDemon(m, m->make<ZovsPrecGraphNextDemonI>(m, this));
      record->addPrevDemon(m, m->make<ZovsPrecGraphPrevDemonI>(m, this));
    }
  }
  // In graph-only mode propagate stops after reporting a complete order, so no demon that tightens
  // time windows is registered here.
  if (only) {
    record->enqueueFirst(m, m->make<ZovsPushPGCtDemonI>(m, this, "ZovsPushPGCtDemon"));
    record->enqueueSecond(m, m->make<ZovsPushPGCtDemonI>(m, this, "ZovsPushPGCtDemon"));
  }
}

// Turns minimal delays between interval end points into precedences between demands of this
// resource. One direction is enough when all contributions are visited in turn, since each arc is
// met from its source. A demand added later needs both, because its neighbours are not visited
// again.
void ZovsPrecGraphCtI::postTemporalPrecedences(ZovsDemandI* d, bool bothDirections) {
  ZovsIntervalVarI* x = d->getInterval();
  bool unary = (resource_->getFlags() & ZovsResourceI::Unary) != 0;
  auto* any = static_cast<ZovsTransitionTimeI*>(resource_->getAnySuccessorTransition());
  ZovsTimeNetNodeI* points[2] = {x->getStartNode(), x->getEndNode()};
  for (ZovsTimeNetNodeI* point : points) {
    if (!point) continue;
    for (int dir = 0; dir < (bothDirections ? 2 : 1); ++dir) {
      ZovRevPtrStack& arcs = dir == 0 ? point->outgoing() : point->incoming();
      for (std::int64_t k = 0; k < arcs.size(); ++k) {
        auto* arc = static_cast<ZovsTimeNetArcI*>(arcs[k]);
        ZovsTimeNetNodeI* other = dir == 0 ? arc->target : arc->source;
        if (!other || !other->isIntervalNode()) continue;
        ZovsIntervalVarI* y = static_cast<ZovsIntervalTNodeI*>(other)->getInterval();
        if (y == x || y->isAbsent()) continue;
        // An interval may carry demands on several resources, or several on one, so each attached
        // demand is checked for this resource and for being a contribution.
        ZovRevPtrStack* attached = y->getAttachedList();
        for (std::int64_t j = 0; j < attached->size(); ++j) {
          auto* e = static_cast<ZovsDemandI*>((*attached)[j]);
          if (e == d || e->getResource() != resource_ || !e->isContribution()) continue;
          if (!bothDirections && e->getNodeIndex() < 0) continue;
          ZovsDemandI* a = dir == 0 ? d : e;
          ZovsDemandI* b = dir == 0 ? e : d;
          ZovsIntervalVarI* ia = a->getInterval();
          ZovsIntervalVarI* ib = b->getInterval();
          // An arc may leave the start or the end of a and reach the start or the end of b, so the
          // delay is first converted to one common measure.
          bool sourceIsEnd = arc->source == ia->getEndNode();
          bool targetIsStart = arc->target == ib->getStartNode();
          std::int64_t delta = arc->getDelayMin();
          std::int64_t v;
          if (unary) {
            v = delta - (any ? any->getDistance(b, a) : 0);
            if (sourceIsEnd) v += ia->getLengthMin();
            if (targetIsStart) v += ib->getLengthMin();
          } else {
            // Without the unary property, v is a lower bound on the gap from the end of a to the
            // start of b, found by taking off maximal lengths where needed. A start-to-start delay
            // of 10 with a at most 6 long gives 10 - 6 = 4, so a precedes b. With a up to 12 long,
            // v is -2 and nothing is posted.
            v = delta;
            if (!sourceIsEnd) v -= ia->getLengthMax();
            if (!targetIsStart) v -= ib->getLengthMax();
          }
          if (v > 0) addPrecedence(a, b);
        }
      }
    }
  }
}

// Posts d before e when their windows leave no other order. The reverse pairs are not tested here:
// post covers them by calling this for each contribution.
void ZovsPrecGraphCtI::postBoundPrecedences(ZovsDemandI* d) {
  ZovsIntervalVarI* x = d->getInterval();
  if (x->isAbsent()) return;
  ZovRevPtrStack& contributions = resource_->getIntervalContributions();
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* e = static_cast<ZovsDemandI*>(contributions[i]);
    if (e == d || e->getInterval()->isAbsent()) continue;
    ZovsIntervalVarI* y = e->getInterval();
    // Equal bounds need a positive length. If x ends by 10 and y starts from 10, two zero-length
    // intervals could both sit at 10 in either order, whereas an x of length 1 or more must come
    // first.
    if (x->getEndMax() < y->getStartMin() || (x->getEndMax() == y->getStartMin() && x->getLengthMin() > 0))
      addPrecedence(d, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Resource hooks

void ZovsPrecGraphCtI::onDemandSetClosed() {
  if (!graph_) return;
  graph_->close();
  if (!isGraphOnly()) reasonOnUnranked();
}

// Gives a late demand its node. The index, the graph node and the table entry have to agree before
// any event or precedence names the node: with 3 demands present, the new one becomes node 5.
// Absent demands and those that are not contributions get no node.
void ZovsPrecGraphCtI::onDemandAdded(ZovsDemandI* d) {
  if (!graph_ || !d->isContribution() || d->getInterval()->isAbsent()) return;
  ZovManagerI* m = manager();
  std::int64_t n = graph_->getNodeCount();
  d->setNodeIndex(n + 2);
  graph_->addNodes(1);
  nodeDemands_.push(m, d);
  if (d->getInterval()->isPresent()) graph_->notifyEvent(7, n + 2, constraintNone);
  if (!isGraphOnly()) {
    graph_->setPropagationEnabled(false);
    postTemporalPrecedences(d, true);
    if (isFullGraph()) postBoundPrecedences(d);
    graph_->enablePropagation();
  }
}

// Reacts to a changed window. Bounds are passed on to neighbours only for a present interval, as
// an optional one may still drop out and must not constrain the others.
void ZovsPrecGraphCtI::onDemandIntervalChanged(ZovsDemandI* d) {
  if (!isContributionDemand(d) || isGraphOnly()) return;
  std::int64_t x = d->getNodeIndex();
  const ZovsPrecGraphNode* n = graph_->node(x);
  if (n->isAbsent()) return;
  if (directDistances_) {
    if (n->isRankedFirst())
      propagateFirstChainFrom(d, nullptr);
    else if (n->isRankedLast())
      propagateLastChainFrom(d, nullptr);
  }
  ZovsIntervalVarI* v = d->getInterval();
  if (v->isPresent()) {
    // The previous window shows which side moved: a lower latest start concerns the predecessors,
    // a higher earliest end the successors. A side that did not move costs no propagation.
    const ZovsIntervalWindow& before = v->getPreviousWindow();
    if (v->getStartMax() < before.startMax) {
      propagateToPredecessors(v->getStartMax(), d);
      push();
    }
    if (v->getEndMin() > before.endMin) {
      propagateToSuccessors(v->getEndMin(), d);
      push();
    }
  }
  // Rank 0 means the node is in neither ranked chain, so the changed window may matter to the
  // reasoning on unranked demands.
  if (graph_->node(x)->rank() == 0) push();
}

// Carries presence from the interval to the graph. On becoming present, the whole window is passed
// on in both directions, because onDemandIntervalChanged held it back while the interval was
// optional.
void ZovsPrecGraphCtI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (!isContributionDemand(d)) return;
  if (d->getInterval()->isAbsent()) {
    setToNotContribute(d);
    return;
  }
  setToContribute(d);
  if (isGraphOnly() || graph_->node(d->getNodeIndex())->isAbsent()) return;
  ZovsIntervalVarI* v = d->getInterval();
  propagateToPredecessors(v->getStartMax(), d);
  propagateToSuccessors(v->getEndMin(), d);
  push();
}

void ZovsPrecGraphCtI::onDemandValueChanged(ZovsDemandI* d) {
  if (isGraphOnly() || !isContributionDemand(d)) return;
  ZovsSchedVarRangeI* range = d->getHeightRange();
  if (!range || !(static_cast<std::int64_t>(range->getMin()) < d->getValueMin())) return;
  if (!graph_->node(d->getNodeIndex())->isPresent()) return;
  ZovsIntervalVarI* v = d->getInterval();
  propagateToPredecessors(v->getStartMax(), d);
  propagateToSuccessors(v->getEndMin(), d);
  push();
}

// The opposite path to onDemandPresenceFixed: presence decided in the graph is written to the
// interval. Testing the interval first avoids setting a presence it already has.
void ZovsPrecGraphCtI::contributionChanged(std::int64_t node) {
  ZovsDemandI* d = getNodeDemand(node);
  if (!d) return;
  ZovsIntervalVarI* x = d->getInterval();
  const ZovsPrecGraphNode* n = graph_->node(node);
  if (n->isPresent()) {
    if (!x->isPresent()) x->setPresence(true, 10, 24);
    if (directDistances_) {
      if (n->isRankedFirst())
        propagateFirstChainFrom(d, nullptr);
      else if (n->isRankedLast())
        propagateLastChainFrom(d, nullptr);
    }
  } else if (n->isAbsent()) {
    if (!x->isAbsent()) x->setPresence(false, 10, 24);
  }
  push();
}

// A complete order is reported even in graph-only mode, so that test comes before the early
// return; everything after it reasons on time.
void ZovsPrecGraphCtI::propagate() {
  if (!graph_) return;
  if (graph_->isFullyRanked() && resource_->getSequence()) ZovsNoteSequenceOrderComplete(resource_);
  if (isGraphOnly()) return;
  pushOutOfSureParts();
  bool ranked = false;
  // A first demand is sought only once the set is closed, since a demand added later could still
  // come before it.
  if (resource_->getContributionDemandSet()->isClosed()) ranked = detectFirst();
  if (!ranked) reasonOnUnranked();
}

// ---------------------------------------------------------------------------------------------
// Requests

void ZovsPrecGraphCtI::request(std::int64_t kind, ZovsDemandI* a, ZovsDemandI* b) {
  // Before the graph exists the request is queued, and createGraph replays it once the demands
  // have nodes.
  if (!graph_) {
    jobs_.push(manager(), manager()->make<ZovsPGJobI>(kind, a, b));
    return;
  }
  std::int64_t x = nodeOf(a, 0);
  std::int64_t y = nodeOf(b, 1);
  // A demand without a node takes no part in the order, so the request is dropped.
  if (x < 0 || y < 0) return;
  // A demand cannot precede itself, so such a request makes its node absent rather than adding a
  // loop to the graph.
  if (x == y)
    graph_->notifyEvent(8, x, constraintNone);
  else
    graph_->notifyEvent(static_cast<std::int32_t>(kind), x, y);
}

// Event kinds as used here: 1 is a precedence, 2 and 3 rank a node first or last, 4 and 5 forbid
// that, 6 makes two nodes direct neighbours, 7 and 8 make a node present or absent, and 9 forbids
// direct neighbours.
void ZovsPrecGraphCtI::addPrecedence(ZovsDemandI* a, ZovsDemandI* b) { request(1, a, b); }
void ZovsPrecGraphCtI::setNext(ZovsDemandI* a, ZovsDemandI* b) { request(6, a, b); }
// Being first is expressed as directly following node 0; in setLast, being last is directly
// preceding node 1.
void ZovsPrecGraphCtI::setFirst(ZovsDemandI* b) { request(6, nullptr, b); }
void ZovsPrecGraphCtI::setLast(ZovsDemandI* a) { request(6, a, nullptr); }

// ---------------------------------------------------------------------------------------------
// Ranking operations

void ZovsPrecGraphCtI::requireGraph(const char* function, const char* method) const {
  // Unlike the precedence requests, ranking operations are not queued: they depend on the current
  // state of the chains, so a call before the graph exists throws.
  if (!graph_) throw KivNoPGException(function, method, 1);
}

// Gives node 0 while nothing is ranked first; its counterpart below gives node 1 while nothing is
// ranked last.
std::int64_t ZovsPrecGraphCtI::lastRankedFirstNode() const { return graph_->getHead(0); }
std::int64_t ZovsPrecGraphCtI::firstRankedLastNode() const { return graph_->getHead(5); }

// Positions count up from the front as positive numbers and from the back as negative ones. The
// second rank in the last chain is -2, and 0 means unranked.
std::int64_t ZovsPrecGraphCtI::positionOf(std::int64_t node) const {
  const ZovsPrecGraphNode* n = graph_->node(node);
  if (n->isRankedFirst()) return n->rank();
  if (n->isRankedLast()) return -n->rank();
  return 0;
}

void ZovsPrecGraphCtI::makeAbsent(ZovsDemandI* d, std::int32_t origin) {
  d->getInterval()->setPresence(false, 10, origin);
}

void ZovsPrecGraphCtI::makePresent(ZovsDemandI* d, std::int32_t origin) {
  d->getInterval()->setPresence(true, 10, origin);
}

// A demand without a node (a constraint demand) takes no part in the order: as for the precedence
// requests, what is asked of it changes nothing.
void ZovsPrecGraphCtI::rankFirst(ZovsDemandI* d, ZovsDemandI* after) {
  requireGraph("rankFirst", "ZovsPrecGraphCtI::rankFirst");
  if (d->getNodeIndex() < 0) return;
  // Without a usable reference demand, the event refers to the current end of the front chain.
  std::int64_t s = after && after->getNodeIndex() >= 0 ? after->getNodeIndex() : lastRankedFirstNode();
  graph_->notifyEvent(2, d->getNodeIndex(), s);
  push();
}

void ZovsPrecGraphCtI::rankNotFirst(ZovsDemandI* d, ZovsDemandI* after) {
  requireGraph("rankNotFirst", "ZovsPrecGraphCtI::rankNotFirst");
  if (d->getNodeIndex() < 0) return;
  std::int64_t s = after && after->getNodeIndex() >= 0 ? after->getNodeIndex() : lastRankedFirstNode();
  graph_->notifyEvent(4, d->getNodeIndex(), s);
  push();
}

void ZovsPrecGraphCtI::rankNotLast(ZovsDemandI* d, ZovsDemandI* before) {
  requireGraph("rankNotLast", "ZovsPrecGraphCtI::rankNotLast");
  if (d->getNodeIndex() < 0) return;
  std::int64_t s = before && before->getNodeIndex() >= 0 ? before->getNodeIndex() : firstRankedLastNode();
  graph_->notifyEvent(5, d->getNodeIndex(), s);
  push();
}

// The two sides of a positional decision: the next free position, the mark that forbids the side,
// the other side's ranking, the events and the node at the other chain's head.
struct ZovsPrecGraphCtI::Side {
  bool front;
  std::int32_t rankEvent;
  std::int32_t notEvent;
};

namespace {
constexpr ZovsPrecGraphCtI::Side FrontSide{true, 2, 4};
constexpr ZovsPrecGraphCtI::Side BackSide{false, 3, 5};
}  // namespace

// Applies the choice "d is at position p". An absent demand meets it trivially. If p is the next
// free position on this side and d can take it, d is ranked there; in the other cases d must
// already hold p or it is made absent.
void ZovsPrecGraphCtI::decide(const Side& side, ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  if (d->getInterval()->isAbsent()) return;
  std::int64_t x = d->getNodeIndex();
  const ZovsPrecGraphNode* n = graph_->node(x);
  bool holds;
  if (p == (side.front ? nextFreeFirstPosition() : nextFreeLastPosition())) {
    if (side.front ? n->canBeFirst() : n->canBeLast()) {
      graph_->notifyEvent(side.rankEvent, x, side.front ? lastRankedFirstNode() : firstRankedLastNode());
      return;
    }
    if (!(side.front ? n->isRankedLast() : n->isRankedFirst()) || !graph_->isFullyRanked()) {
      makeAbsent(d, origin);
      return;
    }
    // In a fully ranked graph the next front position belongs to the node at the inner end of the
    // back chain, so d holds it if it is that node. When the other chain is empty the lookup gives
    // null and does not match.
    holds = getNodeDemand(side.front ? firstRankedLastNode() : lastRankedFirstNode()) == d;
  } else {
    // For any other p the signed position decides: a node with rank 2 in the last chain holds p =
    // -2 but not p = 2.
    holds = positionOf(x) == p;
  }
  if (!holds) makeAbsent(d, origin);
}

// The opposite branch of decide. An absent demand satisfies the choice there, so here its presence
// is demanded, which contradicts the absence.
void ZovsPrecGraphCtI::refute(const Side& side, ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  if (d->getInterval()->isAbsent()) {
    makePresent(d, origin);
    return;
  }
  std::int64_t x = d->getNodeIndex();
  const ZovsPrecGraphNode* n = graph_->node(x);
  if (positionOf(x) == p) {
    makeAbsent(d, origin);
    return;
  }
  // A position that is not the next free one cannot be excluded in the graph yet, so nothing is
  // recorded for it.
  if (p != (side.front ? nextFreeFirstPosition() : nextFreeLastPosition())) return;
  if (side.front ? n->canBeFirst() : n->canBeLast()) {
    graph_->notifyEvent(side.notEvent, x, side.front ? lastRankedFirstNode() : firstRankedLastNode());
    return;
  }
  if (!(side.front ? n->isRankedLast() : n->isRankedFirst()) || !graph_->isFullyRanked()) return;
  if (getNodeDemand(side.front ? firstRankedLastNode() : lastRankedFirstNode()) == d) makeAbsent(d, origin);
}

void ZovsPrecGraphCtI::rankFirstInDecision(ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  requireGraph("rankFirstInDecision", "ZovsPrecGraphCtI::rankFirstInDecision");
  decide(FrontSide, d, p, origin);
}

void ZovsPrecGraphCtI::rankNotFirstInDecision(ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  requireGraph("rankNotFirstInDecision", "ZovsPrecGraphCtI::rankNotFirstInDecision");
  refute(FrontSide, d, p, origin);
}

void ZovsPrecGraphCtI::rankLastInDecision(ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  requireGraph("rankLastInDecision", "ZovsPrecGraphCtI::rankLastInDecision");
  decide(BackSide, d, p, origin);
}

void ZovsPrecGraphCtI::rankNotLastInDecision(ZovsDemandI* d, std::int64_t p, std::int32_t origin) {
  requireGraph("rankNotLastInDecision", "ZovsPrecGraphCtI::rankNotLastInDecision");
  refute(BackSide, d, p, origin);
}

// Keeps d from directly following node 0. A full graph can record this as a forbidden neighbour
// pair. A light graph has no such event here, so it either forbids ranking d first or, if the
// front chain already begins with d, makes d absent.
void ZovsPrecGraphCtI::setNotSetup(ZovsDemandI* d) {
  requireGraph("setNotSetup", "ZovsPrecGraphCtI::setNotSetup");
  std::int64_t x = d->getNodeIndex();
  if (x < 0) return;
  if (graph_->isFull()) {
    if (x != 0) graph_->notifyEvent(9, 0, x);
    return;
  }
  if (lastRankedFirstNode() != 0) {
    if (x == graph_->getFirstRankedFirst()) graph_->notifyEvent(8, x, constraintNone);
  } else if (graph_->node(x)->canBeFirst()) {
    graph_->notifyEvent(4, x, 0);
  }
}

// Mirror image of setNotSetup at the other end: node 1 takes the place of node 0, and the back
// chain that of the front chain.
void ZovsPrecGraphCtI::setNotTeardown(ZovsDemandI* d) {
  requireGraph("setNotTeardown", "ZovsPrecGraphCtI::setNotTeardown");
  std::int64_t x = d->getNodeIndex();
  if (x < 0) return;
  if (graph_->isFull()) {
    if (x != 1) graph_->notifyEvent(9, x, 1);
    return;
  }
  if (firstRankedLastNode() != 1) {
    if (x == graph_->getFirstRankedLast()) graph_->notifyEvent(8, x, constraintNone);
  } else if (graph_->node(x)->canBeLast()) {
    graph_->notifyEvent(5, x, 1);
  }
}

void ZovsPrecGraphCtI::setToContribute(ZovsDemandI* d) {
  requireGraph("setToContribute", "ZovsPrecGraphCtI::setToContribute");
  if (d->getNodeIndex() < 0) return;
  graph_->notifyEvent(7, d->getNodeIndex(), constraintNone);
}

void ZovsPrecGraphCtI::setToNotContribute(ZovsDemandI* d) {
  requireGraph("setToNotContribute", "ZovsPrecGraphCtI::setToNotContribute");
  graph_->notifyEvent(8, d->getNodeIndex(), constraintNone);
}
