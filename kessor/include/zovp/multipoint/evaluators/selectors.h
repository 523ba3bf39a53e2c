// Selectors: one element of a collection, chosen uniformly, by roulette wheel on evaluator weights,
// or by a tournament whose size is evaluated on the collection at each selection. Each walks its
// collection twice through a visitor: a counting pass, the draws, and a pass that finds the choice.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "kiv/exception.h"
#include "kiv/types.h"
#include "zovp/kernel/visitors.h"
#include "zovp/multipoint/base/comparators.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/pool_processors.h"

// The start-up default visitor of a collection type.
template <class T, class C>
const KivKSRVisitorI<T, C>* KivKSRDefaultVisitorOf();
// The constructor of the visiting selectors names this function even when a visitor is passed in,
// so each pair of element and collection types used with them needs a definition, normally a
// specialization like these two.
template <>
inline const KivKSRVisitorI<KivSolution, KivKSRSolutionPool>*
KivKSRDefaultVisitorOf<KivSolution, KivKSRSolutionPool>() {
  return getDefaultSolutionPoolVisitor();
}
template <>
inline const KivKSRVisitorI<KivKSRPoolProc, KivKSRPoolProcArray>*
KivKSRDefaultVisitorOf<KivKSRPoolProc, KivKSRPoolProcArray>() {
  return getDefaultPoolProcArrayVisitor();
}

template <class T, class C>
class KivSelectorI : public KivKSRAnySelectorI {
  KIV_KSR_TEMPLATE_RTTI(KivKSRAnySelectorI, "KivSelectorI<KivObject,KivCollection>")
public:
  explicit KivSelectorI(KivGenAlloc* memoryManager) : KivKSRAnySelectorI(memoryManager) {}
  // The untyped entry point, which forwards to the typed overload. The casts are unchecked, so
  // result must point to a T and collection to a C.
  bool select(void* result, const void* collection, void* context, KivKSRCacheSet* cacheSet) const override {
    return select(*static_cast<T*>(result), *static_cast<const C*>(collection), context, cacheSet);
  }
  // True with the choice in result; false (result untouched) for an empty collection.
  virtual bool select(T& result, const C& collection, void* context, KivKSRCacheSet* cacheSet) const = 0;
};

// The shared part of the three rules: the visitor (the default one when none is given).
template <class T, class C>
class KivKSRVisitingSelectorI : public KivSelectorI<T, C> {
public:
  KivKSRVisitingSelectorI(KivGenAlloc* memoryManager, const KivKSRVisitorI<T, C>* visitor)
      : KivSelectorI<T, C>(memoryManager), visitor_(visitor ? visitor : KivKSRDefaultVisitorOf<T, C>()) {
    // Reached with null only when neither the caller nor the default supplies a visitor. Past this
    // point visitor_ is never null, which is why the select methods use it without a test.
    if (!visitor_) throw KivKSRUndefinedVisitorException();
  }
  // Selectors keep no cache.
  bool clearCache(KivKSRCacheSet*, const void*) const override { return false; }
  const KivKSRVisitorI<T, C>* getVisitor() const { return visitor_; }

protected:
  // Held as a plain pointer and handed on to clones, so it must outlive the selector and its
  // clones.
  const KivKSRVisitorI<T, C>* visitor_;
};

template <class T, class C>
class KivRandomSelectorI : public KivKSRVisitingSelectorI<T, C> {
public:
  KivRandomSelectorI(KivGenAlloc* memoryManager, const KivKSRVisitorI<T, C>* visitor)
      : KivKSRVisitingSelectorI<T, C>(memoryManager, visitor) {}
  // One driver serves both passes. With target at KivIntMax the first pass just counts; with a
  // drawn target the second copies the element at that position. For five elements and a draw of
  // 2, positions 0, 1 and 2 are visited, position becomes 3 and needsMore turns false.
  class Driver : public KivKSRAnyVisitorDriver {
  public:
    bool apply(void* element, void*, void*) override {
      if (position == target) chosen = *static_cast<T*>(element);
      ++position;
      return true;
    }
    bool needsMore() override { return position <= target; }
    std::int64_t position = 0;
    std::int64_t target = KivIntMax;
    T chosen{};
  };
  using KivSelectorI<T, C>::select;
  bool select(T& result, const C& collection, void*, KivKSRCacheSet*) const override {
    Driver driver;
    this->visitor_->visit(&driver, collection);
    if (driver.position == 0) return false;
    driver.target = KivKSRRandomInt(this->memoryManager_, driver.position);
    // Without this reset the second pass would go on from the count, never meet target, and yield
    // the default-constructed chosen.
    driver.position = 0;
    this->visitor_->visit(&driver, collection);
    result = driver.chosen;
    return true;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivRandomSelectorI(memoryManager, this->visitor_);
  }
};

template <class T, class C>
class KivRouletteWheelSelectorI : public KivKSRVisitingSelectorI<T, C> {
public:
  KivRouletteWheelSelectorI(KivGenAlloc* memoryManager, const KivKSREvaluatorI<T>* weights,
                            const KivKSRVisitorI<T, C>* visitor)
      : KivKSRVisitingSelectorI<T, C>(memoryManager, visitor), weights_(weights) {}
  // The first pass totals the weights, as no finite sum exceeds the infinite target. The second
  // picks the first element whose running sum passes the target. Weights 1, 3 and 4 total 8; a
  // draw of 0.25 gives target 2, and the running sums 1 and 4 choose the second element.
  class Driver : public KivKSRAnyVisitorDriver {
  public:
    Driver(const KivRouletteWheelSelectorI* selector, const C* collection)
        : selector(selector), collection(collection) {}
    bool apply(void* element, void*, void*) override {
      const T& e = *static_cast<T*>(element);
      double w = selector->weights_->evaluate(e, const_cast<C*>(collection), nullptr);
      // A negative weight would let the running sum fall, and an element's share of the wheel
      // would no longer match its weight.
      if (w < 0) throw KivKSRIIM::RawException("KivRouletteWheelSelector: negative evaluations are illegal");
      ++count;
      sum += w;
      // The comparison is strict so that a target of 0 passes over leading elements of weight 0.
      if (sum > target) {
        chosen = e;
        // Minus infinity keeps later finite weights from lifting the sum above the target again,
        // so the first choice stands.
        sum = -std::numeric_limits<double>::infinity();
      }
      return true;
    }
    // Still true after the choice, because sum is then minus infinity; the remaining elements are
    // visited and weighed too.
    bool needsMore() override { return target >= sum; }
    const KivRouletteWheelSelectorI* selector;
    const C* collection;
    std::int64_t count = 0;
    double target = std::numeric_limits<double>::infinity();
    double sum = 0.0;
    T chosen{};
  };
  using KivSelectorI<T, C>::select;
  bool select(T& result, const C& collection, void*, KivKSRCacheSet*) const override {
    Driver driver(this, &collection);
    this->visitor_->visit(&driver, collection);
    if (driver.count == 0) return false;
    // With a zero total the target would be 0 and no running sum could exceed it, so nothing would
    // be chosen.
    if (driver.sum == 0.0) throw KivKSRIIM::RawException("KivRouletteWheelSelector: all evaluations are zero");
    driver.target = KivKSRRandomFloat(this->memoryManager_) * driver.sum;
    driver.count = 0;
    driver.sum = 0.0;
    this->visitor_->visit(&driver, collection);
    result = driver.chosen;
    return true;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivRouletteWheelSelectorI(memoryManager, weights_, this->visitor_);
  }

private:
  const KivKSREvaluatorI<T>* weights_;
};

template <class T, class C>
class KivDynamicTournamentSelectorI : public KivKSRVisitingSelectorI<T, C> {
public:
  KivDynamicTournamentSelectorI(KivGenAlloc* memoryManager, const KivKSREvaluatorI<C>* size,
                                const KivKSRComparatorI<T>* comparator, const KivKSRVisitorI<T, C>* visitor)
      : KivKSRVisitingSelectorI<T, C>(memoryManager, visitor), size_(size), comparator_(comparator) {}
  // While draws[0] is negative the driver only counts. Afterwards it compares the drawn elements
  // in visiting order and keeps the best; ties go to the earlier draw. With draws 3, 0, 3, element
  // 0 has draw index 1 and element 3 has index 0, so element 3 wins a tie.
  class Driver : public KivKSRAnyVisitorDriver {
  public:
    Driver(const KivDynamicTournamentSelectorI* selector, const C* collection, std::int64_t* draws, std::int64_t k)
        : selector(selector), collection(collection), draws(draws), size(k) {}
    bool apply(void* element, void*, void*) override {
      const std::int64_t i = position++;
      if (draws[0] < 0) return true;
      std::int64_t j = 0;
      while (j < size && draws[j] != i) ++j;
      // Not drawn. A position drawn several times stops at its first index and competes once.
      if (j == size) return true;
      const T& e = *static_cast<T*>(element);
      void* context = const_cast<C*>(collection);
      const KivKSRComparatorI<T>* c = selector->comparator_;
      // The bestDraw test must come first: until an element is taken, best is only a default value
      // and must not reach the comparator.
      if (bestDraw < 0 || c->isBetterThan(&e, &best, context, nullptr) ||
          (!c->isWorseThan(&e, &best, context, nullptr) && j < bestDraw)) {
        best = e;
        bestDraw = j;
      }
      return true;
    }
    bool needsMore() override { return position <= highest; }
    const KivDynamicTournamentSelectorI* selector;
    const C* collection;
    std::int64_t position = 0;
    T best{};
    std::int64_t bestDraw = -1;
    std::int64_t highest = KivIntMax;
    std::int64_t* draws;
    std::int64_t size;
  };
  using KivSelectorI<T, C>::select;
  bool select(T& result, const C& collection, void*, KivKSRCacheSet*) const override {
    double evaluated = size_->evaluate(collection, nullptr, nullptr);
    // Fractions are cut off, so 2.9 gives 2; values below 1 and NaN give 1. The cap keeps the cast
    // within the 64-bit range, even for infinity.
    std::int64_t k = evaluated >= 1.0 ? static_cast<std::int64_t>(std::min(evaluated, 9.0e15)) : 1;
    if (static_cast<std::uint64_t>(k) > std::numeric_limits<std::size_t>::max() / sizeof(std::int64_t))
      throw KivMemoryException();
    const std::size_t bytes = static_cast<std::size_t>(k) * sizeof(std::int64_t);
    auto* draws = static_cast<std::int64_t*>(this->memoryManager_->alloc(bytes));
    // Set up right after the allocation because the empty return and exceptions from the visits
    // also leave the method.
    KivKSROwningGuard guard([&] { this->memoryManager_->free(draws, bytes); });
    // Marks the counting pass, so it must be written before the first visit.
    draws[0] = -1;
    Driver driver(this, &collection, draws, k);
    this->visitor_->visit(&driver, collection);
    const std::int64_t n = driver.position;
    if (n == 0) return false;
    // Replaces KivIntMax so that the maximum of the draws can be built and the second pass can end
    // after the last drawn position.
    driver.highest = -1;
    for (std::int64_t j = 0; j < k; ++j) {
      // Draws are independent, so positions may repeat and k may exceed n.
      draws[j] = KivKSRRandomInt(this->memoryManager_, n);
      driver.highest = std::max(driver.highest, draws[j]);
    }
    driver.position = 0;
    this->visitor_->visit(&driver, collection);
    result = driver.best;
    return true;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivDynamicTournamentSelectorI(memoryManager, size_, comparator_, this->visitor_);
  }

private:
  // Evaluated on the whole collection, unlike the comparator, which sees single elements.
  const KivKSREvaluatorI<C>* size_;
  const KivKSRComparatorI<T>* comparator_;
};
