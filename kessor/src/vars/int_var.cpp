#include "zovp/vars/int_var.h"

#include <cmath>
#include <ostream>

#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/expr_links.h"

ZovDeltaIteratorI::~ZovDeltaIteratorI() = default;

bool ZovDeltaIteratorI::nextRange(std::int64_t& a, std::int64_t& b) {
  bool more = next(a);
  b = a;
  return more;
}

ZovDomainIndexerI::~ZovDomainIndexerI() = default;

// Chains of views deeper than the inline block take their memory from the manager's heap.
ZovKSRIntVarDeltaIterator::ZovKSRIntVarDeltaIterator(const ZovKSRIntVarI* var, Kind kind) {
  std::int64_t bytes = var->getIteratorSlots() * ZovDeltaIteratorI::Slot;
  void* memory = bytes <= static_cast<std::int64_t>(sizeof(memory_)) ? memory_ : var->getManager()->alloc(bytes);
  iterator_ = kind == Delta ? var->makeDeltaIterator(memory) : var->makeHoleIterator(memory);
}

ZovKSRIntVarDeltaIterator::~ZovKSRIntVarDeltaIterator() = default;

namespace {
// The reader of the subscriptions made on this thread (each worker sets up its own engine).
thread_local bool objectiveReading = false;
thread_local const ZovKSRIntVarI* linkedVar = nullptr;
}  // namespace

ZovReadingScope::ZovReadingScope(Kind kind, const ZovKSRIntVarI* var) : objective_(objectiveReading), var_(linkedVar) {
  objectiveReading = kind == Objective;
  linkedVar = kind == Link ? var : nullptr;
}

ZovReadingScope::~ZovReadingScope() {
  objectiveReading = objective_;
  linkedVar = var_;
}

bool ZovReadingScope::isObjectiveReading() { return objectiveReading; }
const ZovKSRIntVarI* ZovReadingScope::getLinkedVar() { return linkedVar; }

void ZovAwakenIntVarI::post() {
  if (!objective_) {
    var_->whenRange(demon_);
    return;
  }
  const ZovReadingScope reading(ZovReadingScope::Objective, nullptr);
  var_->whenRange(demon_);
}

void ZovKSRIntVarI::whenEvent(ZovKSRDemonI* demon) {
  if (manager_->isInEditMode())
    manager_->add(manager_->make<ZovAwakenIntVarI>(this, demon));
  else
    whenRange(demon);
}

// ---------------------------------------------------------------------------------------------
// Computed expressions and their variables

std::int64_t ZovRealIntExpI::getValue() const {
  std::int64_t min = getMin();
  if (min != getMax())
    manager_->getErrorReporter()->reportExpr(10, "ZovIntExpI::getValue", "non-fixed constrained variable", this);
  return min;
}

ZovKSRIntVarI* ZovRealIntExpI::getIntVar() {
  if (!intVar_) {
    ZovKSRIntVarI* var = makeIntVar();
    manager_->setReversible(intVar_, var);
  }
  return intVar_;
}

ZovKSRIntVarI* ZovRealIntExpI::makeIntVar() {
  std::int64_t min = getMin(), max = getMax();
  ZovKSRIntVarI* var;
  if (min == max)
    var = manager_->make<ZovKSRIntConstI>(manager_, min, getName());
  else if (min == 0 && max == 1)
    var = manager_->make<ZovBinaryVarI>(manager_, getName());
  else {
    auto* domain = manager_->make<ZovDomainIntVarI>(manager_, min, max, getName());
    domain->setReadWatch(getVarReadWatch());
    var = domain;
  }
  ZovLinkExprToVar(this, var);
  return var;
}

namespace {
// Woken by the variable: the expression takes the variable's bounds.
class TouchExpressionI : public ZovKSRDemonI {
public:
  TouchExpressionI(ZovKSRIntVarI* var, ZovKSRIntExpI* expr) : ZovKSRDemonI(var->getManager()), var_(var), expr_(expr) {}
  void propagate() override { expr_->setRange(var_->getMin(), var_->getMax()); }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << (var_->getTypeInfo() == ZovTypeIndexOf<ZovBinaryVarI>()      ? "TouchExpressionBinaryVar"
             : var_->getTypeInfo() == ZovTypeIndexOf<ZovDomainIntVarI>() ? "TouchExpressionDomainIntVar"
                                                                         : "TouchExpressionIntVar");
  }

private:
  ZovKSRIntVarI* var_;
  ZovKSRIntExpI* expr_;
};

// Woken by the expression: the variable takes the expression's bounds, and the expression the
// variable's when those are tighter.
class AwakenVarI : public ZovKSRDemonI {
public:
  AwakenVarI(ZovKSRIntExpI* expr, ZovKSRIntVarI* var) : ZovKSRDemonI(var->getManager()), expr_(expr), var_(var) {}
  void propagate() override {
    manager_->getQueue()->noteLinearRun(this);
    std::int64_t a = expr_->getMin(), b = expr_->getMax();
    var_->setRange(a, b);
    // A bound at an end of the range may stand for values beyond it: the expression checks them.
    if (var_->getMin() > a || var_->getMax() < b || a >= ZovIntMax || b <= -ZovIntMax)
      expr_->setRange(var_->getMin(), var_->getMax());
  }

  // The link as the row var - expr == 0.
  bool getLinearRow(ZovLinearRow& row) const {
    row.add(var_, 1);
    row.add(expr_, -1);
    row.setLower(0);
    row.setUpper(0);
    return true;
  }

private:
  ZovKSRIntExpI* expr_;
  ZovKSRIntVarI* var_;
};

// The demons of one link: the expression follows the variable, the variable the expression.
// Both subscriptions are the link's own: neither reads the expression or the variable for a
// constraint (the variable's readers read the expression).
void attachLink(ZovManagerI* m, ZovKSRIntExpI* expr, ZovKSRIntVarI* var) {
  const ZovReadingScope reading(ZovReadingScope::Link, var);
  if (!(ZovIsA<ZovBinaryVarI>(var) && var->isFixed())) var->whenRange(m->make<TouchExpressionI>(var, expr));
  expr->whenEvent(m->make<AwakenVarI>(expr, var));
}

void propagateLink(ZovKSRIntExpI* expr, ZovKSRIntVarI* var) {
  expr->setRange(var->getMin(), var->getMax());
  var->setRange(expr->getMin(), expr->getMax());
}

class LinkConstraintI : public ZovKSRConstraintI {
public:
  LinkConstraintI(ZovKSRIntExpI* expr, ZovKSRIntVarI* var)
      : ZovKSRConstraintI(var->getManager()), expr_(expr), var_(var) {}
  void post() override { attachLink(manager_, expr_, var_); }
  void propagate() override { propagateLink(expr_, var_); }

private:
  ZovKSRIntExpI* expr_;
  ZovKSRIntVarI* var_;
};
}  // namespace

ZovIntVarsConstraintI::ZovIntVarsConstraintI(ZovManagerI* manager)
    : ZovKSRConstraintI(manager), exprs_(manager->getGeneralAllocator()), vars_(manager->getGeneralAllocator()) {}

void ZovIntVarsConstraintI::append(ZovKSRIntExpI* expr, ZovKSRIntVarI* var) {
  exprs_.add(expr);
  vars_.add(var);
}

void ZovIntVarsConstraintI::post() {
  for (std::int64_t i = 0; i < vars_.getSize(); ++i) attachLink(manager_, exprs_[i], vars_[i]);
}

void ZovIntVarsConstraintI::propagate() {
  for (std::int64_t i = 0; i < vars_.getSize(); ++i) propagateLink(exprs_[i], vars_[i]);
}

void ZovLinkExprToVar(ZovKSRIntExpI* expr, ZovKSRIntVarI* var) {
  if (var->isFixed()) {
    if (var->getMin() < ZovIntMax && var->getMin() > -ZovIntMax) return;
    // Fixed at an end of the range, the expression's values may lie beyond it, its bounds read at
    // the end: it checks them now and whenever it moves (-2·x - L was fixed at -L while x was open,
    // and x = 2 then left the sum beyond the range unseen).
    expr->setRange(var->getMin(), var->getMax());
  }
  ZovManagerI* m = var->getManager();
  // In edit mode the links wait in one shared constraint, posted when edit mode ends.
  if (m->isInEditMode()) {
    m->sharedBatch<ZovIntVarsConstraintI>(ZovIntVarsConstraintI::Slot)->append(expr, var);
    return;
  }
  m->add(m->make<LinkConstraintI>(expr, var));
}

// ---------------------------------------------------------------------------------------------
// Square roots

std::int64_t ZovIntSqrtFloor(std::int64_t n) {
  if (n <= 0) return 0;
  int mode = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(3);
  volatile double x = static_cast<double>(n);
  auto r = static_cast<std::int64_t>(std::sqrt(x));
  ZovSetFpuRoundingMode(mode);
  // Compared as r <= n / r: (r + 1)² overflows 64 bits near the top of the range.
  while (r > 0 && r > n / r) --r;
  while (r + 1 <= n / (r + 1)) ++r;
  return r;
}

std::int64_t ZovIntSqrtCeil(std::int64_t n) {
  if (n <= 0) return 0;
  std::int64_t r = ZovIntSqrtFloor(n);
  return r * r == n ? r : r + 1;
}
