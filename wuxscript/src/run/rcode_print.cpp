// The debugging form of the runtime code tree: each node writes its class name and its fields in
// parentheses, its children in turn.
#include <ostream>

#include "run/rnodes.h"
#include "wuxscript/config.h"
#include "wuxscript/hdata.h"
#include "wuxscript/symbol.h"

namespace {

// The quoted name of an operator code, "UNKNOW" outside the table.
const char* operatorName(int op) {
  static const char* const names[] = {"'+'",  "'-'",  "'*'",  "'/'",  "'%'",   "'&'",    "'|'",
                                      "'^'",  "'~'",  "'<<'", "'>>'", "'>>>'", "'=='",   "'!='",
                                      "'<='", "'>='", "'<'",  "'>'",  "'!'",   "'void'", "'typeof'"};
  return op >= 0 && op < static_cast<int>(sizeof names / sizeof names[0]) ? names[op] : "UNKNOW";
}

// The operators a chain folds besides the table's.
const char* chainOperatorName(int op) {
  switch (op) {
    case WUX_OP_AND:
      return "'&&'";
    case WUX_OP_OR:
      return "'||'";
    case WUX_OP_COMMA:
      return "','";
    default:
      return operatorName(op);
  }
}

void printChild(std::ostream& out, const WuxRCode* child) {
  if (child != nullptr) {
    child->print(out);
  } else {
    out << "NULL";
  }
}

// The children separated by ",".
void printChildren(std::ostream& out, std::initializer_list<const WuxRCode*> children) {
  bool first = true;
  for (const WuxRCode* child : children) {
    if (!first) out << ',';
    first = false;
    printChild(out, child);
  }
}

void printSymbol(std::ostream& out, const WuxHValuePtr& name) {
  if (name.get() != nullptr) {
    name.get()->printValue(out);
  } else {
    out << "NULL";
  }
}

}  // namespace

void WuxRCode::print(std::ostream& out) const { out << "WuxRCode()"; }

void WuxRStatement::print(std::ostream& out) const {
  if (WuxConfig::GetPrintLoc()) out << '<' << line << '>';
  printStatement(out);
}

void WuxRStatement::printStatement(std::ostream& out) const { out << "WuxRStatement()"; }

// ---- places

void WuxRLocalVarLValue::print(std::ostream& out) const { out << "WuxRLocalVarLValue(" << index << ')'; }

void WuxRVarLValue::print(std::ostream& out) const {
  out << "WuxRVarLValue(";
  printSymbol(out, name);
  out << ')';
}

void WuxRNamedPropertyLValue::print(std::ostream& out) const {
  out << "WuxRNamedPropertyLValue(";
  printChild(out, object.get());
  out << ',';
  printSymbol(out, name);
  out << ')';
}

void WuxRPropertyLValue::print(std::ostream& out) const {
  out << "WuxRPropertyLValue(";
  printChildren(out, {object.get(), key.get()});
  out << ')';
}

template <class Place>
void WuxRGet<Place>::print(std::ostream& out) const {
  out << "Get(";
  Place::print(out);
  out << ')';
}
template void WuxRGet<WuxRLocalVarLValue>::print(std::ostream&) const;
template void WuxRGet<WuxRVarLValue>::print(std::ostream&) const;
template void WuxRGet<WuxRNamedPropertyLValue>::print(std::ostream&) const;
template void WuxRGet<WuxRPropertyLValue>::print(std::ostream&) const;

template <class Place>
void WuxRSet<Place>::print(std::ostream& out) const {
  out << "Set(";
  Place::print(out);
  out << ',';
  printChild(out, value.get());
  out << ')';
}
template void WuxRSet<WuxRLocalVarLValue>::print(std::ostream&) const;
template void WuxRSet<WuxRVarLValue>::print(std::ostream&) const;
template void WuxRSet<WuxRNamedPropertyLValue>::print(std::ostream&) const;
template void WuxRSet<WuxRPropertyLValue>::print(std::ostream&) const;

// ---- expressions

void WuxRLiteral::print(std::ostream& out) const {
  out << "WuxRLiteral(";
  if (value.get() != nullptr) {
    value.get()->print(out, WuxConfig::GetDebugPrintContents());
  } else {
    out << "NULL";
  }
  out << ')';
}

void WuxRUndef::print(std::ostream& out) const { out << "WuxRUndef()"; }

void WuxRArguments::print(std::ostream& out) const { out << "WuxRArguments()"; }

void WuxRUnaryOp::print(std::ostream& out) const {
  out << "WuxRUnaryOp(" << operatorName(op) << ',';
  printChild(out, operand.get());
  out << ')';
}

// The chain as the nested binary nodes it folds: the operator of the last step outermost.
void WuxROperatorChain::print(std::ostream& out) const {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    out << "WuxRBinaryOp(" << chainOperatorName(step->op) << ',';
  }
  printChild(out, first.get());
  for (const Step& step : steps) {
    out << ',';
    printChild(out, step.operand.get());
    out << ')';
  }
}

template <int Pre>
void WuxRLValueOp<Pre>::print(std::ostream& out) const {
  out << (Pre != 0 ? "WuxRLValueBinaryOpPre(" : "WuxRLValueBinaryOp(") << operatorName(op) << ',';
  printChildren(out, {place.get(), operand.get()});
  out << ')';
}
template void WuxRLValueOp<0>::print(std::ostream&) const;
template void WuxRLValueOp<1>::print(std::ostream&) const;

void WuxRIfExpr::print(std::ostream& out) const {
  out << "WuxRIfExpr(";
  printChildren(out, {condition.get(), whenTrue.get(), whenFalse.get()});
  out << ')';
}

void WuxRDelete::print(std::ostream& out) const {
  out << "WuxRDelete(";
  printChild(out, place.get());
  out << ')';
}

// The class name with the argument count of the fixed forms; the callee immediately followed by
// the first argument, the further ones each after ",".
template <int N, bool IsNew>
void WuxRCall<N, IsNew>::print(std::ostream& out) const {
  out << (IsNew ? "WuxRNew" : "WuxRFunCall");
  if (N >= 0) out << N;
  out << '(';
  printChild(out, function.get());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out << ',';
    printChild(out, args[i].get());
  }
  out << ')';
}
template void WuxRCall<0, false>::print(std::ostream&) const;
template void WuxRCall<1, false>::print(std::ostream&) const;
template void WuxRCall<2, false>::print(std::ostream&) const;
template void WuxRCall<3, false>::print(std::ostream&) const;
template void WuxRCall<4, false>::print(std::ostream&) const;
template void WuxRCall<5, false>::print(std::ostream&) const;
template void WuxRCall<-1, false>::print(std::ostream&) const;
template void WuxRCall<0, true>::print(std::ostream&) const;
template void WuxRCall<1, true>::print(std::ostream&) const;
template void WuxRCall<2, true>::print(std::ostream&) const;
template void WuxRCall<3, true>::print(std::ostream&) const;
template void WuxRCall<4, true>::print(std::ostream&) const;
template void WuxRCall<5, true>::print(std::ostream&) const;
template void WuxRCall<-1, true>::print(std::ostream&) const;

// ---- statements

void WuxREmpty::printStatement(std::ostream& out) const { out << "WuxREmpty()"; }

void WuxRExprStatement::printStatement(std::ostream& out) const {
  out << "WuxRExprStatement(";
  printChild(out, expression.get());
  out << ')';
}

void WuxRIfElse::printStatement(std::ostream& out) const {
  out << (elsePart ? "WuxRIfElse(" : "WuxRIf(");
  printChildren(out, {condition.get(), thenPart.get()});
  if (elsePart) {
    out << ',';
    printChild(out, elsePart.get());
  }
  out << ')';
}

void WuxRForLoop::printStatement(std::ostream& out) const {
  if (!init && !update) {
    out << "WuxRWhile(";
    printChildren(out, {condition.get(), body.get()});
  } else {
    out << "WuxRForLoop(";
    printChildren(out, {init.get(), condition.get(), update.get(), body.get()});
  }
  out << ')';
}

void WuxRForInLoop::printStatement(std::ostream& out) const {
  out << "WuxRForInLoop(";
  printChildren(out, {variable.get(), object.get(), body.get()});
  out << ')';
}

void WuxRWith::printStatement(std::ostream& out) const {
  out << "WuxRWith(";
  printChildren(out, {object.get(), body.get()});
  out << ')';
}

template <int Kind>
void WuxRJump<Kind>::printStatement(std::ostream& out) const {
  out << (Kind == 0 ? "WuxRBreak()" : "WuxRContinue()");
}
template void WuxRJump<0>::printStatement(std::ostream&) const;
template void WuxRJump<1>::printStatement(std::ostream&) const;

void WuxRReturn::printStatement(std::ostream& out) const {
  out << "WuxRReturn(";
  if (expression) printChild(out, expression.get());
  out << ')';
}

template <int N>
void WuxRSequenceN<N>::printStatement(std::ostream& out) const {
  out << "WuxRSequence";
  if (N >= 0) out << statements.size();
  out << '(';
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) out << ',';
    printChild(out, statements[i].get());
  }
  out << ')';
}
template void WuxRSequenceN<5>::printStatement(std::ostream&) const;
template void WuxRSequenceN<-1>::printStatement(std::ostream&) const;
