#include "zovp/constraints/table/table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>

#include "constraints/domain_walk.h"
#include "constraints/value_numbering.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"

namespace {

template <class T>
T* words(ZovManagerI* m, std::int64_t n) {
  return static_cast<T*>(m->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(T)));
}

// The first tuple of current domain values, in lexicographic order (the last position varying
// fastest), with position i at v that passes the test; into work. Each failed test is a tuple the
// test refused, so for a set-membership test the walk is bounded by the set's tuples.
template <class Test>
bool firstPassing(std::int64_t n, ZovKSRIntVarI* const* vars, std::int64_t i, std::int64_t v, std::int64_t* work,
                  Test test) {
  for (std::int64_t j = 0; j < n; ++j) work[j] = j == i ? v : vars[j]->getMin();
  for (;;) {
    if (test(work)) return true;
    std::int64_t j = n - 1;
    for (; j >= 0; --j) {
      if (j == i) continue;
      std::int64_t next = vars[j]->getNextValue(work[j]);
      if (next != work[j]) {
        work[j] = next;
        break;
      }
    }
    if (j < 0) return false;
    for (std::int64_t k = j + 1; k < n; ++k)
      if (k != i) work[k] = vars[k]->getMin();
  }
}

}  // namespace

ZovKSRIntPredicateI::~ZovKSRIntPredicateI() = default;

// ---------------------------------------------------------------------------------------------
// GAC-Schema

ZovKSRGACSchemaI::ZovKSRGACSchemaI(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars)
    : ZovKSRConstraintI(manager),
      vars_(vars),
      n_(n),
      numberings_(nullptr),
      nodes_(nullptr),
      pending_(nullptr),
      pendingCount_(0),
      round_(0),
      failStamp_(manager->getFailStamp()),
      initialised_(0) {}

void ZovKSRGACSchemaI::post() {
  numberings_ = words<ZovValueNumbering>(manager_, n_);
  nodes_ = words<Node*>(manager_, n_);
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < n_; ++i) {
    ZovValueNumbering* numbering = new (numberings_ + i) ZovValueNumbering();
    numbering->build(manager_, vars_[i]);
    nodes_[i] = words<Node>(manager_, numbering->count);
    for (std::int64_t k = 0; k < numbering->count; ++k)
      nodes_[i][k] = Node{i, numbering->values[k], 1, nullptr, nullptr, nullptr, nullptr, -1, nullptr};
    total += numbering->count;
  }
  pending_ = words<Node*>(manager_, total);
  using Demon = ZovPositionDemonT<ZovKSRGACSchemaI, &ZovKSRGACSchemaI::varChanged>;
  for (std::int64_t i = 0; i < n_; ++i)
    vars_[i]->whenDomain(manager_->make<Demon>(this, i, "ZovKSRWLConstraintIVarDomain"));
}

ZovKSRGACSchemaI::Node* ZovKSRGACSchemaI::nodeOf(std::int64_t var, std::int64_t value) const {
  std::int64_t k = numberings_[var].numberOf(value);
  return k < 0 ? nullptr : &nodes_[var][k];
}

void ZovKSRGACSchemaI::varChanged(std::int64_t i) {
  // Removals recorded before a failure were undone with it.
  if (failStamp_ != manager_->getFailStamp()) {
    failStamp_ = manager_->getFailStamp();
    pendingCount_ = 0;
    ++round_;
  }
  if (initialised_) {
    ZovKSRIntVarDeltaIterator removed(vars_[i]);
    std::int64_t v;
    while (removed.next(v)) {
      Node* node = nodeOf(i, v);
      if (!node) continue;
      if (node->live) manager_->setReversible(node->live, std::int64_t{0});
      if (node->pendingRound == round_) continue;
      node->pendingRound = round_;
      pending_[pendingCount_++] = node;
    }
  }
  pushLowPriority();
}

bool ZovKSRGACSchemaI::isValid(const std::int64_t* values) const {
  for (std::int64_t j = 0; j < n_; ++j) {
    const Node* node = nodeOf(j, values[j]);
    if (!node || !node->live) return false;
  }
  return true;
}

bool ZovKSRGACSchemaI::isValid(const Support* s) const {
  for (std::int64_t j = 0; j < n_; ++j)
    if (!s->links[j].node->live) return false;
  return true;
}

void ZovKSRGACSchemaI::removeNode(Node* node) {
  manager_->setReversible(node->live, std::int64_t{0});
  vars_[node->var]->removeValue(node->value);
}

std::uint64_t ZovKSRGACSchemaI::supportBytes() const {
  std::uint64_t bytes = offsetof(Support, links) + static_cast<std::uint64_t>(n_) * sizeof(Link);
  if (copiesValues()) bytes += static_cast<std::uint64_t>(n_) * 8;
  return bytes;
}

ZovKSRGACSchemaI::Support* ZovKSRGACSchemaI::makeSupport(const std::int64_t* values, const ZovTupleSet::Tuple* tuple) {
  auto* s = static_cast<Support*>(manager_->getReversibleSizeAllocator()->allocate(supportBytes()));
  if (copiesValues()) {
    auto* copy = reinterpret_cast<std::int64_t*>(reinterpret_cast<char*>(s) + offsetof(Support, links) +
                                                 static_cast<std::size_t>(n_) * sizeof(Link));
    std::memcpy(copy, values, static_cast<std::size_t>(n_) * 8);
    values = copy;
  }
  s->values = values;
  s->tuple = tuple;
  s->supported = nullptr;
  for (std::int64_t j = 0; j < n_; ++j) {
    Node* node = nodeOf(j, values[j]);
    Link* l = &s->links[j];
    l->owner = s;
    l->node = node;
    l->previous = nullptr;
    l->next = node->containing;
    if (node->containing) node->containing->previous = l;
    node->containing = l;
  }
  return s;
}

void ZovKSRGACSchemaI::freeSupport(Support* s) {
  for (std::int64_t j = 0; j < n_; ++j) {
    Link* l = &s->links[j];
    if (l->previous)
      l->previous->next = l->next;
    else
      l->node->containing = l->next;
    if (l->next) l->next->previous = l->previous;
  }
  manager_->getReversibleSizeAllocator()->free(s, supportBytes());
}

void ZovKSRGACSchemaI::detach(Node* node) {
  Support* s = node->current;
  if (!s) return;
  if (node->previousSupported)
    node->previousSupported->nextSupported = node->nextSupported;
  else
    s->supported = node->nextSupported;
  if (node->nextSupported) node->nextSupported->previousSupported = node->previousSupported;
  node->current = nullptr;
}

void ZovKSRGACSchemaI::attach(Node* node, Support* s) {
  detach(node);
  node->previousSupported = nullptr;
  node->nextSupported = s->supported;
  if (s->supported) s->supported->previousSupported = node;
  s->supported = node;
  node->current = s;
}

ZovKSRGACSchemaI::Support* ZovKSRGACSchemaI::findSupport(Node* node) {
  for (Link* l = node->containing; l; l = l->next)
    if (l->owner != node->current && isValid(l->owner)) return l->owner;
  const ZovTupleSet::Tuple* tuple = nullptr;
  const std::int64_t* values = searchSupport(node, &tuple);
  return values ? makeSupport(values, tuple) : nullptr;
}

void ZovKSRGACSchemaI::processRemoval(Node* node) {
  if (node->live) return;
  for (Link* l = node->containing; l;) {
    Link* nextLink = l->next;
    Support* s = l->owner;
    for (Node* m = s->supported; m;) {
      Node* nextNode = m->nextSupported;
      if (m->live) {
        if (Support* replacement = findSupport(m))
          attach(m, replacement);
        else
          removeNode(m);
      }
      m = nextNode;
    }
    if (!s->supported) freeSupport(s);
    l = nextLink;
  }
}

void ZovKSRGACSchemaI::propagate() {
  if (!initialised_) {
    initialised_ = 1;
    pendingCount_ = 0;
    ++round_;
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* var = vars_[i];
      for (std::int64_t v = var->getMin();;) {
        std::int64_t next = var->getNextValue(v);
        Node* node = nodeOf(i, v);
        if (!node->current || !isValid(node->current)) {
          if (Support* s = findSupport(node))
            attach(node, s);
          else
            removeNode(node);
        }
        if (next == v) break;
        v = next;
      }
    }
    return;
  }
  std::int64_t count = pendingCount_;
  ++round_;
  for (std::int64_t k = 0; k < count; ++k) processRemoval(pending_[k]);
  // Removals recorded while processing (none: demons run after this propagation) stay queued.
  pendingCount_ = 0;
}

void ZovKSRGACSAllowedI::post() {
  ZovKSRGACSchemaI::post();
  if (set_->getMode() != ZovTupleSet::Default) return;
  std::int64_t n = getArity();
  tupleNodes_ = words<Node*>(manager_, set_->getTupleCount() * n);
  for (const ZovTupleSet::Tuple* t = set_->getTuples(); t; t = t->next)
    for (std::int64_t j = 0; j < n; ++j) tupleNodes_[t->node.position * n + j] = nodeOf(j, t->values[j]);
}

bool ZovKSRGACSAllowedI::isLive(const ZovTupleSet::Tuple* t, std::int64_t skip) const {
  std::int64_t n = getArity();
  if (!tupleNodes_) {
    for (std::int64_t j = 0; j < n; ++j) {
      const Node* node = j == skip ? nullptr : nodeOf(j, t->values[j]);
      if (j != skip && (!node || !node->live)) return false;
    }
    return true;
  }
  Node* const* nodes = tupleNodes_ + t->node.position * n;
  for (std::int64_t j = 0; j < n; ++j)
    if (j != skip && (!nodes[j] || !nodes[j]->live)) return false;
  return true;
}

// The tuples of the node's list are tried from its search start on; the first valid one becomes
// the start, since every tuple before it is invalid in this state and in every later one.
const std::int64_t* ZovKSRGACSAllowedI::searchSupport(Node* node, const ZovTupleSet::Tuple** tuple) {
  std::int64_t i = node->var;
  const auto* start = static_cast<const ZovTupleSet::Tuple*>(node->searchStart);
  if (!start) {
    std::int64_t index = set_->getValueIndex(i, node->value);
    if (index < 0) return nullptr;
    start = set_->getColumn(i).heads[index];
  }
  for (const ZovTupleSet::Tuple* t = start; t; t = t->columnNext[i])
    if (isLive(t, i)) {
      if (t != node->searchStart) manager_->setReversible(node->searchStart, static_cast<const void*>(t));
      *tuple = t;
      return t->values;
    }
  return nullptr;
}

ZovKSRGACSPredicateI::ZovKSRGACSPredicateI(ZovManagerI* manager, const ZovKSRIntPredicateI* predicate, std::int64_t n,
                                           ZovKSRIntVarI* const* vars)
    : ZovKSRGACSchemaI(manager, n, vars), predicate_(predicate), work_(words<std::int64_t>(manager, n)) {}

const std::int64_t* ZovKSRGACSPredicateI::searchSupport(Node* node, const ZovTupleSet::Tuple** tuple) {
  *tuple = nullptr;
  bool found = firstPassing(getArity(), vars_, node->var, node->value, work_,
                            [&](const std::int64_t* values) { return predicate_->test(values); });
  return found ? work_ : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Allowed tuples as made

void ZovKSRGACSAllowedCallerCtI::propagate() {
  if (set_->getTupleCount() == 0) manager_->fail();
  if (n_ == 0) return;
  for (std::int64_t i = 0; i < n_; ++i) {
    const ZovTupleSet::Column& column = set_->getColumn(i);
    std::int64_t lo, hi;
    if (column.sortedValues) {
      lo = column.sortedValues[0];
      hi = column.sortedValues[column.valueCount - 1];
    } else {
      lo = hi = set_->getTuples()->values[i];
      for (const ZovTupleSet::Tuple* t = set_->getTuples(); t; t = t->next) {
        lo = std::min(lo, t->values[i]);
        hi = std::max(hi, t->values[i]);
      }
    }
    ZovKSRIntVarI* var = vars_[i];
    var->setRange(lo, hi);
    for (std::int64_t v = var->getMin();;) {
      std::int64_t next = var->getNextValue(v);
      if (set_->getValueIndex(i, v) < 0) var->removeValue(v);
      if (next == v) break;
      v = next;
    }
  }
  addSubConstraint(manager_->make<ZovKSRGACSAllowedI>(set_, n_, vars_));
}

ZovKSRConstraintI* ZovKSRGACSAllowedCallerCtI::makeOpposite() {
  auto* predicate = manager_->make<ZovKSRGACForbiddenI>(set_);
  return manager_->make<ZovKSRGACSPredicateI>(manager_, predicate, n_, vars_);
}

// ---------------------------------------------------------------------------------------------
// Forbidden tuples

void ZovKSRForbiddenCtI::post() {
  using Demon = ZovOwnerDemonT<ZovKSRForbiddenCtI, &ZovKSRForbiddenCtI::wake>;
  for (std::int64_t i = 0; i < n_; ++i)
    vars_[i]->whenDomain(manager_->make<Demon>(this, "ZovKSRForbiddenCtIVarDomain"));
  // The supports are made with the constraint, before the state a replayed search goes back to:
  // made at the first propagation, they lay in memory that the replay gives back.
  supportBase_ = words<std::int64_t>(manager_, n_);
  std::int64_t total = 0, largest = 0;
  for (std::int64_t i = 0; i < n_; ++i) {
    supportBase_[i] = total;
    total += set_->getColumn(i).valueCount * (n_ + 1);
    largest = std::max(largest, vars_[i]->getSize());
  }
  supports_ = words<std::int64_t>(manager_, total);
  std::fill(supports_, supports_ + total, 0);
  work_ = words<std::int64_t>(manager_, n_);
  removals_ = words<std::int64_t>(manager_, largest);
}

bool ZovKSRForbiddenCtI::countingWitness() const {
  std::int64_t a = 0;
  for (std::int64_t i = 0; i < n_; ++i) a = std::max(a, set_->getColumn(i).largestCount);
  std::int64_t x = 1, b = vars_[0]->getSize();
  for (std::int64_t j = 1; j < n_ && x <= a; ++j) {
    std::int64_t c = vars_[j]->getSize();
    x *= std::min(b, c);
    b = std::max(b, c);
  }
  return x > a;
}

bool ZovKSRForbiddenCtI::enumerate(std::int64_t i, std::int64_t v) {
  return firstPassing(n_, vars_, i, v, work_, [&](const std::int64_t* values) { return !set_->isIn(values, n_); });
}

void ZovKSRForbiddenCtI::revise(std::int64_t i) {
  ZovKSRIntVarI* var = vars_[i];
  const ZovTupleSet::Column& column = set_->getColumn(i);
  std::int64_t removals = 0;
  auto check = [&](std::int64_t v, std::int64_t index) {
    std::int64_t* slot = supports_ + supportBase_[i] + index * (n_ + 1);
    if (slot[n_] == 1) {
      std::int64_t j = 0;
      while (j < n_ && vars_[j]->isInDomain(slot[j])) ++j;
      if (j == n_) return;
    }
    if (enumerate(i, v)) {
      std::memcpy(slot, work_, static_cast<std::size_t>(n_) * 8);
      slot[n_] = 1;
    } else {
      removals_[removals++] = v;
    }
  };
  // The smaller walk: the domain, or the column's distinct values inside it.
  if (column.sortedValues && column.valueCount / 5 <= var->getSize()) {
    for (std::int64_t r = 0; r < column.valueCount; ++r) {
      std::int64_t v = column.sortedValues[r];
      if (var->isInDomain(v)) check(v, set_->getValueIndex(i, v));
    }
  } else {
    for (std::int64_t v = var->getMin();;) {
      std::int64_t next = var->getNextValue(v);
      std::int64_t index = set_->getValueIndex(i, v);
      if (index >= 0) check(v, index);
      if (next == v) break;
      v = next;
    }
  }
  for (std::int64_t k = 0; k < removals; ++k) var->removeValue(removals_[k]);
}

void ZovKSRForbiddenCtI::propagate() {
  if (n_ == 0) {
    if (set_->getTupleCount() > 0) manager_->fail();
    return;
  }
  if (countingWitness()) return;
  for (std::int64_t i = 0; i < n_; ++i) revise(i);
}

// ---------------------------------------------------------------------------------------------
// Maker

ZovKSRConstraintI* ZovTableConstraint(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* vars,
                                      const ZovTupleSet* set, bool allowed) {
  if (!set->isClosed()) {
    manager->getErrorReporter()->reportPointer(56, "ZovTableConstraint", "the tuple set is not closed", set);
    return nullptr;
  }
  if (n != set->getArity()) {
    manager->getErrorReporter()->reportInt(5, "TableConstraint", "bad array size", n);
    return nullptr;
  }
  auto** v = words<ZovKSRIntVarI*>(manager, n);
  for (std::int64_t i = 0; i < n; ++i) v[i] = vars[i]->getIntVar();
  if (allowed) return manager->make<ZovKSRGACSAllowedCallerCtI>(set, n, v);
  return manager->make<ZovKSRForbiddenCtI>(set, n, v);
}

ZovKSRConstraintI* ZovTableConstraint(const ZovKSRIntVarArray& vars, const ZovTupleSet* set, bool allowed) {
  std::int64_t n = vars.getImpl() ? vars.getSize() : 0;
  return ZovTableConstraint(set->getManager(), n, vars.begin(), set, allowed);
}
