// Membership constraints: an integer expression takes one of a list of values, or none of them.
// Each is the other's opposite; both share one sorted list of distinct values.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"

class ZovKSRIntVarI;

// Member (Forbid false) or non-member (Forbid true) of the listed values.
template <bool Forbid>
class ZovKSRMemberConstraintT : public ZovKSRConstraintI {
public:
  ZovKSRMemberConstraintT(ZovKSRIntExpI* x, ZovKSRIntArray values);
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  ZovKSRIntArray getValues() const { return values_; }

private:
  // 1 until the restriction has been applied on the current branch.
  ZovRevCell active_;
  ZovKSRIntExpI* x_;
  ZovKSRIntVarI* var_;
  ZovKSRIntArray values_;
};

using ZovKSRMemberConstraint = ZovKSRMemberConstraintT<false>;
using ZovKSRNotMemberConstraint = ZovKSRMemberConstraintT<true>;

// The values sorted increasing without repeats, in a new array on the same manager.
ZovKSRIntArray ZovKSRSortedDistinctValues(ZovKSRIntArray values);

ZovKSRConstraintI* ZovKSRMakeMember(ZovKSRIntExpI* x, ZovKSRIntArray values);
ZovKSRConstraintI* ZovKSRMakeNotMember(ZovKSRIntExpI* x, ZovKSRIntArray values);
