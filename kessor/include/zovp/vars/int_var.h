// Integer variables: the variable interface (events, deltas, holes, domain updates), the iterators
// over removed values, the indexers of domains, and the base of computed integer expressions.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_expr.h"

class ZovKSRIntSetI;

// A list of values given to a maker.
struct ZovIntValues {
  const std::int64_t* values;
  std::int64_t n;
};

// Iterator over removed values; built in memory given by the caller.
class ZovDeltaIteratorI {
public:
  // Bytes that one iterator may take in caller memory (a wrapping iterator puts its inner one after).
  static constexpr std::int64_t Slot = 64;
  virtual ~ZovDeltaIteratorI();
  virtual bool next(std::int64_t& v) = 0;
  // The next value as a range of one.
  virtual bool nextRange(std::int64_t& a, std::int64_t& b);
};

class ZovEmptyDeltaIterator : public ZovDeltaIteratorI {
public:
  bool next(std::int64_t&) override { return false; }
};

// Yields one value once; -1 yields nothing.
class ZovBinaryVarIDeltaIterator : public ZovDeltaIteratorI {
public:
  explicit ZovBinaryVarIDeltaIterator(std::int64_t value) : value_(value) {}
  bool next(std::int64_t& v) override {
    if (value_ == -1) return false;
    v = value_;
    value_ = -1;
    return true;
  }

private:
  std::int64_t value_;
};

// Positions of the values of a domain.
class ZovDomainIndexerI {
public:
  virtual std::int64_t getValue(std::int64_t index) const = 0;
  virtual std::int64_t getIndex(std::int64_t value) const = 0;
  virtual std::int64_t getSize() const = 0;
  virtual ~ZovDomainIndexerI();
};

// Index of v is v - min.
class ZovKSRRangeIndexerI : public ZovDomainIndexerI {
public:
  ZovKSRRangeIndexerI(std::int64_t min, std::int64_t max) : min_(min), max_(max) {}
  std::int64_t getValue(std::int64_t i) const override { return min_ + i; }
  std::int64_t getIndex(std::int64_t v) const override { return v - min_; }
  std::int64_t getSize() const override { return max_ - min_ + 1; }

private:
  std::int64_t min_;
  std::int64_t max_;
};

// An integer variable: an integer expression with a domain that may have holes, with events.
class ZovKSRIntVarI : public ZovKSRIntExpI {
public:
  explicit ZovKSRIntVarI(ZovManagerI* manager) : ZovKSRIntExpI(manager), statIndex_(-1) {}
  bool isVar() const override { return true; }
  bool isActive() const override { return true; }
  ZovKSRIntVarI* getIntVar() override { return this; }
  // Outside edit mode the variable's whenRange; in edit mode the attachment waits for posting.
  void whenEvent(ZovKSRDemonI* demon) override;

  virtual bool isProcessing() const = 0;
  // True for the variables that own a domain (domain and 0-1 variables).
  virtual bool ownsDomain() const { return false; }
  virtual bool isInterval() const = 0;
  virtual bool isInDomain(std::int64_t v) const = 0;
  // The smallest value above v (largest below v), or v itself when there is none.
  virtual std::int64_t getNextValue(std::int64_t v) const = 0;
  virtual std::int64_t getPreviousValue(std::int64_t v) const = 0;
  // Size at the first change of the current propagation.
  virtual std::int64_t getSizeBefore() const = 0;
  // Bounds before the changes that the handler has not yet processed.
  virtual std::int64_t getOldMin() const = 0;
  virtual std::int64_t getOldMax() const = 0;
  virtual std::int64_t getPreviousMin() const = 0;
  virtual std::int64_t getPreviousMax() const = 0;
  virtual std::int64_t getMinDelta() const = 0;
  virtual std::int64_t getMaxDelta() const = 0;
  // Removed by the changes that the handler has not yet processed.
  virtual bool isInDelta(std::int64_t v) const = 0;
  virtual void setDomain(const std::int64_t* values, std::int64_t n) = 0;
  virtual void setDomain(const ZovKSRIntSetI* set) = 0;
  virtual void setDomain(const ZovKSRIntVarI* e) = 0;
  virtual void removeValues(const std::int64_t* values, std::int64_t n) = 0;
  virtual void removeValues(const ZovKSRIntSetI* set) = 0;
  virtual void removeValue(std::int64_t v) = 0;
  virtual void removeRange(std::int64_t a, std::int64_t b) = 0;
  virtual void whenValue(ZovKSRDemonI* demon) = 0;
  virtual void whenRange(ZovKSRDemonI* demon) = 0;
  virtual void whenDomain(ZovKSRDemonI* demon) = 0;
  // On the manager heap.
  virtual ZovDomainIndexerI* makeIndexer() const = 0;
  // Built in caller memory (null memory gives null) of getIteratorSlots() x ZovDeltaIteratorI::Slot
  // bytes: a view that wraps its variable's iterator puts it one slot further on.
  virtual ZovDeltaIteratorI* makeDeltaIterator(void* memory) const = 0;
  virtual ZovDeltaIteratorI* makeHoleIterator(void* memory) const = 0;
  virtual std::int64_t getIteratorSlots() const { return 1; }
  virtual bool isIdle() const = 0;
  virtual bool wasInDomain(std::int64_t) const { return false; }
  // The variable's callback list (views share the viewed variable's).
  virtual void addCallback(const ZovCallbackEntry& entry) = 0;
  virtual bool hasCallback(const ZovCallbackEntry& entry) const = 0;
  virtual void removeCallback(const ZovCallbackEntry& entry) = 0;
  virtual void removeCallbackIfPresent(const ZovCallbackEntry& entry) = 0;
  virtual void releaseCallbacks() = 0;

  std::int64_t getStatIndex() const { return statIndex_; }
  void setStatIndex(std::int64_t index) { statIndex_ = index; }

protected:
  std::int64_t statIndex_;
};

// Iterator handle over a variable's delta or holes, with room for a chain of views.
class ZovKSRIntVarDeltaIterator {
public:
  enum Kind { Delta, Holes };
  explicit ZovKSRIntVarDeltaIterator(const ZovKSRIntVarI* var, Kind kind = Delta);
  ZovKSRIntVarDeltaIterator(const ZovKSRIntVarDeltaIterator&) = delete;
  ZovKSRIntVarDeltaIterator& operator=(const ZovKSRIntVarDeltaIterator&) = delete;
  ~ZovKSRIntVarDeltaIterator();
  bool next(std::int64_t& v) { return iterator_->next(v); }
  bool nextRange(std::int64_t& a, std::int64_t& b) { return iterator_->nextRange(a, b); }

private:
  alignas(16) unsigned char memory_[1024];
  ZovDeltaIteratorI* iterator_;
};

// On whose behalf the expressions and variables subscribed to on this thread are read. Outside any
// scope a constraint reads them. The objective's criteria read them under an objective scope:
// their bound narrows a criterion, which rules out no value of an operand that the operand's
// bounds keep. The link of an expression to its variable reads the expression under a link scope
// of that variable: the link copies the expression's bounds, so that the expression is read where
// the variable is.
class ZovReadingScope {
public:
  enum Kind { Objective, Link };
  // A link scope of var, or an objective scope (var null).
  ZovReadingScope(Kind kind, const ZovKSRIntVarI* var);
  ~ZovReadingScope();
  ZovReadingScope(const ZovReadingScope&) = delete;
  ZovReadingScope& operator=(const ZovReadingScope&) = delete;
  // Whether the objective reads, and the variable whose link reads (null outside a link scope).
  static bool isObjectiveReading();
  static const ZovKSRIntVarI* getLinkedVar();

private:
  bool objective_;
  const ZovKSRIntVarI* var_;
};

// Told when a variable it watches is read: subscribed to, or given a hole in its domain.
class ZovReadWatchI {
public:
  virtual void noteRead(const ZovKSRIntVarI* var) = 0;

protected:
  ~ZovReadWatchI() = default;
};

// Waits for the end of edit mode to attach a demon to a variable's range events, on behalf of the
// reader the demon was made for (the objective's demons keep their scope).
class ZovAwakenIntVarI : public ZovKSRConstraintI {
public:
  ZovAwakenIntVarI(ZovKSRIntVarI* var, ZovKSRDemonI* demon)
      : ZovKSRConstraintI(var->getManager()),
        var_(var),
        demon_(demon),
        objective_(ZovReadingScope::isObjectiveReading()) {}
  void post() override;
  void propagate() override { demon_->propagate(); }

private:
  ZovKSRIntVarI* var_;
  ZovKSRDemonI* demon_;
  bool objective_;
};

// Base of integer expressions computed from others: bounds-only defaults and the variable made on
// demand.
class ZovRealIntExpI : public ZovKSRIntExpI {
public:
  explicit ZovRealIntExpI(ZovManagerI* manager) : ZovKSRIntExpI(manager), intVar_(nullptr) {}
  bool isVar() const override { return false; }
  // A computed value at an end of the range may stand for one beyond it, which has no
  // representation: such an expression is not fixed, and its variable checks it.
  bool isFixed() const override { return getMin() == getMax() && ZovIsInsideRange(getMin()); }
  std::int64_t getValue() const override;
  std::int64_t getSize() const override { return ZovIntervalSize(getMin(), getMax()); }
  void setValue(std::int64_t v) override { setRange(v, v); }
  void setMin(std::int64_t v) override { setRange(v, getMax()); }
  void setMax(std::int64_t v) override { setRange(getMin(), v); }
  // The cached variable, else makeIntVar stored reversibly.
  ZovKSRIntVarI* getIntVar() override;
  ZovKSRIntVarI* getIntVarIfMade() const { return intVar_; }
  // A domain variable [min, max] named like the expression and linked to it (a domain variable
  // with the expression's read watch, when it has one).
  virtual ZovKSRIntVarI* makeIntVar();
  // The watch told of the readers of the expression's domain variable; null: none.
  virtual ZovReadWatchI* getVarReadWatch() { return nullptr; }

protected:
  ZovKSRIntVarI* intVar_;
};

// Keeps a variable equal to an expression (touch and awaken demons).
void ZovLinkExprToVar(ZovKSRIntExpI* expr, ZovKSRIntVarI* var);

// Floor and ceiling of square roots, exact in the engine range.
std::int64_t ZovIntSqrtFloor(std::int64_t n);
std::int64_t ZovIntSqrtCeil(std::int64_t n);
