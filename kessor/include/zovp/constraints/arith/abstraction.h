// Abstractions of a source variable x through a value set S: a target y equal to x when x is in S
// and to the abstract value a otherwise, or a 0-1 variable b true exactly when x is in S; and their
// array forms.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"

class ZovKSRIntSetI;
class ZovKSRIntVarI;

// The value set of an abstraction: a dense set over [min, max] when that range holds fewer than ten
// times as many values as the list, else a set built from the list itself.
ZovKSRIntSetI* ZovKSRMakeAbstractionSet(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);

// y = x when x is in S, y = a otherwise.
class ZovKSRAbstractVarI : public ZovKSRConstraintI {
public:
  ZovKSRAbstractVarI(ZovKSRIntVarI* y, ZovKSRIntVarI* x, const ZovKSRIntSetI* set, std::int64_t a);
  void post() override;
  void propagate() override;
  void propagateFromSource();
  void propagateFromTarget();

private:
  bool findOutWitness();
  ZovKSRIntVarI* y_;
  ZovKSRIntVarI* x_;
  const ZovKSRIntSetI* set_;
  std::int64_t a_;
  std::int64_t outWitness_;
};

// b = 1 exactly when x is in S.
class ZovKSRAbstractIntVarI : public ZovKSRConstraintI {
public:
  ZovKSRAbstractIntVarI(ZovKSRIntVarI* b, ZovKSRIntVarI* x, const ZovKSRIntSetI* set);
  void post() override;
  void propagate() override;
  void propagateFromSource();
  // x follows a fixed b.
  void propagateFromBoolean();

private:
  bool findInWitness();
  bool findOutWitness();
  ZovKSRIntVarI* b_;
  ZovKSRIntVarI* x_;
  const ZovKSRIntSetI* set_;
  std::int64_t inWitness_;
  std::int64_t outWitness_;
};

// One abstraction link per position, added when posted; reports arrays of different sizes (code 5).
class ZovKSREqAbstractionI : public ZovKSRConstraintI {
public:
  ZovKSREqAbstractionI(ZovKSRIntVarArray ys, ZovKSRIntVarArray xs, const ZovKSRIntSetI* set, std::int64_t a);
  void post() override;
  void propagate() override {}

private:
  ZovKSRIntVarArray ys_;
  ZovKSRIntVarArray xs_;
  const ZovKSRIntSetI* set_;
  std::int64_t a_;
};

class ZovKSREqIntAbstractionI : public ZovKSRConstraintI {
public:
  ZovKSREqIntAbstractionI(ZovKSRIntVarArray bs, ZovKSRIntVarArray xs, const ZovKSRIntSetI* set);
  void post() override;
  void propagate() override {}

private:
  ZovKSRIntVarArray bs_;
  ZovKSRIntVarArray xs_;
  const ZovKSRIntSetI* set_;
};

ZovKSRConstraintI* ZovKSRMakeEqAbstraction(ZovKSRIntVarArray ys, ZovKSRIntVarArray xs, ZovKSRIntArray values,
                                           std::int64_t a);
ZovKSRConstraintI* ZovKSRMakeEqIntAbstraction(ZovKSRIntVarArray bs, ZovKSRIntVarArray xs, ZovKSRIntArray values);
ZovKSRConstraintI* ZovKSRMakeAbstractVar(ZovKSRIntVarI* y, ZovKSRIntVarI* x, const ZovKSRIntSetI* set, std::int64_t a);
ZovKSRConstraintI* ZovKSRMakeAbstractIntVar(ZovKSRIntVarI* b, ZovKSRIntVarI* x, const ZovKSRIntSetI* set);
// New variables y_k over values and a, each linked to x_k and added to the manager.
ZovKSRIntVarArray ZovKSRMakeAbstractVars(ZovKSRIntVarArray xs, ZovKSRIntArray values, std::int64_t a);
