// Float element over float expressions: y == items[x] for an array of float expressions, an integer
// index x and a float y. Float domains are intervals: y takes the hull of the items the index can
// still select, positions whose item cannot meet y leave the index, and the selected item and y
// share their bounds once the index is fixed.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

class ZovFloatExprElementEqI final : public ZovKSRConstraintI {
public:
  // The items are the caller's (on the manager's heap); n may be 0 (then nothing is selectable).
  ZovFloatExprElementEqI(ZovKSRFloatExpI* y, std::int64_t n, ZovKSRFloatExpI** items, ZovKSRIntVarI* x)
      : ZovKSRConstraintI(x->getManager()), y_(y), n_(n), items_(items), x_(x) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovFloatExprElementEqI>(); }
  // "ZovFloatExprElementEq(" y ", " index ", [" items "])".
  void display(std::ostream& os) const override;
  // One pass of the filtering (the demons' routine).
  void filter();

private:
  ZovKSRFloatExpI* y_;
  std::int64_t n_;
  ZovKSRFloatExpI** items_;
  ZovKSRIntVarI* x_;
};

// items[index]: a new float variable over the hull of the items the index can select, tied to them
// by the element constraint, which is added to the index's manager. No selectable item fails.
ZovKSRFloatExpI* ZovKSRFloatExprElement(ZovKSRFloatExpI** items, std::int64_t n, ZovKSRIntVarI* index,
                                        const char* name = nullptr);
