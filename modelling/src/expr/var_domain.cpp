#include "kiv/var_domain.h"

#include <cmath>
#include <ostream>

#include "kiv/array.h"
#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/number.h"

namespace {

const char* const kMinOfEmpty = "Array of size 0 in call to KivMin";

// The value that beats every other; KivArrayError for an empty array.
template <class T, class Better>
T extremeOf(KivArrayI* values, Better better) {
  KivInt n = values->getSize();
  if (n == 0) throw KivArrayError(kMinOfEmpty);
  T m = values->get<T>(0);
  for (KivInt i = 1; i < n; ++i) {
    T v = values->get<T>(i);
    if (better(v, m)) m = v;
  }
  return m;
}

template <class T>
T minOf(KivArrayI* values) {
  return extremeOf<T>(values, [](T a, T b) { return a < b; });
}

template <class T>
T maxOf(KivArrayI* values) {
  return extremeOf<T>(values, [](T a, T b) { return a > b; });
}

// A copy of an 8-byte array on the environment's allocator.
KivArrayI* copyValues(KivEnvI* env, const KivArrayI* values) {
  return new (env->getAllocator()) KivArrayI(env->getAllocator(), *values);
}

template <class T>
void releaseRecord(T* record, KivEnvI* env) {
  record->~T();
  env->free(record, sizeof(T));
}

// Releases a record that owns a value array (deleted first).
template <class T>
void releaseRecordWithValues(T* record, KivArrayI*& values, KivEnvI* env) {
  if (values) delete values;
  values = nullptr;
  releaseRecord(record, env);
}

// Takes the new value array (the old one deleted) and its least and greatest values as bounds.
template <class T>
void replaceValues(KivArrayI*& values, T& lb, T& ub, KivArrayI* fresh) {
  T least = minOf<T>(fresh);
  T greatest = maxOf<T>(fresh);
  if (values && values != fresh) delete values;
  values = fresh;
  lb = least;
  ub = greatest;
}

// The listed values, or the bounds as "[lb..ub] ".
template <class Handle, class T>
void displayDomain(std::ostream& os, KivArrayI* values, T lb, T ub) {
  if (values) {
    KivPrintArray(os, Handle(values));
    return;
  }
  os << "[" << lb << ".." << ub << "] ";
}

}  // namespace

// ---- KivVarDomainI ------------------------------------------------------------------------------

KivVarDomainI::~KivVarDomainI() = default;
bool KivVarDomainI::isShared() const { return false; }
bool KivVarDomainI::isIntDomain() const { return false; }
bool KivVarDomainI::isNumDomain() const { return false; }
bool KivVarDomainI::isBoolDomain() const { return false; }

void* KivVarDomainI::operator new(std::size_t size, KivEnvI* env) { return env->alloc(size); }
void KivVarDomainI::operator delete(void* p, KivEnvI* env) noexcept {
  // Only reached when a constructor throws: the memory goes back with the record's size unknown
  // here, so it is left to the environment, which releases everything when it ends.
  (void)p;
  (void)env;
}

// ---- KivNumVarDomainI ---------------------------------------------------------------------------

KivNumVarDomainI::KivNumVarDomainI(KivArrayI* values)
    : lb_(minOf<KivNum>(values)), ub_(maxOf<KivNum>(values)), values_(values) {}

KivNumVarDomainI::~KivNumVarDomainI() = default;

void KivNumVarDomainI::setLB(KivNum v) {
  if (values_) throw KivNotSupportedOperation("SetLB is not supported on a discrete floating point variable");
  lb_ = v;
}

void KivNumVarDomainI::setUB(KivNum v) {
  if (values_) throw KivNotSupportedOperation("SetUB is not supported on a discrete floating point variable");
  ub_ = v;
}

void KivNumVarDomainI::setNumValues(KivArrayI* values) { replaceValues(values_, lb_, ub_, values); }

void KivNumVarDomainI::release(KivEnvI* env) { releaseRecordWithValues(this, values_, env); }

void KivNumVarDomainI::display(std::ostream& os) const { displayDomain<KivNumArray>(os, values_, lb_, ub_); }

KivVarDomainI* KivNumVarDomainI::copy(KivEnvI* env) const {
  if (values_) return new (env) KivNumVarDomainI(copyValues(env, values_));
  return new (env) KivNumVarDomainI(lb_, ub_);
}

namespace {

// The explicit values low .. high would not fit in memory: refused before anything changes.
void checkFill(KivInt low, KivInt high) {
  if (KivExceedsFillLimit(low, high)) throw KivMemoryException("not enough memory");
}

}  // namespace

// ---- KivIntVarDomainI ---------------------------------------------------------------------------

KivIntVarDomainI::KivIntVarDomainI(KivArrayI* values, void* anyData)
    : lb_(minOf<KivInt>(values)), ub_(maxOf<KivInt>(values)), values_(values), anyData_(anyData) {}

KivIntVarDomainI::~KivIntVarDomainI() = default;

void KivIntVarDomainI::setLB(KivNum v) {
  KivInt l = KivClampToInt(std::ceil(v));
  if (values_) {
    if (l < lb_) {
      checkFill(l, lb_ - 1);
      for (KivInt k = l; k < lb_; ++k) values_->add(k);
    } else if (l > lb_) {
      for (KivInt i = values_->getSize() - 1; i >= 0; --i)
        if (values_->get<KivInt>(i) < l) values_->removeRange(i, 1);
    }
  }
  lb_ = l;
}

void KivIntVarDomainI::setUB(KivNum v) {
  KivInt u = KivClampToInt(std::floor(v));
  if (values_) {
    if (u > ub_) {
      checkFill(ub_ + 1, u);
      for (KivInt k = ub_ + 1; k <= u; ++k) values_->add(k);
    } else if (u < ub_) {
      for (KivInt i = values_->getSize() - 1; i >= 0; --i)
        if (values_->get<KivInt>(i) > u) values_->removeRange(i, 1);
    }
  }
  ub_ = u;
}

void KivIntVarDomainI::setIntValues(KivArrayI* values) { replaceValues(values_, lb_, ub_, values); }

void KivIntVarDomainI::release(KivEnvI* env) { releaseRecordWithValues(this, values_, env); }

void KivIntVarDomainI::display(std::ostream& os) const { displayDomain<KivIntArray>(os, values_, lb_, ub_); }

KivVarDomainI* KivIntVarDomainI::copy(KivEnvI* env) const {
  if (values_) return new (env) KivIntVarDomainI(copyValues(env, values_), anyData_);
  return new (env) KivIntVarDomainI(lb_, ub_, anyData_);
}

// ---- KivBoolVarDomainI --------------------------------------------------------------------------

KivBoolVarDomainI::~KivBoolVarDomainI() = default;

// Truncation toward zero; an infinite or out-of-range bound is clamped to +-(2^53-1) (a private
// Boolean record widened by setBounds may receive one).
void KivBoolVarDomainI::setLB(KivNum v) { lb_ = KivClampToInt(v); }
void KivBoolVarDomainI::setUB(KivNum v) { ub_ = KivClampToInt(v); }

void KivBoolVarDomainI::release(KivEnvI* env) { releaseRecord(this, env); }

void KivBoolVarDomainI::display(std::ostream& os) const { os << "[" << lb_ << ".." << ub_ << "] "; }

KivVarDomainI* KivBoolVarDomainI::copy(KivEnvI* env) const { return new (env) KivBoolVarDomainI(lb_, ub_); }

// ---- shared variants ----------------------------------------------------------------------------

KivNumSharedVarDomainI::~KivNumSharedVarDomainI() = default;
void KivNumSharedVarDomainI::release(KivEnvI* env) { releaseRecordWithValues(this, values_, env); }

KivIntSharedVarDomainI::~KivIntSharedVarDomainI() = default;
void KivIntSharedVarDomainI::release(KivEnvI* env) { releaseRecordWithValues(this, values_, env); }

KivBoolSharedVarDomainI::~KivBoolSharedVarDomainI() = default;
void KivBoolSharedVarDomainI::release(KivEnvI* env) { releaseRecord(this, env); }
