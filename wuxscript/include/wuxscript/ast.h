// The syntax tree of scripts. Nodes live in the machine's temporary heap and are never deleted one by one:
// the heap is reset as a whole after each top-level statement.
#pragma once

#include <iosfwd>
#include <memory>

#include "wuxscript/rcode.h"

// Parsed scripts take the form of a tree in which each node can print itself and each statement or
// expression can turn itself into runtime code. Statements yield a WuxRStmtPtr and expressions a
// WuxRExprPtr, each parent holding its children by plain pointer. Statements also take part in a
// separate declaration pass, which the block, branch and loop nodes override so that it can reach
// what they contain. The compile context passed down is the shared state: errors are filed there,
// and a null result tells the caller that this happened. Nodes own nothing, so no pointer to a
// node, name or list may be kept past the reset of the temporary heap.
class WuxCompContext;
class WuxCommandCompContext;
class WuxCLValue;

// Copied by value into the nodes, but the copy shares the characters: name stays usable only as
// long as the temporary heap is not reset.
struct WuxIdentifier {
  const char* name;  // a NUL-terminated copy in the temporary heap
  int length;
  int start;
  int end;
};

class WuxCAst;

// Statement, parameter, declarator and argument lists.
struct WuxStatementList {
  // Copying the list copies the count and the pointer, not the items. The items are typed as the
  // base class, so the reader must know from the owning node what to cast them to.
  int count = 0;
  WuxCAst** items = nullptr;
};

class WuxCAst {
public:
  // The parameters hide the members of the same name, here and in the derived constructors. Bases
  // are initialized before members, so an expression such as body->end in a base initializer must
  // read the parameter; the member has no value yet.
  WuxCAst(int start, int end) : start(start), end(end) {}
  virtual ~WuxCAst() = default;
  // Lets the holder of a bare WuxCAst pointer, such as the first part of a "for", tell a
  // declaration from an expression before casting.
  virtual bool isVarDeclaration() const { return false; }
  // The tree in a compact bracketed form.
  virtual void print(std::ostream& out) const = 0;
  // Heap nodes are never deleted one by one: a delete is reported as an internal error.
  static void operator delete(void* p);

  // Composite nodes mostly derive their span from their children: a left operand at 4 to 7 and a
  // right one at 10 to 12 give a WuxCBinaryOp from 4 to 12. The children must therefore exist,
  // with final positions, before the parent is built.
  int start;
  int end;
};

class WuxCStatement : public WuxCAst {
public:
  using WuxCAst::WuxCAst;
  // The runtime code, or null after filing errors.
  virtual WuxRStmtPtr compile(WuxCompContext& context) const = 0;
  // Separate from compile so that a node can produce different code when it serves as a body. Only
  // WuxCCompound overrides it; a single statement used as a body compiles as usual.
  virtual WuxRStmtPtr compileBody(WuxCompContext& context) const { return compile(context); }
  // The declaration pass: false when it stopped at a redeclaration.
  virtual bool declare(WuxCompContext&) const { return true; }
  // Not virtual, so it is one entry point for all statement kinds, and it takes the command
  // context where compile accepts the general one.
  WuxRStmtPtr compileTopLevel(WuxCommandCompContext& context) const;
};

// Only WuxCVarRef, WuxCPropertyRef and WuxCArrayRef override toLValue; the other expressions
// inherit the version that files the error. The place returned belongs to the caller, unlike the
// nodes themselves.
class WuxCExpression : public WuxCAst {
public:
  using WuxCAst::WuxCAst;
  virtual WuxRExprPtr compile(WuxCompContext& context) const = 0;
  // The place the expression names; others file "cannot be assigned".
  virtual std::unique_ptr<WuxCLValue> toLValue(WuxCompContext& context) const;
};

// ---- statements

class WuxCEmpty : public WuxCStatement {
public:
  using WuxCStatement::WuxCStatement;
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
};

// "break" and "continue".
template <int Code>
class WuxCJump : public WuxCStatement {
public:
  using WuxCStatement::WuxCStatement;
  // The template's members are only declared here, so a source file must define or instantiate
  // them for each code in use; an alias with a new code alone would not link.
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
};
using WuxCBreak = WuxCJump<7>;
using WuxCContinue = WuxCJump<14>;

class WuxCReturn : public WuxCStatement {
public:
  // The span is passed in because value may be null and then has no end to borrow.
  WuxCReturn(int start, int end, WuxCExpression* value) : WuxCStatement(start, end), value(value) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  WuxCExpression* value;  // or null
};

class WuxCExprStatement : public WuxCStatement {
public:
  // The expression is read for its span at once, so it must not be null.
  explicit WuxCExprStatement(WuxCExpression* expression)
      : WuxCStatement(expression->start, expression->end), expression(expression) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  WuxCExpression* expression;
};

class WuxCCompound : public WuxCStatement {
public:
  WuxCCompound(int start, int end, WuxStatementList statements) : WuxCStatement(start, end), statements(statements) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  WuxRStmtPtr compileBody(WuxCompContext& context) const override;
  // A false result from a nested statement means that the pass stopped at a redeclaration, so it
  // has to be handed on to the caller.
  bool declare(WuxCompContext& context) const override;
  WuxStatementList statements;
};

// One declarator of a "var" list: a name and its initializer or null.
class WuxCDeclarator : public WuxCAst {
public:
  // With an initializer the span reaches to its end: a name at 4 to 5 and a value at 8 to 9 give 4
  // to 9, while the name alone gives 4 to 5. A declarator has no compile of its own; the enclosing
  // WuxCVarDeclaration produces its code.
  WuxCDeclarator(WuxIdentifier name, WuxCExpression* init)
      : WuxCAst(name.start, init ? init->end : name.end), name(name), init(init) {}
  void print(std::ostream& out) const override;
  WuxIdentifier name;
  WuxCExpression* init;
};

class WuxCVarDeclaration : public WuxCStatement {
public:
  // Names are handled by declare and initial values by compileAssignments. For "var a = 1, b = 2,
  // c = 3" the nesting is ((a = 1, b = 2), c = 3), which keeps the assignments in source order.
  WuxCVarDeclaration(int start, int end, WuxStatementList declarators)
      : WuxCStatement(start, end), declarators(declarators) {}
  bool isVarDeclaration() const override { return true; }
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  bool declare(WuxCompContext& context) const override;
  // The assignments of the declarators, left-nested with ",".
  WuxRExprPtr compileAssignments(WuxCompContext& context) const;
  WuxStatementList declarators;  // of WuxCDeclarator
};

class WuxCIfElse : public WuxCStatement {
public:
  // The statement ends with the else branch if there is one, otherwise with the then branch:
  // branches ending at 20 and 35 give 35, and without the else 20.
  WuxCIfElse(int start, WuxCExpression* condition, WuxCStatement* then, WuxCStatement* otherwise)
      : WuxCStatement(start, (otherwise ? otherwise : then)->end),
        condition(condition),
        then(then),
        otherwise(otherwise) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  bool declare(WuxCompContext& context) const override;
  WuxCExpression* condition;
  WuxCStatement* then;
  WuxCStatement* otherwise;  // or null
};

// "while" and "with": a parenthesised expression and a body.
template <int Code>
class WuxCHeadBody : public WuxCStatement {
public:
  // The start is passed in because the keyword stands before the head expression.
  WuxCHeadBody(int start, WuxCExpression* head, WuxCStatement* body)
      : WuxCStatement(start, body->end), head(head), body(body) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  bool declare(WuxCompContext& context) const override;
  WuxCExpression* head;
  WuxCStatement* body;
};
using WuxCWhile = WuxCHeadBody<56>;
using WuxCWith = WuxCHeadBody<57>;

// Holds what both loop forms share and stays abstract, since it implements neither print nor
// compile.
class WuxCFor : public WuxCStatement {
public:
  WuxCFor(int start, WuxCStatement* body) : WuxCStatement(start, body->end), body(body) {}
  WuxCStatement* body;
};

class WuxCForLoop : public WuxCFor {
public:
  WuxCForLoop(int start, WuxCAst* init, WuxCExpression* condition, WuxCExpression* increment, WuxCStatement* body)
      : WuxCFor(start, body), init(init), condition(condition), increment(increment) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  bool declare(WuxCompContext& context) const override;
  // Typed as WuxCAst because that is the only base a declaration and an expression have in common.
  // Test for null first, then ask isVarDeclaration before casting.
  WuxCAst* init;  // a WuxCVarDeclaration, an expression, or null
  WuxCExpression* condition;
  WuxCExpression* increment;
};

class WuxCForIn : public WuxCFor {
public:
  WuxCForIn(int start, WuxCAst* variable, WuxCExpression* object, WuxCStatement* body)
      : WuxCFor(start, body), variable(variable), object(object) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  bool declare(WuxCompContext& context) const override;
  // The same choice as in WuxCForLoop::init, to be told apart with isVarDeclaration, but not
  // described as optional.
  WuxCAst* variable;  // a WuxCVarDeclaration or an expression
  WuxCExpression* object;
};

// Does not override declare, so the declaration pass of the surrounding code gets true here and
// does not descend into the function body.
class WuxCFunDeclaration : public WuxCStatement {
public:
  WuxCFunDeclaration(int start, int isStatic, WuxIdentifier name, WuxIdentifier* params, int nparams,
                     WuxCCompound* body)
      : WuxCStatement(start, body->end), isStatic(isStatic), name(name), params(params), nparams(nparams), body(body) {}
  void print(std::ostream& out) const override;
  WuxRStmtPtr compile(WuxCompContext& context) const override;
  int isStatic;
  WuxIdentifier name;
  // An array of nparams identifiers held by value, not a WuxStatementList, because identifiers are
  // not tree nodes.
  WuxIdentifier* params;
  int nparams;
  WuxCCompound* body;
};

// ---- expressions

class WuxCIntLiteral : public WuxCExpression {
public:
  WuxCIntLiteral(int start, int end, int value) : WuxCExpression(start, end), value(value) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  int value;
};

class WuxCFloatLiteral : public WuxCExpression {
public:
  WuxCFloatLiteral(int start, int end, double value) : WuxCExpression(start, end), value(value) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  double value;
};

class WuxCStringLiteral : public WuxCExpression {
public:
  WuxCStringLiteral(int start, int end, const char* text, int length)
      : WuxCExpression(start, end), text(text), length(length) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  const char* text;  // NUL added
  // Use this rather than strlen on text: a NUL inside the literal would end the count early.
  int length;
};

// "this", "null", "true", "false" and "arguments", by their token code.
template <int Code>
class WuxCKeywordExpr : public WuxCExpression {
public:
  using WuxCExpression::WuxCExpression;
  // The node has no field beyond its span; the template argument alone says which keyword it is.
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
};
using WuxCThis = WuxCKeywordExpr<47>;
using WuxCNull = WuxCKeywordExpr<58>;
using WuxCTrue = WuxCKeywordExpr<59>;
using WuxCFalse = WuxCKeywordExpr<60>;
using WuxCArguments = WuxCKeywordExpr<5>;

// The assignable forms.
class WuxCLValueExp : public WuxCExpression {
public:
  using WuxCExpression::WuxCExpression;
};

// WuxCLValueExp adds no toLValue of its own, so a new assignable form must override it as this
// class does, or it inherits the refusal.
class WuxCVarRef : public WuxCLValueExp {
public:
  explicit WuxCVarRef(WuxIdentifier name) : WuxCLValueExp(name.start, name.end), name(name) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  std::unique_ptr<WuxCLValue> toLValue(WuxCompContext& context) const override;
  WuxIdentifier name;
};

class WuxCPropertyRef : public WuxCLValueExp {
public:
  // Chains nest to the left: in "a.b.c" the outer node spans 0 to 5 and its object, "a.b", spans 0
  // to 3.
  WuxCPropertyRef(WuxCExpression* object, WuxIdentifier name)
      : WuxCLValueExp(object->start, name.end), object(object), name(name) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  std::unique_ptr<WuxCLValue> toLValue(WuxCompContext& context) const override;
  WuxCExpression* object;
  WuxIdentifier name;
};

class WuxCArrayRef : public WuxCLValueExp {
public:
  // The end is passed in because the closing bracket lies after the last index. The indices are a
  // list, so one reference can carry several.
  WuxCArrayRef(WuxCExpression* object, WuxStatementList indices, int end)
      : WuxCLValueExp(object->start, end), object(object), indices(indices) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  std::unique_ptr<WuxCLValue> toLValue(WuxCompContext& context) const override;
  WuxCExpression* object;
  WuxStatementList indices;
};

class WuxCFunCall : public WuxCExpression {
public:
  // The callee stays a whole expression, so for a call through a WuxCPropertyRef the object is
  // still at hand when the call is compiled.
  WuxCFunCall(WuxCExpression* callee, WuxStatementList args, int end)
      : WuxCExpression(callee->start, end), callee(callee), args(args) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  WuxCExpression* callee;
  WuxStatementList args;
};

class WuxCNew : public WuxCExpression {
public:
  // Both ends are passed in, since the keyword comes before the constructor expression and the
  // arguments after it.
  WuxCNew(int start, int end, WuxCExpression* constructor, WuxStatementList args)
      : WuxCExpression(start, end), constructor(constructor), args(args) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  WuxCExpression* constructor;
  WuxStatementList args;
};

class WuxCUnaryOp : public WuxCExpression {
public:
  // The operator can stand on either side of the operand, so the span cannot be taken from the
  // operand; postfix records which side it was.
  WuxCUnaryOp(int start, int end, int op, int postfix, WuxCExpression* operand)
      : WuxCExpression(start, end), op(op), postfix(postfix), operand(operand) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  int op;
  int postfix;
  WuxCExpression* operand;
};

class WuxCBinaryOp : public WuxCExpression {
public:
  WuxCBinaryOp(int op, WuxCExpression* left, WuxCExpression* right)
      : WuxCExpression(left->start, right->end), op(op), left(left), right(right) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  int op;
  WuxCExpression* left;
  WuxCExpression* right;
};

class WuxCIfExpr : public WuxCExpression {
public:
  // Unlike in WuxCIfElse, otherwise is required here: its end closes the span and it is read
  // without a null test.
  WuxCIfExpr(WuxCExpression* condition, WuxCExpression* then, WuxCExpression* otherwise)
      : WuxCExpression(condition->start, otherwise->end), condition(condition), then(then), otherwise(otherwise) {}
  void print(std::ostream& out) const override;
  WuxRExprPtr compile(WuxCompContext& context) const override;
  WuxCExpression* condition;
  WuxCExpression* then;
  WuxCExpression* otherwise;
};
