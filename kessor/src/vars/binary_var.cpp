/*
 * Implements the two-valued integer variable and the integer constant. The variable's whole domain
 * is one number: 0 or 1 when fixed, 2 while both are possible. Domain changes reduce to fixing a
 * value, doing nothing or failing; fix() saves the old state for backtracking and queues the
 * handler, whose processEvents() then runs the demons and callbacks. The constant has no state to
 * change, so its operations only test whether its value survives.
 */
#include "zovp/vars/binary_var.h"

#include <new>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/vars/int_set.h"

ZovBinaryVarEventHandlerI::ZovBinaryVarEventHandlerI(ZovManagerI* manager, ZovBinaryVarI* var)
    : ZovKSREventHandlerI(manager, var), callbacks(nullptr) {
  demons.init();
  dropHooks(EndsPropagation | ClearsEvents);
}

void ZovBinaryVarEventHandlerI::processEvents() {
  // The processing mark is up while demons and callbacks run; the mask at the end takes it off and
  // keeps the touched mark only if it is still set by then.
  state_ = Touched | Processing;
  runDemons(demons, manager_->getQueue()->getStamp());
  if (callbacks) ZovCallbackList::fire(manager_, callbacks);
  state_ &= Touched;
}

std::int64_t ZovBinaryVarEventHandlerI::getSize() const { return static_cast<ZovBinaryVarI*>(expr_)->getSize(); }

ZovBinaryVarI::ZovBinaryVarI(ZovManagerI* manager, const char* name)
    : ZovKSRIntVarI(manager), value_(2), handler_(manager, this) {
  if (name) setName(name);
  manager->bumpRevCounter();
}

void ZovBinaryVarI::display(std::ostream& os) const {
  if (getName()) os << getName();
  if (value_ == 2)
    os << "[0..1]";
  else
    os << "[" << value_ << "]";
}

// Expects 0 or 1. A value already held costs nothing and wakes nobody, and the opposite value
// fails. The code counts on fail() not returning: otherwise the lines below would overwrite a
// fixed value.
void ZovBinaryVarI::fix(std::int64_t v) {
  if (value_ == v) return;
  if (value_ != 2) manager_->fail();
  // Saved before the write, so that backtracking reopens the variable.
  manager_->saveValue(&value_);
  value_ = v;
  // Queued after the change, so that the demons find the new value.
  manager_->getQueue()->pushHandlerOnce(&handler_);
}

void ZovBinaryVarI::setValue(std::int64_t v) {
  if (v != 0 && v != 1) manager_->fail();
  fix(v);
}

// A bound of 0 or less excludes nothing; 1 leaves only 1, and more leaves nothing. setMax()
// mirrors this.
void ZovBinaryVarI::setMin(std::int64_t v) {
  if (v == 1)
    setTrue();
  else if (v > 1)
    manager_->fail();
}

void ZovBinaryVarI::setMax(std::int64_t v) {
  if (v == 0)
    setFalse();
  else if (v < 0)
    manager_->fail();
}

// [1, 5] fixes 1, [-3, 0] fixes 0, and [-3, 5] changes nothing. [2, 3], [-4, -1] and an empty
// range fail.
void ZovBinaryVarI::setRange(std::int64_t a, std::int64_t b) {
  if (a == 1) {
    if (b < 1) manager_->fail();
    setTrue();
  } else if (b == 0) {
    if (a > 0) manager_->fail();
    setFalse();
  } else if (a > 1 || b < 0 || b < a) {
    manager_->fail();
  }
}

void ZovBinaryVarI::removeValue(std::int64_t v) {
  if (v == 0)
    setTrue();
  else if (v == 1)
    setFalse();
}

// An empty range removes nothing. [1, 4] leaves 0, [-2, 0] leaves 1, [2, 5] misses the domain, and
// a range over both 0 and 1 fails.
void ZovBinaryVarI::removeRange(std::int64_t a, std::int64_t b) {
  if (b < a) return;
  if (a <= 0 && b >= 1) manager_->fail();
  if (a == 1)
    setFalse();
  else if (b == 0)
    setTrue();
}

void ZovBinaryVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) removeValue(values[i]);
}

void ZovBinaryVarI::removeValues(const ZovKSRIntSetI* set) {
  bool zero = set->containsValue(0), one = set->containsValue(1);
  // Tested first, so that a set holding both values fails without fixing either.
  if (zero && one) manager_->fail();
  if (zero) setTrue();
  if (one) setFalse();
}

// The arguments tell which values may stay. Both leave the domain as it is, and neither is a
// failure.
void ZovBinaryVarI::keep(bool zero, bool one) {
  if (zero && one) return;
  if (zero)
    setFalse();
  else if (one)
    setTrue();
  else
    manager_->fail();
}

void ZovBinaryVarI::setDomain(const std::int64_t* values, std::int64_t n) {
  bool zero = false, one = false;
  // Stops once both values are seen, since the rest cannot matter. An empty array finds neither,
  // and keep() fails.
  for (std::int64_t i = 0; i < n && !(zero && one); ++i) {
    zero = zero || values[i] == 0;
    one = one || values[i] == 1;
  }
  keep(zero, one);
}

void ZovBinaryVarI::setDomain(const ZovKSRIntSetI* set) { keep(set->containsValue(0), set->containsValue(1)); }

void ZovBinaryVarI::setDomain(const ZovKSRIntVarI* e) { keep(e->isInDomain(0), e->isInDomain(1)); }

// Returns v itself when no greater value exists. Open: -5 gives 0, 0 gives 1, 1 gives 1. Fixed to
// 1, both -5 and 0 give 1.
std::int64_t ZovBinaryVarI::getNextValue(std::int64_t v) const {
  if (v > 0) return v;
  if (value_ == 2) return v == 0 ? 1 : 0;
  return value_ > v ? value_ : v;
}

// The mirror case: open, 5 gives 1 and 1 gives 0; with no smaller value the result is v.
std::int64_t ZovBinaryVarI::getPreviousValue(std::int64_t v) const {
  if (v <= 0) return v;
  if (value_ == 2) return v > 1 ? 1 : 0;
  return value_ < v ? value_ : v;
}

void ZovBinaryVarI::attach(ZovKSRDemonI* demon) {
  handler_.demons.add(manager_, demon);
  handler_.rewindDemon(demon);
  if (ZovQueueMonitorI* l = manager_->getPropagationListener()) l->onDemonAttached(demon);
}

ZovDomainIndexerI* ZovBinaryVarI::makeIndexer() const {
  if (value_ == 2) return manager_->make<ZovBinaryVarIndexerI>(0, 1, 0, 1);
  if (value_ == 1) return manager_->make<ZovBinaryVarIndexerI>(1, 2, 2, 0);
  return manager_->make<ZovBinaryVarIndexerI>(0, 2, 0, 2);
}

ZovDeltaIteratorI* ZovBinaryVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  // Passes the value that has left the domain, 0 when fixed to 1 and 1 when fixed to 0, or -1
  // while open. The iterator is built in the caller's memory, which must be large enough.
  return new (memory) ZovBinaryVarIDeltaIterator(value_ == 2 ? -1 : 1 - value_);
}

ZovDeltaIteratorI* ZovBinaryVarI::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  // No integer lies between 0 and 1, so there can be no hole.
  return new (memory) ZovEmptyDeltaIterator();
}

void ZovBinaryVarI::addCallback(const ZovCallbackEntry& entry) {
  // The list belongs to the handler, which fires it after the demons.
  ZovCallbackList::add(manager_, handler_.callbacks, entry);
}
bool ZovBinaryVarI::hasCallback(const ZovCallbackEntry& entry) const {
  return ZovCallbackList::contains(handler_.callbacks, entry);
}
void ZovBinaryVarI::removeCallback(const ZovCallbackEntry& entry) {
  ZovCallbackList::remove(manager_, handler_.callbacks, entry);
}
void ZovBinaryVarI::removeCallbackIfPresent(const ZovCallbackEntry& entry) {
  ZovCallbackList::removeIfPresent(manager_, handler_.callbacks, entry);
}
void ZovBinaryVarI::releaseCallbacks() { ZovCallbackList::release(manager_, handler_.callbacks); }

// ---------------------------------------------------------------------------------------------
// Constants

ZovKSRIntConstI::ZovKSRIntConstI(ZovManagerI* manager, std::int64_t value, const char* name)
    : ZovKSRIntVarI(manager), value_(value) {
  if (name) setName(name);
}

void ZovKSRIntConstI::check(bool fails) const {
  if (fails) manager_->fail();
}

void ZovKSRIntConstI::display(std::ostream& os) const {
  if (getName()) os << getName();
  os << "[";
  ZovPrintIntBound(os, value_);
  os << "]";
}

// Succeeds if the value is listed; an empty array therefore fails.
void ZovKSRIntConstI::setDomain(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (values[i] == value_) return;
  manager_->fail();
}

void ZovKSRIntConstI::setDomain(const ZovKSRIntSetI* set) { check(!set->containsValue(value_)); }

void ZovKSRIntConstI::removeValues(const std::int64_t* values, std::int64_t n) {
  // One match is a failure, since the constant has no other value to fall back on; an empty array
  // changes nothing.
  for (std::int64_t i = 0; i < n; ++i) check(values[i] == value_);
}

void ZovKSRIntConstI::removeValues(const ZovKSRIntSetI* set) { check(set->containsValue(value_)); }

ZovDomainIndexerI* ZovKSRIntConstI::makeIndexer() const { return manager_->make<ZovIntConstIndexerI>(value_); }

ZovDeltaIteratorI* ZovKSRIntConstI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  // A constant never loses a value, so there is no delta to walk.
  return new (memory) ZovEmptyDeltaIterator();
}
