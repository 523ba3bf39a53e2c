/*
 * Writes a syntax tree back as compact script text, using parentheses to show how operators and
 * calls are grouped. A node writes its own tokens and passes its children to printChild or
 * printList, which call print on them, so the output follows the tree downwards. Source ranges are
 * written on the parent's side, so the node on which print is first called shows none. A null
 * child prints nothing, which is how optional parts drop out.
 */
#include "wuxscript/ast.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "wuxscript/config.h"
#include "wuxscript/tokenizer.h"

void WuxCAst::operator delete(void*) {
  // Nodes live on a heap of their own and are not freed one by one; a delete expression on a node
  // ends up here and releases no memory.
  WuxInternalError("Delete called for an WuxHeap allocated object", "include/wuxscript/alloc", __LINE__);
}

namespace {

// A child of a node: "<" start "-" end ">" first when the parameter PrintLoc is on.
void printChild(std::ostream& out, const WuxCAst* node, bool withLocation) {
  if (node == nullptr) return;
  if (withLocation) out << '<' << node->start << '-' << node->end << '>';
  node->print(out);
}

void printChild(std::ostream& out, const WuxCAst* node) { printChild(out, node, WuxConfig::GetPrintLoc()); }

void printList(std::ostream& out, const WuxStatementList& list, const char* separator) {
  // Read once for the whole list instead of once per item.
  const bool withLocation = WuxConfig::GetPrintLoc();
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) out << separator;
    printChild(out, list.items[i], withLocation);
  }
}

}  // namespace

void WuxCEmpty::print(std::ostream& out) const { out << ";"; }

// Token codes select the keyword, so a single body serves both jumps; the instantiations below are
// the ones available to other source files.
template <int Code>
void WuxCJump<Code>::print(std::ostream& out) const {
  out << WuxTokenText(Code) << ";";
}
template class WuxCJump<WUX_TK_BREAK>;
template class WuxCJump<WUX_TK_CONTINUE>;

void WuxCReturn::print(std::ostream& out) const {
  out << "return";
  // A return without a value prints as "return;", with no space before the semicolon.
  if (value) {
    out << " ";
    printChild(out, value);
  }
  out << ";";
}

void WuxCExprStatement::print(std::ostream& out) const {
  printChild(out, expression);
  out << ";";
}

void WuxCCompound::print(std::ostream& out) const {
  out << "{";
  // Statements end themselves, so no separator is needed between them.
  printList(out, statements, "");
  out << "}";
}

void WuxCDeclarator::print(std::ostream& out) const {
  out << name.name;
  if (init) {
    out << "=";
    printChild(out, init);
  }
}

void WuxCVarDeclaration::print(std::ostream& out) const {
  out << "var ";
  // Declarators without an initializer print as the bare name, so a list may read "var a=1,b;".
  printList(out, declarators, ",");
  out << ";";
}

void WuxCIfElse::print(std::ostream& out) const {
  out << "if(";
  printChild(out, condition);
  out << ")";
  printChild(out, then);
  if (otherwise) {
    out << "else";
    printChild(out, otherwise);
  }
}

// While and with share the shape keyword, parenthesised head, body, and differ only in the token
// code.
template <int Code>
void WuxCHeadBody<Code>::print(std::ostream& out) const {
  out << WuxTokenText(Code) << "(";
  printChild(out, head);
  out << ")";
  printChild(out, body);
}
template class WuxCHeadBody<WUX_TK_WHILE>;
template class WuxCHeadBody<WUX_TK_WITH>;

// A "var" initializer writes its own ";".
void WuxCForLoop::print(std::ostream& out) const {
  out << "for(";
  printChild(out, init);
  // The null test comes first because init is optional. With all three parts and the body missing,
  // the two semicolons written here still give "for(;;)".
  if (!init || !init->isVarDeclaration()) out << ";";
  printChild(out, condition);
  out << ";";
  printChild(out, increment);
  out << ")";
  printChild(out, body);
}

void WuxCForIn::print(std::ostream& out) const {
  out << "for(";
  printChild(out, variable);
  out << " in ";
  printChild(out, object);
  out << ")";
  printChild(out, body);
}

void WuxCFunDeclaration::print(std::ostream& out) const {
  out << (isStatic ? "static function " : "function ") << name.name << "(";
  // The comma goes in front of every parameter but the first, so a and b give "(a,b)" and an empty
  // list gives "()".
  for (int i = 0; i < nparams; ++i) out << (i > 0 ? "," : "") << params[i].name;
  out << ")";
  printChild(out, body);
}

void WuxCIntLiteral::print(std::ostream& out) const { out << value; }

void WuxCFloatLiteral::print(std::ostream& out) const { out << value; }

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
  // The object is wrapped in parentheses whatever it is, so a.b.c prints as "((a).b).c" and its
  // nesting stays visible.
  out << "(";
  printChild(out, object);
  out << ")." << name.name;
}

void WuxCArrayRef::print(std::ostream& out) const {
  out << "((";
  printChild(out, object);
  out << ")[";
  // Several indices share one pair of brackets: a with i and j prints as "((a)[i,j])".
  printList(out, indices, ",");
  out << "])";
}

void WuxCFunCall::print(std::ostream& out) const {
  out << "((";
  printChild(out, callee);
  out << ")(";
  printList(out, args, ",");
  out << "))";
}

void WuxCNew::print(std::ostream& out) const {
  out << "new (";
  printChild(out, constructor);
  out << ")(";
  printList(out, args, ",");
  out << ")";
}

void WuxCUnaryOp::print(std::ostream& out) const {
  out << "(";
  // The position of the operator is the only trace of postfix in the output: "(i++)" against
  // "(++i)".
  if (postfix) {
    printChild(out, operand);
    out << WuxTokenText(op);
  } else {
    out << WuxTokenText(op);
    printChild(out, operand);
  }
  out << ")";
}

// A left-nested chain of operators is printed with a loop down its left operands: each nested
// operator is a child of the one above it.
void WuxCBinaryOp::print(std::ostream& out) const {
  const bool withLocation = WuxConfig::GetPrintLoc();
  // Holds the operators from the outermost inwards. For a+b-c the loop writes "((" and stores
  // minus, then plus; reading the list backwards then adds "+b)" and "-c)" after a, giving
  // "((a+b)-c)". The loop keeps a long chain from using one level of call stack per operator;
  // right operands still recurse.
  std::vector<const WuxCBinaryOp*> chain;
  const WuxCExpression* first = this;
  while (auto* b = dynamic_cast<const WuxCBinaryOp*>(first)) {
    // The range of this node was already written by its parent, so only the nested operators write
    // theirs here, just before their opening parenthesis as printChild would.
    if (b != this && withLocation) out << '<' << b->start << '-' << b->end << '>';
    out << "(";
    chain.push_back(b);
    first = b->left;
  }
  printChild(out, first, withLocation);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out << WuxTokenText((*it)->op);
    printChild(out, (*it)->right, withLocation);
    out << ")";
  }
}

void WuxCIfExpr::print(std::ostream& out) const {
  // The outer parentheses keep a conditional apart from its surroundings, so one nested in the
  // last branch prints as "(a?b:(c?d:e))".
  out << "(";
  printChild(out, condition);
  out << "?";
  printChild(out, then);
  out << ":";
  printChild(out, otherwise);
  out << ")";
}
