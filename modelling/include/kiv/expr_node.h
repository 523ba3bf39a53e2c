// Bases of the expression nodes over one operand, two operands or an array of operands. They hold
// one reference on each operand (KivOperandRef), visit the operands and clone the node over the
// target environment's copies of them. The concrete node (Derived) keeps its run-time type, its
// display and its evaluation; it overrides makeClone only to fold constants.
//
// Construction: the operands' references are taken last, so a node whose construction fails took
// nothing and its caller still holds what it passed. A clone holds each copy in a guard until the
// new node has taken its own reference, then lowers the guard's count again without the release
// step (the environment's copy table still names the copy): a clone that fails half way leaves no
// copy behind, and one that succeeds leaves each copy with the new node's reference only.
//
// Ref is the member type holding an operand: KivOperandRef (counted, the default) or KivMemberRef
// (member constraints, not counted).
#pragma once

#include <type_traits>

#include "kiv/array.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/operand_ref.h"

// The environment's copy of an extractable (KivEnvI::getCopy).
KivExtractableI* KivGetCopy(KivEnvI* env, KivExtractableI* extractable);

// Within a running copy operation, copies the operands of an operator node (a product, a quotient,
// a function of one or two operands) and the chain of such nodes below it from its far end, in the
// order nested copy requests would make them, so that the node's makeClone finds them made;
// nothing for other nodes or outside a copy operation. Where the stack is in its reserve, linear
// expressions, comparisons and ranges are links of the chain too (and their own makeClone starts
// the walk).
void KivCopyOperatorChainAhead(KivEnvI* env, const KivExtractableI* node);

// Whether the given operands (null for none) are integer-valued; a chain of operator nodes below
// them is walked without recursion.
bool KivAreIntegerValued(const KivNumExprI* a, const KivNumExprI* b = nullptr);

template <class T>
T* KivCopyOperand(KivEnvI* env, T* operand) {
  return static_cast<T*>(KivGetCopy(env, operand));
}

// A new Node in env made as Node(env, left copy, right copy) over env's copies of two counted
// operands, the right one asked for first; each copy is guarded until the node holds it, then let
// go (for constraints whose operands are asked for in that order).
template <class Node, class Operand>
KivExtractableI* KivCloneRightFirst(KivEnvI* env, Operand* left, Operand* right) {
  KivOperandRef<Operand> rightCopy(KivCopyOperand(env, right));
  KivOperandRef<Operand> leftCopy(KivCopyOperand(env, left));
  KivExtractableI* node = new (env) Node(env, leftCopy.get(), rightCopy.get());
  leftCopy.letGo();
  rightCopy.letGo();
  return node;
}

// A node without a constant beside its operands.
struct KivNoValue {};

// One operand (null allowed) and an optional constant of type Value.
template <class Derived, class Base, class Operand = KivNumExprI, class Value = KivNoValue,
          template <class> class Ref = KivOperandRef>
class KivUnaryNodeI : public Base {
public:
  Operand* getExpr() const { return expr_.get(); }
  Value getValue() const { return value_; }

  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->visitChild(this, expr_.get());
    visitor->endVisit(this);
  }
  KivExtractableI* makeClone(KivEnvI* env) const override { return cloneNode(env); }

protected:
  KivUnaryNodeI(KivEnvI* env, Operand* expr) : Base(env), expr_(expr) {}
  KivUnaryNodeI(KivEnvI* env, Operand* expr, Value value) : Base(env), value_(value), expr_(expr) {}
  // A named node (the base takes the name).
  KivUnaryNodeI(KivEnvI* env, const char* name, Operand* expr) : Base(env, name), expr_(expr) {}

  // A new Derived in env over env's copy of the operand (and the same constant).
  KivExtractableI* cloneNode(KivEnvI* env) const {
    Ref<Operand> copy(copyExpr(env));
    return cloneOver(env, copy);
  }
  // A new Derived in env over the given copy, held by the caller's guard until the node has it.
  KivExtractableI* cloneOver(KivEnvI* env, Ref<Operand>& copy) const {
    KivExtractableI* node;
    if constexpr (std::is_empty_v<Value>)
      node = new (env) Derived(env, copy.get());
    else
      node = new (env) Derived(env, copy.get(), value_);
    copy.letGo();
    return node;
  }
  // The first copy a clone asks for: a chain below the node is copied ahead.
  Operand* copyExpr(KivEnvI* env) const {
    KivCopyOperatorChainAhead(env, this);
    return KivCopyOperand(env, expr_.get());
  }

  [[no_unique_address]] Value value_{};
  Ref<Operand> expr_;
};

// Two operands (the right one may be null: it is then not visited).
template <class Derived, class Base, class Left = KivNumExprI, class Right = Left,
          template <class> class Ref = KivOperandRef>
class KivBinaryNodeI : public Base {
public:
  Left* getLeft() const { return left_.get(); }
  Right* getRight() const { return right_.get(); }

  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->visitChild(this, left_.get());
    if (right_.get() != nullptr) visitor->visitChild(this, right_.get());
    visitor->endVisit(this);
  }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    Ref<Left> left(copyLeft(env));
    Ref<Right> right(copyRight(env));
    return cloneOver(env, left, right);
  }

protected:
  KivBinaryNodeI(KivEnvI* env, Left* left, Right* right) : Base(env), left_(left), right_(right) {}
  // A named node (the base takes the name).
  KivBinaryNodeI(KivEnvI* env, const char* name, Left* left, Right* right)
      : Base(env, name), left_(left), right_(right) {}

  // A new Derived in env over the given copies, held by the caller's guards until the node has them.
  KivExtractableI* cloneOver(KivEnvI* env, Ref<Left>& left, Ref<Right>& right) const {
    KivExtractableI* node = new (env) Derived(env, left.get(), right.get());
    left.letGo();
    right.letGo();
    return node;
  }
  // The first copy a clone asks for: a chain below the node is copied ahead.
  Left* copyLeft(KivEnvI* env) const {
    KivCopyOperatorChainAhead(env, this);
    return KivCopyOperand(env, left_.get());
  }
  Right* copyRight(KivEnvI* env) const { return KivCopyOperand(env, right_.get()); }

  Ref<Left> left_;
  Ref<Right> right_;
};

// Raises the count of every non-null element of an operand array by one.
void KivTakeOperandArray(const KivArrayI* exprs);
// Releases every non-null element of an operand array, then deletes the array.
void KivReleaseOperandArray(KivEnvI* env, KivArrayI* exprs);
// The environment's copies of an operand array's elements in a new array, each copy held (one
// reference) until a node takes the array over: on unwind the copies are released and the array
// deleted, so a clone that fails half way leaves nothing behind.
class KivOperandArrayCopy {
public:
  KivOperandArrayCopy(KivEnvI* env, const KivArrayI* exprs);
  ~KivOperandArrayCopy();
  KivOperandArrayCopy(const KivOperandArrayCopy&) = delete;
  KivOperandArrayCopy& operator=(const KivOperandArrayCopy&) = delete;

  KivArrayI* get() const { return copy_; }
  // Hands the array over to a node that took its own references: the copies' counts go back
  // without the release step.
  [[nodiscard]] KivArrayI* release();

private:
  struct Empty {};
  KivOperandArrayCopy(Empty, KivEnvI* env, KivArrayI* empty);

  KivEnvI* env_;
  KivArrayI* copy_;
};

// An array of operands (null elements allowed), taken over with one reference on each element.
template <class Base, class Element = KivNumExprI>
class KivNaryNodeI : public Base {
public:
  KivArrayI* getExprs() const { return exprs_; }
  KivInt getSize() const { return exprs_->getSize(); }
  Element* getElement(KivInt i) const { return exprs_->template get<Element*>(i); }

  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    visitor->visitArray(this, KivExtractableArray(exprs_));
    visitor->endVisit(this);
  }

protected:
  // Takes the array over once the node is made (a failed construction leaves it to the caller).
  KivNaryNodeI(KivEnvI* env, KivArrayI* exprs) : Base(env), exprs_(exprs) { KivTakeOperandArray(exprs_); }
  ~KivNaryNodeI() override {
    KivReleaseOperandArray(this->env_, exprs_);
    exprs_ = nullptr;
  }
  KivNaryNodeI(const KivNaryNodeI&) = delete;
  KivNaryNodeI& operator=(const KivNaryNodeI&) = delete;

  // A new Derived in env over env's copies of the elements, made as Derived(env, array, extra...).
  template <class Derived, class... Extra>
  KivExtractableI* cloneWithElements(KivEnvI* env, Extra... extra) const {
    KivCopyOperatorChainAhead(env, this);
    KivOperandArrayCopy copy(env, exprs_);
    KivExtractableI* node = new (env) Derived(env, copy.get(), extra...);
    (void)copy.release();
    return node;
  }

  KivArrayI* exprs_;
};
