// The domain integer variable: two bound words, a store made at the first hole, and an event handler
// that keeps the per-propagation change record and wakes four demon lists.
#pragma once

#include <cstdint>

#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/domain_store.h"
#include "zovp/vars/int_var.h"

// Integer domains are held as two bounds plus an optional store of holes, while a paired handler
// records what the current propagation took away. Membership, size and interval queries combine
// the bounds with the store, and old-bound queries combine the bounds with the handler's move
// counts. The delta and hole iterators walk the handler's cell list and read those same counts, so
// what they yield is meaningful only while that record stands. The variable and its handler point
// at each other, and the indexer turns values of a domain into indexes counted from a base.
class ZovDomainIntVarI;

class ZovDomainIntVarEventHandlerI final : public ZovKSREventHandlerI {
public:
  ZovDomainIntVarEventHandlerI(ZovManagerI* manager, ZovDomainIntVarI* var);
  void processEvents() override;
  void clearEvents() override;
  std::int64_t getSize() const override;
  void display(std::ostream& os) const override;
  void recordRemoval(std::int64_t a, std::int64_t b) override;
  // Nobody listens to holes: no delta, no push.
  bool watchesHoles() const;
  bool hasListeners(bool fixed) const;
  void addDelta(std::int64_t a, std::int64_t b);

  ZovDomainIntVarI* var;
  std::uint64_t minStampCell;
  std::uint64_t maxStampCell;
  // How far the minimum has risen in the current record, which getOldMin subtracts: with min_ at 7
  // and 4 moves, the old minimum was 3. A bound change that is not counted here makes the old
  // bounds and the delta wrong.
  std::int64_t minMoves;
  std::int64_t maxMoves;
  ZovDemonList valueDemons;
  ZovDemonList rangeDemons;
  ZovDemonList domainDemons;
  ZovDemonList urgentDemons;
  void* callbacks;
  // List of inclusive value ranges taken out as holes; null when there are none, and both
  // iterators then skip their hole part.
  ZovDeltaCell* deltaHead;
  ZovDeltaCell* deltaTail;
  std::int64_t sizeBefore;
};

class ZovDomainIntVarI final : public ZovKSRIntVarI {
public:
  ZovDomainIntVarI(ZovManagerI* manager, std::int64_t min, std::int64_t max, const char* name = nullptr);
  // Domain of the listed values (at least one).
  ZovDomainIntVarI(ZovManagerI* manager, ZovIntValues values, const char* name = nullptr);

  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovDomainIntVarI>(); }
  void display(std::ostream& os) const override;
  bool isFixed() const override { return min_ == max_; }
  std::int64_t getValue() const override;
  // The store's counter must also drop when a bound moves, or this size and isInterval would count
  // values already cut off.
  std::int64_t getSize() const override { return store_ ? store_->getSize() : ZovIntervalSize(min_, max_); }
  std::int64_t getMin() const override { return min_; }
  std::int64_t getMax() const override { return max_; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t b) override;

  bool isProcessing() const override { return (handler_->getState() & ZovKSREventHandlerI::Processing) != 0; }
  bool ownsDomain() const override { return true; }
  // A store may outlive its last hole: {1, 2, 4} has size 3 against a span of 4, but once the
  // maximum falls to 2 the size 2 equals the span and the domain is an interval again.
  bool isInterval() const override { return !store_ || store_->getSize() == max_ - min_ + 1; }
  // The bounds are tested first because a bound move leaves the cut values in the store: after {1,
  // 2, 4} loses 1 through its minimum, only v >= min_ rejects 1.
  bool isInDomain(std::int64_t v) const override { return v >= min_ && v <= max_ && (!store_ || store_->isIn(v)); }
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  std::int64_t getSizeBefore() const override { return handler_->sizeBefore; }
  std::int64_t getOldMin() const override { return min_ - handler_->minMoves; }
  std::int64_t getOldMax() const override { return max_ + handler_->maxMoves; }
  std::int64_t getPreviousMin() const override { return getOldMin(); }
  std::int64_t getPreviousMax() const override { return getOldMax(); }
  std::int64_t getMinDelta() const override { return handler_->minMoves; }
  std::int64_t getMaxDelta() const override { return handler_->maxMoves; }
  bool isInDelta(std::int64_t v) const override;
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t b) override;
  void whenValue(ZovKSRDemonI* demon) override;
  void whenRange(ZovKSRDemonI* demon) override;
  void whenDomain(ZovKSRDemonI* demon) override;
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  bool isIdle() const override { return (handler_->getState() & 3) == 0; }
  // Knows about holes only: without a store it is true for every v, so a caller has to compare v
  // with getOldMin and getOldMax itself.
  bool wasInDomain(std::int64_t v) const override { return !store_ || store_->wasIn(v); }
  void addCallback(const ZovCallbackEntry& entry) override;
  bool hasCallback(const ZovCallbackEntry& entry) const override;
  void removeCallback(const ZovCallbackEntry& entry) override;
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override;
  void releaseCallbacks() override;

  // The watch told of the variable's readers: its subscribers and the holes made in its domain.
  void setReadWatch(ZovReadWatchI* watch) { readWatch_ = watch; }
  const ZovReadWatchI* getReadWatch() const { return readWatch_; }
  // Replaces the store (trailed).
  void setStore(ZovAbstractIntDomainI* store);
  ZovAbstractIntDomainI* getStore() const { return store_; }
  ZovDomainIntVarEventHandlerI* getHandler() const { return handler_; }
  // The next value of the store above v, or v + 1 without a store or outside the store's universe
  // (a store made after a bound moved does not cover the values cut off before).
  std::int64_t nextStoreValue(std::int64_t v) const {
    // The upper test is strict because the store has nothing above its last value. With a universe
    // of 5 to 20, v = 2 gives 3, v = 4 gives 5, and v = 20 gives 21.
    return store_ && v >= store_->getMinPossible() && v < store_->getMaxPossible() ? store_->getNextHigher(v) : v + 1;
  }

private:
  friend class ZovDomainIntVarEventHandlerI;
  void start(const char* name);
  void noteSizeBefore();
  void reportRange(std::int64_t up, std::int64_t down);
  void deferBounds(std::int64_t a, std::int64_t b);
  void recordHole(std::int64_t v);
  ZovAbstractIntDomainI* makeStore();
  // Keeps the given sorted, distinct values of [lo, hi] (lo and hi among them) as a fresh store.
  void buildStore(std::int64_t n, const std::int64_t* values);
  template <class Member>
  void keepOnly(Member member);
  void noteRead() const {
    if (readWatch_) readWatch_->noteRead(this);
  }

  std::int64_t min_;
  std::int64_t max_;
  // Null while every value between the bounds is present.
  ZovAbstractIntDomainI* store_;
  ZovDomainIntVarEventHandlerI* handler_;
  // Assigned directly by setReadWatch and not trailed, so backtracking does not restore an earlier
  // watch.
  ZovReadWatchI* readWatch_ = nullptr;
};

// Indexer of a domain: through a sparse store, else v - base.
class ZovDomainIntVarIndexerI : public ZovDomainIndexerI {
public:
  ZovDomainIntVarIndexerI(const ZovAbstractIntDomainI* store, std::int64_t min, std::int64_t max);
  std::int64_t getValue(std::int64_t i) const override { return store_ ? store_->getValue(base_ + i) : base_ + i; }
  // With a sparse store, base_ is a position: for values 2, 5, 9, 14 and base_ 1, value 9 is at
  // position 2 and gets index 1. Without one, base_ is a value, so base_ 10 gives 13 the index 3.
  // No range check is made; 8 would give -2.
  std::int64_t getIndex(std::int64_t v) const override { return (store_ ? store_->getIndex(v) : v) - base_; }
  std::int64_t getSize() const override { return size_; }

private:
  const ZovAbstractIntDomainI* store_;
  std::int64_t base_;
  std::int64_t size_;
};

// The delta of a domain variable mapped through f: holes first, then values cut below, then above.
template <class Map>
class ZovDomainDeltaIterator : public ZovDeltaIteratorI {
public:
  ZovDomainDeltaIterator(const ZovDomainIntVarI* var, Map map)
      : var_(var),
        cell_(var->getHandler()->deltaHead),
        oldMax_(var->getOldMax()),
        position_(var->getOldMin()),
        map_(map),
        cellValue_(cell_ ? cell_->min : 0) {}
  bool next(std::int64_t& v) override {
    if (cell_) {
      v = map_(cellValue_);
      // The end is tested before stepping, so the value never runs past the cell, even for one
      // ending at the largest integer.
      if (cellValue_ == cell_->max) {
        cell_ = cell_->next;
        if (cell_) cellValue_ = cell_->min;
      } else {
        ++cellValue_;
      }
      return true;
    }
    // Holes were already given from the cells, so this walk steps through the store to avoid
    // reporting them twice.
    if (position_ < var_->getMin()) {
      v = map_(position_);
      position_ = var_->nextStoreValue(position_);
      return true;
    }
    // Jumps over the values still between the bounds. With the old range 1 to 10 and the present
    // one 4 to 8, the calls give 1, 2, 3, then p starts at 8 and gives 9 and 10, and the next call
    // stops at oldMax_.
    std::int64_t p = position_ > var_->getMax() ? position_ : var_->getMax();
    if (p >= oldMax_) return false;
    p = var_->nextStoreValue(p);
    position_ = p;
    v = map_(p);
    return true;
  }
  bool nextRange(std::int64_t& a, std::int64_t& b) override {
    // Gives the rest of the cell from cellValue_, so after next returned 5 from cell 5 to 8 the
    // range is 6 to 8. Other maps may reorder or spread values, so they go through the base
    // version.
    if (cell_ && Map::Identity) {
      a = cellValue_;
      b = cell_->max;
      cell_ = cell_->next;
      if (cell_) cellValue_ = cell_->min;
      return true;
    }
    return ZovDeltaIteratorI::nextRange(a, b);
  }

private:
  const ZovDomainIntVarI* var_;
  // Must stay declared before cellValue_, whose initialiser reads it.
  ZovDeltaCell* cell_;
  std::int64_t oldMax_;
  std::int64_t position_;
  Map map_;
  std::int64_t cellValue_;
};

// The holes of the current propagation mapped through f.
template <class Map>
class ZovDomainHoleIterator : public ZovDeltaIteratorI {
public:
  ZovDomainHoleIterator(const ZovDomainIntVarI* var, Map map)
      : cell_(var->getHandler()->deltaHead), map_(map), cellValue_(cell_ ? cell_->min : 0) {}
  bool next(std::int64_t& v) override {
    // Ends with the cells: values lost to a bound move are not reported here, unlike in the delta
    // iterator.
    if (!cell_) return false;
    v = map_(cellValue_);
    if (cellValue_ == cell_->max) {
      cell_ = cell_->next;
      if (cell_) cellValue_ = cell_->min;
    } else {
      ++cellValue_;
    }
    return true;
  }
  bool nextRange(std::int64_t& a, std::int64_t& b) override {
    if (cell_ && Map::Identity) {
      a = cellValue_;
      b = cell_->max;
      cell_ = cell_->next;
      if (cell_) cellValue_ = cell_->min;
      return true;
    }
    return ZovDeltaIteratorI::nextRange(a, b);
  }

private:
  ZovDeltaCell* cell_;
  Map map_;
  std::int64_t cellValue_;
};

struct ZovIdentityMap {
  // The iterators require this constant from a map. One that changes values must set it to false,
  // or nextRange would hand out unmapped bounds.
  static constexpr bool Identity = true;
  std::int64_t operator()(std::int64_t v) const { return v; }
};
