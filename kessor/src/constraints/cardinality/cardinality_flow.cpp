#include "zovp/constraints/cardinality/cardinality_flow.h"

#include <algorithm>
#include <ostream>
#include <typeinfo>
#include <vector>

#include "constraints/domain_walk.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/int_views.h"

namespace {

template <class Owner>
class ZovFlowDemonT final : public ZovKSRDemonI {
public:
  ZovFlowDemonT(Owner* owner, std::int64_t index, const char* text)
      : ZovKSRDemonI(owner->getManager(), owner), index_(index), text_(text) {}
  void propagate() override { static_cast<Owner*>(data_)->varChanged(index_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  std::int64_t index_;
  const char* text_;
};

// Pushes the owner at the lowest priority.
class ZovFlowPushDemonI final : public ZovKSRDemonI {
public:
  ZovFlowPushDemonI(ZovKSRConstraintI* owner, const char* text)
      : ZovKSRDemonI(owner->getManager(), owner), text_(text) {}
  void propagate() override { static_cast<ZovKSRConstraintI*>(data_)->pushLowPriority(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  const char* text_;
};

// Records the size of each variable the flow pruned, so that its demons ignore the events the owner
// caused itself; any other variable's size seen is older, and its next event differs from it. The
// words are trailed, so a size seen belongs to the current branch.
void recordSizes(ZovManagerI* manager, const ZovKSRCardinalityFlow* flow, ZovKSRIntVarI* const* vars,
                 std::int64_t* seen) {
  for (std::int64_t k = 0; k < flow->getPrunedCount(); ++k) {
    const std::int64_t i = flow->getPruned(k);
    std::int64_t s = vars[i]->getSize();
    if (seen[i] != s) manager->setReversible(seen[i], s);
  }
}

}  // namespace

ZovKSRIntArray ZovKSRDomainValues(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars) {
  std::vector<std::int64_t> all;
  for (std::int64_t i = 0; i < n; ++i) ZovForEachDomainValue(vars[i], [&](std::int64_t v) { all.push_back(v); });
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return ZovKSRIntArray(manager, static_cast<std::int64_t>(all.size()), all.data());
}

// ---------------------------------------------------------------------------------------------
// The flow

ZovKSRCardinalityFlow::ZovKSRCardinalityFlow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars,
                                             std::int64_t valueCount, const std::int64_t* values,
                                             std::int64_t cardCount, ZovKSRIntVarI* const* cards,
                                             const std::int64_t* listedValues, std::int64_t freeCapacity,
                                             std::int64_t filterFlags)
    : manager_(manager),
      baseValue_(valueCount > 0 ? values[0] : 0),
      n_(n),
      valueCount_(valueCount),
      cardCount_(cardCount),
      values_(nullptr),
      valueIndex_(nullptr),
      listed_(ZovHeapArray<std::int64_t>(manager, cardCount)),
      varNodes_(ZovHeapArray<VarNode>(manager, n)),
      valueNodes_(ZovHeapArray<ValueNode>(manager, valueCount)),
      savedMatching_(ZovHeapArray<std::int64_t>(manager, n)),
      queue_(ZovHeapArray<std::int64_t>(manager, n)),
      stack_(ZovHeapArray<std::int64_t>(manager, valueCount + 1)),
      frames_(ZovHeapArray<std::int64_t>(manager, 3 * (valueCount + 1))),
      component_(ZovHeapArray<std::int64_t>(manager, valueCount + 1)),
      adjStart_(ZovHeapArray<std::int64_t>(manager, n + 1)),
      adjacency_(nullptr),
      unbound_(ZovHeapArray<std::int64_t>(manager, n)),
      relevant_(ZovHeapArray<std::int64_t>(manager, valueCount)),
      inStart_(ZovHeapArray<std::int64_t>(manager, valueCount)),
      inArcs_(nullptr),
      pruned_(ZovHeapArray<std::int64_t>(manager, n)),
      prunedCount_(0),
      stamp_(0),
      freeCapacity_(freeCapacity),
      filterFlags_(filterFlags) {
  auto* copy = ZovHeapArray<std::int64_t>(manager, valueCount);
  std::copy(values, values + valueCount, copy);
  values_ = copy;
  if (valueCount > 0 && values[valueCount - 1] - values[0] + 1 != valueCount)
    valueIndex_ = manager->make<ZovKSRIntSetI>(manager, valueCount, values, false, true);
  std::int64_t arcs = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    varNodes_[i] = VarNode{None, vars[i], None, None, None, 0, nullptr, 0};
    using OffsetView = ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Add>;
    if (ZovIsA<ZovDomainIntVarI>(vars[i])) {
      varNodes_[i].dom = static_cast<const ZovDomainIntVarI*>(vars[i]);
    } else if (ZovIsA<OffsetView>(vars[i])) {
      const auto* view = static_cast<const OffsetView*>(vars[i]);
      varNodes_[i].dom = view->getVar();
      varNodes_[i].shift = view->getConstant();
    }
    arcs += vars[i]->getSize();
  }
  // Domains only shrink: their sizes now bound the arcs of every later component search.
  adjacency_ = ZovHeapArray<std::int64_t>(manager, arcs);
  inArcs_ = ZovHeapArray<std::int64_t>(manager, arcs);
  for (std::int64_t v = 0; v < valueCount; ++v)
    valueNodes_[v] = ValueNode{None, 0, 0, freeCapacity, nullptr, None, 0, 0, 0};
  for (std::int64_t j = 0; j < cardCount; ++j) {
    listed_[j] = indexOf(listedValues[j]);
    valueNodes_[listed_[j]].card = cards[j];
  }
}

template <class Visit>
bool ZovKSRCardinalityFlow::walkDomain(const VarNode& node, Visit visit) {
  const ZovDomainIntVarI* dom = node.dom;
  if (!dom) {
    const ZovKSRIntVarI* var = node.var;
    for (std::int64_t v = var->getMin();;) {
      const std::int64_t next = var->getNextValue(v);
      if (!visit(v)) return false;
      if (next == v) return true;
      v = next;
    }
  }
  const std::int64_t lo = dom->getMin(), hi = dom->getMax(), shift = node.shift;
  const ZovAbstractIntDomainI* store = dom->getStore();
  if (!store) {
    for (std::int64_t v = lo; v <= hi; ++v)
      if (!visit(v + shift)) return false;
    return true;
  }
  if (typeid(*store) == typeid(ZovIntSetDomainI)) {
    const ZovKSRIntSetI& set = static_cast<const ZovIntSetDomainI*>(store)->getSet();
    // A dense universe: the bounds are members, the members between them the rest of the domain.
    const std::int64_t offset = set.getOffset(), top = hi - offset;
    std::int64_t p = lo - offset;
    if (!set.isExplicit() && p >= 0 && top < set.getCount()) {
      for (;;) {
        if (!visit(p + offset + shift)) return false;
        if (p >= top) return true;
        const std::int64_t q = set.nextMember(p);
        if (q == p || q > top) return true;
        p = q;
      }
    }
  }
  for (std::int64_t v = lo;;) {
    const std::int64_t next = dom->getNextValue(v);
    if (!visit(v + shift)) return false;
    if (next == v) return true;
    v = next;
  }
}

inline bool ZovKSRCardinalityFlow::holds(const VarNode& node, std::int64_t v) {
  return node.dom ? node.dom->isInDomain(v - node.shift) : node.var->isInDomain(v);
}

inline std::int64_t ZovKSRCardinalityFlow::sizeOf(std::int64_t i) const {
  const VarNode& node = varNodes_[i];
  return node.dom ? node.dom->getSize() : node.var->getSize();
}

inline bool ZovKSRCardinalityFlow::isFixedNode(const VarNode& node) {
  return node.dom ? node.dom->isFixed() : node.var->isFixed();
}

inline std::int64_t ZovKSRCardinalityFlow::indexOf(std::int64_t v) const {
  if (valueIndex_) return valueIndex_->positionOf(v);
  std::uint64_t p = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(baseValue_);
  return p < static_cast<std::uint64_t>(valueCount_) ? static_cast<std::int64_t>(p) : None;
}

std::int64_t ZovKSRCardinalityFlow::getAssignedValue(std::int64_t i) const {
  std::int64_t v = varNodes_[i].value;
  return v == None ? baseValue_ - 1 : valueOf(v);
}

void ZovKSRCardinalityFlow::assign(std::int64_t x, std::int64_t v) {
  VarNode& node = varNodes_[x];
  ValueNode& value = valueNodes_[v];
  node.value = v;
  node.prev = None;
  node.next = value.head;
  if (value.head != None) varNodes_[value.head].prev = x;
  value.head = x;
  ++value.flow;
}

void ZovKSRCardinalityFlow::unassign(std::int64_t x) {
  VarNode& node = varNodes_[x];
  ValueNode& value = valueNodes_[node.value];
  if (node.prev != None)
    varNodes_[node.prev].next = node.next;
  else
    value.head = node.next;
  if (node.next != None) varNodes_[node.next].prev = node.prev;
  --value.flow;
  node.value = None;
}

void ZovKSRCardinalityFlow::readCapacities() {
  for (std::int64_t j = 0; j < cardCount_; ++j) {
    ValueNode& node = valueNodes_[listed_[j]];
    node.capMin = node.card->getMin();
    node.capMax = node.card->getMax();
  }
}

std::int64_t ZovKSRCardinalityFlow::directFind(std::int64_t y, Mode mode, std::int64_t excluded,
                                               std::int64_t target) const {
  const VarNode& node = varNodes_[y];
  if (mode == Target) return target != node.value && holds(node, valueOf(target)) ? target : None;
  std::int64_t found = None;
  walkDomain(node, [&](std::int64_t v) {
    const std::int64_t w = indexOf(v);
    if (w != None && w != excluded && w != node.value && valueNodes_[w].flow < valueNodes_[w].capMax) {
      found = w;
      return false;
    }
    return true;
  });
  return found;
}

bool ZovKSRCardinalityFlow::augment(std::int64_t x, Mode mode, std::int64_t excluded, std::int64_t target) {
  const std::uint64_t stamp = stamp_;
  varNodes_[x].parent = None;
  varNodes_[x].mark = stamp;
  std::int64_t found = directFind(x, mode, excluded, target);
  std::int64_t finder = x;
  std::int64_t head = 0, tail = 0;
  queue_[tail++] = x;
  while (found == None && head < tail) {
    std::int64_t p = queue_[head++];
    const std::int64_t own = varNodes_[p].value;
    walkDomain(varNodes_[p], [&](std::int64_t v) {
      std::int64_t w = indexOf(v);
      if (w != None && w != own && w != excluded && valueNodes_[w].mark != stamp) {
        valueNodes_[w].mark = stamp;
        for (std::int64_t y = valueNodes_[w].head; y != None; y = varNodes_[y].next) {
          if (varNodes_[y].mark == stamp) continue;
          varNodes_[y].mark = stamp;
          varNodes_[y].parent = p;
          queue_[tail++] = y;
          found = directFind(y, mode, excluded, target);
          if (found != None) {
            finder = y;
            return false;
          }
        }
      }
      return true;
    });
  }
  if (found == None) return false;
  // Each var node on the path takes the value its successor held; the finder takes the found one.
  std::int64_t value = found;
  for (std::int64_t y = finder; y != None; y = varNodes_[y].parent) {
    std::int64_t old = varNodes_[y].value;
    if (old != None) unassign(y);
    assign(y, value);
    value = old;
  }
  return true;
}

bool ZovKSRCardinalityFlow::pullFrom(std::int64_t v) {
  ++stamp_;
  for (std::int64_t x = valueNodes_[v].head; x != None; x = varNodes_[x].next)
    if (varNodes_[x].mark != stamp_ && augment(x, Capacity, v, None)) return true;
  return false;
}

bool ZovKSRCardinalityFlow::pushTo(std::int64_t v) {
  ++stamp_;
  valueNodes_[v].mark = stamp_;
  for (std::int64_t x = 0; x < n_; ++x) {
    const VarNode& node = varNodes_[x];
    if (node.mark == stamp_ || node.value == v) continue;
    if (node.value != None && valueNodes_[node.value].flow <= valueNodes_[node.value].capMin) continue;
    if (augment(x, Target, v, v)) return true;
  }
  return false;
}

bool ZovKSRCardinalityFlow::makeFeasible() {
  for (std::int64_t j = 0; j < cardCount_; ++j) {
    std::int64_t v = listed_[j];
    while (valueNodes_[v].flow > valueNodes_[v].capMax)
      if (!pullFrom(v)) return false;
  }
  for (std::int64_t x = 0; x < n_; ++x) {
    if (varNodes_[x].value != None) continue;
    ++stamp_;
    if (!augment(x, Capacity, None, None)) return false;
  }
  for (std::int64_t j = 0; j < cardCount_; ++j) {
    std::int64_t v = listed_[j];
    while (valueNodes_[v].flow < valueNodes_[v].capMin)
      if (!pushTo(v)) return false;
  }
  return true;
}

bool ZovKSRCardinalityFlow::propagate() {
  prunedCount_ = 0;
  readCapacities();
  for (std::int64_t x = 0; x < n_; ++x) {
    VarNode& node = varNodes_[x];
    savedMatching_[x] = node.value;
    if (node.value != None && !holds(node, valueOf(node.value))) unassign(x);
  }
  if (!makeFeasible()) {
    for (std::int64_t x = 0; x < n_; ++x)
      if (varNodes_[x].value != savedMatching_[x] && varNodes_[x].value != None) unassign(x);
    for (std::int64_t x = 0; x < n_; ++x)
      if (varNodes_[x].value != savedMatching_[x] && savedMatching_[x] != None) assign(x, savedMatching_[x]);
    return false;
  }
  if (filterFlags_ & PruneDomains) pruneDomains();
  if (filterFlags_ & PruneCards) pruneCards();
  return true;
}

// Marks the sink's component (component 0, numbered) among the relevant values: those with room,
// then backwards along the arcs, a value v reaching w when a variable the flow gives v holds w.
void ZovKSRCardinalityFlow::sinkComponent(std::int64_t unbound, std::int64_t relevant, std::int64_t arcs) {
  std::int64_t head = 0, tail = 0;
  auto reach = [&](std::int64_t w) {
    component_[w] = 0;
    valueNodes_[w].number = -1;
    stack_[tail++] = w;
  };
  for (std::int64_t r = 0; r < relevant; ++r)
    if (valueNodes_[relevant_[r]].flow < valueNodes_[relevant_[r]].capMax) reach(relevant_[r]);
  // No value with room (as many values as variables, all of them taken): the sink's component has
  // no value, and the arcs need no order by value.
  if (tail == 0) return;
  // The arcs by their value: counted, then placed; a value's low field is its fill cursor, so that
  // its entries end up in [inStart_[w], low).
  for (std::int64_t r = 0; r < relevant; ++r) valueNodes_[relevant_[r]].low = 0;
  for (std::int64_t p = 0; p < arcs; ++p) ++valueNodes_[adjacency_[p]].low;
  std::int64_t total = 0;
  for (std::int64_t r = 0; r < relevant; ++r) {
    ValueNode& node = valueNodes_[relevant_[r]];
    const std::int64_t count = node.low;
    inStart_[relevant_[r]] = total;
    node.low = total;
    total += count;
  }
  for (std::int64_t u = 0; u < unbound; ++u) {
    const std::int64_t x = unbound_[u];
    for (std::int64_t p = adjStart_[x]; p < adjStart_[x + 1]; ++p) inArcs_[valueNodes_[adjacency_[p]].low++] = x;
  }
  while (head < tail) {
    const std::int64_t w = stack_[head++];
    for (std::int64_t q = inStart_[w]; q < valueNodes_[w].low; ++q) {
      const std::int64_t v = varNodes_[inArcs_[q]].value;
      if (component_[v] == None) reach(v);
    }
  }
}

// Strongly connected components over the value nodes and a sink (index valueCount). Arcs: from a
// value to every other value of the domain of each unbound variable the flow gives it; from a value
// to the sink while it has room; from the sink to every value above its minimum. An unbound variable
// keeps a value of its domain exactly when the value lies in the component of its own value.
// Only the values of the unbound variables' domains take part: any other value reaches nothing but
// the sink, or is reached from nothing but the sink, so it joins no component of theirs.
void ZovKSRCardinalityFlow::pruneDomains() {
  // The domains of the unbound variables as value nodes, read once; their values marked relevant.
  const std::uint64_t seen = ++stamp_;
  std::int64_t used = 0, unbound = 0, relevant = 0;
  for (std::int64_t x = 0; x < n_; ++x) {
    const VarNode& node = varNodes_[x];
    adjStart_[x] = used;
    if (isFixedNode(node)) continue;
    unbound_[unbound++] = x;
    const std::int64_t own = node.value;
    walkDomain(node, [&](std::int64_t v) {
      std::int64_t w = indexOf(v);
      if (w != None) {
        if (valueNodes_[w].mark != seen) {
          valueNodes_[w].mark = seen;
          relevant_[relevant++] = w;
        }
        if (w != own) adjacency_[used++] = w;
      }
      return true;
    });
  }
  adjStart_[n_] = used;
  if (unbound == 0) return;
  const std::int64_t sink = valueCount_;
  component_[sink] = None;
  for (std::int64_t r = 0; r < relevant; ++r) {
    component_[relevant_[r]] = None;
    valueNodes_[relevant_[r]].number = 0;
  }
  std::int64_t sinkNumber = 0, sinkLow = 0;
  std::int64_t counter = 0, stackSize = 0, components = 0;
  if (cardCount_ == 0) {
    // No value has a minimum: the sink reaches every relevant value (a value with flow directly,
    // any other through the variable whose domain holds it), so the sink's component is the set
    // of values that reach a value with room. It is found backwards from those values, and the
    // search below only runs over the others, whose arcs stay among them.
    sinkComponent(unbound, relevant, used);
    component_[sink] = components++;
    sinkNumber = sinkLow = ++counter;
  }
  auto number = [&](std::int64_t v) -> std::int64_t& { return v == sink ? sinkNumber : valueNodes_[v].number; };
  auto low = [&](std::int64_t v) -> std::int64_t& { return v == sink ? sinkLow : valueNodes_[v].low; };
  // A frame: the node, the var node whose arcs are being followed (None before the first, then
  // ListDone and SinkDone), the next position in its adjacency; for the sink, the next position in
  // the relevant values.
  const std::int64_t ListDone = -2, SinkDone = -3;
  for (std::int64_t r = 0; r <= relevant; ++r) {
    const std::int64_t root = r < relevant ? relevant_[r] : sink;
    if (number(root) != 0) continue;
    std::int64_t depth = 0;
    auto enter = [&](std::int64_t v) {
      number(v) = low(v) = ++counter;
      stack_[stackSize++] = v;
      std::int64_t* f = frames_ + 3 * depth++;
      f[0] = v;
      f[1] = None;
      f[2] = 0;
    };
    enter(root);
    while (depth > 0) {
      std::int64_t* f = frames_ + 3 * (depth - 1);
      const std::int64_t v = f[0];
      std::int64_t successor = None;
      if (v == sink) {
        while (f[2] < relevant) {
          std::int64_t w = relevant_[f[2]++];
          if (valueNodes_[w].flow > valueNodes_[w].capMin) {
            successor = w;
            break;
          }
        }
      } else {
        while (successor == None && f[1] >= None) {
          if (f[1] == None || f[2] == adjStart_[f[1] + 1]) {
            std::int64_t x = f[1] == None ? valueNodes_[v].head : varNodes_[f[1]].next;
            if (x == None) {
              f[1] = ListDone;
              break;
            }
            f[1] = x;
            f[2] = adjStart_[x];
          } else {
            successor = adjacency_[f[2]++];
          }
        }
        if (successor == None && f[1] == ListDone) {
          // The arc to the sink, taken once.
          f[1] = SinkDone;
          if (valueNodes_[v].flow < valueNodes_[v].capMax) successor = sink;
        }
      }
      if (successor != None) {
        if (number(successor) == 0) {
          enter(successor);
        } else if (component_[successor] == None) {
          low(v) = std::min(low(v), number(successor));
        }
        continue;
      }
      if (low(v) == number(v)) {
        std::int64_t w;
        do {
          w = stack_[--stackSize];
          component_[w] = components;
        } while (w != v);
        ++components;
      }
      --depth;
      if (depth > 0) {
        std::int64_t parent = frames_[3 * (depth - 1)];
        low(parent) = std::min(low(parent), low(v));
      }
    }
  }
  for (std::int64_t u = 0; u < unbound; ++u) {
    const std::int64_t x = unbound_[u];
    const std::int64_t own = component_[varNodes_[x].value];
    bool removed = false;
    for (std::int64_t p = adjStart_[x]; p < adjStart_[x + 1]; ++p)
      if (component_[adjacency_[p]] != own) {
        varNodes_[x].var->removeValue(valueOf(adjacency_[p]));
        removed = true;
      }
    if (removed) pruned_[prunedCount_++] = x;
  }
}

void ZovKSRCardinalityFlow::pruneCards() {
  for (std::int64_t j = 0; j < cardCount_; ++j) {
    const std::int64_t v = listed_[j];
    ValueNode& node = valueNodes_[v];
    if (node.flow == 0) {
      const std::int64_t value = valueOf(v);
      if (node.witness == None || !varNodes_[node.witness].var->isInDomain(value)) {
        node.witness = None;
        for (std::int64_t x = 0; x < n_ && node.witness == None; ++x)
          if (varNodes_[x].var->isInDomain(value)) node.witness = x;
      }
      if (node.witness == None) {
        node.card->setValue(0);
        continue;
      }
    }
    std::int64_t lo = node.flow;
    while (lo > node.capMin && pullFrom(v)) --lo;
    std::int64_t hi = lo;
    while (hi < node.capMax && pushTo(v)) ++hi;
    node.card->setRange(lo, hi);
  }
}

// ---------------------------------------------------------------------------------------------
// All-different at domain consistency

ZovKSRAllDiffDomainI::ZovKSRAllDiffDomainI(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t n)
    : ZovKSRConstraintI(manager),
      flow_(nullptr),
      vars_(ZovHeapArray<ZovKSRIntVarI*>(manager, n)),
      n_(n),
      histogram_(ZovHeapArray<std::int64_t>(manager, n + 1)),
      sizeSeen_(ZovHeapArray<std::int64_t>(manager, n)) {
  std::copy(vars, vars + n, vars_);
  std::fill(sizeSeen_, sizeSeen_ + n, -1);
}

void ZovKSRAllDiffDomainI::post() {
  bool repeated;
  {
    // A fail leaves this frame without running destructors: the sorted copy ends before it.
    std::vector<ZovKSRIntVarI*> sorted(vars_, vars_ + n_);
    std::sort(sorted.begin(), sorted.end());
    repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
  if (repeated) manager_->fail();
  // Too many values for a value graph: the bounds reasoning stands in for it.
  if (!ZovDomainsWithin(n_, vars_, ZovDomainListBudget)) {
    addSubConstraint(ZovKSRMakeAllDiffRange(manager_, vars_, n_));
    return;
  }
  ZovKSRIntArray values = ZovKSRDomainValues(manager_, n_, vars_);
  flow_ = manager_->make<ZovKSRCardinalityFlow>(manager_, n_, vars_, values.getSize(), values.getImpl(), 0, nullptr,
                                                nullptr, 1, ZovKSRCardinalityFlow::PruneDomains);
  for (std::int64_t i = 0; i < n_; ++i)
    if (!vars_[i]->isFixed())
      vars_[i]->whenDomain(manager_->make<ZovFlowDemonT<ZovKSRAllDiffDomainI>>(this, i, "ZovKSRAllDiffDomainDemon"));
}

void ZovKSRAllDiffDomainI::varChanged(std::int64_t i) {
  if (vars_[i]->getSize() != sizeSeen_[i]) pushLowPriority();
}

// A Hall set of k unbound variables needs k of them with at most k values; the values of the bound
// variables are taken from the others by the all-different itself.
bool ZovKSRAllDiffDomainI::isHallFree() {
  // One pass: the sizes are counted up to n, which is at least the number m of unbound variables;
  // only the counts below m are read.
  std::fill(histogram_, histogram_ + n_ + 1, 0);
  std::int64_t m = 0;
  for (std::int64_t i = 0; i < n_; ++i) {
    const std::int64_t size = flow_ ? flow_->sizeOf(i) : vars_[i]->getSize();
    if (size == 1) continue;
    ++m;
    ++histogram_[std::min(size, n_)];
  }
  if (m < 2) return false;
  std::int64_t atMost = 0;
  for (std::int64_t k = 1; k < m; ++k) {
    atMost += histogram_[k];
    if (atMost >= k) return false;
  }
  return true;
}

void ZovKSRAllDiffDomainI::propagate() {
  if (!flow_ || isHallFree()) return;
  if (!flow_->propagate()) manager_->fail();
  recordSizes(manager_, flow_, vars_, sizeSeen_);
}

ZovKSRConstraintI* ZovKSRAllDiffDomain(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t n) {
  return manager->make<ZovKSRAllDiffDomainI>(manager, vars, n);
}

// ---------------------------------------------------------------------------------------------
// Distribute at domain consistency

ZovKSRDistributeDomainI::ZovKSRDistributeDomainI(ZovManagerI* manager, std::int64_t k, ZovKSRIntVarI* const* cards,
                                                 const std::int64_t* values, std::int64_t n, ZovKSRIntVarI* const* vars,
                                                 std::int64_t filterFlags)
    : ZovKSRConstraintI(manager),
      flow_(nullptr),
      cards_(ZovHeapArray<ZovKSRIntVarI*>(manager, k)),
      values_(ZovHeapArray<std::int64_t>(manager, k)),
      vars_(ZovHeapArray<ZovKSRIntVarI*>(manager, n)),
      k_(k),
      n_(n),
      filterFlags_(filterFlags),
      sizeSeen_(ZovHeapArray<std::int64_t>(manager, n)) {
  std::copy(cards, cards + k, cards_);
  std::copy(values, values + k, values_);
  std::copy(vars, vars + n, vars_);
  std::fill(sizeSeen_, sizeSeen_ + n, -1);
}

void ZovKSRDistributeDomainI::post() {
  // Too many values for a value graph: the distribute's own counting holds the constraint.
  if (!ZovDomainsWithin(n_, vars_, ZovDomainListBudget)) return;
  std::vector<std::int64_t> all;
  for (std::int64_t i = 0; i < n_; ++i) ZovForEachDomainValue(vars_[i], [&](std::int64_t v) { all.push_back(v); });
  all.insert(all.end(), values_, values_ + k_);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  flow_ = manager_->make<ZovKSRCardinalityFlow>(manager_, n_, vars_, static_cast<std::int64_t>(all.size()), all.data(),
                                                k_, cards_, values_, n_, filterFlags_);
  for (std::int64_t i = 0; i < n_; ++i)
    vars_[i]->whenDomain(
        manager_->make<ZovFlowDemonT<ZovKSRDistributeDomainI>>(this, i, "ZovKSRDistributeDomainDemon"));
  for (std::int64_t j = 0; j < k_; ++j)
    cards_[j]->whenRange(manager_->make<ZovFlowPushDemonI>(this, "ZovKSRDistributeDomainDemon"));
}

void ZovKSRDistributeDomainI::varChanged(std::int64_t i) {
  if (vars_[i]->getSize() != sizeSeen_[i]) pushLowPriority();
}

void ZovKSRDistributeDomainI::propagate() {
  if (!flow_) return;
  if (!flow_->propagate()) manager_->fail();
  recordSizes(manager_, flow_, vars_, sizeSeen_);
}
