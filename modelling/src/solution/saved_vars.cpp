#include "kiv/saved_vars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "kiv/array.h"
#include "kiv/collection_handles.h"
#include "kiv/comparison.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/logical_constraints.h"
#include "kiv/memory.h"
#include "kiv/objective.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/saved_domain.h"
#include "kiv/scope_guard.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"

namespace {

constexpr KivNum kSavedVarsInf = std::numeric_limits<KivNum>::infinity();
constexpr KivNum kMaxFinite = std::numeric_limits<KivNum>::max();
constexpr KivInt kLowest = std::numeric_limits<KivInt>::min();
constexpr KivInt kHighest = std::numeric_limits<KivInt>::max();

// x limited to -(2^53-1) .. 2^53-1 (a NaN counts as 0).
KivInt clampToIntRange(KivNum x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<KivNum>(KivIntMax)) return KivIntMax;
  if (x <= -static_cast<KivNum>(KivIntMax)) return -KivIntMax;
  return static_cast<KivInt>(x);
}

[[noreturn]] void notBound(const char* message) { throw KivSolution::Exception(message); }

}  // namespace

// ---- KivSavedNumVarI -----------------------------------------------------------------------------------

KivSavedNumVarI::KivSavedNumVarI(KivGenAlloc* memoryManager, KivNumVarI* var)
    : KivSolutionElementI(memoryManager, var) {
  initBounds();
}

KivSavedNumVarI::~KivSavedNumVarI() { dropDomains(); }

void KivSavedNumVarI::initBounds() {
  KivInt type = getVar()->getType();
  if (type == KivVarTypeInt || type == KivVarTypeBool) {
    lower_.i = -KivIntMax;
    upper_.i = KivIntMax;
  } else {
    lower_.n = -kSavedVarsInf;
    upper_.n = kSavedVarsInf;
  }
}

KivNumVarI* KivSavedNumVarI::getVar() const { return static_cast<KivNumVarI*>(extractable_); }

bool KivSavedNumVarI::isIntTyped() const {
  if (intDomain_ != nullptr) return true;
  if (numDomain_ != nullptr) return false;
  KivInt type = getVar()->getType();
  return type == KivVarTypeInt || type == KivVarTypeBool;
}

bool KivSavedNumVarI::isFloatTyped() const { return !isIntTyped(); }

bool KivSavedNumVarI::isAnyTyped() const {
  KivVarDomainI* domain = getVar()->getDomain();
  return domain != nullptr && domain->getAnyData() != nullptr;
}

void KivSavedNumVarI::dropDomains() {
  delete intDomain_;
  intDomain_ = nullptr;
  delete numDomain_;
  numDomain_ = nullptr;
}

void KivSavedNumVarI::setIntDomain(KivSavedIntDomainI* domain) {
  if (domain == intDomain_) return;
  delete intDomain_;
  intDomain_ = domain;
}

void KivSavedNumVarI::setNumDomain(KivSavedNumDomainI* domain) {
  if (domain == numDomain_) return;
  delete numDomain_;
  numDomain_ = domain;
}

KivSavedIntDomainI* KivSavedNumVarI::getIntDomain() {
  if (intDomain_ == nullptr) intDomain_ = new (memoryManager_) KivHashSavedIntDomainI(memoryManager_);
  return intDomain_;
}

bool KivSavedNumVarI::Near(KivNum a, KivNum b, KivNum tolerance) {
  if (a == b) return true;
  if (b == kSavedVarsInf) return a >= kMaxFinite;
  if (a == -kSavedVarsInf) return b <= -kMaxFinite;
  KivNum m = std::min(std::fabs(a), std::fabs(b));
  KivNum d = std::fabs(b - a);
  return m < 1.0 ? d <= tolerance : d <= m * tolerance;
}

// ---- values --------------------------------------------------------------------------------------------

KivInt KivSavedNumVarI::getIntValue() const {
  if (intDomain_ != nullptr) {
    if (intDomain_->getSize() == 1) return intDomain_->getMin();
    notBound("KivSolution::getValue - saved domain not bound");
  }
  if (!wordsEqual()) notBound("KivSolution::getValue - saved domain not bound");
  return isFloatTyped() ? clampToIntRange(lower_.n) : lower_.i;
}

KivNum KivSavedNumVarI::getValue(KivNum tolerance) const {
  if (isIntTyped()) return static_cast<KivNum>(getIntValue());
  KivNum lo = lower_.n;
  KivNum hi = upper_.n;
  if (lo == hi) return lo;
  if ((numDomain_ != nullptr && numDomain_->getSize() != 1) || !Near(lo, hi, tolerance))
    notBound("KivSavedNumVarI::getValue - saved domain not bound");
  if (lo == -kSavedVarsInf) lo = -kMaxFinite;
  if (hi == kSavedVarsInf) hi = kMaxFinite;
  return lo / 2 + hi / 2;
}

bool KivSavedNumVarI::isBound(KivNum tolerance) const {
  if (isIntTyped()) return intDomain_ != nullptr ? intDomain_->getSize() == 1 : lower_.i == upper_.i;
  return (numDomain_ != nullptr && numDomain_->getSize() == 1) || Near(lower_.n, upper_.n, tolerance);
}

bool KivSavedNumVarI::isBoundExactly() const {
  if (intDomain_ != nullptr) return intDomain_->getSize() == 1;
  return wordsEqual();
}

KivNum KivSavedNumVarI::getMin() const { return isFloatTyped() ? lower_.n : static_cast<KivNum>(lower_.i); }

KivNum KivSavedNumVarI::getMax() const { return isFloatTyped() ? upper_.n : static_cast<KivNum>(upper_.i); }

KivInt KivSavedNumVarI::getSize() const {
  if (isIntTyped()) {
    if (intDomain_ != nullptr) return intDomain_->getSize();
    long double n = static_cast<long double>(upper_.i) - static_cast<long double>(lower_.i) + 1;
    if (n > static_cast<long double>(KivIntMax)) return KivIntMax;
    return static_cast<KivInt>(n);
  }
  return numDomain_ != nullptr ? numDomain_->getSize() : 0;
}

bool KivSavedNumVarI::contains(KivNum x) const {
  if (isIntTyped()) {
    if (std::isnan(x)) return false;
    KivNum t = std::trunc(x);
    if (intDomain_ != nullptr) {
      if (t < -9.2e18 || t > 9.2e18) return false;
      return intDomain_->contains(static_cast<KivInt>(t));
    }
    return static_cast<KivNum>(lower_.i) <= t && t <= static_cast<KivNum>(upper_.i);
  }
  if (numDomain_ != nullptr) return numDomain_->contains(x);
  return lower_.n <= x && x <= upper_.n;
}

// ---- setters -------------------------------------------------------------------------------------------

void KivSavedNumVarI::setBounds(KivNum min, KivNum max) {
  if (isAnyTyped()) throw KivSolution::Exception("KivSolution::setDomain(min, max) forbidden for KivAnyVar");
  dropDomains();
  if (getVar()->getType() == KivVarTypeFloat) {
    lower_.n = min;
    upper_.n = max;
  } else {
    lower_.i = clampToIntRange(std::ceil(min));
    upper_.i = clampToIntRange(std::floor(max));
  }
}

void KivSavedNumVarI::setValue(KivNum x) {
  dropDomains();
  KivInt type = getVar()->getType();
  if (type == KivVarTypeInt || type == KivVarTypeBool) {
    setValue(clampToIntRange(std::trunc(x)));
    return;
  }
  lower_.n = upper_.n = x;
}

void KivSavedNumVarI::setValue(KivInt v) {
  dropDomains();
  if (isAnyTyped()) {
    getIntDomain()->add(v);
    return;
  }
  if (getVar()->getType() == KivVarTypeFloat) {
    lower_.n = upper_.n = static_cast<KivNum>(v);
  } else {
    lower_.i = upper_.i = v;
  }
}

void KivSavedNumVarI::setMin(KivNum m) {
  if (isAnyTyped()) throw KivSolution::Exception("KivSolution::setMin forbidden for KivAnyVar");
  if (isFloatTyped() && getVar()->isEnumerated())
    throw KivSolution::Exception(
        "KivSolution::setMin not supported for discrete floating point variables - Use either "
        "KivSolution::setDomain(KivNumVar, KivNumSet) or KivSolution::setDomain(KivNumVar, KivNum, KivNum)");
  if (isFloatTyped()) {
    lower_.n = m;
    return;
  }
  KivInt a = clampToIntRange(std::ceil(m));
  if (intDomain_ == nullptr) {
    lower_.i = a;
    return;
  }
  if (a > lower_.i) {
    intDomain_->removeRange(kLowest, a - 1);
    KivInt n = intDomain_->getSize();
    lower_.i = n >= 1 ? intDomain_->getMin() : a;
    if (n <= 1) dropDomains();
  } else if (a < lower_.i) {
    KivInt high = intDomain_->getSize() > 0 ? intDomain_->getMin() - 1 : lower_.i - 1;
    if (KivExceedsFillLimit(a, high)) throw KivMemoryException("not enough memory");
    intDomain_->addRange(a, high);
    lower_.i = a;
  }
}

void KivSavedNumVarI::setMax(KivNum m) {
  if (isAnyTyped()) throw KivSolution::Exception("KivSolution::setMax forbidden for KivAnyVar");
  if (isFloatTyped() && getVar()->isEnumerated())
    throw KivSolution::Exception(
        "KivSolution::setMax not supported for discrete floating point variables - Use either "
        "KivSolution::setDomain(KivNumVar, KivNumSet) or KivSolution::setDomain(KivNumVar, KivNum, KivNum)");
  if (isFloatTyped()) {
    upper_.n = m;
    return;
  }
  KivInt a = clampToIntRange(std::floor(m));
  if (intDomain_ == nullptr) {
    upper_.i = a;
    return;
  }
  if (a < upper_.i) {
    intDomain_->removeRange(a + 1, kHighest);
    KivInt n = intDomain_->getSize();
    upper_.i = n >= 1 ? intDomain_->getMax() : a;
    if (n <= 1) dropDomains();
  } else if (a > upper_.i) {
    KivInt low = intDomain_->getSize() > 0 ? intDomain_->getMax() + 1 : upper_.i + 1;
    if (KivExceedsFillLimit(low, a)) throw KivMemoryException("not enough memory");
    intDomain_->addRange(low, a);
    upper_.i = a;
  }
}

// ---- domains as sets -----------------------------------------------------------------------------------

KivIntSet KivSavedNumVarI::getIntDomainSet() const {
  if (intDomain_ != nullptr) return intDomain_->toIntSet();
  KivEnv env(KivEnvOfAllocator(memoryManager_));
  KivInt lo = isFloatTyped() ? clampToIntRange(lower_.n) : lower_.i;
  KivInt hi = isFloatTyped() ? clampToIntRange(upper_.n) : upper_.i;
  if (lo > hi) return KivIntSet(env, false);
  if (static_cast<long double>(hi) - static_cast<long double>(lo) + 1 > static_cast<long double>(KivIntMax))
    throw KivSolution::Exception("KivSolution::getDomain(KivIntVar) - domain is too large to build");
  KivIntArray values(env, 0);
  KivAtScopeExit endValues([&] { values.end(); });
  values.getImpl()->grow(hi - lo + 1);
  for (KivInt v = lo; v <= hi; ++v) values.add(v);
  return KivIntSet(env, values, false);
}

KivNumSet KivSavedNumVarI::getNumDomainSet() const {
  if (!getVar()->isEnumerated())
    throw KivSolution::Exception("KivSolution::getDomain not supported for variables with non-discrete domain");
  if (numDomain_ != nullptr) return numDomain_->toNumSet();
  KivEnv env(KivEnvOfAllocator(memoryManager_));
  KivNumSet set(env, false);
  if (isBound(1e-10)) set.add(getValue(1e-10));
  return set;
}

// ---- element operations --------------------------------------------------------------------------------

void KivSavedNumVarI::copyFrom(const KivSolutionElementI* other) {
  auto* f = dynamic_cast<const KivSavedNumVarI*>(other);
  if (f == nullptr || f == this) return;
  KivOwned<KivSavedIntDomainI> intHeld(f->intDomain_ != nullptr ? f->intDomain_->makeClone(memoryManager_) : nullptr);
  KivSavedNumDomainI* numCopy = f->numDomain_ != nullptr ? f->numDomain_->makeClone(memoryManager_) : nullptr;
  KivSavedIntDomainI* intCopy = intHeld.release();
  lower_ = f->lower_;
  upper_ = f->upper_;
  dropDomains();
  intDomain_ = intCopy;
  numDomain_ = numCopy;
}

bool KivSavedNumVarI::isEqual(const KivSolutionElementI* other) const {
  auto* f = dynamic_cast<const KivSavedNumVarI*>(other);
  if (f == nullptr) return false;
  if (isFloatTyped()) {
    if (!(lower_.n == f->lower_.n && upper_.n == f->upper_.n)) return false;
    if ((numDomain_ == nullptr) != (f->numDomain_ == nullptr)) return false;
    return numDomain_ == nullptr || numDomain_->isEqual(f->numDomain_);
  }
  if (lower_.i != f->lower_.i || upper_.i != f->upper_.i) return false;
  if ((intDomain_ == nullptr) != (f->intDomain_ == nullptr)) return false;
  return intDomain_ == nullptr || intDomain_->isEqual(f->intDomain_);
}

KivSolutionElementI* KivSavedNumVarI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivSavedNumVarI> clone(new (allocator) KivSavedNumVarI(allocator, getVar()));
  clone->setFlags(flags_);
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone.release();
}

KivConstraintI* KivSavedNumVarI::makeConstraint() const {
  if (!isActive()) return nullptr;
  KivNumExprArg var(getVar());
  KivNum lo = getMin();
  KivNum hi = getMax();
  if (!wordsEqual()) {
    KivConstraint c = (var >= lo) && (var <= hi);
    return c.getImpl();
  }
  KivConstraint c = (var == lo);
  return c.getImpl();
}

namespace {

class CollectVisitor : public KivSavedIntDomainI::VisitorI {
public:
  explicit CollectVisitor(std::vector<KivInt>& out) : out_(out) {}
  void visitValue(KivInt value) override { out_.push_back(value); }

private:
  std::vector<KivInt>& out_;
};

}  // namespace

void KivSavedNumVarI::display(std::ostream& os) const {
  const char* name = getVar()->getName();
  bool any = isAnyTyped();
  if (name != nullptr)
    os << name;
  else if (isFloatTyped())
    os << "KivSavedNumVar";
  else if (any)
    os << "KivSavedAnyVar";
  else
    os << "KivSavedIntVar";

  if (intDomain_ != nullptr) {
    std::vector<KivInt> values;
    CollectVisitor visitor(values);
    intDomain_->visit(&visitor);
    if (memoryManager_ != nullptr && memoryManager_->isType(KivMadrigoAlloc::GetTypeInfo()))
      std::sort(values.begin(), values.end());
    os << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) os << " ";
      if (any)
        os << reinterpret_cast<void*>(values[i]);
      else
        os << values[i];
    }
    os << "]";
    return;
  }
  if (numDomain_ != nullptr) {
    std::vector<KivNum> values;
    numDomain_->forEach([&](KivNum v) { values.push_back(v); });
    std::sort(values.begin(), values.end());
    os << "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) os << " ";
      os << values[i];
    }
    os << "]";
    return;
  }
  if (isFloatTyped()) {
    if (lower_.n == upper_.n) {
      os << "[" << lower_.n << "]";
      return;
    }
    os << (lower_.n == -kSavedVarsInf ? "(" : "[") << lower_.n << ".." << upper_.n
       << (upper_.n == kSavedVarsInf ? ")" : "]");
    return;
  }
  os << "[" << lower_.i;
  if (lower_.i != upper_.i) os << ".." << upper_.i;
  os << "]";
}

// ---- KivSavedObjectiveI --------------------------------------------------------------------------------

KivSavedObjectiveI::KivSavedObjectiveI(KivGenAlloc* memoryManager, KivObjectiveI* objective)
    : KivSolutionElementI(memoryManager, objective), count_(objective->getNumberOfCriteria()) {
  if (count_ > 0) {
    std::size_t bytes = static_cast<std::size_t>(count_) * sizeof(KivNum);
    values_ = static_cast<KivNum*>(memoryManager_->alloc(bytes));
    std::memset(values_, 0, bytes);
  }
}

KivSavedObjectiveI::~KivSavedObjectiveI() {
  if (values_ != nullptr) memoryManager_->free(values_, static_cast<std::size_t>(count_) * sizeof(KivNum));
}

KivObjectiveI* KivSavedObjectiveI::getObjective() const { return static_cast<KivObjectiveI*>(extractable_); }

KivNum KivSavedObjectiveI::getValue() const {
  if (count_ > 1) throw KivNotAllowedWithMultiCriterionException("KivSavedObjective::getValue");
  return count_ == 1 ? values_[0] : 0.0;
}

void KivSavedObjectiveI::setObjectiveValue(KivNum x) {
  if (count_ > 1) throw KivNotAllowedWithMultiCriterionException("KivSavedObjective::setValue");
  if (count_ == 1) values_[0] = x;
}

void KivSavedObjectiveI::copyFrom(const KivSolutionElementI* other) {
  auto* f = dynamic_cast<const KivSavedObjectiveI*>(other);
  if (f == nullptr || f == this) return;
  KivInt n = std::min(count_, f->count_);
  for (KivInt i = 0; i < n; ++i) values_[i] = f->values_[i];
}

bool KivSavedObjectiveI::isEqual(const KivSolutionElementI* other) const {
  if (other == nullptr) return true;
  auto* f = dynamic_cast<const KivSavedObjectiveI*>(other);
  if (f == nullptr || f->count_ != count_) return false;
  for (KivInt i = 0; i < count_; ++i)
    if (!(values_[i] == f->values_[i])) return false;
  return true;
}

KivSolutionElementI* KivSavedObjectiveI::makeClone(KivGenAlloc* allocator) const {
  auto* clone = new (allocator) KivSavedObjectiveI(allocator, getObjective());
  clone->setFlags(flags_);
  clone->setAuxiliary(auxiliary_);
  clone->copyFrom(this);
  return clone;
}

bool KivSavedObjectiveI::isActive() const { return false; }

void KivSavedObjectiveI::activate() {}

void KivSavedObjectiveI::deactivate() {}

void KivSavedObjectiveI::display(std::ostream& os) const {
  const char* name = getObjective()->getName();
  os << (name != nullptr ? name : "KivSavedObjective");
  os << (getObjective()->getSense() == KivObjective::Minimize ? "{Min}" : "{Max}");
  os << " [";
  for (KivInt i = 0; i < count_; ++i) {
    if (i > 0) os << ", ";
    os << values_[i];
  }
  os << "]";
}
