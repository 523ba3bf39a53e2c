// Integer set variables: a set of integers drawn from a fixed universe, kept as the values that must
// belong to it (required) and those that may (possible), with an integer cardinality variable kept
// consistent with both; its own event handler, delta chains and delta iterators.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/vars/float_expr.h"

class ZovKSRIntSetI;
class ZovKSRIntVarI;
struct ZovDeltaCell;
class ZovKSRIntSetVarI;

class ZovKSRIntSetVarEventHandlerI : public ZovKSREventHandlerI {
public:
  ZovKSRIntSetVarEventHandlerI(ZovManagerI* manager, ZovKSRIntSetVarI* var);
  void processEvents() override;
  // After a failure: nothing pending, the delta chains given back.
  void clearEvents() override;
  void display(std::ostream& os) const override;
  ZovKSRIntSetVarI* getVar() const { return var_; }
  ZovDemonList& getDomainDemons() { return domainDemons_; }
  ZovDemonList& getValueDemons() { return valueDemons_; }

private:
  ZovKSRIntSetVarI* var_;
  ZovDemonList domainDemons_;
  ZovDemonList valueDemons_;
};

class ZovKSRIntSetVarI : public ZovRecomputeExprI {
public:
  // The universe is the set of the n values; nothing is required at first and the cardinality
  // variable spans [0, number of distinct values].
  ZovKSRIntSetVarI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values, const char* name = nullptr);

  void display(std::ostream& os) const override;
  bool isActive() const override { return handler_ != nullptr; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntSetVarI>(); }

  // Narrows the cardinality to [required size, possible size] and fixes the set when one of its
  // ends is met.
  virtual void propagateCardinality();
  // Kind 1: the values added to the required set; otherwise the single values removed.
  virtual ZovDeltaCell* getDelta(int kind) const;
  // Kind 1: none; otherwise the removed ranges, each as two cells (first value, then last value).
  virtual ZovDeltaCell* getRangeDelta(int kind) const;
  virtual void makeEventHandler();
  // v must belong to the value (fails when v is not possible).
  virtual void addRequired(std::int64_t v);
  virtual void clearDeltas();

  // v may not belong to the value (fails when v is required).
  void removePossible(std::int64_t v);
  void removePossibleRange(std::int64_t a, std::int64_t b);
  bool isRequired(std::int64_t v) const;
  bool isPossible(std::int64_t v) const;
  bool isBound() const;
  ZovKSRIntVarI* getCardinality() const { return cardinality_; }
  ZovKSRIntSetI* getPossible() const { return possible_; }
  ZovKSRIntSetI* getRequired() const { return required_; }
  ZovKSRIntSetI* getUniverse() const { return universe_; }
  ZovKSRIntSetVarEventHandlerI* getEventHandler() const { return handler_; }
  // Demons woken by every change of the sets (nothing once bound), and when the value is fixed.
  void whenDomain(ZovKSRDemonI* demon);
  void whenValue(ZovKSRDemonI* demon);
  const char* getName() const { return name_ ? name_->name : nullptr; }
  void setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }

private:
  enum Chain { AddedChain, RemovedChain, RangeChain };
  // A change of the sets made while the handler is not running: recorded, handler queued.
  bool handlerRunning() const;
  void prepend(Chain chain, std::int64_t a, std::int64_t b);
  // Records v, removed by the cardinality, merging it with the latest removal when they neighbour
  // in the universe's order.
  void recordCompacted(std::int64_t v);
  // Positions in the universe: the first value >= a and the last value <= b.
  std::int64_t firstPositionFrom(std::int64_t a) const;
  std::int64_t lastPositionUpTo(std::int64_t b) const;
  void failHere();

  ZovKSRObjectName* name_;
  ZovKSRIntSetVarEventHandlerI* handler_;
  std::int64_t universeMin_;
  std::int64_t universeMax_;
  ZovKSRIntSetI* universe_;
  ZovKSRIntSetI* possible_;
  ZovKSRIntSetI* required_;
  ZovKSRIntVarI* cardinality_;
  ZovDeltaCell* chains_[3];
  // The manager's failure stamp when the chains were started.
  std::uint64_t chainsFailStamp_;
};

// Links the cardinality when the variable is made while the manager collects its first constraints.
class ZovKSRIntSetVarCardinalityCtI : public ZovKSRConstraintI {
public:
  explicit ZovKSRIntSetVarCardinalityCtI(ZovKSRIntSetVarI* var);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRIntSetVarI* var_;
};

// Runs the cardinality propagation of its set variable on range events of the cardinality.
class ZovKSRCardTouchDemonI : public ZovKSRDemonI {
public:
  explicit ZovKSRCardTouchDemonI(ZovKSRIntSetVarI* var);
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovKSRIntSetVarI* var_;
};

// Iterators over the changes a set variable's demons are told of; built only while its handler
// runs (error 43 otherwise). The possible-iterator yields the single removed values, then each
// value of every removed range in the universe's order; the required-iterator the added values.
class ZovKSRIntDeltaPossibleIterator {
public:
  explicit ZovKSRIntDeltaPossibleIterator(const ZovKSRIntSetVarI* var);
  bool next(std::int64_t& v);

private:
  const ZovKSRIntSetVarI* var_;
  ZovDeltaCell* single_;
  ZovDeltaCell* range_;
  std::int64_t position_;
  std::int64_t last_;
};

class ZovKSRIntDeltaRequiredIterator {
public:
  explicit ZovKSRIntDeltaRequiredIterator(const ZovKSRIntSetVarI* var);
  bool next(std::int64_t& v);

private:
  ZovDeltaCell* cell_;
};
