#include "zovp/constraints/global/lex_order.h"

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"

ZovKSRLexCtI::ZovKSRLexCtI(ZovKSRIntVarArray x, ZovKSRIntVarArray y)
    : ZovKSRConstraintI(x.getManager()), y_(y), x_(x), alpha_(ZovRevCell::make(x.getManager(), 0)) {
  if (x.getSize() != y.getSize()) manager_->getErrorReporter()->reportInt(5, "ZovLex Constraint", "bad array size", 0);
}

void ZovKSRLexCtI::watch(std::int64_t i) {
  x_[i]->whenEvent(this);
  y_[i]->whenEvent(this);
}

void ZovKSRLexCtI::post() {
  std::int64_t alpha = alpha_.getValue(), s = x_.getSize();
  watch(alpha);
  if (alpha + 1 < s) watch(alpha + 1);
}

void ZovKSRLexCtI::propagate() {
  std::int64_t s = x_.getSize(), alpha = alpha_.getValue();
  if (alpha == s) return;
  std::int64_t i = alpha;
  // Positions where x_i <= y_i can only hold with equality. Both sides are narrowed even when one is
  // already fixed: over a shared variable, narrowing one side can fix the other past the bound read
  // here (x3 + 2 against x3 + 1), and only the second narrowing fails then.
  for (; i < s; ++i) {
    ZovKSRIntExpI* x = x_[i];
    ZovKSRIntExpI* y = y_[i];
    if (x == y) continue;
    std::int64_t ymax = y->getMax(), xmin = x->getMin();
    if (ymax != xmin) break;
    y->setMin(xmin);
    x->setMax(ymax);
  }
  if (i == s || x_[i]->getMax() < y_[i]->getMin()) {
    alpha_.setValue(manager_, s);
    return;
  }
  if (i > alpha) {
    if (i + 1 < s) watch(i + 1);
    if (alpha + 1 < i) watch(i);
    alpha_.setValue(manager_, i);
  }
  ZovKSRIntExpI* x = x_[i];
  ZovKSRIntExpI* y = y_[i];
  std::int64_t xmin = x->getMin(), ymax = y->getMax();
  if (i + 1 < s && y_[i + 1]->getMax() < x_[i + 1]->getMin()) {
    y->setMin(xmin + 1);
    x->setMax(ymax - 1);
  } else {
    y->setMin(xmin);
    x->setMax(ymax);
  }
}

ZovKSRConstraintI* ZovLex(ZovKSRIntVarArray x, ZovKSRIntVarArray y) {
  ZovManagerI* m = x.getManager();
  if (x.getSize() == 1 && y.getSize() == 1) return ZovKSRGe(y[0], x[0]);
  if (x.getSize() == 0) {
    m->getErrorReporter()->reportInt(5, "ZovLex Constraint", "bad array size", 0);
    return nullptr;
  }
  return m->make<ZovKSRLexCtI>(x, y);
}
