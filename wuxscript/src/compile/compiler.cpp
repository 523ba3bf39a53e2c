// Compilation of syntax trees into runtime code.
#include <tuple>
#include <vector>

#include "run/rnodes.h"
#include "wuxscript/cerror.h"
#include "wuxscript/compile.h"
#include "wuxscript/config.h"
#include "wuxscript/interp.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/tokenizer.h"
#include "wuxscript/vm.h"

namespace {

// A compile-time place over the runtime place class Place, holding the place's constructor arguments.
template <class Place, class... Fields>
class PlaceLValue : public WuxCLValue {
public:
  // The arguments wait here until one of the three make methods moves them into a runtime node.
  explicit PlaceLValue(Fields... fields) : fields_(std::move(fields)...) {}
  WuxRLValuePtr makeRef() override { return make<Place>(); }
  WuxRExprPtr makeGet() override { return make<WuxRGet<Place>>(); }
  // The value goes first and the place's own arguments follow, the order in which WuxRSet's
  // constructor is called for each kind of place.
  WuxRExprPtr makeSet(WuxRExprPtr value) override {
    use();
    return std::apply([&](auto&... f) { return std::make_unique<WuxRSet<Place>>(std::move(value), std::move(f)...); },
                      fields_);
  }

private:
  // Lets a place be turned into code once. The make methods move the fields out, so a second node
  // would be built from emptied pointers and handles.
  void use() {
    if (used_) WuxAssertionFailed("!_isReset", "src/astexpr", __LINE__);
    used_ = true;
  }
  template <class Node>
  std::unique_ptr<Node> make() {
    use();
    return std::apply([](auto&... f) { return std::make_unique<Node>(std::move(f)...); }, fields_);
  }
  std::tuple<Fields...> fields_;
  bool used_ = false;
};

using LocalLValue = PlaceLValue<WuxRLocalVarLValue, int>;
using VarLValue = PlaceLValue<WuxRVarLValue, WuxHValuePtr>;
using NamedPropertyLValue = PlaceLValue<WuxRNamedPropertyLValue, WuxRExprPtr, WuxHValuePtr>;
using PropertyLValue = PlaceLValue<WuxRPropertyLValue, WuxRExprPtr, WuxRExprPtr>;

// A name is a local slot when it is declared in the context (and not inside "with"), else looked up by name.
WuxCLValuePtr resolveName(WuxCompContext& c, const WuxIdentifier& name) {
  WuxHValuePtr symbol = c.symbolOf(name);
  // Inside "with" a name may belong to the object, which is known only at run time, so even a
  // declared local is then looked up by name.
  if (!c.inWith) {
    int index = c.localIndex(symbol.as<WuxHSymbol>());
    if (index >= 0) return std::make_unique<LocalLValue>(index);
  }
  return std::make_unique<VarLValue>(symbol);
}

// The value is created while compiling, and the node receives a handle to it.
WuxRExprPtr literal(const WuxHValuePtr& v) { return std::make_unique<WuxRLiteral>(v); }

// Operator code of a binary token and whether it assigns.
struct BinaryToken {
  int token;
  int code;
  bool assigns;
};
// A compound assignment shares the code of its plain operator and differs only in the flag: both +
// and += give WUX_OP_ADD. Plain = has a code of its own, by which WuxCBinaryOp::compile tells a
// pure store from a read and store.
const BinaryToken kBinaryTokens[] = {
    {WUX_TK_PLUS, WUX_OP_ADD, false},     {WUX_TK_PLUS_ASSIGN, WUX_OP_ADD, true},
    {WUX_TK_MINUS, WUX_OP_SUB, false},    {WUX_TK_MINUS_ASSIGN, WUX_OP_SUB, true},
    {WUX_TK_STAR, WUX_OP_MUL, false},     {WUX_TK_STAR_ASSIGN, WUX_OP_MUL, true},
    {WUX_TK_SLASH, WUX_OP_DIV, false},    {WUX_TK_SLASH_ASSIGN, WUX_OP_DIV, true},
    {WUX_TK_PERCENT, WUX_OP_MOD, false},  {WUX_TK_PERCENT_ASSIGN, WUX_OP_MOD, true},
    {WUX_TK_AMP, WUX_OP_BITAND, false},   {WUX_TK_AMP_ASSIGN, WUX_OP_BITAND, true},
    {WUX_TK_BAR, WUX_OP_BITOR, false},    {WUX_TK_BAR_ASSIGN, WUX_OP_BITOR, true},
    {WUX_TK_CARET, WUX_OP_BITXOR, false}, {WUX_TK_CARET_ASSIGN, WUX_OP_BITXOR, true},
    {WUX_TK_SHL, WUX_OP_SHL, false},      {WUX_TK_SHL_ASSIGN, WUX_OP_SHL, true},
    {WUX_TK_SHR, WUX_OP_SHR, false},      {WUX_TK_SHR_ASSIGN, WUX_OP_SHR, true},
    {WUX_TK_USHR, WUX_OP_USHR, false},    {WUX_TK_USHR_ASSIGN, WUX_OP_USHR, true},
    {WUX_TK_EQ, WUX_OP_EQ, false},        {WUX_TK_NE, WUX_OP_NE, false},
    {WUX_TK_LE, WUX_OP_LE, false},        {WUX_TK_GE, WUX_OP_GE, false},
    {WUX_TK_LT, WUX_OP_LT, false},        {WUX_TK_GT, WUX_OP_GT, false},
    {WUX_TK_ASSIGN, WUX_OP_ASSIGN, true}, {WUX_TK_AND, WUX_OP_AND, false},
    {WUX_TK_OR, WUX_OP_OR, false},        {WUX_TK_COMMA, WUX_OP_COMMA, false},
};

// A token that is not in the table is reported as an internal error and gives null, which the
// callers test for.
const BinaryToken* binaryToken(int token) {
  for (const BinaryToken& t : kBinaryTokens) {
    if (t.token == token) return &t;
  }
  WuxInternalError("cannot translate binary operator token", "src/astexpr", __LINE__);
  return nullptr;
}

// Unary plus and minus borrow the codes of addition and subtraction; the WuxRUnaryOp node they go
// into sets them apart. delete, ++ and -- have no entry because WuxCUnaryOp::compile handles them
// before it asks here. An unknown token gives -1.
int unaryCode(int token) {
  switch (token) {
    case WUX_TK_PLUS:
      return WUX_OP_ADD;
    case WUX_TK_MINUS:
      return WUX_OP_SUB;
    case WUX_TK_TILDE:
      return WUX_OP_BITNOT;
    case WUX_TK_NOT:
      return WUX_OP_NOT;
    case WUX_TK_VOID:
      return WUX_OP_VOID;
    case WUX_TK_TYPEOF:
      return WUX_OP_TYPEOF;
    default:
      WuxInternalError("cannot translate unary operator token", "src/astexpr", __LINE__);
      return -1;
  }
}

// Sets a flag of the context for the life of the guard.
class FlagGuard {
public:
  // Saving the old value, rather than clearing the flag at the end, is what makes nesting work:
  // when an inner loop ends, the flag goes back to 1 and the outer body may still use break.
  FlagGuard(int& flag, int value) : flag_(flag), saved_(flag) { flag = value; }
  ~FlagGuard() { flag_ = saved_; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

private:
  int& flag_;
  int saved_;
};

// The flag covers the body alone, so a break after the loop is refused unless another loop
// encloses it.
WuxRStmtPtr compileLoopBody(WuxCompContext& c, const WuxCStatement* body) {
  FlagGuard loop(c.inLoop, 1);
  return body->compile(c);
}

}  // namespace

// ---- expressions

std::unique_ptr<WuxCLValue> WuxCExpression::toLValue(WuxCompContext& c) const {
  // The answer for expressions that are not places, as in 1 = x. A null result means failure
  // throughout the compile methods: callers pass it on and file no second error for it.
  c.addError(this, COM_NOT_LVALUE);
  return nullptr;
}

WuxRExprPtr WuxCIntLiteral::compile(WuxCompContext& c) const {
  WuxHValuePtr v;
  c.vm->makeNumber(value, v);
  return literal(v);
}

WuxRExprPtr WuxCFloatLiteral::compile(WuxCompContext& c) const {
  WuxHValuePtr v;
  c.vm->makeNumber(value, v);
  return literal(v);
}

WuxRExprPtr WuxCStringLiteral::compile(WuxCompContext& c) const {
  WuxHValuePtr v;
  // The literal is passed with its length, so its end does not depend on a terminating NUL.
  c.vm->makeString(text, length, v);
  return literal(v);
}

template <int Code>
WuxRExprPtr WuxCKeywordExpr<Code>::compile(WuxCompContext& c) const {
  switch (Code) {
    case WUX_TK_THIS:
      // "this" is read from local slot 0, so that slot must stay reserved for it in the contexts
      // where it can be used.
      return std::make_unique<WuxRLocalVarGet>(0);
    case WUX_TK_NULL:
      return literal(c.vm->nullValue());
    case WUX_TK_TRUE:
      return literal(c.vm->trueValue());
    case WUX_TK_FALSE:
      return literal(c.vm->falseValue());
    // Stands for WUX_TK_ARGUMENTS, the one remaining instantiation below. A further keyword would
    // also land here unless it gets its own case.
    default:
      return std::make_unique<WuxRArguments>();
  }
}
// The template's body is visible in this source file alone, so the forms used elsewhere are
// instantiated here; a new one needs its own line or it will not link.
template WuxRExprPtr WuxCKeywordExpr<WUX_TK_THIS>::compile(WuxCompContext&) const;
template WuxRExprPtr WuxCKeywordExpr<WUX_TK_NULL>::compile(WuxCompContext&) const;
template WuxRExprPtr WuxCKeywordExpr<WUX_TK_TRUE>::compile(WuxCompContext&) const;
template WuxRExprPtr WuxCKeywordExpr<WUX_TK_FALSE>::compile(WuxCompContext&) const;
template WuxRExprPtr WuxCKeywordExpr<WUX_TK_ARGUMENTS>::compile(WuxCompContext&) const;

std::unique_ptr<WuxCLValue> WuxCVarRef::toLValue(WuxCompContext& c) const { return resolveName(c, name); }

std::unique_ptr<WuxCLValue> WuxCPropertyRef::toLValue(WuxCompContext& c) const {
  // The object is compiled as an ordinary value and only the last name becomes the place: in a.b.c
  // = 1, a.b is read and c is set.
  WuxRExprPtr o = object->compile(c);
  if (!o) return nullptr;
  return std::make_unique<NamedPropertyLValue>(std::move(o), c.symbolOf(name));
}

std::unique_ptr<WuxCLValue> WuxCArrayRef::toLValue(WuxCompContext& c) const {
  WuxRExprPtr o = object->compile(c);
  if (!o) return nullptr;
  // Zero or several indices are refused. The object has been compiled by then, so an error inside
  // it is filed instead of this one.
  if (indices.count != 1) {
    c.addError(this, COM_NOT_ONE_INDEX);
    return nullptr;
  }
  WuxRExprPtr key = static_cast<WuxCExpression*>(indices.items[0])->compile(c);
  if (!key) return nullptr;
  return std::make_unique<PropertyLValue>(std::move(o), std::move(key));
}

namespace {
// Reading goes through the same place as writing, so a name or property is resolved by one rule on
// both sides of an assignment.
WuxRExprPtr compileGet(const WuxCExpression* e, WuxCompContext& c) {
  WuxCLValuePtr place = e->toLValue(c);
  return place ? place->makeGet() : nullptr;
}

// The callee or constructor, then the arguments in order, stopping at the first failure.
WuxRExprPtr compileCall(WuxCompContext& c, bool isNew, const WuxCExpression* callee, const WuxStatementList& args) {
  WuxRExprPtr f = callee->compile(c);
  if (!f) return nullptr;
  std::vector<WuxRExprPtr> codes;
  for (int i = 0; i < args.count; ++i) {
    WuxRExprPtr a = static_cast<WuxCExpression*>(args.items[i])->compile(c);
    if (!a) return nullptr;
    codes.push_back(std::move(a));
  }
  return WuxMakeCall(isNew, std::move(f), std::move(codes));
}
}  // namespace

WuxRExprPtr WuxCVarRef::compile(WuxCompContext& c) const { return compileGet(this, c); }
WuxRExprPtr WuxCPropertyRef::compile(WuxCompContext& c) const { return compileGet(this, c); }
WuxRExprPtr WuxCArrayRef::compile(WuxCompContext& c) const { return compileGet(this, c); }

WuxRExprPtr WuxCFunCall::compile(WuxCompContext& c) const { return compileCall(c, false, callee, args); }
WuxRExprPtr WuxCNew::compile(WuxCompContext& c) const { return compileCall(c, true, constructor, args); }

WuxRExprPtr WuxCIfExpr::compile(WuxCompContext& c) const {
  WuxRExprPtr cond = condition->compile(c);
  if (!cond) return nullptr;
  WuxRExprPtr a = then->compile(c);
  if (!a) return nullptr;
  WuxRExprPtr b = otherwise->compile(c);
  if (!b) return nullptr;
  return std::make_unique<WuxRIfExpr>(std::move(cond), std::move(a), std::move(b));
}

WuxRExprPtr WuxCUnaryOp::compile(WuxCompContext& c) const {
  if (op == WUX_TK_DELETE) {
    // delete needs the place itself, not its value, so an operand such as a literal fails here.
    WuxCLValuePtr place = operand->toLValue(c);
    if (!place) return nullptr;
    return std::make_unique<WuxRDelete>(place->makeRef());
  }
  if (op == WUX_TK_INC || op == WUX_TK_DEC) {
    WuxCLValuePtr place = operand->toLValue(c);
    if (!place) return nullptr;
    const int code = op == WUX_TK_INC ? WUX_OP_ADD : WUX_OP_SUB;
    WuxRExprPtr one = literal(c.vm->smallInteger(1));
    if (postfix) return std::make_unique<WuxRLValueBinaryOp>(code, place->makeRef(), std::move(one));
    // This is the same node that x += 1 produces, so ++x and x += 1 behave alike. The postfix form
    // has a separate node because its result differs.
    return std::make_unique<WuxRLValueBinaryOpPre>(code, place->makeRef(), std::move(one));
  }
  const int code = unaryCode(op);
  if (code < 0) return nullptr;
  WuxRExprPtr v = operand->compile(c);
  if (!v) return nullptr;
  return std::make_unique<WuxRUnaryOp>(code, std::move(v));
}

namespace {
// The operators of a left-nested chain that do not assign (a + b - c), as one left fold. The
// operands are compiled in the order of the nested form, each right operand from the last operator
// back to the first, then the first operand; the walk down the chain is a loop, not a recursion.
WuxRExprPtr compileOperatorChain(WuxCompContext& c, const WuxCBinaryOp* last) {
  std::vector<const WuxCBinaryOp*> operators;  // the last written first
  std::vector<int> codes;
  const WuxCExpression* first = last;
  // Follows the left operands only. In a + b * c the product is a right operand and is compiled by
  // its own call, while in a * b + c both operators join one chain with a as its first operand.
  while (auto* b = dynamic_cast<const WuxCBinaryOp*>(first)) {
    const BinaryToken* t = binaryToken(b->op);
    if (!t) return nullptr;
    // An assignment ends the chain and becomes its first operand: in x = 1, 2 the comma is the
    // single step and x = 1 is compiled as the head. The caller passes an operator that does not
    // assign, so there is at least one step.
    if (t->assigns) break;
    operators.push_back(b);
    codes.push_back(t->code);
    first = b->left;
  }
  const size_t n = operators.size();
  std::vector<WuxROperatorChain::Step> steps(n);
  for (size_t i = 0; i < n; ++i) {
    WuxRExprPtr r = operators[i]->right->compile(c);
    if (!r) return nullptr;
    // The walk met the operators last to first, so the index turns them round. For a + b - c the
    // lists hold -, +; c goes to steps[1] and b to steps[0], and the fold from a gives (a + b) -
    // c.
    steps[n - 1 - i] = {codes[i], std::move(r)};
  }
  WuxRExprPtr head = first->compile(c);
  if (!head) return nullptr;
  return std::make_unique<WuxROperatorChain>(std::move(head), std::move(steps));
}
}  // namespace

WuxRExprPtr WuxCBinaryOp::compile(WuxCompContext& c) const {
  const BinaryToken* t = binaryToken(op);
  if (!t) return nullptr;
  if (!t->assigns) return compileOperatorChain(c, this);
  // The right side is compiled before the place, so when both are wrong the error of the value is
  // the one filed.
  WuxRExprPtr r = right->compile(c);
  if (!r) return nullptr;
  WuxCLValuePtr place = left->toLValue(c);
  if (!place) return nullptr;
  if (t->code == WUX_OP_ASSIGN) return place->makeSet(std::move(r));
  // A compound assignment needs a place it can both read and write. With one reference node, the
  // object and key code of a[i] += 2 exist once instead of once for the read and once for the
  // write.
  return std::make_unique<WuxRLValueBinaryOpPre>(t->code, place->makeRef(), std::move(r));
}

// ---- statements

WuxRStmtPtr WuxCEmpty::compile(WuxCompContext& c) const { return std::make_unique<WuxREmpty>(c.lineOf(start)); }

template <int Code>
WuxRStmtPtr WuxCJump<Code>::compile(WuxCompContext& c) const {
  const bool isBreak = Code == WUX_TK_BREAK;
  // A "with" block leaves inLoop alone, so break is accepted in a "with" that stands inside a
  // loop.
  if (!c.inLoop) {
    c.addError(this, isBreak ? COM_BREAK_OUTSIDE_LOOP : COM_CONTINUE_OUTSIDE_LOOP);
    return nullptr;
  }
  if (isBreak) return std::make_unique<WuxRBreak>(c.lineOf(start));
  return std::make_unique<WuxRContinue>(c.lineOf(start));
}
template WuxRStmtPtr WuxCJump<WUX_TK_BREAK>::compile(WuxCompContext&) const;
template WuxRStmtPtr WuxCJump<WUX_TK_CONTINUE>::compile(WuxCompContext&) const;

WuxRStmtPtr WuxCReturn::compile(WuxCompContext& c) const {
  if (!c.isFunction()) {
    c.addError(this, COM_RETURN_OUTSIDE_FUN);
    return nullptr;
  }
  // A bare return carries an explicit undefined node, so the runtime node always has an expression
  // and a null here can only mean that the value failed to compile.
  WuxRExprPtr v = value ? value->compile(c) : std::make_unique<WuxRUndef>();
  if (!v) return nullptr;
  return std::make_unique<WuxRReturn>(c.lineOf(start), std::move(v));
}

WuxRStmtPtr WuxCExprStatement::compile(WuxCompContext& c) const {
  WuxRExprPtr e = expression->compile(c);
  if (!e) return nullptr;
  return std::make_unique<WuxRExprStatement>(c.lineOf(start), std::move(e));
}

namespace {
// Goes on after a failure so that later statements can file their errors too. The flag is only
// ever set, so the caller starts it at false and must drop the partial list when it comes back
// true.
std::vector<WuxRStmtPtr> compileAll(WuxCompContext& c, const WuxStatementList& list, bool& failed) {
  std::vector<WuxRStmtPtr> codes;
  for (int i = 0; i < list.count; ++i) {
    WuxRStmtPtr s = static_cast<WuxCStatement*>(list.items[i])->compile(c);
    if (!s) failed = true;
    if (!failed) codes.push_back(std::move(s));
  }
  return codes;
}
}  // namespace

WuxRStmtPtr WuxCCompound::compile(WuxCompContext& c) const {
  bool failed = false;
  std::vector<WuxRStmtPtr> codes = compileAll(c, statements, failed);
  if (failed) return nullptr;
  return WuxMakeSequence(c.lineOf(start), std::move(codes));
}

WuxRStmtPtr WuxCCompound::compileBody(WuxCompContext& c) const {
  bool failed = false;
  std::vector<WuxRStmtPtr> codes = compileAll(c, statements, failed);
  if (failed) return nullptr;
  // Adds an empty statement at the line of the block's last position, end - 1, so execution has a
  // step there after the last real statement. A body without statements thus still yields one.
  codes.push_back(std::make_unique<WuxREmpty>(c.lineOf(end - 1)));
  return WuxMakeSequence(c.lineOf(start), std::move(codes));
}

// A separate pass that must run before compile: resolveName gives out slots only for names already
// declared, so a variable used above its var statement would otherwise be looked up by name.
bool WuxCCompound::declare(WuxCompContext& c) const {
  for (int i = 0; i < statements.count; ++i) {
    if (!static_cast<WuxCStatement*>(statements.items[i])->declare(c)) return false;
  }
  return true;
}

// The declarators' assignments joined by ",".
WuxRExprPtr WuxCVarDeclaration::compileAssignments(WuxCompContext& c) const {
  WuxRExprPtr first;
  std::vector<WuxROperatorChain::Step> steps;
  for (int i = 0; i < declarators.count; ++i) {
    auto* d = static_cast<WuxCDeclarator*>(declarators.items[i]);
    // A declarator without a value still stores undefined, so a "var x;" in a loop body resets x
    // on each round.
    WuxRExprPtr value = d->init ? d->init->compile(c) : std::make_unique<WuxRUndef>();
    if (!value) return nullptr;
    WuxRExprPtr set = resolveName(c, d->name)->makeSet(std::move(value));
    if (first) {
      steps.push_back({WUX_OP_COMMA, std::move(set)});
    } else {
      first = std::move(set);
    }
  }
  // A single declarator needs no chain and is returned as it is. For var a = 1, b = 2 the first
  // part is the store to a, and the store to b follows as one comma step.
  if (steps.empty()) return first;
  return std::make_unique<WuxROperatorChain>(std::move(first), std::move(steps));
}

WuxRStmtPtr WuxCVarDeclaration::compile(WuxCompContext& c) const {
  WuxRExprPtr chain = compileAssignments(c);
  if (!chain) return nullptr;
  return std::make_unique<WuxRExprStatement>(c.lineOf(start), std::move(chain));
}

bool WuxCVarDeclaration::declare(WuxCompContext& c) const {
  // With the setting off, repeating a variable is accepted quietly. With it on, a true answer from
  // declareUnique means the name was taken, and the pass stops there.
  const bool unique = WuxConfig::GetErrorOnReDeclaredVar();
  for (int i = 0; i < declarators.count; ++i) {
    const WuxIdentifier& name = static_cast<WuxCDeclarator*>(declarators.items[i])->name;
    if (!unique) {
      c.declare(name);
    } else if (c.declareUnique(name, COM_VAR_REDECLARED)) {
      return false;
    }
  }
  return true;
}

WuxRStmtPtr WuxCIfElse::compile(WuxCompContext& c) const {
  // Unlike the conditional expression, which stops at its first failure, all parts are compiled
  // before the check, so one pass can report errors in the condition and in both branches.
  WuxRExprPtr cond = condition->compile(c);
  WuxRStmtPtr a = then->compile(c);
  WuxRStmtPtr b = otherwise ? otherwise->compile(c) : nullptr;
  // A null b is a failure only if an else branch was written; without one it is passed on as the
  // sign that there is none.
  if (!cond || !a || (otherwise && !b)) return nullptr;
  return std::make_unique<WuxRIfElse>(c.lineOf(start), std::move(cond), std::move(a), std::move(b));
}

bool WuxCIfElse::declare(WuxCompContext& c) const { return then->declare(c) && (!otherwise || otherwise->declare(c)); }

template <int Code>
WuxRStmtPtr WuxCHeadBody<Code>::compile(WuxCompContext& c) const {
  // The head is compiled before any flag is set, so in with (o) the name o itself can still be a
  // local slot.
  WuxRExprPtr h = head->compile(c);
  WuxRStmtPtr b;
  if (Code == WUX_TK_WHILE) {
    b = compileLoopBody(c, body);
  } else {
    FlagGuard with(c.inWith, 1);
    b = body->compile(c);
  }
  if (!h || !b) return nullptr;
  if (Code == WUX_TK_WHILE) {
    // The two nulls fill the places of a for loop's start and increment expressions, which a while
    // loop lacks.
    return std::make_unique<WuxRWhile>(c.lineOf(start), nullptr, std::move(h), nullptr, std::move(b));
  }
  return std::make_unique<WuxRWith>(c.lineOf(start), std::move(h), std::move(b));
}

template <int Code>
bool WuxCHeadBody<Code>::declare(WuxCompContext& c) const {
  // The head is an expression and declares nothing, so only the body is searched.
  return body->declare(c);
}
template WuxRStmtPtr WuxCHeadBody<WUX_TK_WHILE>::compile(WuxCompContext&) const;
template WuxRStmtPtr WuxCHeadBody<WUX_TK_WITH>::compile(WuxCompContext&) const;
template bool WuxCHeadBody<WUX_TK_WHILE>::declare(WuxCompContext&) const;
template bool WuxCHeadBody<WUX_TK_WITH>::declare(WuxCompContext&) const;

WuxRStmtPtr WuxCForLoop::compile(WuxCompContext& c) const {
  WuxRExprPtr i;
  if (!init) {
    i = std::make_unique<WuxRUndef>();
  } else if (init->isVarDeclaration()) {
    // Taken as an expression rather than through compile(), which would wrap the assignments in a
    // statement that the loop node cannot take as its start.
    i = static_cast<const WuxCVarDeclaration*>(init)->compileAssignments(c);
  } else {
    i = static_cast<const WuxCExpression*>(init)->compile(c);
  }
  WuxRExprPtr cond = condition ? condition->compile(c) : literal(c.vm->trueValue());
  WuxRExprPtr inc = increment ? increment->compile(c) : std::make_unique<WuxRUndef>();
  WuxRStmtPtr b = compileLoopBody(c, body);
  if (!i || !cond || !inc || !b) return nullptr;
  return std::make_unique<WuxRForLoop>(c.lineOf(start), std::move(i), std::move(cond), std::move(inc), std::move(b));
}

bool WuxCForLoop::declare(WuxCompContext& c) const {
  if (init && init->isVarDeclaration() && !static_cast<const WuxCVarDeclaration*>(init)->declare(c)) return false;
  return body->declare(c);
}

WuxRStmtPtr WuxCForIn::compile(WuxCompContext& c) const {
  WuxCLValuePtr place;
  if (variable->isVarDeclaration()) {
    auto* decl = static_cast<const WuxCVarDeclaration*>(variable);
    // The first declarator is read before the count is tested, so the parser must deliver at least
    // one.
    auto* first = static_cast<WuxCDeclarator*>(decl->declarators.items[0]);
    // for (var a, b in o) and for (var a = 1 in o) are refused. The place then stays null, but the
    // object and body are still compiled for their errors before the loop is given up.
    if (decl->declarators.count != 1 || first->init) {
      c.addError(decl, COM_BAD_DECL_SYNTAX);
    } else {
      place = resolveName(c, first->name);
    }
  } else {
    place = static_cast<const WuxCExpression*>(variable)->toLValue(c);
  }
  WuxRExprPtr o = object->compile(c);
  WuxRStmtPtr b = compileLoopBody(c, body);
  if (!place || !o || !b) return nullptr;
  return std::make_unique<WuxRForInLoop>(c.lineOf(start), place->makeRef(), std::move(o), std::move(b));
}

bool WuxCForIn::declare(WuxCompContext& c) const {
  if (variable->isVarDeclaration() && !static_cast<const WuxCVarDeclaration*>(variable)->declare(c)) return false;
  return body->declare(c);
}

WuxRStmtPtr WuxCFunDeclaration::compile(WuxCompContext& c) const {
  // Functions are defined only at the top level of a normal program. Nesting is tested first and
  // so decides the message when both conditions apply.
  if (c.isFunction() || c.mode != WuxCompContext::Normal) {
    c.addError(this, c.isFunction()                   ? COM_NESTED_FUNCTION_DEF
                     : c.mode == WuxCompContext::Eval ? COM_EVAL_FUNCTION_DEF
                                                      : COM_DEBUGGER_FUNCTION_DEF);
    return nullptr;
  }
  // A static function claims its name in the surrounding context. A clash is remembered rather
  // than returned at once, so that errors in the parameters and body are filed as well.
  bool failed = isStatic && c.declareUnique(name, COM_VAR_REDECLARED);
  // The function gets a context of its own. Its parameters are declared before the body's
  // variables, and a repeated one, as in f(a, a), fails the definition.
  WuxFunctionCompContext fc(c, nparams);
  for (int i = 0; i < nparams; ++i) {
    if (fc.declareUnique(params[i], COM_REPEATED_PARAM)) failed = true;
  }
  // Declaring must come before compileBody, so that the body's names have their slots when they
  // are resolved.
  const bool declared = body->declare(fc);
  WuxRStmtPtr code = body->compileBody(fc);
  if (!code || !declared || failed) return nullptr;
  WuxHValuePtr symbol = c.symbolOf(name);
  std::unique_ptr<WuxFunctionThunk> thunk = fc.makeFunctionThunk(std::move(code));
  // The thunk is about to move into the function object, so its address is kept for the link back.
  // That link is a plain pointer: the function owns the thunk, and a counted one would form a
  // cycle.
  WuxFunctionThunk* raw = thunk.get();
  WuxHValuePtr function(new WuxHInterpFunction(c.vm, symbol, std::move(thunk)));
  raw->setFunction(function.as<WuxHInterpFunction>());
  // The function object is built once, at compile time, but its name receives it only when this
  // statement runs.
  return std::make_unique<WuxRExprStatement>(c.lineOf(start), resolveName(c, name)->makeSet(literal(function)));
}

WuxRStmtPtr WuxCStatement::compileTopLevel(WuxCommandCompContext& c) const {
  // The two settings are opposites: one refuses function definitions, the other refuses everything
  // else. Both are tested before anything is declared, so a refused statement leaves no names
  // behind.
  const bool isFunction = dynamic_cast<const WuxCFunDeclaration*>(this) != nullptr;
  if (isFunction && c.functionsForbidden) {
    c.addError(this, COM_FORBIDDEN_FUNCTION_DEF);
    return nullptr;
  }
  if (!isFunction && c.functionsOnly) {
    c.addError(this, COM_FUNCTION_DEF_ONLY);
    return nullptr;
  }
  // The result is checked only after compiling, so a redeclared variable does not hide further
  // errors in the same statement.
  const bool declared = declare(c);
  WuxRStmtPtr code = compileBody(c);
  if (!declared) return nullptr;
  return code;
}
