// The node classes of the runtime code tree (built by the compiler, evaluated by the interpreter).
#pragma once

#include <iosfwd>
#include <vector>

#include "wuxscript/rcode.h"

class WuxHSymbol;

// ---- places

class WuxRLocalVarLValue : public WuxRLValue {
public:
  explicit WuxRLocalVarLValue(int index) : index(index) {}
  void print(std::ostream& out) const override;
  WuxStatus evalReference(WuxVM*, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) override { return WUX_STAT_OK; }
  WuxStatus getValue(WuxVM*, WuxHValuePtr* locals, WuxHValuePtr&, WuxHValuePtr&, WuxHValuePtr& result) override {
    result = locals[index];
    return WUX_STAT_OK;
  }
  WuxStatus setValue(WuxVM*, WuxHValuePtr* locals, WuxHValuePtr&, WuxHValuePtr&, const WuxHValuePtr& v) override {
    locals[index] = v;
    return WUX_STAT_OK;
  }
  WuxStatus deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) override;
  const int index;
};

class WuxRVarLValue : public WuxRLValue {
public:
  explicit WuxRVarLValue(const WuxHValuePtr& name) : name(name) {}
  void print(std::ostream& out) const override;
  WuxStatus evalReference(WuxVM*, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) override { return WUX_STAT_OK; }
  WuxStatus getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&, WuxHValuePtr& result) override;
  WuxStatus setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&, const WuxHValuePtr& v) override;
  WuxStatus deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr&, WuxHValuePtr&) override;
  WuxStatus evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function, WuxHValuePtr& thisValue) override;
  WuxHSymbol* symbol() const { return name.as<WuxHSymbol>(); }
  const WuxHValuePtr name;
};

class WuxRNamedPropertyLValue : public WuxRLValue {
public:
  WuxRNamedPropertyLValue(WuxRExprPtr object, const WuxHValuePtr& name) : object(std::move(object)), name(name) {}
  void print(std::ostream& out) const override;
  WuxStatus evalReference(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr&) override {
    return object->eval(vm, locals, objectRef);
  }
  WuxStatus getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&, WuxHValuePtr& result) override;
  WuxStatus setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&, const WuxHValuePtr& v) override;
  WuxStatus deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr&) override;
  WuxStatus evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function, WuxHValuePtr& thisValue) override;
  WuxHSymbol* symbol() const { return name.as<WuxHSymbol>(); }
  const WuxRExprPtr object;
  const WuxHValuePtr name;
};

class WuxRPropertyLValue : public WuxRLValue {
public:
  WuxRPropertyLValue(WuxRExprPtr object, WuxRExprPtr key) : object(std::move(object)), key(std::move(key)) {}
  void print(std::ostream& out) const override;
  WuxStatus evalReference(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& objectRef, WuxHValuePtr& keyRef) override;
  WuxStatus getValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k, WuxHValuePtr& result) override;
  WuxStatus setValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k, const WuxHValuePtr& v) override;
  WuxStatus deleteValue(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& o, WuxHValuePtr& k) override;
  WuxStatus evalCallee(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& function, WuxHValuePtr& thisValue) override;
  const WuxRExprPtr object;
  const WuxRExprPtr key;
};

// The read node of a place: the place's parts, then its value.
template <class Place>
class WuxRGet : public Place {
public:
  using Place::Place;
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const char* getVariableName() const override;
};
using WuxRLocalVarGet = WuxRGet<WuxRLocalVarLValue>;
using WuxRVarGet = WuxRGet<WuxRVarLValue>;
using WuxRNamedPropertyGet = WuxRGet<WuxRNamedPropertyLValue>;
using WuxRPropertyGet = WuxRGet<WuxRPropertyLValue>;

// The assignment node of a place: the place's parts, the value, then the store.
template <class Place>
class WuxRSet : public Place {
public:
  template <class... Args>
  explicit WuxRSet(WuxRExprPtr value, Args&&... args) : Place(static_cast<Args&&>(args)...), value(std::move(value)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const WuxRExprPtr value;
};
using WuxRLocalVarSet = WuxRSet<WuxRLocalVarLValue>;
using WuxRVarSet = WuxRSet<WuxRVarLValue>;
using WuxRNamedPropertySet = WuxRSet<WuxRNamedPropertyLValue>;
using WuxRPropertySet = WuxRSet<WuxRPropertyLValue>;

// ---- expressions

class WuxRLiteral : public WuxRExpression {
public:
  explicit WuxRLiteral(const WuxHValuePtr& value) : value(value) {}
  WuxStatus eval(WuxVM*, WuxHValuePtr*, WuxHValuePtr& result) override {
    result = value;
    return WUX_STAT_OK;
  }
  void print(std::ostream& out) const override;
  const WuxHValuePtr value;
};

class WuxRUndef : public WuxRExpression {
public:
  WuxStatus eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
};

class WuxRArguments : public WuxRExpression {
public:
  WuxStatus eval(WuxVM* vm, WuxHValuePtr*, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
};

class WuxRUnaryOp : public WuxRExpression {
public:
  WuxRUnaryOp(int op, WuxRExprPtr operand) : op(op), operand(std::move(operand)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const int op;
  const WuxRExprPtr operand;
};

// A chain of binary operators written one after the other (a + b - c, a && b || c, a, b, c),
// evaluated as a left fold without nesting one evaluation per operator: the first operand, then each
// step's operand combined with the value so far. "&&" and "||" evaluate their operand only when the
// value so far does not decide them, and then take it; "," takes its operand.
class WuxROperatorChain : public WuxRExpression {
public:
  struct Step {
    int op;
    WuxRExprPtr operand;
  };
  WuxROperatorChain(WuxRExprPtr first, std::vector<Step> steps) : first(std::move(first)), steps(std::move(steps)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const WuxRExprPtr first;
  const std::vector<Step> steps;
};

// Read-modify-write of a place: Pre 0 is the postfix form (the old value is the result), Pre 1 the prefix
// and compound-assignment form (the new value is the result).
template <int Pre>
class WuxRLValueOp : public WuxRExpression {
public:
  WuxRLValueOp(int op, WuxRLValuePtr place, WuxRExprPtr operand)
      : op(op), place(std::move(place)), operand(std::move(operand)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const int op;
  const WuxRLValuePtr place;
  const WuxRExprPtr operand;
};
using WuxRLValueBinaryOp = WuxRLValueOp<0>;
using WuxRLValueBinaryOpPre = WuxRLValueOp<1>;

class WuxRIfExpr : public WuxRExpression {
public:
  WuxRIfExpr(WuxRExprPtr condition, WuxRExprPtr whenTrue, WuxRExprPtr whenFalse)
      : condition(std::move(condition)), whenTrue(std::move(whenTrue)), whenFalse(std::move(whenFalse)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const WuxRExprPtr condition;
  const WuxRExprPtr whenTrue;
  const WuxRExprPtr whenFalse;
};

class WuxRDelete : public WuxRExpression {
public:
  explicit WuxRDelete(WuxRLValuePtr place) : place(std::move(place)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const WuxRLValuePtr place;
};

// Calls and "new" with N arguments held inline (N 0 to 5), or with any number (N -1).
template <int N, bool IsNew>
class WuxRCall : public WuxRExpression {
public:
  WuxRCall(WuxRExprPtr function, std::vector<WuxRExprPtr> args)
      : function(std::move(function)), args(std::move(args)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void print(std::ostream& out) const override;
  const WuxRExprPtr function;
  const std::vector<WuxRExprPtr> args;
};
template <int N>
using WuxRFunCallN = WuxRCall<N, false>;
template <int N>
using WuxRNewN = WuxRCall<N, true>;
using WuxRFunCall0 = WuxRCall<0, false>;
using WuxRFunCall = WuxRCall<-1, false>;
using WuxRNew0 = WuxRCall<0, true>;
using WuxRNew = WuxRCall<-1, true>;

// ---- statements

class WuxREmpty : public WuxRStatement {
public:
  using WuxRStatement::WuxRStatement;
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
};

class WuxRExprStatement : public WuxRStatement {
public:
  WuxRExprStatement(int line, WuxRExprPtr expression) : WuxRStatement(line), expression(std::move(expression)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const char* getVariableName() const override { return expression->getVariableName(); }
  const WuxRExprPtr expression;
};

class WuxRIfElse : public WuxRStatement {
public:
  WuxRIfElse(int line, WuxRExprPtr condition, WuxRStmtPtr thenPart, WuxRStmtPtr elsePart)
      : WuxRStatement(line),
        condition(std::move(condition)),
        thenPart(std::move(thenPart)),
        elsePart(std::move(elsePart)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const WuxRExprPtr condition;
  const WuxRStmtPtr thenPart;
  const WuxRStmtPtr elsePart;  // null for WuxRIf
};
using WuxRIf = WuxRIfElse;

// "while" (no init or update) and "for".
class WuxRForLoop : public WuxRStatement {
public:
  WuxRForLoop(int line, WuxRExprPtr init, WuxRExprPtr condition, WuxRExprPtr update, WuxRStmtPtr body)
      : WuxRStatement(line),
        init(std::move(init)),
        condition(std::move(condition)),
        update(std::move(update)),
        body(std::move(body)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const WuxRExprPtr init;  // null in a while loop
  const WuxRExprPtr condition;
  const WuxRExprPtr update;  // null in a while loop
  const WuxRStmtPtr body;
};
using WuxRWhile = WuxRForLoop;

class WuxRForInLoop : public WuxRStatement {
public:
  WuxRForInLoop(int line, WuxRLValuePtr variable, WuxRExprPtr object, WuxRStmtPtr body)
      : WuxRStatement(line), variable(std::move(variable)), object(std::move(object)), body(std::move(body)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const WuxRLValuePtr variable;
  const WuxRExprPtr object;
  const WuxRStmtPtr body;
};

class WuxRWith : public WuxRStatement {
public:
  WuxRWith(int line, WuxRExprPtr object, WuxRStmtPtr body)
      : WuxRStatement(line), object(std::move(object)), body(std::move(body)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const WuxRExprPtr object;
  const WuxRStmtPtr body;
};

// "break" (Kind 0), "continue" (1).
template <int Kind>
class WuxRJump : public WuxRStatement {
public:
  using WuxRStatement::WuxRStatement;
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
};
using WuxRBreak = WuxRJump<0>;
using WuxRContinue = WuxRJump<1>;

class WuxRReturn : public WuxRStatement {
public:
  WuxRReturn(int line, WuxRExprPtr expression) : WuxRStatement(line), expression(std::move(expression)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const WuxRExprPtr expression;
};

// Statements in order, N of them (1 to 5) or any number (N -1).
template <int N>
class WuxRSequenceN : public WuxRStatement {
public:
  WuxRSequenceN(int line, std::vector<WuxRStmtPtr> statements)
      : WuxRStatement(line), statements(std::move(statements)) {}
  WuxStatus eval(WuxVM* vm, WuxHValuePtr* locals, WuxHValuePtr& result) override;
  void printStatement(std::ostream& out) const override;
  const std::vector<WuxRStmtPtr> statements;
};
using WuxRSequence = WuxRSequenceN<-1>;

// Builders that pick the fixed-arity classes for up to five children.
WuxRExprPtr WuxMakeCall(bool isNew, WuxRExprPtr function, std::vector<WuxRExprPtr> args);
WuxRStmtPtr WuxMakeSequence(int line, std::vector<WuxRStmtPtr> statements);
