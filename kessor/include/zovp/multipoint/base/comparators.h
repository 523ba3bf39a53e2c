// Comparators: three-way orders of two elements (-1: a comes first, 1: b comes first, 0: a tie),
// typed over solutions, integers, numbers and handles, with inverted, value, lexicographic and
// Pareto forms. Referenced comparators and evaluators are shared, never owned.
#pragma once

#include <cstdint>

#include "kiv/exception.h"
#include "kiv/solution.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/vars/int_handles.h"

// Ranks pairs of elements through untyped pointers: the typed layer casts them and calls the
// compare of the derived class. The better, equal and worse tests are read from that answer,
// except in the classes ordered by a better-than test, where compare is built from the test
// instead. Inverses and composites hand context and cacheSet on unchanged to the comparators they
// hold. They keep plain pointers to those, as value comparators do to their evaluator, so the
// objects pointed to must outlive them and their clones.
class KivKSRAnyComparatorI : public KivKSRCacheableObjectI {
  KIV_RTTI_DECLARE(KivKSRAnyComparatorI)
public:
  explicit KivKSRAnyComparatorI(KivGenAlloc* memoryManager) : KivKSRCacheableObjectI(memoryManager) {}
  ~KivKSRAnyComparatorI() override;
  virtual int compare(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const = 0;
  // A new comparator of the reverse order on this comparator's memory manager (KivWrongUsage for a
  // static instance, which has none).
  virtual KivKSRAnyComparatorI* makeInverted() const;
  // This default rests on compare, so a compare built on a better-than test must not call it, or
  // the two would call each other without end; such a class needs a test of its own.
  virtual bool isBetterThan(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const {
    return compare(a, b, context, cacheSet) < 0;
  }
  virtual bool isEqual(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const {
    return compare(a, b, context, cacheSet) == 0;
  }
  bool isWorseThan(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const {
    return isBetterThan(b, a, context, cacheSet);
  }
  // True on a tie, and also for a pair that a Pareto order leaves undecided, since b is not better
  // than a there either.
  bool isNotWorseThan(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const {
    return !isBetterThan(b, a, context, cacheSet);
  }

protected:
  // The memory manager a new inverted comparator goes to.
  KivGenAlloc* invertedAllocator() const;
};

// The untyped reverse of a comparator; it reports the run-time type of KivKSRAnyComparatorI.
class KivKSRInvertedAnyComparatorI : public KivKSRAnyComparatorI {
public:
  KivKSRInvertedAnyComparatorI(KivGenAlloc* memoryManager, const KivKSRAnyComparatorI* inner)
      : KivKSRAnyComparatorI(memoryManager), inner_(inner) {}
  // Swapping the arguments instead of negating the answer keeps the inner comparator's own
  // treatment of special cases: the natural order of numbers gives 1 for a NaN on either side, and
  // its inverse then gives 1 too, where negation would give -1.
  int compare(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const override {
    return inner_->compare(b, a, context, cacheSet);
  }
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    return inner_->clearCache(cacheSet, element);
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivKSRInvertedAnyComparatorI(memoryManager, inner_);
  }
  const KivKSRAnyComparatorI* getInner() const { return inner_; }

private:
  const KivKSRAnyComparatorI* inner_;
};

template <class T>
class KivKSRInvertedComparatorI;

template <class T>
class KivKSRComparatorI : public KivKSRAnyComparatorI {
  KIV_KSR_TEMPLATE_RTTI(KivKSRAnyComparatorI, "KivKSRComparatorI<KivObject>")
public:
  explicit KivKSRComparatorI(KivGenAlloc* memoryManager) : KivKSRAnyComparatorI(memoryManager) {}
  using KivKSRAnyComparatorI::compare;
  using KivKSRAnyComparatorI::isBetterThan;
  using KivKSRAnyComparatorI::isEqual;
  // Copies both elements before the typed call, so a compare reached this way sees the addresses
  // of the copies, not those the caller passed. An order must therefore rest on an element's value
  // or on what its handle refers to, as the address orders below do through getImpl.
  int compare(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const override {
    T x = *static_cast<const T*>(a);
    T y = *static_cast<const T*>(b);
    return compare(x, y, context, cacheSet);
  }
  // Defining this in a derived class hides the untyped overload of the same name, which is why
  // derived classes repeat the using declaration for compare.
  virtual int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const = 0;
  KivKSRAnyComparatorI* makeInverted() const override;
  // The casts select the untyped virtual overload, so the answer comes from a derived class's
  // override where there is one, and otherwise from compare.
  bool isBetterThan(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const {
    return isBetterThan(static_cast<const void*>(&a), static_cast<const void*>(&b), context, cacheSet);
  }
  bool isEqual(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const {
    return isEqual(static_cast<const void*>(&a), static_cast<const void*>(&b), context, cacheSet);
  }
};

template <class T>
class KivKSRInvertedComparatorI : public KivKSRComparatorI<T> {
  using Typed = KivKSRComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRInvertedComparatorI<KivObject>")
public:
  KivKSRInvertedComparatorI(KivGenAlloc* memoryManager, const KivKSRComparatorI<T>* inner)
      : KivKSRComparatorI<T>(memoryManager), inner_(inner) {}
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    return inner_->compare(b, a, context, cacheSet);
  }
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    return inner_->clearCache(cacheSet, element);
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivKSRInvertedComparatorI(memoryManager, inner_);
  }
  const KivKSRComparatorI<T>* getInner() const { return inner_; }

private:
  const KivKSRComparatorI<T>* inner_;
};

template <class T>
KivKSRAnyComparatorI* KivKSRComparatorI<T>::makeInverted() const {
  KivGenAlloc* memoryManager = this->invertedAllocator();
  // Inverting an inverse does not unwrap it: the result is a second wrapper, and the two swaps
  // cancel out at each comparison.
  return new (memoryManager) KivKSRInvertedComparatorI<T>(memoryManager, this);
}

// Stateless comparators: they cache nothing and are their own clone.
template <class T>
class KivKSRUniqueComparatorI : public KivKSRComparatorI<T> {
  using Typed = KivKSRComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRUniqueComparatorI<KivObject>")
public:
  explicit KivKSRUniqueComparatorI(KivGenAlloc* memoryManager = nullptr) : KivKSRComparatorI<T>(memoryManager) {}
  // The requested memory manager is ignored and the caller gets this very object, so clone and
  // original share one lifetime: deleting one ends both.
  KivKSRClonableObjectI* makeClone(KivGenAlloc*) const override { return const_cast<KivKSRUniqueComparatorI*>(this); }
};

// The natural order of integers or numbers; a NaN on either side gives 1.
template <class T>
class KivKSRComparatorFromOperatorI : public KivKSRUniqueComparatorI<T> {
  using Unique = KivKSRUniqueComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Unique, "KivKSRComparatorFromOperatorI<KivObject>")
public:
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void*, KivKSRCacheSet*) const override {
    // Equality goes first so that the next test only has to separate less from greater: 2 and 5
    // give -1, 5 and 2 give 1, and 0.0 ties with -0.0.
    if (a == b) return 0;
    return b > a ? -1 : 1;
  }
};

// The order of the handles' implementation addresses: 0 only for one object.
template <class H>
class KivHandleComparatorI : public KivKSRUniqueComparatorI<H> {
  using Unique = KivKSRUniqueComparatorI<H>;
  KIV_KSR_TEMPLATE_RTTI(Unique, "KivHandleComparatorI<KivObject>")
public:
  using KivKSRComparatorI<H>::compare;
  int compare(const H& a, const H& b, void*, KivKSRCacheSet*) const override {
    // Compared as integers because the language leaves < on pointers to unrelated objects
    // unspecified. The order follows from where objects were allocated, so it may differ between
    // runs; two handles with a null implementation tie.
    auto x = reinterpret_cast<std::uintptr_t>(a.getImpl());
    auto y = reinterpret_cast<std::uintptr_t>(b.getImpl());
    if (x == y) return 0;
    return x < y ? -1 : 1;
  }
};

// -1 when a is better, 1 when b is, else 0.
template <class T, class Better>
int KivKSRCompareByBetter(const T& a, const T& b, Better better) {
  // Since a is asked first, a test that says yes both ways gives -1. A 0 comes after two calls and
  // covers pairs that cannot be ranked as well as equal ones.
  if (better(a, b)) return -1;
  if (better(b, a)) return 1;
  return 0;
}

// Ties a solution only with itself: the lower implementation address is better.
template <class T>
class KivKSRDefaultComparatorI : public KivKSRUniqueComparatorI<T> {
  using Unique = KivKSRUniqueComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Unique, "KivKSRDefaultComparatorI<KivObject>")
public:
  using KivKSRComparatorI<T>::compare;
  static bool lowerAddress(const T& a, const T& b) {
    return reinterpret_cast<std::uintptr_t>(a.getImpl()) < reinterpret_cast<std::uintptr_t>(b.getImpl());
  }
  int compare(const T& a, const T& b, void*, KivKSRCacheSet*) const override {
    return KivKSRCompareByBetter(a, b, &lowerAddress);
  }
};

// Declared outside the template so that one handler catches it whatever the element type is.
class KivKSRIsBetterThanUndefinedException : public KivException {
public:
  KivKSRIsBetterThanUndefinedException()
      : KivException("KivKSRIsBetterThanComparatorI<KivObject>: isBetterThan should be defined") {}
};

// Orders by its own better-than test, which derived classes define.
template <class T>
class KivKSRIsBetterThanComparatorI : public KivKSRComparatorI<T> {
  using Typed = KivKSRComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRIsBetterThanComparatorI<KivObject>")
public:
  using IsBetterThanUndefinedException = KivKSRIsBetterThanUndefinedException;
  explicit KivKSRIsBetterThanComparatorI(KivGenAlloc* memoryManager) : KivKSRComparatorI<T>(memoryManager) {}
  using KivKSRComparatorI<T>::compare;
  using KivKSRComparatorI<T>::isEqual;
  // True when a comes strictly first; here IsBetterThanUndefinedException.
  virtual bool isBetterThan(const T&, const T&, void*, KivKSRCacheSet*) const {
    // Reached when a derived class has not overridden the typed test. As compare and isEqual are
    // built on that test, they throw as well instead of reporting a tie.
    throw IsBetterThanUndefinedException();
  }
  // Sends the untyped test straight to the typed one. The inherited version would go through
  // compare, which copies the elements and asks a second time, with the arguments swapped, when
  // the first answer is no.
  bool isBetterThan(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const override {
    return isBetterThan(*static_cast<const T*>(a), *static_cast<const T*>(b), context, cacheSet);
  }
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    return KivKSRCompareByBetter(a, b, [&](const T& x, const T& y) { return isBetterThan(x, y, context, cacheSet); });
  }
  bool isEqual(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const override {
    return !isBetterThan(a, b, context, cacheSet) && !isBetterThan(b, a, context, cacheSet);
  }
};

// Orders by an evaluator's values (the evaluator is shared by clones, never owned).
template <class T>
class KivKSRValueComparatorI : public KivKSRComparatorI<T> {
  using Typed = KivKSRComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRValueComparatorI<KivObject>")
public:
  // On the evaluator's memory manager.
  explicit KivKSRValueComparatorI(const KivKSRAnyEvaluatorI* evaluator)
      : KivKSRComparatorI<T>(evaluator->getMemoryManagerImpl()), evaluator_(evaluator) {}
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    return evaluator_->clearCache(cacheSet, element);
  }
  const KivKSRAnyEvaluatorI* getEvaluator() const { return evaluator_; }

protected:
  // Takes the memory manager separately because a clone may be placed on a different one from the
  // evaluator's.
  KivKSRValueComparatorI(KivGenAlloc* memoryManager, const KivKSRAnyEvaluatorI* evaluator)
      : KivKSRComparatorI<T>(memoryManager), evaluator_(evaluator) {}
  const KivKSRAnyEvaluatorI* evaluator_;
};

// Smaller value first.
template <class T>
class KivKSRLessThanComparatorI : public KivKSRValueComparatorI<T> {
  using Value = KivKSRValueComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Value, "KivKSRLessThanComparatorI<KivObject>")
public:
  explicit KivKSRLessThanComparatorI(const KivKSRAnyEvaluatorI* evaluator) : KivKSRValueComparatorI<T>(evaluator) {}
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    return this->evaluator_->compareValues(&a, &b, context, cacheSet);
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivKSRLessThanComparatorI(memoryManager, this->evaluator_);
  }

private:
  KivKSRLessThanComparatorI(KivGenAlloc* memoryManager, const KivKSRAnyEvaluatorI* evaluator)
      : KivKSRValueComparatorI<T>(memoryManager, evaluator) {}
};

// Larger value first (b is evaluated before a).
template <class T>
class KivKSRGreaterThanComparatorI : public KivKSRValueComparatorI<T> {
  using Value = KivKSRValueComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Value, "KivKSRGreaterThanComparatorI<KivObject>")
public:
  explicit KivKSRGreaterThanComparatorI(const KivKSRAnyEvaluatorI* evaluator) : KivKSRValueComparatorI<T>(evaluator) {}
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    // Passing b first turns the smaller-first order round: with values 3 for a and 8 for b, the
    // evaluator compares 8 with 3 and gives 1, so b comes first.
    return this->evaluator_->compareValues(&b, &a, context, cacheSet);
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    return new (memoryManager) KivKSRGreaterThanComparatorI(memoryManager, this->evaluator_);
  }

private:
  KivKSRGreaterThanComparatorI(KivGenAlloc* memoryManager, const KivKSRAnyEvaluatorI* evaluator)
      : KivKSRValueComparatorI<T>(memoryManager, evaluator) {}
};

// Appends every element of `from` to `to`, each read through the range-tested access.
template <class T>
void KivKSRAddAll(KivKSRDoublingArray<T>& to, KivKSRDoublingArray<T>& from) {
  // The two arrays must be different: the size is read again on each pass, so an array added to
  // itself would keep growing and the loop would not end.
  for (std::int64_t i = 0; i < from.getSize(); ++i) to.add(from[i]);
}

// A list of member comparators (shared, not owned) on the comparator's memory manager.
template <class T>
class KivKSRCompositeComparatorI : public KivKSRComparatorI<T> {
  using Typed = KivKSRComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivKSRCompositeComparatorI<KivObject>")
public:
  explicit KivKSRCompositeComparatorI(KivGenAlloc* memoryManager)
      : KivKSRComparatorI<T>(memoryManager), members_(memoryManager) {}
  ~KivKSRCompositeComparatorI() override { members_.release(); }
  // The member is untyped but receives pointers to T, so it must be a comparator of T elements,
  // and not null, since it is called without a test. The order of adding is the order of priority
  // in the lexicographic form.
  void add(const KivKSRAnyComparatorI* member) { members_.add(member); }
  std::int64_t getSize() const { return members_.getSize(); }
  const KivKSRAnyComparatorI* getMember(std::int64_t i) const { return members_[i]; }
  // Every member, in order; true when one of them answered true.
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    bool any = false;
    // The call stands to the left of ||, so it runs even when any is already true; the other way
    // round, the first true answer would leave later members uncleared.
    for (std::int64_t i = 0; i < members_.getSize(); ++i) any = members_[i]->clearCache(cacheSet, element) || any;
    return any;
  }

protected:
  // Mutable because const methods pass the list to KivKSRAddAll, which takes non-const references.
  mutable KivKSRDoublingArray<const KivKSRAnyComparatorI*> members_;
};

// The first member that does not tie decides; later members are not asked.
template <class T>
class KivKSRLexicographicComparatorI : public KivKSRCompositeComparatorI<T> {
  using Composite = KivKSRCompositeComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Composite, "KivKSRLexicographicComparatorI<KivObject>")
public:
  explicit KivKSRLexicographicComparatorI(KivGenAlloc* memoryManager) : KivKSRCompositeComparatorI<T>(memoryManager) {}
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    // Members answering 0, 1 and -1 give 1, and the third is not called. The deciding answer is
    // returned as it is.
    for (std::int64_t i = 0; i < this->members_.getSize(); ++i)
      if (int r = this->members_[i]->compare(&a, &b, context, cacheSet)) return r;
    // Also the answer for an empty list, under which every pair ties.
    return 0;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    auto* clone = new (memoryManager) KivKSRLexicographicComparatorI(memoryManager);
    // The clone gets its own list of the same member pointers, so a later add to one does not show
    // in the other.
    KivKSRAddAll(clone->members_, this->members_);
    return clone;
  }
};

// Dominance over all members (every member is asked): 1 when some prefer b and none a, -1 the other
// way round, else 0.
template <class T>
class KivKSRParetoComparatorI : public KivKSRCompositeComparatorI<T> {
  using Composite = KivKSRCompositeComparatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Composite, "KivKSRParetoComparatorI<KivObject>")
public:
  explicit KivKSRParetoComparatorI(KivGenAlloc* memoryManager) : KivKSRCompositeComparatorI<T>(memoryManager) {}
  using KivKSRComparatorI<T>::compare;
  int compare(const T& a, const T& b, void* context, KivKSRCacheSet* cacheSet) const override {
    // Answers -1, 0 and -1 count as 2 negative and 0 positive, so the result is -1; answers -1 and
    // 1 count as 1 and 1, so it is 0.
    std::int64_t negative = 0, positive = 0;
    for (std::int64_t i = 0; i < this->members_.getSize(); ++i) {
      int r = this->members_[i]->compare(&a, &b, context, cacheSet);
      negative += r < 0;
      positive += r > 0;
    }
    if (positive > 0 && negative == 0) return 1;
    if (negative > 0 && positive == 0) return -1;
    // Zero covers members in conflict as well as full agreement, so isEqual can be true for
    // elements that differ, and ties do not chain. With smaller values first, (1, 5) ties with (3,
    // 3) and (3, 3) with (2, 6), yet (1, 5) beats (2, 6).
    return 0;
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    auto* clone = new (memoryManager) KivKSRParetoComparatorI(memoryManager);
    KivKSRAddAll(clone->members_, this->members_);
    return clone;
  }
};

// The static instances.
extern KivKSRComparatorFromOperatorI<long long> KivKSRIntOrderComparator;
extern KivKSRComparatorFromOperatorI<double> KivKSRNumOrderComparator;
extern KivKSRDefaultComparatorI<KivSolution> KivKSRDefaultSolutionIdentityComparator;

// The type of the reference parameter fixes the element type. The pointer handed out is to a
// static instance, so the caller must not delete it.
class KivKSRDefaultComparator {
public:
  // The static comparator that ties a solution only with itself.
  static void get(const KivKSRComparatorI<KivSolution>*& result) { result = &KivKSRDefaultSolutionIdentityComparator; }
};
