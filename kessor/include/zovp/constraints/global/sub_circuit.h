// Sub-circuit: successor variables next_0 .. next_(n-1) form one circuit over a subset of the nodes;
// next_i = i leaves node i out. Chains of fixed successors are tracked so that a chain cannot close
// on itself while another chain exists, and the first closed cycle leaves every other node out.
// Every fixed successor enters the chains once: those fixed when the constraint is posted (by the
// constraints before it too) at its first propagation, the others when they are fixed.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRIntVarI;

class ZovKSRSubCircuitI : public ZovKSRConstraintI {
public:
  explicit ZovKSRSubCircuitI(ZovKSRIntVarArray next);
  void prePost() override;
  void post() override;
  // Adds the arc of every successor fixed before the demons were attached.
  void propagate() override;
  // next_i has just been fixed.
  void propagateValue(std::int64_t i);

private:
  // Adds next_i's arc unless it is in the chains already or a cycle has closed.
  void addFixedArc(std::int64_t i);
  void addArc(std::int64_t i, std::int64_t j);
  void closeCycle(std::int64_t i, std::int64_t j);
  std::int64_t get(const ZovRevCell* cells, std::int64_t i) const { return cells[i].getValue(); }
  void set(ZovRevCell* cells, std::int64_t i, std::int64_t v) { cells[i].setValue(manager_, v); }

  std::int64_t n_;
  ZovRevCell chainCount_;
  ZovKSRIntVarI** next_;
  ZovRevCell* chainEnd_;
  ZovRevCell* chainStart_;
  // 1 for a node whose arc is in the chains.
  ZovRevCell* added_;
  ZovRevCell closed_;
};

ZovKSRConstraintI* ZovSubCircuit(ZovKSRIntVarArray next);
