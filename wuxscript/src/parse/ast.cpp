#include "wuxscript/ast.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "wuxscript/config.h"
#include "wuxscript/tokenizer.h"

void WuxCAst::operator delete(void*) {
  WuxInternalError("Delete called for an WuxHeap allocated object", "include/wuxscript/alloc", __LINE__);
}

namespace {

void printList(std::ostream& out, const WuxStatementList& list, const char* separator = " ") {
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) out << separator;
    list.items[i]->print(out);
  }
}

void printOptional(std::ostream& out, const WuxCAst* node) {
  if (node) {
    node->print(out);
  } else {
    out << "-";
  }
}

}  // namespace

void WuxCEmpty::print(std::ostream& out) const { out << ";"; }

template <int Code>
void WuxCJump<Code>::print(std::ostream& out) const {
  out << WuxTokenText(Code);
}
template class WuxCJump<WUX_TK_BREAK>;
template class WuxCJump<WUX_TK_CONTINUE>;

void WuxCReturn::print(std::ostream& out) const {
  if (!value) {
    out << "return";
    return;
  }
  out << "(return ";
  value->print(out);
  out << ")";
}

void WuxCExprStatement::print(std::ostream& out) const { expression->print(out); }

void WuxCCompound::print(std::ostream& out) const {
  out << "{";
  printList(out, statements);
  out << "}";
}

void WuxCDeclarator::print(std::ostream& out) const {
  out << name.name;
  if (init) {
    out << "=";
    init->print(out);
  }
}

void WuxCVarDeclaration::print(std::ostream& out) const {
  out << "(var ";
  printList(out, declarators);
  out << ")";
}

void WuxCIfElse::print(std::ostream& out) const {
  out << "(if ";
  condition->print(out);
  out << " ";
  then->print(out);
  if (otherwise) {
    out << " ";
    otherwise->print(out);
  }
  out << ")";
}

template <int Code>
void WuxCHeadBody<Code>::print(std::ostream& out) const {
  out << "(" << WuxTokenText(Code) << " ";
  head->print(out);
  out << " ";
  body->print(out);
  out << ")";
}
template class WuxCHeadBody<WUX_TK_WHILE>;
template class WuxCHeadBody<WUX_TK_WITH>;

void WuxCForLoop::print(std::ostream& out) const {
  out << "(for ";
  printOptional(out, init);
  out << " ";
  printOptional(out, condition);
  out << " ";
  printOptional(out, increment);
  out << " ";
  body->print(out);
  out << ")";
}

void WuxCForIn::print(std::ostream& out) const {
  out << "(for-in ";
  variable->print(out);
  out << " ";
  object->print(out);
  out << " ";
  body->print(out);
  out << ")";
}

void WuxCFunDeclaration::print(std::ostream& out) const {
  out << (isStatic ? "(static function " : "(function ") << name.name << " (";
  for (int i = 0; i < nparams; ++i) out << (i > 0 ? " " : "") << params[i].name;
  out << ") ";
  body->print(out);
  out << ")";
}

void WuxCIntLiteral::print(std::ostream& out) const { out << value; }

void WuxCFloatLiteral::print(std::ostream& out) const {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  out << buffer;
  if (!std::strpbrk(buffer, ".eni")) out << ".0";
}

void WuxCStringLiteral::print(std::ostream& out) const { out << '"' << text << '"'; }

template <int Code>
void WuxCKeywordExpr<Code>::print(std::ostream& out) const {
  out << WuxTokenText(Code);
}
template class WuxCKeywordExpr<WUX_TK_THIS>;
template class WuxCKeywordExpr<WUX_TK_NULL>;
template class WuxCKeywordExpr<WUX_TK_TRUE>;
template class WuxCKeywordExpr<WUX_TK_FALSE>;
template class WuxCKeywordExpr<WUX_TK_ARGUMENTS>;

void WuxCVarRef::print(std::ostream& out) const { out << name.name; }

void WuxCPropertyRef::print(std::ostream& out) const {
  out << "(. ";
  object->print(out);
  out << " " << name.name << ")";
}

void WuxCArrayRef::print(std::ostream& out) const {
  out << "([] ";
  object->print(out);
  out << " ";
  printList(out, indices);
  out << ")";
}

void WuxCFunCall::print(std::ostream& out) const {
  out << "(call ";
  callee->print(out);
  if (args.count) out << " ";
  printList(out, args);
  out << ")";
}

void WuxCNew::print(std::ostream& out) const {
  out << "(new ";
  constructor->print(out);
  if (args.count) out << " ";
  printList(out, args);
  out << ")";
}

void WuxCUnaryOp::print(std::ostream& out) const {
  out << "(";
  if (postfix) {
    operand->print(out);
    out << " " << WuxTokenText(op);
  } else {
    out << WuxTokenText(op) << " ";
    operand->print(out);
  }
  out << ")";
}

// A left-nested chain of operators is printed with a loop down its left operands.
void WuxCBinaryOp::print(std::ostream& out) const {
  std::vector<const WuxCBinaryOp*> chain;
  const WuxCExpression* first = this;
  while (auto* b = dynamic_cast<const WuxCBinaryOp*>(first)) {
    out << "(" << WuxTokenText(b->op) << " ";
    chain.push_back(b);
    first = b->left;
  }
  first->print(out);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out << " ";
    (*it)->right->print(out);
    out << ")";
  }
}

void WuxCIfExpr::print(std::ostream& out) const {
  out << "(? ";
  condition->print(out);
  out << " ";
  then->print(out);
  out << " ";
  otherwise->print(out);
  out << ")";
}
