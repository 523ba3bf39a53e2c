// Evaluators that do not read the evolutionary model: arithmetic on other evaluators, constants, the
// size of a pool, a random pick among values, look-ups in raw arrays and evaluation through an
// index translator; the translators; and the goal that refreshes a multiple evaluator in search.
#pragma once

#include <cstdint>

#include "kiv/array_handles.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/evaluators/rank_evaluators.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/cp.h"

// Two operands (the right one may be null) and a constant; neither computes anything itself.
template <class T>
class KivOperatorEvaluatorI : public KivKSREvaluatorI<T> {
  using Typed = KivKSREvaluatorI<T>;
  // The name is one literal for every T, so instantiations for solvers, pools and solutions all
  // carry the same run-time name.
  KIV_KSR_TEMPLATE_RTTI(Typed, "KivOperatorEvaluatorI<KivObject>")
public:
  // On the left operand's memory manager.
  KivOperatorEvaluatorI(const KivKSREvaluatorI<T>* left, const KivKSREvaluatorI<T>* right, double constant)
      : KivKSREvaluatorI<T>(left->getMemoryManagerImpl()), left_(left), right_(right), constant_(constant) {}
  // Passing a null right operand is what selects the constant: the derived classes test right_,
  // not the constant's value.
  KivOperatorEvaluatorI(const KivKSREvaluatorI<T>* left, double constant)
      : KivOperatorEvaluatorI(left, nullptr, constant) {}
  // The 0.0 is only a filler that is ignored while right is non-null. A null right passed here
  // selects it as the operand, so a product would come out as left * 0.0.
  KivOperatorEvaluatorI(const KivKSREvaluatorI<T>* left, const KivKSREvaluatorI<T>* right)
      : KivOperatorEvaluatorI(left, right, 0.0) {}
  // Passed to the operands; true when one of them answers true.
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    // The left answer is taken first and combined last on purpose. With `left ||
    // right_->clearCache(...)` a true from the left would short-circuit the call and leave the
    // right operand's cache uncleared. Left true and right false gives true, with both operands
    // cleared.
    bool left = left_->clearCache(cacheSet, element);
    return right_ ? right_->clearCache(cacheSet, element) || left : left;
  }

protected:
  // The operands are held as plain pointers and followed at each evaluation, so they must outlive
  // this object. The left one must not be null: the constructor already reads its memory manager.
  const KivKSREvaluatorI<T>* left_;
  const KivKSREvaluatorI<T>* right_;
  // Read by the derived classes only when right_ is null.
  double constant_;
};

// Product of the left operand with the right one, or with the constant when there is no right
// operand.
template <class T>
class KivMultEvaluatorI : public KivOperatorEvaluatorI<T> {
  using Operator = KivOperatorEvaluatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Operator, "KivMultEvaluatorI<KivObject>")
public:
  using KivOperatorEvaluatorI<T>::KivOperatorEvaluatorI;
  using KivKSREvaluatorI<T>::compute;
  double compute(const T& e, void* context, KivKSRCacheSet* cacheSet) const override {
    // Operands go through evaluate with the caller's context and cache set, left before right. The
    // order counts when an operand has a side effect, such as drawing from a random generator.
    double left = this->left_->evaluate(e, context, cacheSet);
    // Left 3 and right 4 give 12; left 3 with no right operand and constant 0.5 gives 1.5. A left
    // value of 0 does not skip the evaluation of the right operand.
    return this->right_ ? left * this->right_->evaluate(e, context, cacheSet) : left * this->constant_;
  }
};

// Quotient with three forms: left / right, constant / left and left / constant. Division is not
// symmetric, so the constant forms need a flag that the product does without.
template <class T>
class KivDivEvaluatorI : public KivOperatorEvaluatorI<T> {
  using Operator = KivOperatorEvaluatorI<T>;
  KIV_KSR_TEMPLATE_RTTI(Operator, "KivDivEvaluatorI<KivObject>")
public:
  // constantIsNumerator matters only when right is null. The base constructors are not inherited
  // here, so a caller with a constant must state the direction.
  KivDivEvaluatorI(const KivKSREvaluatorI<T>* left, const KivKSREvaluatorI<T>* right, double constant,
                   bool constantIsNumerator)
      : KivOperatorEvaluatorI<T>(left, right, constant), constantIsNumerator_(constantIsNumerator ? 1 : 0) {}
  using KivKSREvaluatorI<T>::compute;
  double compute(const T& e, void* context, KivKSRCacheSet* cacheSet) const override {
    double left = this->left_->evaluate(e, context, cacheSet);
    // A right operand wins over both the constant and the flag. The divisor is not tested: in IEEE
    // arithmetic 1 / 0 yields infinity and 0 / 0 not-a-number, which is passed on to the caller.
    if (this->right_) return left / this->right_->evaluate(e, context, cacheSet);
    // With constant 6 and left value 2, the flag set gives 6 / 2 = 3, the flag clear gives 2 / 6,
    // about 0.33.
    return constantIsNumerator_ ? this->constant_ / left : left / this->constant_;
  }

private:
  KivInt constantIsNumerator_;
};

// A shallow copy on the given memory manager (referenced objects shared).
template <class Derived, class Base>
class KivKSRCopiedEvaluatorI : public Base {
public:
  using Base::Base;
  // The cast holds only if Derived is the object's most derived class. A class derived further
  // that inherits this method would be cloned as Derived and lose its own members.
  KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const override {
    auto* copy = new (memoryManager) Derived(static_cast<const Derived&>(*this));
    // The copy constructor also copies the source's memory manager pointer, so without this step
    // the clone would name the manager of the original instead of the one it was allocated on.
    copy->rebind(memoryManager);
    return copy;
  }
  // Changes the recorded manager only; the object's storage does not move, so the argument must be
  // the manager that the object really lies on.
  void rebind(KivGenAlloc* memoryManager) { this->memoryManager_ = memoryManager; }
};

class KivConstantSolverEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivConstantSolverEvaluatorI, KivKSREvaluatorI<KivCP>> {
  KIV_RTTI_DECLARE(KivConstantSolverEvaluatorI)
public:
  KivConstantSolverEvaluatorI(KivGenAlloc* memoryManager, double constant)
      : KivKSRCopiedEvaluatorI(memoryManager), constant_(constant) {}
  using KivKSREvaluatorI<KivCP>::compute;
  double compute(const KivCP&, void*, KivKSRCacheSet*) const override { return constant_; }

private:
  double constant_;
};

// The pool counterpart of the constant above. Evaluators are typed by their element, so a constant
// that is to be combined with pool evaluators needs this class.
class KivConstantSolutionPoolEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivConstantSolutionPoolEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>> {
  KIV_RTTI_DECLARE(KivConstantSolutionPoolEvaluatorI)
public:
  KivConstantSolutionPoolEvaluatorI(KivGenAlloc* memoryManager, double constant)
      : KivKSRCopiedEvaluatorI(memoryManager), constant_(constant) {}
  using KivKSREvaluatorI<KivKSRSolutionPool>::compute;
  double compute(const KivKSRSolutionPool&, void*, KivKSRCacheSet*) const override { return constant_; }

private:
  double constant_;
};

class KivSolutionPoolSizeEvaluatorI
    : public KivKSRCopiedEvaluatorI<KivSolutionPoolSizeEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>> {
  KIV_RTTI_DECLARE(KivSolutionPoolSizeEvaluatorI)
public:
  explicit KivSolutionPoolSizeEvaluatorI(KivGenAlloc* memoryManager) : KivKSRCopiedEvaluatorI(memoryManager) {}
  using KivKSREvaluatorI<KivKSRSolutionPool>::compute;
  double compute(const KivKSRSolutionPool& pool, void*, KivKSRCacheSet*) const override {
    // The size is asked of the pool at each computation and not kept here, so a computation after
    // the pool has grown sees the new size.
    return static_cast<double>(pool.getSize());
  }
};

// One of the values, drawn with the solver's generator.
class KivEvaluateRandomElementI : public KivKSRCopiedEvaluatorI<KivEvaluateRandomElementI, KivKSREvaluatorI<KivCP>> {
  KIV_RTTI_DECLARE(KivEvaluateRandomElementI)
public:
  KivEvaluateRandomElementI(KivGenAlloc* memoryManager, const KivNumArray& values)
      : KivKSRCopiedEvaluatorI(memoryManager), values_(values) {}
  using KivKSREvaluatorI<KivCP>::compute;
  // The result depends on a draw, so two computations on the same solver may differ. A caller that
  // needs the same number twice must keep the first one.
  double compute(const KivCP& solver, void*, KivKSRCacheSet*) const override;

private:
  KivNumArray values_;
};

// array[index] of raw arrays kept alive by their creator (the index is not tested).
class ZovKSRIntArrayEvaluatorI : public KivKSRCopiedEvaluatorI<ZovKSRIntArrayEvaluatorI, KivKSREvaluatorI<long long>> {
  KIV_RTTI_DECLARE(ZovKSRIntArrayEvaluatorI)
public:
  // Only the pointer is kept, and clones copy that pointer, so the array must outlive the clones
  // as well.
  ZovKSRIntArrayEvaluatorI(KivGenAlloc* memoryManager, const std::int64_t* values)
      : KivKSRCopiedEvaluatorI(memoryManager), values_(values) {}
  using KivKSREvaluatorI<long long>::compute;
  double compute(const long long& index, void*, KivKSRCacheSet*) const override {
    // For values {5, 7, 9}, index 2 gives 9.0; valid indices run from 0 to the array's length less
    // one. The conversion to double is exact for magnitudes up to 2^53 and may round beyond that.
    return static_cast<double>(values_[index]);
  }

private:
  const std::int64_t* values_;
};

// Same lifetime and index rules as the integer version, but the values are already doubles and are
// returned without conversion.
class ZovKSRFloatArrayEvaluatorI
    : public KivKSRCopiedEvaluatorI<ZovKSRFloatArrayEvaluatorI, KivKSREvaluatorI<long long>> {
  KIV_RTTI_DECLARE(ZovKSRFloatArrayEvaluatorI)
public:
  ZovKSRFloatArrayEvaluatorI(KivGenAlloc* memoryManager, const double* values)
      : KivKSRCopiedEvaluatorI(memoryManager), values_(values) {}
  using KivKSREvaluatorI<long long>::compute;
  double compute(const long long& index, void*, KivKSRCacheSet*) const override { return values_[index]; }

private:
  const double* values_;
};

// The crowding distance kept in a solution's evolutionary data (KivKSRIIM::RawException for a
// solution without such data).
class ZovKSRCrowdingDistanceEvaluatorI
    : public KivKSRCopiedEvaluatorI<ZovKSRCrowdingDistanceEvaluatorI, KivKSREvaluatorI<KivSolution>> {
  KIV_RTTI_DECLARE(ZovKSRCrowdingDistanceEvaluatorI)
public:
  explicit ZovKSRCrowdingDistanceEvaluatorI(KivGenAlloc* memoryManager) : KivKSRCopiedEvaluatorI(memoryManager) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& solution, void*, KivKSRCacheSet*) const override;
};

// An element of one type from an element of another (no clone, no cache).
class KivKSRAnyTranslatorI : public KivRttiMemoryManagerObjectI {
public:
  explicit KivKSRAnyTranslatorI(KivGenAlloc* memoryManager) : KivRttiMemoryManagerObjectI(memoryManager) {}
  ~KivKSRAnyTranslatorI() override;
  // The untyped entry point: nothing here checks that the pointers match the translator's element
  // types, so the caller must know them.
  virtual void translate(void* output, const void* input, void* context) const = 0;
};

template <class Out, class In>
class KivKSRTranslatorI : public KivKSRAnyTranslatorI {
  // The parent given is KivRttiMemoryManagerObjectI, since the direct base KivKSRAnyTranslatorI
  // declares no run-time type of its own.
  KIV_KSR_TEMPLATE_RTTI(KivRttiMemoryManagerObjectI, "KivKSRTranslatorI<KivObjectOut,KivObjectIn>")
public:
  explicit KivKSRTranslatorI(KivGenAlloc* memoryManager) : KivKSRAnyTranslatorI(memoryManager) {}
  // Bridges to the typed overload, chosen by its two arguments. The result is assigned, not
  // constructed in place, so output must point to an already constructed Out, not to raw storage.
  void translate(void* output, const void* input, void* context) const override {
    *static_cast<Out*>(output) = translate(*static_cast<const In*>(input), context);
  }
  // The form that concrete translators implement. Overriding it hides the three-argument overload
  // under C++ name lookup, so a subclass that wants both visible needs a using declaration.
  virtual Out translate(const In& input, void* context) const = 0;
};

// The solution at a position of a pool (not range-tested).
class KivIndexingTranslatorI : public KivKSRTranslatorI<KivSolution, long long> {
  using Typed = KivKSRTranslatorI<KivSolution, long long>;
  KIV_RTTI_DECLARE(KivIndexingTranslatorI)
public:
  KivIndexingTranslatorI(KivGenAlloc* memoryManager, const KivKSRSolutionPool& pool)
      : Typed(memoryManager), pool_(pool) {}
  using Typed::translate;
  // For a pool of three solutions the valid indices are 0, 1 and 2. The context plays no part.
  KivSolution translate(const long long& index, void*) const override { return pool_[index]; }

private:
  KivKSRSolutionPool pool_;
};

// The inner evaluator's value of the translated element.
class KivKSRTransEvaluatorI : public KivKSRCopiedEvaluatorI<KivKSRTransEvaluatorI, KivKSREvaluatorI<long long>> {
  KIV_RTTI_DECLARE(KivKSRTransEvaluatorI)
public:
  // On the inner evaluator's memory manager.
  KivKSRTransEvaluatorI(const KivKSRTranslatorI<KivSolution, long long>* translator,
                        const KivKSREvaluatorI<KivSolution>* inner)
      : KivKSRCopiedEvaluatorI(inner->getMemoryManagerImpl()), translator_(translator), inner_(inner) {}
  using KivKSREvaluatorI<long long>::compute;
  double compute(const long long& index, void* context, KivKSRCacheSet* cacheSet) const override {
    // Index 2 with an indexing translator becomes the solution at position 2 of its pool, and the
    // inner evaluator's value of that solution is the result. The same context reaches both steps.
    return inner_->evaluate(translator_->translate(index, context), context, cacheSet);
  }
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override {
    return inner_->clearCache(cacheSet, element);
  }
  const KivKSRTranslatorI<KivSolution, long long>* getTranslator() const { return translator_; }
  const KivKSREvaluatorI<KivSolution>* getInner() const { return inner_; }

private:
  // Clones are shallow and share these two pointers, so translator and inner evaluator must
  // outlive the clones too.
  const KivKSRTranslatorI<KivSolution, long long>* translator_;
  const KivKSREvaluatorI<KivSolution>* inner_;
};

// Makers: each object on the memory manager given (or of its first operand).
struct KivMultEvaluator {
  // Both operands are pool evaluators, so a fixed factor is passed as a constant pool evaluator: a
  // pool size of 40 times a constant 0.25 gives 10.
  static KivMultEvaluatorI<KivKSRSolutionPool>* create(const KivKSREvaluatorI<KivKSRSolutionPool>* left,
                                                       const KivKSREvaluatorI<KivKSRSolutionPool>* right);
};
// The constant comes first in the argument list because it is the numerator: c = 1 and an
// evaluator value of 4 give 0.25.
struct KivDivEvaluator {
  // c / e.
  static KivDivEvaluatorI<KivCP>* create(double c, const KivKSREvaluatorI<KivCP>* e);
};
struct KivIndexingTranslator {
  static KivIndexingTranslatorI* create(KivGenAlloc* memoryManager, const KivKSRSolutionPool& pool);
};
struct KivConstantSolverEvaluator {
  static KivConstantSolverEvaluatorI* create(KivGenAlloc* memoryManager, double constant);
};
struct KivConstantSolutionPoolEvaluator {
  static KivConstantSolutionPoolEvaluatorI* create(KivGenAlloc* memoryManager, double constant);
};
struct KivSolutionPoolSizeEvaluator {
  static KivSolutionPoolSizeEvaluatorI* create(KivGenAlloc* memoryManager);
};
struct KivEvaluateRandomElement {
  static KivEvaluateRandomElementI* create(KivGenAlloc* memoryManager, const KivNumArray& values);
};
struct ZovKSRIntArrayEvaluator {
  static ZovKSRIntArrayEvaluatorI* create(KivGenAlloc* memoryManager, const std::int64_t* values);
};
struct ZovKSRCrowdingDistanceEvaluator {
  static ZovKSRCrowdingDistanceEvaluatorI* create(KivGenAlloc* memoryManager);
};
struct ZovKSRFloatArrayEvaluator {
  static ZovKSRFloatArrayEvaluatorI* create(KivGenAlloc* memoryManager, const double* values);
};

// Forgets the multiple evaluator's values (restored on backtrack by a reversible memory manager)
// and evaluates the pool again.
class ZovUpdateMultiEvalGoalI : public ZovKSRGoalI {
public:
  ZovUpdateMultiEvalGoalI(ZovManagerI* manager, KivMultipleEvaluatorI<KivSolution, KivKSRSolutionPool>* evaluator,
                          const KivKSRSolutionPool& pool)
      : ZovKSRGoalI(manager), evaluator_(evaluator), pool_(pool) {}
  ZovKSRGoalI* execute() override;
  bool query() const override { return false; }

private:
  // Not const, because running the goal changes the evaluator's stored values. It is held as a
  // plain pointer and must stay alive as long as the goal can still be executed.
  KivMultipleEvaluatorI<KivSolution, KivKSRSolutionPool>* evaluator_;
  KivKSRSolutionPool pool_;
};
