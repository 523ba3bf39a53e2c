// The operator nodes that integer and float expressions share: one template per operator, over the
// value type. An integer node keeps min..max within -(2^53-1)..2^53-1 and has integer operands; a
// float node keeps lb..ub within -inf..+inf and has numeric operands (integer or float nodes).
#pragma once

#include <cmath>
#include <type_traits>

#include "kiv/adv_model_evaluator.h"

class KivNumVarI;

// What the operator templates need of a value type: the node base, the operand base, the bound
// of the full range, and the operand's bounds and narrowing.
template <class Value>
struct KivEvalRangeTraits;

template <>
struct KivEvalRangeTraits<KivInt> {
  using Node = KivEvalIntExprI;
  using Operand = KivEvalIntExprI;
  static constexpr KivInt Full = KivEvalIntMax;
  static KivInt low(Operand* n) { return n->getIntMin(); }
  static KivInt high(Operand* n) { return n->getIntMax(); }
  static void narrow(Operand* n, KivInt lo, KivInt hi) { n->setIntRange(lo, hi); }
  static void narrowMin(Operand* n, KivInt v) { n->setIntMin(v); }
  static void narrowMax(Operand* n, KivInt v) { n->setIntMax(v); }
};

template <>
struct KivEvalRangeTraits<KivNum> {
  using Node = KivEvalFloatExprI;
  using Operand = KivEvalNumExprI;
  static constexpr KivNum Full = INFINITY;
  static KivNum low(Operand* n) { return n->getMin(); }
  static KivNum high(Operand* n) { return n->getMax(); }
  static void narrow(Operand* n, KivNum lo, KivNum hi) { n->setRange(lo, hi); }
  static void narrowMin(Operand* n, KivNum v) { n->setMin(v); }
  static void narrowMax(Operand* n, KivNum v) { n->setMax(v); }
};

// The node base of a value type, with access to its stored range.
template <class Value>
class KivEvalRangeNode : public KivEvalRangeTraits<Value>::Node {
public:
  using Traits = KivEvalRangeTraits<Value>;
  using Operand = typename Traits::Operand;
  using ValueType = Value;
  KivEvalRangeNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
      : KivEvalRangeTraits<Value>::Node(evaluator, source) {}
  KivEvalRangeNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Value lo, Value hi)
      : KivEvalRangeTraits<Value>::Node(evaluator, source, lo, hi) {}

protected:
  Value& lowRef() {
    if constexpr (std::is_same_v<Value, KivInt>)
      return this->min_;
    else
      return this->lb_;
  }
  Value& highRef() {
    if constexpr (std::is_same_v<Value, KivInt>)
      return this->max_;
    else
      return this->ub_;
  }
  void store(Value lo, Value hi) {
    lowRef() = lo;
    highRef() = hi;
  }
  // The node's own bounds, refreshed first.
  Value ownLow() { return static_cast<Value>(this->getMin()); }
  Value ownHigh() { return static_cast<Value>(this->getMax()); }
};

// Operators over one operand.
template <class Value>
class KivEvalUnaryNode : public KivEvalRangeNode<Value> {
public:
  using Operand = typename KivEvalRangeNode<Value>::Operand;
  KivEvalUnaryNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* operand)
      : KivEvalRangeNode<Value>(evaluator, source), operand_(operand) {
    operand_->addDependent(this);
  }
  Operand* getOperand() const { return operand_; }
  void accept(KivEvalExprVisitor* visitor) override {
    visitor->visit(this);
    visitor->visitChild(this, operand_);
  }

protected:
  Operand* operand_;
};

// The answer of a binary node's isBound, asked down a chain of binary nodes (a long product or
// quotient) without a call per link: the links wait on an explicit stack, in the order of the
// recursive definition (left operand, right operand, then the node's own range; the first unbound
// operand ends the node). A link reached as the operand the walk asks for hands itself to the walk.
struct KivEvalBoundLink {
  KivEvalNumExprI* node;
  KivEvalNumExprI* left;
  KivEvalNumExprI* right;
  // The node's own range is one value (refreshed first); records the node's answer.
  bool (*ownBound)(KivEvalNumExprI* node);
  void (*record)(KivEvalNumExprI* node, bool bound);
};

// Whether the link is bound. A link whose node is the operand a running walk on this thread is
// asking for joins that walk instead (the answer comes when its frame ends): true then.
bool KivEvalBoundWalk(const KivEvalBoundLink& link);

// Operators over two operands (for quotients, left is the dividend; for powers, the base).
template <class Value>
class KivEvalBinaryNode : public KivEvalRangeNode<Value> {
public:
  using Operand = typename KivEvalRangeNode<Value>::Operand;
  KivEvalBinaryNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* left, Operand* right)
      : KivEvalRangeNode<Value>(evaluator, source), left_(left), right_(right) {
    left_->addDependent(this);
    right_->addDependent(this);
  }
  // Both operands bound, then the node's own range is one value. The answer holds until the
  // node's stamp is cleared or the evaluator's moves on, so asking at every link of a long chain
  // costs one walk down it.
  bool isBound() override {
    const KivInt now = this->evaluator_->getStamp();
    if (boundStamp_ == now && (this->stamp_ == now || this->stamp_ == -now)) return bound_;
    return KivEvalBoundWalk({this, left_, right_, &ownBound, &record});
  }
  Operand* getLeft() const { return left_; }
  Operand* getRight() const { return right_; }
  void accept(KivEvalExprVisitor* visitor) override {
    visitor->visit(this);
    visitor->visitChild(this, left_);
    visitor->visitChild(this, right_);
  }

protected:
  Operand* left_;
  Operand* right_;

private:
  static bool ownBound(KivEvalNumExprI* node) {
    return static_cast<KivEvalBinaryNode*>(node)->KivEvalRangeNode<Value>::isBound();
  }
  // An answer found without refreshing the range marks the stamp with the evaluator's negated:
  // still stale for the range, and cleared like any stamp when an operand changes.
  static void record(KivEvalNumExprI* node, bool bound) {
    auto* self = static_cast<KivEvalBinaryNode*>(node);
    const KivInt now = self->evaluator_->getStamp();
    if (self->stamp_ != now) self->stamp_ = -now;
    self->boundStamp_ = now;
    self->bound_ = bound;
  }

  KivInt boundStamp_ = 0;
  bool bound_ = false;
};

// Operators over an array of operands (the array lives in the node heap).
template <class Value>
class KivEvalNaryNode : public KivEvalRangeNode<Value> {
public:
  using Operand = typename KivEvalRangeNode<Value>::Operand;
  KivEvalNaryNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count, Operand** operands)
      : KivEvalRangeNode<Value>(evaluator, source), count_(count), operands_(operands) {
    for (KivInt i = 0; i < count_; ++i) operands_[i]->addDependent(this);
  }
  // Every operand bound (stopping at the first that is not), then one value.
  bool isBound() override {
    for (KivInt i = 0; i < count_; ++i)
      if (!operands_[i]->isBound()) return false;
    return KivEvalRangeNode<Value>::isBound();
  }
  KivInt getCount() const { return count_; }
  Operand* getOperand(KivInt i) const { return operands_[i]; }
  void accept(KivEvalExprVisitor* visitor) override {
    visitor->visit(this);
    for (KivInt i = 0; i < count_; ++i) visitor->visitChild(this, operands_[i]);
  }

protected:
  KivInt count_;
  Operand** operands_;
};

// A decision variable: the variable's bounds as read at construction, or its value in the
// solution the evaluator is looking at; a narrowing is stored.
template <class Value>
class KivEvalVarNode : public KivEvalRangeNode<Value> {
public:
  KivEvalVarNode(KivAdvModelEvaluatorI* evaluator, KivNumVarI* variable);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override { this->store(lo, hi); }
  // The decision variable itself stands for the node's value.
  KivExtractableI* makeValue() override { return this->source_; }
};

// Operator templates over a parent node class (Parent::ValueType is the value type).
#define KIV_EVAL_RANGE_OPERATOR(Template)               \
  template <class Parent>                               \
  class Template : public Parent {                      \
  public:                                               \
    using Value = typename Parent::ValueType;           \
    using Parent::Parent;                               \
    void computeRange() override;                       \
    void setRangeInternal(Value lo, Value hi) override; \
  };

KIV_EVAL_RANGE_OPERATOR(KivEvalMinOp)
KIV_EVAL_RANGE_OPERATOR(KivEvalMaxOp)
KIV_EVAL_RANGE_OPERATOR(KivEvalMinArrayOp)
KIV_EVAL_RANGE_OPERATOR(KivEvalMaxArrayOp)
KIV_EVAL_RANGE_OPERATOR(KivEvalAbsOp)

#undef KIV_EVAL_RANGE_OPERATOR

// l + r; a constant left operand is put second.
template <class Parent>
class KivEvalSumOp : public Parent {
public:
  using Value = typename Parent::ValueType;
  using Operand = typename Parent::Operand;
  KivEvalSumOp(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* left, Operand* right);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
};

// The sum of an array of operands. Its range is computed only when every operand is bound;
// otherwise it stays full and a narrowing does not propagate. Constant operands are folded into
// one shared constant at construction (the evaluator's constant of their sum, last).
template <class Parent>
class KivEvalSumArrayOp : public Parent {
public:
  using Value = typename Parent::ValueType;
  using Operand = typename Parent::Operand;
  KivEvalSumArrayOp(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count, Operand** operands);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  Value getMaxWidth() const { return maxWidth_; }

private:
  Value maxWidth_ = 0;
};

// cond ? a : b over a constraint node and two operands: the chosen branch's range when the
// condition is bound, else the hull of both (and a narrowing is then ignored).
template <class Value>
class KivEvalConditionalNode : public KivEvalRangeNode<Value> {
public:
  using Operand = typename KivEvalRangeNode<Value>::Operand;
  KivEvalConditionalNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* condition,
                         Operand* thenNode, Operand* elseNode);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;

private:
  Operand* chosen() { return this->condition_->getIntMin() == 1 ? then_ : else_; }
  KivEvalIntExprI* condition_;
  Operand* then_;
  Operand* else_;
};
