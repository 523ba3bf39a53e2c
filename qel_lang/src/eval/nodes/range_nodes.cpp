/*
 * Computes ranges upward and narrows them downward for variables, sums, minima, maxima, absolute
 * values and conditionals, in integer and float form. A computeRange reads the operands' bounds
 * through KivEvalRangeTraits and stores the node's own pair; a setRangeInternal turns a tighter
 * result range into narrowings of the operands, and a variable node, which has none, stores the
 * range itself. KivEvalBoundWalk is separate: it answers isBound for chains of binary nodes with a
 * stack kept per thread instead of recursion.
 */
#include "range_nodes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "float_nodes.h"
#include "int_nodes.h"
#include "kiv/exception.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Used with if constexpr, so the branch for the other value type is never instantiated.
template <class Value>
constexpr bool IsInt = std::is_same_v<Value, KivInt>;

template <class Value>
constexpr Value Full = KivEvalRangeTraits<Value>::Full;

// Sums of lower and of upper bounds: an integer bound at the limit of a range holding more than
// one value means no bound on that side and makes the sum's bound the limit too; a single value at
// the limit is that value and adds like any other. A finite sum leaving the limits raises
// KivAdvModelEvaluator::Overflow; float bounds add.
template <class Value>
Value addLow(Value amin, Value amax, Value bmin, Value bmax) {
  // Example: -Full..5 plus 3..3 keeps the low bound -Full, while the single value -Full plus 3
  // gives -Full + 3.
  if constexpr (IsInt<Value>)
    return ((amin == -Full<Value> && amax != amin) || (bmin == -Full<Value> && bmax != bmin))
               ? -Full<Value>
               : KivBoundedAdd(amin, bmin);
  else
    return amin + bmin;
}

template <class Value>
Value addHigh(Value amin, Value amax, Value bmin, Value bmax) {
  // The two sides are independent: 0..4 plus 2..Full has the high bound Full but still the finite
  // low bound 2.
  if constexpr (IsInt<Value>)
    return ((amax == Full<Value> && amax != amin) || (bmax == Full<Value> && bmax != bmin)) ? Full<Value>
                                                                                            : KivBoundedAdd(amax, bmax);
  else
    return amax + bmax;
}

KivInt clampToLimits(KivNum value) {
  // The limit 2^53-1 is exact in a double, so both comparisons are exact. They must come before
  // the cast, because converting a double outside the integer type's range is undefined; infinite
  // bounds end up at the limits, which stand for no bound.
  constexpr auto Limit = static_cast<KivNum>(KivEvalIntMax);
  if (value >= Limit) return KivEvalIntMax;
  if (value <= -Limit) return -KivEvalIntMax;
  return static_cast<KivInt>(value);
}

template <class Value>
Value initialLow(KivNumVarI* variable) {
  // Integer bounds round inward, up here and down in initialHigh: 2.3..5.7 becomes 3..5, so no
  // integer outside the variable's bounds is admitted.
  if constexpr (IsInt<Value>)
    return clampToLimits(std::ceil(variable->getLB()));
  else
    return variable->getLB();
}

template <class Value>
Value initialHigh(KivNumVarI* variable) {
  if constexpr (IsInt<Value>)
    return clampToLimits(std::floor(variable->getUB()));
  else
    return variable->getUB();
}

}  // namespace

namespace {

// The links of the walks running on this thread (an inner walk, started by an operand that is no
// link, stacks its links above the outer's), and the operand the innermost walk is asking.
struct BoundFrame {
  KivEvalBoundLink link;
  int next;  // 0: ask the left operand, 1: the right one, 2: the node's own range
};
thread_local std::vector<BoundFrame> BoundFrames;
// Set only around the isBound call on an operand. It is how a link tells being asked by the
// running walk from being asked by some other node.
thread_local const KivEvalNumExprI* BoundAsked = nullptr;

}  // namespace

bool KivEvalBoundWalk(const KivEvalBoundLink& link) {
  std::vector<BoundFrame>& frames = BoundFrames;
  // The running walk asked for this very node, so its frame is stacked and the walk goes on from
  // there. The returned true is only a placeholder, which the caller discards once it sees that
  // the stack has grown.
  if (BoundAsked == link.node) {
    BoundAsked = nullptr;
    frames.push_back({link, 0});
    return true;
  }
  // Frames below base belong to outer walks on this thread and must stay untouched; this walk ends
  // when its own first frame is popped.
  const std::size_t base = frames.size();
  // A failure (a range that cannot be computed) leaves the walk's links behind.
  KivAtScopeExit drop([&frames, base] {
    frames.resize(base);
    BoundAsked = nullptr;
  });
  frames.push_back({link, 0});
  for (;;) {
    // The frame is read again by position after each call out: an inner walk that an operand
    // starts stacks frames above it and may move the stack.
    const std::size_t depth = frames.size();
    bool bound;
    if (frames.back().next < 2) {
      const BoundFrame& top = frames.back();
      KivEvalNumExprI* operand = top.next == 0 ? top.link.left : top.link.right;
      BoundAsked = operand;
      bound = operand->isBound();
      BoundAsked = nullptr;
      // The reference top may dangle by now if the stack was moved, so only the size and the
      // position are used from here on.
      if (frames.size() != depth) continue;  // the operand is a link: its frame answers
      // A bound left operand leads to the right one, and a bound right operand to the node's own
      // range. An unbound operand falls through to the loop below with bound false.
      if (bound) {
        ++frames[depth - 1].next;
        continue;
      }
    } else {
      // The link is copied because ownBound may refresh ranges and start inner walks, which can
      // move the stack under a reference.
      const KivEvalBoundLink link = frames.back().link;
      bound = link.ownBound(link.node);
    }
    // The top link is answered; so is every waiting link it ends (an unbound operand ends its
    // node, a bound right operand leads to the node's own range).
    for (;;) {
      BoundFrame& done = frames.back();
      // Example: in (a * b) * c with a unbound, the frame of a * b is recorded as unbound and
      // popped, then the outer product's frame in the same way, and neither b nor c is asked.
      done.link.record(done.link.node, bound);
      frames.pop_back();
      if (frames.size() == base) return bound;
      BoundFrame& parent = frames.back();
      if (!bound) continue;
      // The finished link was the operand its parent waited for, so a bound answer moves the
      // parent one step on, just as a direct answer does above.
      ++parent.next;
      break;
    }
  }
}

// ---- variables ----------------------------------------------------------------------------------

template <class Value>
KivEvalVarNode<Value>::KivEvalVarNode(KivAdvModelEvaluatorI* evaluator, KivNumVarI* variable)
    : KivEvalRangeNode<Value>(evaluator, variable, initialLow<Value>(variable), initialHigh<Value>(variable)) {}

template <class Value>
void KivEvalVarNode<Value>::computeRange() {
  // With an active solution the range collapses to the variable's value there. Integers are
  // rounded, since a solution value such as 2.9999999 stands for 3 and truncation would give 2.
  if (KivModelEvaluatorSolutionGetterI* solution = KivEvalActiveSolution(this->evaluator_)) {
    KivNum v = solution->getValue(static_cast<KivNumVarI*>(this->source_));
    Value value;
    if constexpr (IsInt<Value>)
      value = clampToLimits(std::round(v));
    else
      value = v;
    this->store(value, value);
    return;
  }
  // The variable's bounds as they are now: a refreshed node follows bounds set since extraction.
  auto* variable = static_cast<KivNumVarI*>(this->source_);
  // This also replaces a narrowing kept by setRangeInternal, as both write the same stored pair.
  this->store(initialLow<Value>(variable), initialHigh<Value>(variable));
}

// ---- sum ----------------------------------------------------------------------------------------

template <class Parent>
KivEvalSumOp<Parent>::KivEvalSumOp(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* left,
                                   Operand* right)
    : Parent(evaluator, source, left, right) {
  // Addition commutes, so the swap leaves the value unchanged; it runs after the parent
  // constructor has taken both operands.
  if (this->left_->isConstant()) std::swap(this->left_, this->right_);
}

template <class Parent>
void KivEvalSumOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  Value lmin = T::low(this->left_), lmax = T::high(this->left_);
  Value rmin = T::low(this->right_), rmax = T::high(this->right_);
  this->store(addLow(lmin, lmax, rmin, rmax), addHigh(lmin, lmax, rmin, rmax));
}

template <class Parent>
void KivEvalSumOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  // An integer sum without bounds has an operand without bounds: nothing to push.
  if constexpr (IsInt<Value>)
    if (this->lowRef() == -Full<Value> && this->highRef() == Full<Value>) return;
  // Each operand is the sum minus the other one. With a sum of 8..10 and a right operand of 1..3,
  // the left gets 8-3..10-1, which is 5..9. The next line reads the left bounds again and so
  // profits from this narrowing.
  T::narrow(this->left_, lo - T::high(this->right_), hi - T::low(this->right_));
  T::narrow(this->right_, lo - T::high(this->left_), hi - T::low(this->left_));
}

// ---- n-ary sum ----------------------------------------------------------------------------------

template <class Parent>
KivEvalSumArrayOp<Parent>::KivEvalSumArrayOp(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                             Operand** operands)
    : Parent(evaluator, source, count, operands) {
  KivInt constants = 0;
  Value sum = 0;
  for (KivInt i = 0; i < this->count_; ++i) {
    if (!this->operands_[i]->isConstant()) continue;
    ++constants;
    sum = static_cast<Value>(static_cast<KivNum>(sum) + this->operands_[i]->getMin());
  }
  // A single non-zero constant stays where it is; a NaN sum counts as non-zero.
  if (constants > 1 || (constants == 1 && sum == 0)) {
    // The array is compacted in place: kept never passes i, so no operand is overwritten before it
    // is read, and the others keep their order.
    KivInt kept = 0;
    for (KivInt i = 0; i < this->count_; ++i)
      if (!this->operands_[i]->isConstant()) this->operands_[kept++] = this->operands_[i];
    // At least one constant was dropped, so there is a free slot for the folded one. Example: x,
    // 2, y, 3 becomes x, y, 5, while x, 2, -2 becomes x alone. If nothing is left, computeRange
    // yields 0..0.
    if (sum != 0) {
      auto* ev = static_cast<KivQelModelEvaluatorI*>(evaluator);
      if constexpr (IsInt<Value>)
        this->operands_[kept++] = ev->makeIntConst(sum);
      else
        this->operands_[kept++] = ev->makeFloatConst(sum);
    }
    this->count_ = kept;
  }
}

template <class Parent>
void KivEvalSumArrayOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // Stored first so that the early returns below, and an overflow, leave the full range behind;
  // setRangeInternal takes that range as a sign not to propagate.
  this->store(-Full<Value>, Full<Value>);
  for (KivInt i = 0; i < this->count_; ++i)
    if (!this->operands_[i]->isBound()) return;
  Value lo = 0, hi = 0, w = 0;
  // Every operand is bound: the integer sum is exact, whatever the order of its terms, and only a
  // total beyond the limits overflows.
  __int128 exactLow = 0, exactHigh = 0;
  for (KivInt i = 0; i < this->count_; ++i) {
    Value omin = T::low(this->operands_[i]), omax = T::high(this->operands_[i]);
    if (omin == -Full<Value> && omax == Full<Value>) {
      maxWidth_ = Full<Value>;
      return;
    }
    if constexpr (IsInt<Value>) {
      exactLow += omin;
      exactHigh += omax;
      // An integer operand open on one side counts as Full wide, which avoids a difference that
      // could leave the limits.
      w = std::max(w, omax == omin                                    ? Value(0)
                      : (omax == Full<Value> || omin == -Full<Value>) ? Full<Value>
                                                                      : KivBoundedSub(omax, omin));
    } else {
      // A NaN partial sum (opposite infinities) keeps the more extreme of the two.
      Value t = lo + omin;
      // Example: lo at +inf plus omin at -inf is NaN, and lo becomes -inf; in the same case hi
      // stays +inf, so the range widens instead of being lost.
      lo = std::isnan(t) ? std::min(lo, omin) : t;
      t = hi + omax;
      hi = std::isnan(t) ? std::max(hi, omax) : t;
      // An operand whose two bounds are the same infinity gives NaN here; std::max with w as its
      // first argument then keeps w.
      w = std::max(w, omax - omin);
    }
  }
  if constexpr (IsInt<Value>) {
    if (exactLow < -Full<Value> || exactHigh > Full<Value>) throw KivAdvModelEvaluator::Overflow();
    lo = static_cast<Value>(exactLow);
    hi = static_cast<Value>(exactHigh);
  }
  this->store(lo, hi);
  maxWidth_ = w;
}

template <class Parent>
void KivEvalSumArrayOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  if (this->lowRef() == -Full<Value> && this->highRef() == Full<Value>) return;
  Value m0 = this->ownLow(), m1 = this->ownHigh(), w = maxWidth_;
  // The lower side can raise an operand's low bound only if its width exceeds the slack m1 - lo,
  // and the upper side works alike with hi - m0. Testing the greatest width once avoids a loop
  // that would change nothing.
  bool lower = w > m1 - lo && lo > m0;
  bool upper = w > hi - m0 && hi < m1;
  if (!lower && !upper) return;
  for (KivInt i = 0; i < this->count_; ++i) {
    Operand* op = this->operands_[i];
    // The other operands contribute at most m1 - high(op), so op must reach at least lo minus
    // that; the upper bound mirrors this with m0 and low(op).
    T::narrow(op, lo - m1 + T::high(op), hi - m0 + T::low(op));
  }
}

// ---- minimum and maximum ------------------------------------------------------------------------

template <class Parent>
void KivEvalMaxOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // Both bounds are maxima: 1..5 and 3..4 give 3..5.
  this->store(std::max(T::low(this->left_), T::low(this->right_)),
              std::max(T::high(this->left_), T::high(this->right_)));
}

template <class Parent>
void KivEvalMaxOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  Value lmin = T::low(this->left_), lmax = T::high(this->left_);
  Value rmin = T::low(this->right_), rmax = T::high(this->right_);
  // The left operand cannot be the maximum if it stays below lo or below the right one's low
  // bound, so the right one must carry the whole range. If either could be the maximum, only the
  // cap hi holds for both; raising one to lo would lose valid values.
  if (lmax < lo || lmax < rmin) {
    T::narrow(this->right_, lo, hi);
  } else if (rmax < lo || rmax < lmin) {
    T::narrow(this->left_, lo, hi);
  } else {
    T::narrowMax(this->left_, hi);
    T::narrowMax(this->right_, hi);
  }
}

template <class Parent>
void KivEvalMinOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // Both bounds are minima: 1..5 and 3..4 give 1..4.
  this->store(std::min(T::low(this->left_), T::low(this->right_)),
              std::min(T::high(this->left_), T::high(this->right_)));
}

template <class Parent>
void KivEvalMinOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  Value lmin = T::low(this->left_), lmax = T::high(this->left_);
  Value rmin = T::low(this->right_), rmax = T::high(this->right_);
  // Mirror of the maximum: a left operand above hi, or above everything the right one can take,
  // leaves the right one to supply the minimum. Otherwise both are only raised to lo.
  if (hi < lmin || rmax < lmin) {
    T::narrow(this->right_, lo, hi);
  } else if (hi < rmin || lmax < rmin) {
    T::narrow(this->left_, lo, hi);
  } else {
    T::narrowMin(this->left_, lo);
    T::narrowMin(this->right_, lo);
  }
}

// ---- minimum and maximum over arrays ------------------------------------------------------------

namespace {

// Names the node class and method in the KivWrongUsage thrown by the array narrowings; int or
// float follows from the node's value type.
template <class Node>
const char* arrayOpName(bool isMax) {
  if constexpr (IsInt<typename Node::ValueType>)
    return isMax ? "KivEvalIntMaxArrayI::setRangeInternal" : "KivEvalIntMinArrayI::setRangeInternal";
  else
    return isMax ? "KivEvalFloatMaxArrayI::setRangeInternal" : "KivEvalFloatMinArrayI::setRangeInternal";
}

}  // namespace

template <class Parent>
void KivEvalMaxArrayOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // No operand: both bounds at the bottom, as for the minimum.
  Value lo = -Full<Value>, hi = -Full<Value>;
  for (KivInt i = 0; i < this->count_; ++i) {
    lo = std::max(lo, T::low(this->operands_[i]));
    hi = std::max(hi, T::high(this->operands_[i]));
  }
  this->store(lo, hi);
}

template <class Parent>
void KivEvalMaxArrayOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  if (this->count_ == 0) return;
  // An inverted range is a wrong call and throws, whereas a proper range that misses the node's
  // own aborts the evaluation.
  if (hi < lo) throw KivWrongUsage(arrayOpName<Parent>(true));
  Value m0 = this->ownLow(), m1 = this->ownHigh();
  if (hi < m0 || m1 < lo) this->evaluator_->abortEvaluation();
  // The lower side already holds, so at most the cap is left to push to the operands.
  if (m0 >= lo) {
    if (hi < m1)
      for (KivInt i = 0; i < this->count_; ++i) T::narrowMax(this->operands_[i], hi);
    return;
  }
  typename Parent::Operand* single = nullptr;
  KivInt candidates = 0;
  for (KivInt i = 0; i < this->count_; ++i) {
    auto* op = this->operands_[i];
    // An operand that stays below lo cannot supply the maximum, and as lo <= hi it needs no cap
    // either.
    if (T::high(op) < lo) continue;
    ++candidates;
    single = op;
    if (hi < m1 && T::high(op) > hi) T::narrowMax(op, hi);
  }
  // Only one operand can still reach lo, so it has to. Example: for 0..3 and 0..9 with lo 5, the
  // second is raised to at least 5; with another 0..7 there would be two candidates and neither
  // would be raised.
  if (candidates == 1) T::narrowMin(single, lo);
  if (candidates == 0 && hi < m1) throw KivWrongUsage(arrayOpName<Parent>(true));
}

template <class Parent>
void KivEvalMinArrayOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // Without this case the loop below would leave both bounds at Full, unlike the empty maximum.
  if (this->count_ == 0) {
    this->store(-Full<Value>, -Full<Value>);
    return;
  }
  Value lo = Full<Value>, hi = Full<Value>;
  for (KivInt i = 0; i < this->count_; ++i) {
    lo = std::min(lo, T::low(this->operands_[i]));
    hi = std::min(hi, T::high(this->operands_[i]));
  }
  this->store(lo, hi);
}

template <class Parent>
void KivEvalMinArrayOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  if (this->count_ == 0) return;
  if (hi < lo) throw KivWrongUsage(arrayOpName<Parent>(false));
  Value m0 = this->ownLow(), m1 = this->ownHigh();
  if (hi < m0 || m1 < lo) this->evaluator_->abortEvaluation();
  // Here the upper side already holds, so only a higher lo can remain to be pushed.
  if (hi >= m1) {
    if (m0 < lo)
      for (KivInt i = 0; i < this->count_; ++i) T::narrowMin(this->operands_[i], lo);
    return;
  }
  typename Parent::Operand* single = nullptr;
  KivInt candidates = 0;
  for (KivInt i = 0; i < this->count_; ++i) {
    auto* op = this->operands_[i];
    if (T::low(op) > hi) continue;
    ++candidates;
    single = op;
    if (m0 < lo && T::low(op) < lo) T::narrowMin(op, lo);
  }
  // Example: for 2..9 and 6..8 with hi 4, only the first can go down to 4, so its upper bound
  // becomes 4.
  if (candidates == 1) T::narrowMax(single, hi);
  if (candidates == 0 && m0 < lo) throw KivWrongUsage(arrayOpName<Parent>(false));
}

// ---- absolute value -----------------------------------------------------------------------------

template <class Parent>
void KivEvalAbsOp<Parent>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // Example: -7..-3 gives 3..7, and -7..3, which contains zero, gives 0..7.
  Value xmin = T::low(this->operand_), xmax = T::high(this->operand_);
  if (xmin >= 0)
    this->store(xmin, xmax);
  else if (xmax <= 0)
    this->store(-xmax, -xmin);
  else
    this->store(0, std::max(xmax, -xmin));
}

template <class Parent>
void KivEvalAbsOp<Parent>::setRangeInternal(Value lo, Value hi) {
  using T = KivEvalRangeTraits<Value>;
  // Integers also lose the values strictly between -lo and lo; floats keep them.
  if constexpr (IsInt<Value>)
    if (lo > 0) this->operand_->removeRange(1 - lo, lo - 1);
  // The sign is unknown, so the operand gets the symmetric range. Example: an integer result of
  // 3..5 first removes -2..2 from the operand, then narrows it to -5..5.
  T::narrow(this->operand_, -hi, hi);
}

// ---- conditional --------------------------------------------------------------------------------

template <class Value>
KivEvalConditionalNode<Value>::KivEvalConditionalNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                      KivEvalIntExprI* condition, Operand* thenNode, Operand* elseNode)
    : KivEvalRangeNode<Value>(evaluator, source), condition_(condition), then_(thenNode), else_(elseNode) {
  // The base class used here registers no dependency, so all three are added by hand; the
  // condition counts too, as it decides which branch gives the range.
  condition_->addDependent(this);
  then_->addDependent(this);
  else_->addDependent(this);
}

template <class Value>
void KivEvalConditionalNode<Value>::computeRange() {
  using T = KivEvalRangeTraits<Value>;
  // chosen() may be asked only once the condition is bound: an open condition 0..1 has the minimum
  // 0 and would pick the else branch.
  if (condition_->isBound()) {
    Operand* branch = chosen();
    this->store(T::low(branch), T::high(branch));
    return;
  }
  // The hull may hold values neither branch takes: 1..2 and 5..6 give 1..6.
  this->store(std::min(T::low(then_), T::low(else_)), std::max(T::high(then_), T::high(else_)));
}

template <class Value>
void KivEvalConditionalNode<Value>::setRangeInternal(Value lo, Value hi) {
  // While the condition is open, either branch may turn out to be the unused one, so narrowing it
  // could remove values it may keep.
  if (!condition_->isBound()) return;
  KivEvalRangeTraits<Value>::narrow(chosen(), lo, hi);
}

// ---- instances ----------------------------------------------------------------------------------

template class KivEvalVarNode<KivInt>;
// The template bodies are in this source file, so other sources can link only to the combinations
// instantiated here; a new parent class or value type needs its own line.
template class KivEvalVarNode<KivNum>;
template class KivEvalConditionalNode<KivInt>;
template class KivEvalConditionalNode<KivNum>;
template class KivEvalSumOp<KivEvalIntBinaryExprI>;
template class KivEvalSumOp<KivEvalFloatBinaryExprI>;
template class KivEvalSumArrayOp<KivEvalIntNaryExprI>;
template class KivEvalSumArrayOp<KivEvalFloatNaryExprI>;
template class KivEvalMinOp<KivEvalIntBinaryExprI>;
template class KivEvalMinOp<KivEvalFloatBinaryExprI>;
template class KivEvalMaxOp<KivEvalIntBinaryExprI>;
template class KivEvalMaxOp<KivEvalFloatBinaryExprI>;
template class KivEvalMinArrayOp<KivEvalIntNaryExprI>;
template class KivEvalMinArrayOp<KivEvalFloatNaryExprI>;
template class KivEvalMaxArrayOp<KivEvalIntNaryExprI>;
template class KivEvalMaxArrayOp<KivEvalFloatNaryExprI>;
template class KivEvalAbsOp<KivEvalIntUnaryExprI>;
template class KivEvalAbsOp<KivEvalFloatUnaryExprI>;
