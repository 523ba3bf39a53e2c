// The evaluator's node builders: shared constant nodes, constant folding, flat sums, memoised
// binary nodes and the cheapest constraint node of a range. One template serves the integer and
// float families; a family names its node classes, its constants and its arithmetic.
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "eval_nodes.h"
#include "kiv/array_handles.h"
#include "kiv/checked_cast.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"
#include "nodes/constraint_nodes.h"
#include "nodes/float_nodes.h"
#include "nodes/int_nodes.h"

KIV_RTTI_DEFINE(KivEvalSymbolConstI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleConstI, KivEvalTupleExprI)

namespace {

// Kept as a floating value so that the checked arithmetic can compare a product or sum with it
// before converting to an integer. The limit is used symmetrically: integer nodes stay within
// [-limit, limit].
constexpr KivNum nodeBuildersIntLimit = static_cast<KivNum>(KivEvalIntMax);
// 2^63: the 64-bit integers lie in [-2^63, 2^63).
constexpr KivNum nodeBuildersInt64End = 9223372036854775808.0;

bool isConstant(const KivEvalNumExprI* node) { return node->isConstant(); }
// The minimum of a constant is its value, so no refresh is needed. A float -0.0 counts as zero
// too, because it compares equal to 0.
bool isZero(KivEvalNumExprI* node) { return node->isConstant() && node->getMinNoRefresh() == 0; }

// Whether the node may have no value at some values of the decisions: it requires something of
// its operands (an exact conversion of a fraction, a quotient or remainder by a decision, an
// element at an index a decision chooses). A product by 0 keeps such a factor, whose requirement
// still holds. Constants, decision variables and sums and products of them always have a value.
bool mayHaveNoValue(KivEvalNumExprI* node) {
  // The walk uses its own stack instead of recursion, so a long chain of nested sums does not
  // deepen the call stack. A subtree shared by several parents is simply visited again.
  std::vector<KivEvalNumExprI*> pending{node};
  while (!pending.empty()) {
    KivEvalNumExprI* n = pending.back();
    pending.pop_back();
    // These leaves always have a value, so nothing below them is pushed. A constant is accepted
    // whatever its node class is.
    if (n->isConstant() || n->isType(KivEvalIntVarI::GetTypeInfo()) || n->isType(KivEvalFloatVarI::GetTypeInfo()))
      continue;
    if (n->isType(KivEvalIntSumI::GetTypeInfo()) || n->isType(KivEvalIntTimesI::GetTypeInfo())) {
      auto* binary = static_cast<KivEvalIntBinaryExprI*>(n);
      pending.insert(pending.end(), {binary->getLeft(), binary->getRight()});
    } else if (n->isType(KivEvalFloatSumI::GetTypeInfo()) || n->isType(KivEvalFloatTimesI::GetTypeInfo())) {
      auto* binary = static_cast<KivEvalFloatBinaryExprI*>(n);
      pending.insert(pending.end(), {binary->getLeft(), binary->getRight()});
    } else if (n->isType(KivEvalIntSumArrayI::GetTypeInfo()) || n->isType(KivEvalIntScaledSumI::GetTypeInfo())) {
      auto* sum = static_cast<KivEvalIntNaryExprI*>(n);
      // The n-ary sums, plain or scaled, have a value exactly when their operands do, so only the
      // operands decide.
      for (KivInt i = 0; i < sum->getCount(); ++i) pending.push_back(sum->getOperand(i));
    } else if (n->isType(KivEvalFloatSumArrayI::GetTypeInfo())) {
      auto* sum = static_cast<KivEvalFloatSumArrayI*>(n);
      for (KivInt i = 0; i < sum->getCount(); ++i) pending.push_back(sum->getOperand(i));
    } else {
      // The accepted classes form a closed list, and any other node counts as one that may lack a
      // value. A new node class is therefore handled conservatively: for 0 * (a + b / c) the sum
      // is opened, the quotient b / c lands here, and the product is kept instead of being folded
      // to 0.
      return true;
    }
  }
  return false;
}

// A factor 0 whose other factor always has a value: the product is 0.
bool isZeroProduct(KivEvalNumExprI* x, KivEvalNumExprI* y) {
  // Both orders are tested because either factor may be the zero. With 0 * 0 the first test
  // already succeeds, since a constant always has a value.
  return (isZero(x) && !mayHaveNoValue(y)) || (isZero(y) && !mayHaveNoValue(x));
}

// The integer family.
struct IntFamily {
  using Node = KivEvalIntExprI;
  using Value = KivInt;
  using Sum = KivEvalIntSumI;
  using SumArray = KivEvalIntSumArrayI;
  using Times = KivEvalIntTimesI;
  using Div = KivEvalIntDivI;
  // The memo ids differ from those of the float family because integer nodes may also be operands
  // of float builders. With one shared id, a float sum of two integer nodes could be found by the
  // integer builder and cast to the wrong class.
  static constexpr auto PlusMemo = KivQelModelEvaluatorI::Builder::IntPlus;
  static constexpr auto TimesMemo = KivQelModelEvaluatorI::Builder::IntTimes;
  static constexpr auto DivMemo = KivQelModelEvaluatorI::Builder::IntDiv;

  static Node* constant(KivQelModelEvaluatorI* evaluator, Value value) { return evaluator->makeIntConst(value); }
  static Value valueOf(Node* node) { return node->getIntMin(); }
  // Throws Overflow when the result leaves the integer limits, so folding two constants can fail
  // while the node is being built.
  static Value add(Value a, Value b) {
    return KivQelModelEvaluatorI::checkedAdd(static_cast<KivNum>(a), static_cast<KivNum>(b));
  }
  static Value multiply(Value a, Value b) {
    return KivQelModelEvaluatorI::multiplyChecked(static_cast<KivNum>(a), static_cast<KivNum>(b));
  }
  // C++ integer division truncates towards zero: -7 / 2 gives -3. The divisor must not be 0;
  // buildDiv throws before it gets here with one.
  static Value divide(Value a, Value b) { return a / b; }
  static Value sumConstants(KivInt n, Node* const* operands) {
    return KivQelModelEvaluatorI::sumIntConstants(n, operands);
  }
  // An n-ary sum whose operands a sum of this family takes in its place.
  static bool isSumArray(Node* node) { return node->isType(SumArray::GetTypeInfo()); }
  static KivInt countOf(Node* node) { return static_cast<SumArray*>(node)->getCount(); }
  static Node* operandOf(Node* node, KivInt i) { return static_cast<SumArray*>(node)->getOperand(i); }
};

// The float family: numeric operands; an integer n-ary sum among the operands of a float sum is
// taken in its place like a float one.
struct FloatFamily {
  using Node = KivEvalNumExprI;
  using Value = KivNum;
  using Sum = KivEvalFloatSumI;
  using SumArray = KivEvalFloatSumArrayI;
  using Times = KivEvalFloatTimesI;
  using Div = KivEvalFloatDivI;
  static constexpr auto PlusMemo = KivQelModelEvaluatorI::Builder::NumPlus;
  static constexpr auto TimesMemo = KivQelModelEvaluatorI::Builder::NumTimes;
  static constexpr auto DivMemo = KivQelModelEvaluatorI::Builder::NumDiv;

  static Node* constant(KivQelModelEvaluatorI* evaluator, Value value) { return evaluator->makeFloatConst(value); }
  static Value valueOf(Node* node) { return node->getMinNoRefresh(); }
  // Float folding has no limit check: an overflowing result becomes infinite as in ordinary
  // floating arithmetic, where the integer family throws.
  static Value add(Value a, Value b) { return a + b; }
  static Value multiply(Value a, Value b) { return a * b; }
  static Value divide(Value a, Value b) { return a / b; }
  static Value sumConstants(KivInt n, Node* const* operands) {
    return KivQelModelEvaluatorI::sumNumConstants(n, operands);
  }
  static bool isIntSumArray(Node* node) { return node->isType(KivEvalIntSumArrayI::GetTypeInfo()); }
  static bool isSumArray(Node* node) { return node->isType(SumArray::GetTypeInfo()) || isIntSumArray(node); }
  // The two n-ary sum classes need different casts, so the class is tested before each access. The
  // integer sum is read through the integer family's own accessors, and its operands are returned
  // as numeric nodes.
  static KivInt countOf(Node* node) {
    if (isIntSumArray(node)) return IntFamily::countOf(static_cast<KivEvalIntExprI*>(node));
    return static_cast<SumArray*>(node)->getCount();
  }
  static Node* operandOf(Node* node, KivInt i) {
    if (isIntSumArray(node)) return IntFamily::operandOf(static_cast<KivEvalIntExprI*>(node), i);
    return static_cast<SumArray*>(node)->getOperand(i);
  }
};

template <class F>
using NodeOf = typename F::Node;

// Forgets that the node depends on its two operands (a node no extractable stands for, merged
// into another): nodes of extractables keep their links, since they are still read.
template <class Binary>
void detachBinary(KivEvalExprI* node) {
  if (node->getSource() != nullptr) return;
  auto* binary = static_cast<Binary*>(node);
  binary->getLeft()->removeDependent(node);
  binary->getRight()->removeDependent(node);
}

// Declared ahead because the two sum builders call each other: buildPlus hands four operands to
// buildSum when it merges two binary sums, and buildSum hands back any list that comes down to two
// operands.
template <class F>
NodeOf<F>* buildSum(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivInt n, NodeOf<F>* const* operands);

// Builds x + y, trying the cheapest outcome first: a folded constant, the other operand of a 0, a
// memoised node, a merge of two sums, and only then a new node. The result may be an existing
// node, so its source need not be the one passed in. The memo is looked up only in the given
// operand order; y + x is a separate entry.
template <class F>
NodeOf<F>* buildPlus(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, NodeOf<F>* x, NodeOf<F>* y) {
  if (isConstant(x) && isConstant(y)) return F::constant(evaluator, F::add(F::valueOf(x), F::valueOf(y)));
  if (isZero(x)) return y;
  if (isZero(y)) return x;
  if (KivEvalExprI* node = evaluator->findMemo(F::PlusMemo, x, y)) return static_cast<NodeOf<F>*>(node);
  const auto& sumType = F::Sum::GetTypeInfo();
  // (a + b) + (c + d) becomes one n-ary sum over a, b, c, d. The operands are copied out first,
  // then a, b, c and d stop notifying the two inner sums that no extractable stands for. When only
  // one side is a binary sum it stays nested as an operand of the new node.
  if (x->isType(sumType) && y->isType(sumType)) {
    auto* xs = static_cast<typename F::Sum*>(x);
    auto* ys = static_cast<typename F::Sum*>(y);
    NodeOf<F>* operands[4] = {xs->getLeft(), xs->getRight(), ys->getLeft(), ys->getRight()};
    detachBinary<typename F::Sum>(x);
    detachBinary<typename F::Sum>(y);
    return buildSum<F>(evaluator, source, 4, operands);
  }
  NodeOf<F>* node = evaluator->makeNode<typename F::Sum>(evaluator, source, x, y);
  evaluator->storeMemo(F::PlusMemo, x, y, node);
  return node;
}

// Builds the sum of n operands, folding and flattening until the list is stable. It returns a
// constant, a binary sum from buildPlus, a single operand, or a new n-ary node. A negative n is
// treated as an empty list.
template <class F>
NodeOf<F>* buildSum(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivInt n, NodeOf<F>* const* operands) {
  std::vector<NodeOf<F>*> list(operands, operands + std::max<KivInt>(n, 0));
  for (;;) {
    // An empty list passes this test as well, so an empty sum becomes the constant 0.
    bool allConstant = std::all_of(list.begin(), list.end(), [](NodeOf<F>* o) { return isConstant(o); });
    if (allConstant) return F::constant(evaluator, F::sumConstants(static_cast<KivInt>(list.size()), list.data()));
    if (list.size() == 2) return buildPlus<F>(evaluator, source, list[0], list[1]);
    // Operands that are n-ary sums are replaced by their own operands, one level per pass. With an
    // inner sum of a, b, 3, the list [inner, 4, c] becomes [a, b, 3, 4, c].
    if (std::any_of(list.begin(), list.end(), [](NodeOf<F>* o) { return F::isSumArray(o); })) {
      std::vector<NodeOf<F>*> flat;
      for (NodeOf<F>* operand : list) {
        if (!F::isSumArray(operand)) {
          flat.push_back(operand);
          continue;
        }
        for (KivInt i = 0; i < F::countOf(operand); ++i) flat.push_back(F::operandOf(operand, i));
      }
      if (flat.size() == 2) return buildPlus<F>(evaluator, source, flat[0], flat[1]);
      auto constants = std::count_if(flat.begin(), flat.end(), [](NodeOf<F>* o) { return isConstant(o); });
      list = std::move(flat);
      // Several constants are merged into one: [a, b, 3, 4, c] becomes [a, b, c, 7]. The constant
      // summing skips operands that are not constant, so it can take the whole mixed list, but it
      // must run before the constants are erased.
      if (constants > 1) {
        NodeOf<F>* folded = F::constant(evaluator, F::sumConstants(static_cast<KivInt>(list.size()), list.data()));
        std::erase_if(list, [](NodeOf<F>* o) { return isConstant(o); });
        list.push_back(folded);
        // The shorter list goes through all the tests again, because it may now have a simpler
        // form: [a, 3, 4] becomes [a, 7], which belongs to buildPlus, and a list of constants only
        // becomes a single constant.
        continue;
      }
    }
    auto count = static_cast<KivInt>(list.size());
    // The vector dies on return, so the operands are copied into memory obtained from the
    // evaluator before the node is given the array.
    auto** array =
        static_cast<NodeOf<F>**>(evaluator->allocateNodeMemory(sizeof(NodeOf<F>*) * static_cast<std::size_t>(count)));
    std::copy(list.begin(), list.end(), array);
    auto* sum = evaluator->makeNode<typename F::SumArray>(evaluator, source, count, array);
    // The count is read back from the node, not taken from the list. A sum with a single operand
    // equals that operand, so the operand is returned and the new sum is removed from its
    // dependents; otherwise each change of the operand would still be passed on to a node nobody
    // uses.
    if (sum->getCount() != 1) return sum;
    NodeOf<F>* only = sum->getOperand(0);
    only->removeDependent(sum);
    return only;
  }
}

// Builds x * y and gathers constant factors on the way. Each pass either returns or pulls one
// constant out of a nested product, so the loop ends when no constants are left to combine. For 3
// * (2 * z) the first pass gives x = 6 and y = z, and the second finds or builds 6 * z.
template <class F>
NodeOf<F>* buildTimes(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, NodeOf<F>* x, NodeOf<F>* y) {
  // The operands as requested are remembered because the loop rewrites x and y, and the finished
  // node is stored under both pairs.
  NodeOf<F>* const askedX = x;
  NodeOf<F>* const askedY = y;
  const auto& timesType = F::Times::GetTypeInfo();
  // The constant factor of a product and its other factor, when it has one.
  auto split = [&](NodeOf<F>* product, NodeOf<F>*& constant, NodeOf<F>*& other) {
    if (!product->isType(timesType)) return false;
    auto* times = static_cast<typename F::Times*>(product);
    if (isConstant(times->getLeft())) {
      constant = times->getLeft(), other = times->getRight();
      return true;
    }
    if (isConstant(times->getRight())) {
      constant = times->getRight(), other = times->getLeft();
      return true;
    }
    return false;
  };
  for (;;) {
    // Tested again on every pass, since combining can expose a plain zero product. A zero factor
    // beside a node that may have no value is not folded: 5 * (0 * q), with q such a quotient,
    // becomes 0 * q and is built as a node.
    if (isZeroProduct(x, y)) return F::constant(evaluator, 0);
    if (isConstant(x) && isConstant(y)) return F::constant(evaluator, F::multiply(F::valueOf(x), F::valueOf(y)));
    if (KivEvalExprI* node = evaluator->findMemo(F::TimesMemo, x, y)) return static_cast<NodeOf<F>*>(node);
    NodeOf<F>* c = nullptr;
    NodeOf<F>* z = nullptr;
    // Two constant factors combine only where their product is within the integer limits: else the
    // product stays nested, whose value (0 when the other factor is 0) may well be within them.
    auto combines = [](NodeOf<F>* a, NodeOf<F>* b) {
      // The product is tried in floating arithmetic, which cannot throw, so the checked
      // multiplication that follows stays within the limits. Without this test a nested product
      // that is valid for small or zero values of z would raise Overflow while being built.
      if constexpr (std::is_same_v<F, IntFamily>)
        return std::fabs(static_cast<KivNum>(F::valueOf(a)) * static_cast<KivNum>(F::valueOf(b))) <=
               static_cast<KivNum>(KivEvalIntMax);
      else
        return true;
    };
    if (isConstant(x) && split(y, c, z) && combines(x, c)) {
      x = F::constant(evaluator, F::multiply(F::valueOf(x), F::valueOf(c)));
      y = z;
      continue;
    }
    // The mirrored case with the constant on the right: (z * 2) * 3 becomes z * 6. The constant
    // stays on the side where it was given.
    if (isConstant(y) && split(x, c, z) && combines(y, c)) {
      y = F::constant(evaluator, F::multiply(F::valueOf(y), F::valueOf(c)));
      x = z;
      continue;
    }
    NodeOf<F>* node = evaluator->makeNode<typename F::Times>(evaluator, source, x, y);
    evaluator->storeMemo(F::TimesMemo, x, y, node);
    // After rewriting, the node is also stored under the requested pair, so asking for 3 * (2 * z)
    // again is answered on the first pass without combining the constants anew.
    if (askedX != x || askedY != y) evaluator->storeMemo(F::TimesMemo, askedX, askedY, node);
    return node;
  }
}

// Builds x / y. The order of the tests matters: for integers a zero dividend gives 0 even when the
// divisor is the constant 0, and only a nonzero dividend reaches the division by zero error. For
// floats 0 / 0 throws, while 5 / 0 passes every check and folds to infinity.
template <class F>
NodeOf<F>* buildDiv(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, NodeOf<F>* x, NodeOf<F>* y) {
  // A float quotient by a constant 0 is infinite unless its dividend is 0 too, as its node
  // computes it; an integer one is a division by zero (0 div anything folds to 0 first).
  if constexpr (std::is_same_v<F, FloatFamily>)
    if (isZero(x) && isZero(y))
      throw KivInvalidExpression(source, KivQelObject(y->getSource()), KivQelObject(KivInt{0}), 1);
  // A float zero over a constant is the signed quotient (0 / -2 is -0.0), folded below.
  if (isZero(x) && (std::is_same_v<F, IntFamily> || !isConstant(y))) return F::constant(evaluator, 0);
  if (std::is_same_v<F, IntFamily> && isZero(y))
    throw KivInvalidExpression(source, KivQelObject(y->getSource()), KivQelObject(KivInt{0}), 1);
  if (isConstant(x) && isConstant(y)) return F::constant(evaluator, F::divide(F::valueOf(x), F::valueOf(y)));
  if (KivEvalExprI* node = evaluator->findMemo(F::DivMemo, x, y)) return static_cast<NodeOf<F>*>(node);
  NodeOf<F>* node = evaluator->makeNode<typename F::Div>(evaluator, source, x, y);
  evaluator->storeMemo(F::DivMemo, x, y, node);
  return node;
}

// Shared constants: one node per key.
template <class Key, class Node, class Make>
Node* sharedConstant(std::unordered_map<Key, Node*>& cache, Key key, Make make) {
  // The lookup inserts a null entry for a new key and keeps a reference to it, which stays valid
  // even if the map grows meanwhile. If make throws, the entry remains null and the next request
  // tries again.
  Node*& node = cache[key];
  if (node == nullptr) node = make();
  return node;
}

}  // namespace

// ---- constants ----------------------------------------------------------------------------------

KivEvalIntExprI* KivQelModelEvaluatorI::makeIntConst(KivInt value) {
  // Equal values share a node, so the operand pointers used as memo keys also match for constants:
  // two requests for x + 5 find the same entry.
  return sharedConstant(intConstants_, value, [&] { return makeNode<KivEvalIntConstI>(this, value); });
}

KivEvalFloatExprI* KivQelModelEvaluatorI::makeFloatConst(KivNum value) {
  return sharedConstant(floatConstants_, value, [&] { return makeNode<KivEvalFloatConstI>(this, value); });
}

// The key is the address of the symbol, not its text, so sharing follows object identity. Tuple
// constants below work the same way.
KivEvalAnyExprI* KivQelModelEvaluatorI::makeSymbolConst(KivSymbolI* symbol) {
  return sharedConstant(symbolConstants_, static_cast<const void*>(symbol),
                        [&] { return makeNode<KivEvalSymbolConstI>(this, static_cast<void*>(symbol)); });
}

KivEvalAnyExprI* KivQelModelEvaluatorI::makeTupleConst(KivTupleI* tuple) {
  return sharedConstant(tupleConstants_, static_cast<const void*>(tuple),
                        [&] { return makeNode<KivEvalTupleConstI>(this, static_cast<void*>(tuple)); });
}

// Created on first use and shared by every range that is trivially satisfied. It has no source,
// since it stands for no single extractable.
KivEvalConstraintI* KivQelModelEvaluatorI::getTrueConstraint() {
  if (trueConstraint_ == nullptr) trueConstraint_ = makeNode<KivEvalConstConstraintI>(this, nullptr, true);
  return trueConstraint_;
}

KivEvalConstraintI* KivQelModelEvaluatorI::getFalseConstraint() {
  if (falseConstraint_ == nullptr) falseConstraint_ = makeNode<KivEvalConstConstraintI>(this, nullptr, false);
  return falseConstraint_;
}

// The count is a single known number at any moment, so both ends of the range are set to the
// evaluator's current combination count.
void KivEvalCountExprI::computeRange() { min_ = max_ = evaluator_->getCombinationCount(); }

KivEvalIntExprI* KivQelModelEvaluatorI::getCountNode() {
  if (countNode_ == nullptr) countNode_ = makeNode<KivEvalCountExprI>(this, getModel());
  return countNode_;
}

// Requires that getCountNode has run since the caches were last cleared, because the pointer is
// used without a null test. Touching the node is how a change of the combination count reaches
// what depends on it.
void KivQelModelEvaluatorI::touchCountNode() { countNode_->touch(); }

// Only forgets the pointers and frees no node. All caches must be emptied together: a memo entry
// is keyed by node addresses, so one that outlived its operands could match an unrelated node
// later created at the same address.
void KivQelModelEvaluatorI::clearBuilderCaches() {
  intConstants_.clear();
  floatConstants_.clear();
  symbolConstants_.clear();
  tupleConstants_.clear();
  memo_.clear();
  trueConstraint_ = nullptr;
  falseConstraint_ = nullptr;
  countNode_ = nullptr;
}

// ---- memo ---------------------------------------------------------------------------------------

std::size_t KivQelModelEvaluatorI::MemoHash::operator()(const MemoKey& key) const noexcept {
  // Multiplying between the two operands makes the hash depend on their order, and the builder id
  // separates a sum from a product of the same pair.
  std::size_t h = std::hash<const void*>()(key.x);
  h = h * 31 + std::hash<const void*>()(key.y);
  return h * 7 + static_cast<std::size_t>(key.builder);
}

// Returns null on a miss. The node comes back as the base class, and the caller casts it down,
// which is valid because each builder id is stored with one family's results only.
KivEvalExprI* KivQelModelEvaluatorI::findMemo(Builder builder, const KivEvalExprI* x, const KivEvalExprI* y) const {
  auto it = memo_.find(MemoKey{builder, x, y});
  return it == memo_.end() ? nullptr : it->second;
}

void KivQelModelEvaluatorI::storeMemo(Builder builder, const KivEvalExprI* x, const KivEvalExprI* y,
                                      KivEvalExprI* node) {
  memo_[MemoKey{builder, x, y}] = node;
}

// ---- checked arithmetic -------------------------------------------------------------------------

KivInt KivQelModelEvaluatorI::multiplyChecked(KivNum a, KivNum b) {
  KivNum product = a * b;
  // The test is written as a negated "within limits", so a NaN, for which every comparison is
  // false, also throws instead of reaching the integer conversion.
  if (!(product <= nodeBuildersIntLimit && product >= -nodeBuildersIntLimit)) throw KivAdvModelEvaluator::Overflow();
  return static_cast<KivInt>(product);
}

KivInt KivQelModelEvaluatorI::checkedAdd(KivNum a, KivNum b) {
  KivNum sum = a + b;
  if (!(sum <= nodeBuildersIntLimit && sum >= -nodeBuildersIntLimit)) throw KivAdvModelEvaluator::Overflow();
  return static_cast<KivInt>(sum);
}

// Operands that are not constant are skipped, so callers may pass a mixed list. Every partial sum
// is checked, not just the total: with limit L, adding L, 1 and -1 in that order throws at the
// second step although the total is L.
KivInt KivQelModelEvaluatorI::sumIntConstants(KivInt n, KivEvalIntExprI* const* operands) {
  KivInt sum = 0;
  for (KivInt i = 0; i < n; ++i)
    if (operands[i]->isInt() && operands[i]->isConstant())
      sum = checkedAdd(static_cast<KivNum>(sum), static_cast<KivNum>(operands[i]->getIntMin()));
  return sum;
}

// Skips the operands that are not constant, like the integer version, but adds without a limit
// check. An empty list gives 0.
KivNum KivQelModelEvaluatorI::sumNumConstants(KivInt n, KivEvalNumExprI* const* operands) {
  KivNum sum = 0;
  for (KivInt i = 0; i < n; ++i)
    if (operands[i]->isConstant()) sum += operands[i]->getMinNoRefresh();
  return sum;
}

// ---- integer builders ---------------------------------------------------------------------------

KivEvalIntExprI* KivQelModelEvaluatorI::makeIntPlus(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y) {
  return buildPlus<IntFamily>(this, source, x, y);
}

KivEvalIntExprI* KivQelModelEvaluatorI::makeIntSum(KivExtractableI* source, KivInt n,
                                                   KivEvalIntExprI* const* operands) {
  return buildSum<IntFamily>(this, source, n, operands);
}

KivEvalIntExprI* KivQelModelEvaluatorI::makeIntTimes(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y) {
  return buildTimes<IntFamily>(this, source, x, y);
}

KivEvalIntExprI* KivQelModelEvaluatorI::makeIntDiv(KivExtractableI* source, KivEvalIntExprI* x, KivEvalIntExprI* y) {
  return buildDiv<IntFamily>(this, source, x, y);
}

// ---- float builders -----------------------------------------------------------------------------

KivEvalNumExprI* KivQelModelEvaluatorI::makeNumPlus(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y) {
  return buildPlus<FloatFamily>(this, source, x, y);
}

KivEvalNumExprI* KivQelModelEvaluatorI::makeNumSum(KivExtractableI* source, KivInt n,
                                                   KivEvalNumExprI* const* operands) {
  return buildSum<FloatFamily>(this, source, n, operands);
}

KivEvalNumExprI* KivQelModelEvaluatorI::makeNumTimes(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y) {
  return buildTimes<FloatFamily>(this, source, x, y);
}

KivEvalNumExprI* KivQelModelEvaluatorI::makeNumDiv(KivExtractableI* source, KivEvalNumExprI* x, KivEvalNumExprI* y) {
  return buildDiv<FloatFamily>(this, source, x, y);
}

// ---- range constraints --------------------------------------------------------------------------

KivEvalConstraintI* KivQelModelEvaluatorI::makeRangeConstraint(KivExtractableI* source, KivNum lb, KivNum ub,
                                                               KivExtractableI* expression) {
  // An empty range needs nothing from the expression, so it is answered before the expression is
  // extracted. Otherwise extraction must come first, since the evaluation node is fetched right
  // after it.
  if (lb > ub) return getFalseConstraint();
  extractOne(expression);
  KivEvalExprI* node = getEvalExpr(expression);
  if (node == nullptr || !node->isNum()) throw KivAlgorithm::ExtractFailure(expression->getClassName());
  // For a float expression the bounds are used as given. An infinite bound is dropped, leaving a
  // one-sided comparison, and equal bounds become an equality; only a range with two distinct
  // finite ends needs the range node.
  if (!node->isInt()) {
    auto* f = static_cast<KivEvalNumExprI*>(node);
    if (lb == -INFINITY && ub == INFINITY) return getTrueConstraint();
    if (ub == INFINITY) return makeNode<KivEvalNumGeI>(this, source, f, makeFloatConst(lb));
    if (lb == -INFINITY) return makeNode<KivEvalNumLeI>(this, source, f, makeFloatConst(ub));
    if (lb == ub) return makeNode<KivEvalNumEqI>(this, source, f, makeFloatConst(ub));
    return makeNode<KivEvalFloatRangeI>(this, source, f, lb, ub);
  }
  auto* x = static_cast<KivEvalIntExprI*>(node);
  // An integer in [lb, ub] also lies between the rounded bounds: 1.2..3.7 becomes 2..3, and
  // 2.5..3.4 becomes 3..3, which ends as an equality with 3. Infinite bounds stay infinite.
  const KivNum c = std::ceil(lb);
  const KivNum d = std::floor(ub);
  const bool lowerOnly = d == INFINITY;
  const bool upperOnly = c == -INFINITY;
  if (lowerOnly && upperOnly) return getTrueConstraint();
  // Data may hold any 64-bit integer, beyond the limits that an integer node claims before its
  // value is known: over data, a bound beyond those limits is not decided here but compared
  // exactly with each value (a bound beyond the 64-bit integers' ends bounds nothing).
  if ((std::fabs(c) > nodeBuildersIntLimit || std::fabs(d) > nodeBuildersIntLimit) && !expression->hasDecisionVar()) {
    if (c > d || c >= nodeBuildersInt64End || d < -nodeBuildersInt64End) return getFalseConstraint();
    // The ends are treated differently because -2^63 is itself a 64-bit integer and 2^63 is not.
    // Together with the rejections above, this leaves each bound that is converted below inside
    // [-2^63, 2^63), where the conversion is defined.
    const bool noLower = c <= -nodeBuildersInt64End, noUpper = d >= nodeBuildersInt64End;
    if (noLower && noUpper) return getTrueConstraint();
    if (noLower) return makeNode<KivEvalIntLeCstI>(this, source, x, static_cast<KivInt>(d));
    if (noUpper) return makeNode<KivEvalIntGeCstI>(this, source, x, static_cast<KivInt>(c));
    return makeNode<KivEvalIntRangeI>(this, source, x, static_cast<KivInt>(c), static_cast<KivInt>(d));
  }
  if (lowerOnly) {
    // With a decision in the expression the node's value lies within the integer limits, so a
    // lower bound below them always holds and one above them never does. The upper bound is
    // treated in mirror image below.
    if (c < -nodeBuildersIntLimit) return getTrueConstraint();
    if (c > nodeBuildersIntLimit) return getFalseConstraint();
    return makeNode<KivEvalIntGeCstI>(this, source, x, static_cast<KivInt>(c));
  }
  if (upperOnly) {
    if (d > nodeBuildersIntLimit) return getTrueConstraint();
    if (d < -nodeBuildersIntLimit) return getFalseConstraint();
    return makeNode<KivEvalIntLeCstI>(this, source, x, static_cast<KivInt>(d));
  }
  if (c < -nodeBuildersIntLimit && d > nodeBuildersIntLimit) return getTrueConstraint();
  if (c == d) {
    if (!KivIsExactInteger(d)) return getFalseConstraint();
    return makeNode<KivEvalIntEqI>(this, source, x, makeIntConst(static_cast<KivInt>(d)));
  }
  // A bound beyond the integer limits: a float range over the integer node.
  if (c < -nodeBuildersIntLimit || d > nodeBuildersIntLimit) return makeNode<KivEvalFloatRangeI>(this, source, x, c, d);
  return makeNode<KivEvalIntRangeI>(this, source, x, static_cast<KivInt>(c), static_cast<KivInt>(d));
}

// ---- tuple schemas of patterns --------------------------------------------------------------------

namespace {

// The dimension of a collection column whose value is an array: the array's indexer.
void recordIndexer(KivTupleSchemaI* schema, const KivQelObject& item) {
  // Only a constant array in the pattern has an indexer to record. An expression, a null pointer
  // or a collection that is not an array leaves the column without dimensions.
  if (item.holdsExtractable()) return;
  auto* object = static_cast<KivRtti*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
  if (object == nullptr || !object->isType(KivAbstractMapI::GetTypeInfo())) return;
  auto* map = static_cast<KivAbstractMapI*>(object);
  KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
  if (indexer == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getIndexer");
  KivArray dimensions(KivEnv(schema->getEnv()), 1);
  dimensions[0] = indexer;
  // The dimension goes to the last column, so this must be called directly after the collection
  // column has been added. Only the first index of the array is recorded.
  schema->setColumnDimensions(schema->getColumnCount() - 1, dimensions);
}

// The schema of the tuples a tuple item stands for.
KivTupleSchemaI* tupleItemSchema(KivQelModelEvaluatorI* evaluator, KivTuplePatternI* pattern, KivInt position,
                                 const KivQelObject& item) {
  // A constant tuple brings its own schema, and a null one gives a null schema. Anything else must
  // be a tuple index, whose schema is taken from the index itself, then from its set of values,
  // and last from its current value.
  if (!item.holdsExtractable()) {
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
    return tuple != nullptr ? tuple->getSchema() : nullptr;
  }
  KivExtractableI* expression = pattern->getItemExpr(position);
  auto* index = KivCheckedCast<KivTupleIndexI>(expression);
  if (index == nullptr) throw KivWrongUsage("ASSERT FAILED: Map Item is not a tuple index.");
  if (index->getSchema() != nullptr) return index->getSchema();
  // The index carries no schema, so its evaluation node is fetched, being extracted first if
  // necessary. The set is preferred because it gives the schema without a current value; with
  // neither a set nor a value, Unbound is thrown.
  KivEvalAnyExprI* any = KivEvalAsAny(evaluator->getOrExtractEvalExpr(index));
  if (any == nullptr) throw KivWrongUsage("ASSERT FAILED: Map Item is not a tuple index.");
  if (KivTupleSetI* set = any->getValueTupleSet()) return set->getSchema();
  if (any->getValueOrNull() == nullptr) throw KivModelEvaluator::Unbound(index);
  return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(any->getValueOrNull()))->getSchema();
}

}  // namespace

// Builds a schema with one column per pattern item, in item order, and calls itself for nested
// patterns. The pattern (1, 2.5, (3, 4)) gives an integer column, a float column and a tuple
// column whose schema has two integer columns.
KivTupleSchemaI* KivQelModelEvaluatorI::makeTupleSchema(KivTuplePatternI* pattern) {
  if (pattern == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  KivEnvI* env = getResultEnv();
  // The owner frees the unfinished schema if an item throws, for example on an unknown type or an
  // unbound index. The final release passes it to the caller.
  KivOwned<KivTupleSchemaI> schema(new (env) KivTupleSchemaI(env, nullptr));
  for (KivInt i = 0; i < pattern->getItemCount(); ++i) {
    KivQelObject item = pattern->getItem(i);
    std::int32_t tag = item.getTag();
    // Tags are tested as bits and the first match decides the column, so the order of the branches
    // matters for a tag with more than one of these bits set.
    if ((tag & KivTagTuplePattern) != 0) {
      schema->addTupleColumn(makeTupleSchema(static_cast<KivTuplePatternI*>(pattern->getItemExpr(i))), nullptr);
    } else if ((tag & KivTagInt) != 0) {
      schema->addIntColumn(nullptr);
    } else if ((tag & KivTagNum) != 0) {
      schema->addNumColumn(nullptr);
    } else if ((tag & (KivTagSymbol | KivTagString)) != 0) {
      schema->addSymbolColumn(nullptr);
    } else if ((tag & KivTagIntCollection) != 0) {
      schema->addIntCollectionColumn(nullptr);
      recordIndexer(schema.get(), item);
    } else if ((tag & KivTagNumCollection) != 0) {
      schema->addNumCollectionColumn(nullptr);
      recordIndexer(schema.get(), item);
    } else if ((tag & KivTagAnyCollection) != 0) {
      schema->addSymbolCollectionColumn(nullptr);
    } else if ((tag & KivTagTuple) != 0) {
      schema->addTupleColumn(tupleItemSchema(this, pattern, i, item), nullptr);
    } else {
      throw KivWrongUsage("Unknown column type");
    }
  }
  return schema.release();
}
