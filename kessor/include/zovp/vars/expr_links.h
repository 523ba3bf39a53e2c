// The batch of expression-to-variable links made in edit mode (ZovLinkExprToVar, zovp/vars/int_var.h).
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_var.h"

// The links made in edit mode, one shared constraint per manager: its pairs are attached and
// propagated together when edit mode ends.
class ZovIntVarsConstraintI final : public ZovKSRConstraintI {
public:
  static constexpr int Slot = 4;  // the manager's registry pointer
  explicit ZovIntVarsConstraintI(ZovManagerI* manager);
  void append(ZovKSRIntExpI* expr, ZovKSRIntVarI* var);
  void post() override;
  void propagate() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovIntVarsConstraintI>(); }
  std::int64_t getCount() const { return vars_.getSize(); }

private:
  KivKSRDoublingArray<ZovKSRIntExpI*> exprs_;
  KivKSRDoublingArray<ZovKSRIntVarI*> vars_;
};
