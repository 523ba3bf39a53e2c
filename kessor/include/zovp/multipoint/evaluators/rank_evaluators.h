// Values that come from an element's place among others: the quick rank of an array range under a
// comparator, the explicit evaluator whose values are stored in a table, the multiple evaluator
// that fills its table for a whole collection, and the rank evaluator of solution pools.
#pragma once

#include <cstdint>
#include <cstring>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "zovp/multipoint/base/comparators.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"

class KivKSRQuickSortException : public KivException {
public:
  KivKSRQuickSortException() : KivException("KivQuickRankArrayI: comparator is not stable") {}
};

// Ranks elements[first .. last] into ranks at the same positions: the worst tie class 1, each
// strictly better class the next integer. A range of one element writes nothing.
void KivQuickRankArrayI(const KivHandleArray<void*>& elements, const KivKSRAnyComparatorI* comparator,
                        std::int64_t first, std::int64_t last, const KivIntArray& ranks, KivKSRCacheSet* cacheSet);

template <class T>
class KivKSRExplicitEvaluatorI : public KivKSREvaluatorI<T> {
  using Typed = KivKSREvaluatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRExplicitEvaluatorI<KivObject>")
public:
  struct Entry {
    T element;
    double value;
  };
  explicit KivKSRExplicitEvaluatorI(KivGenAlloc* memoryManager) : KivKSREvaluatorI<T>(memoryManager) {
    KivKSRDefaultComparator::get(lookup_);
  }
  ~KivKSRExplicitEvaluatorI() override {
    if (entries_) this->memoryManager_->free(entries_, static_cast<std::size_t>(capacity_) * sizeof(Entry));
  }
  // The first entry the lookup comparator ties with the element, or -1.
  std::int64_t find(const T& element) const {
    for (std::int64_t i = 0; i < count_; ++i)
      if (lookup_->compare(entries_[i].element, element, nullptr, nullptr) == 0) return i;
    return -1;
  }
  void setEvaluation(const T& element, double value) {
    std::int64_t n = find(element);
    if (n < 0) {
      if (count_ == capacity_) grow();
      n = count_;
      this->memoryManager_->saveInt(&count_);
      ++count_;
    }
    entries_[n] = Entry{element, value};
  }
  void addAll(const KivKSRExplicitEvaluatorI& other) {
    for (std::int64_t i = 0; i < other.count_; ++i) setEvaluation(other.entries_[i].element, other.entries_[i].value);
  }
  using KivKSREvaluatorI<T>::compute;
  // The stored value; KivKSRIIM::RawException when there is none.
  double compute(const T& element, void*, KivKSRCacheSet*) const override {
    std::int64_t n = find(element);
    if (n < 0) throw KivKSRIIM::RawException("KivKSRExplicitEvaluator::getEvaluation - object not found");
    return entries_[n].value;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    auto* clone = new (memoryManager) KivKSRExplicitEvaluatorI(memoryManager);
    clone->addAll(*this);
    return clone;
  }
  std::int64_t getCount() const { return count_; }
  std::int64_t getCapacity() const { return capacity_; }
  // Forgets every value (the storage stays); the count change is announced to the memory manager.
  void forgetAll() {
    this->memoryManager_->saveInt(&count_);
    count_ = 0;
  }

private:
  void grow() {
    KivInt capacity = capacity_ == 0 ? 1 : 2 * capacity_;
    auto* entries =
        static_cast<Entry*>(this->memoryManager_->alloc(static_cast<std::size_t>(capacity) * sizeof(Entry)));
    if (count_) std::memcpy(static_cast<void*>(entries), entries_, static_cast<std::size_t>(count_) * sizeof(Entry));
    if (entries_) this->memoryManager_->free(entries_, static_cast<std::size_t>(capacity_) * sizeof(Entry));
    this->memoryManager_->saveInt(&capacity_);
    this->memoryManager_->savePointer(&entries_);
    capacity_ = capacity;
    entries_ = entries;
  }

  const KivKSRComparatorI<KivSolution>* lookup_ = nullptr;
  KivInt count_ = 0;
  KivInt capacity_ = 0;
  Entry* entries_ = nullptr;
};

template <class T, class A>
class KivMultipleEvaluatorI : public KivKSRExplicitEvaluatorI<T> {
  using Explicit = KivKSRExplicitEvaluatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Explicit, "KivMultipleEvaluatorI<KivObject,KivContainer>")
public:
  explicit KivMultipleEvaluatorI(KivGenAlloc* memoryManager) : KivKSRExplicitEvaluatorI<T>(memoryManager) {}
  // Computes and stores the value of every element of the collection.
  virtual void evaluateAll(const A& collection) = 0;
};

// The rank of each solution of a pool under a comparator (the best the highest).
class KivKSRRankEvaluatorI : public KivMultipleEvaluatorI<KivSolution, KivKSRSolutionPool> {
  using Multiple = KivMultipleEvaluatorI<KivSolution, KivKSRSolutionPool>;
  KIV_RTTI_DECLARE(KivKSRRankEvaluatorI)
public:
  KivKSRRankEvaluatorI(KivGenAlloc* memoryManager, const KivKSRComparatorI<KivSolution>* ranking)
      : Multiple(memoryManager), ranking_(ranking) {}
  ~KivKSRRankEvaluatorI() override;
  void evaluateAll(const KivKSRSolutionPool& pool) override;
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override;
  const KivKSRComparatorI<KivSolution>* getRankingComparator() const { return ranking_; }

private:
  const KivKSRComparatorI<KivSolution>* ranking_;
};

class KivKSRRankEvaluator {
public:
  // On the environment's memory manager.
  static KivKSRRankEvaluatorI* create(const KivEnv& env, const KivKSRComparatorI<KivSolution>* ranking);
};
