// Domain-consistent filtering of all-different and distribute (global cardinality): a flow from the
// variables to the values of their domains in which each value carries between its card's minimum
// and maximum variables. The flow is repaired by alternating paths; the values that no feasible flow
// uses are found as arcs between strongly connected components of the residual graph; cards are
// narrowed to the least and the most flow their value can carry.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

class ZovKSRIntSetI;
class ZovDomainIntVarI;

// n elements of T on the manager's heap (room for one when n is 0).
template <class T>
T* ZovHeapArray(ZovManagerI* manager, std::int64_t n) {
  return static_cast<T*>(manager->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(T)));
}

// Calls f(v) for each value of the variable's domain, upward; f may remove the value it is given.
template <class F>
void ZovForEachDomainValue(const ZovKSRIntVarI* var, F&& f) {
  std::int64_t v = var->getMin();
  for (;;) {
    std::int64_t next = var->getNextValue(v);
    f(v);
    if (next == v) return;
    v = next;
  }
}

// The distinct values of the variables' domains (ascending).
ZovKSRIntArray ZovKSRDomainValues(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars);

class ZovKSRCardinalityFlow {
public:
  enum FilterFlags : std::int64_t { PruneDomains = 1, PruneCards = 2 };
  // The graph over the distinct values (ascending) of the variables' domains and of the listed
  // values. A listed value's capacity is its card's range; every other value's is [0, free].
  ZovKSRCardinalityFlow(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI* const* vars, std::int64_t valueCount,
                        const std::int64_t* values, std::int64_t cardCount, ZovKSRIntVarI* const* cards,
                        const std::int64_t* listedValues, std::int64_t freeCapacity, std::int64_t filterFlags);
  ZovKSRCardinalityFlow(const ZovKSRCardinalityFlow&) = delete;
  ZovKSRCardinalityFlow& operator=(const ZovKSRCardinalityFlow&) = delete;

  // True when a feasible flow exists (domains and cards then pruned as the flags ask); false after
  // the flow was put back as it was.
  bool propagate();
  // The value the flow gives variable i, or baseValue - 1.
  std::int64_t getAssignedValue(std::int64_t i) const;
  // The var nodes the last propagation removed values from.
  std::int64_t getPrunedCount() const { return prunedCount_; }
  std::int64_t getPruned(std::int64_t k) const { return pruned_[k]; }
  std::int64_t getBaseValue() const { return baseValue_; }
  // The domain size of variable i.
  std::int64_t sizeOf(std::int64_t i) const;
  std::int64_t getValueCount() const { return valueCount_; }

private:
  static constexpr std::int64_t None = -1;
  struct VarNode {
    std::int64_t value;  // value node, None when unassigned
    ZovKSRIntVarI* var;
    std::int64_t parent;  // path parent (var node)
    std::int64_t next;    // in the list of its value
    std::int64_t prev;
    std::uint64_t mark;
    // The domain variable under var when var is that variable or its view y + shift (null
    // otherwise): its domain is then read without virtual calls.
    const ZovDomainIntVarI* dom;
    std::int64_t shift;
  };
  struct ValueNode {
    std::int64_t head;  // first var node assigned to the value
    std::int64_t flow;
    std::int64_t capMin;
    std::int64_t capMax;
    ZovKSRIntVarI* card;  // null for unlisted values
    std::int64_t witness;
    std::uint64_t mark;
    std::int64_t number;  // component search
    std::int64_t low;
  };
  // Path-search modes.
  enum Mode { Capacity, Target };

  std::int64_t indexOf(std::int64_t v) const;
  // Visits the node's domain values upward until the visit answers false (then false).
  template <class Visit>
  static bool walkDomain(const VarNode& node, Visit visit);
  static bool holds(const VarNode& node, std::int64_t v);
  static bool isFixedNode(const VarNode& node);
  std::int64_t valueOf(std::int64_t index) const { return values_[index]; }
  void assign(std::int64_t x, std::int64_t v);
  void unassign(std::int64_t x);
  // A value for var node y from its domain: one with room (capacity mode) or the target.
  std::int64_t directFind(std::int64_t y, Mode mode, std::int64_t excluded, std::int64_t target) const;
  // Breadth-first alternating path from x; applied when found.
  bool augment(std::int64_t x, Mode mode, std::int64_t excluded, std::int64_t target);
  bool pullFrom(std::int64_t v);
  bool pushTo(std::int64_t v);
  bool makeFeasible();
  void pruneDomains();
  // The sink's component when no value has a minimum, found backwards from the values with room.
  void sinkComponent(std::int64_t unbound, std::int64_t relevant, std::int64_t arcs);
  void pruneCards();
  void readCapacities();

  ZovManagerI* manager_;
  std::int64_t baseValue_;
  std::int64_t n_;
  std::int64_t valueCount_;
  std::int64_t cardCount_;
  const std::int64_t* values_;
  const ZovKSRIntSetI* valueIndex_;  // null when the values are consecutive
  std::int64_t* listed_;             // value node of each listed value
  VarNode* varNodes_;
  ValueNode* valueNodes_;
  std::int64_t* savedMatching_;
  std::int64_t* queue_;
  std::int64_t* stack_;      // component search: value nodes
  std::int64_t* frames_;     // component search: node, var cursor, scan position per frame
  std::int64_t* component_;  // component of each value node (and of the sink, last)
  std::int64_t* adjStart_;   // per var node, its first arc in adjacency_ (n + 1 entries)
  std::int64_t* adjacency_;  // the other values of the unbound variables' domains
  std::int64_t* unbound_;    // component search: the unbound var nodes
  std::int64_t* relevant_;   // component search: the value nodes in some unbound variable's domain
  std::int64_t* inStart_;    // per value node, its first entry in inArcs_
  std::int64_t* inArcs_;     // the unbound var nodes with the value in their domain, by value
  std::int64_t* pruned_;     // the var nodes the last propagation removed values from
  std::int64_t prunedCount_;
  std::uint64_t stamp_;
  std::int64_t freeCapacity_;
  std::int64_t filterFlags_;
};

// All-different at domain consistency (the extended level of the all-different constraint).
class ZovKSRAllDiffDomainI final : public ZovKSRConstraintI {
public:
  ZovKSRAllDiffDomainI(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t n);
  void post() override;
  void propagate() override;
  // True when the domain sizes leave no room for a Hall set among the unbound variables.
  bool isHallFree();
  void varChanged(std::int64_t i);

private:
  ZovKSRCardinalityFlow* flow_;
  ZovKSRIntVarI** vars_;
  std::int64_t n_;
  std::int64_t* histogram_;
  std::int64_t* sizeSeen_;
};
ZovKSRConstraintI* ZovKSRAllDiffDomain(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t n);

// The flow companion of distribute: listed values within their cards, cards narrowed to the flows
// their values can carry.
class ZovKSRDistributeDomainI final : public ZovKSRConstraintI {
public:
  ZovKSRDistributeDomainI(ZovManagerI* manager, std::int64_t k, ZovKSRIntVarI* const* cards, const std::int64_t* values,
                          std::int64_t n, ZovKSRIntVarI* const* vars, std::int64_t filterFlags);
  void post() override;
  void propagate() override;
  void varChanged(std::int64_t i);

private:
  ZovKSRCardinalityFlow* flow_;
  ZovKSRIntVarI** cards_;
  std::int64_t* values_;
  ZovKSRIntVarI** vars_;
  std::int64_t k_;
  std::int64_t n_;
  std::int64_t filterFlags_;
  std::int64_t* sizeSeen_;
};
