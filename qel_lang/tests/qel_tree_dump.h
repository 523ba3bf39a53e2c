// Test support: parses model texts and writes syntax trees as compact S-expressions.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/type.h"
#include "kivqel/qel.h"

namespace qeltest {

// Declared ahead because the helpers below and DumpNode call each other: DumpNode hands a node to
// the helper for its kind, and the helper comes back here for each child.
inline std::string DumpNode(const KivQelNode* node);

// Puts a blank before each child, so the result can be joined directly to a head: children a and b
// give " a b", and no children give "". A null child still takes its place, as "_".
inline std::string DumpChildren(const KivQelFixedCompositeNode* node, KivInt from = 0) {
  std::string out;
  for (KivInt i = from; i < node->getChildCount(); ++i) out += " " + DumpNode(node->child(i));
  return out;
}

// The node supplies the children and e decides the form. They are passed separately because a
// labelled expression is dumped with its inner expression but the same node. The first matching
// cast wins, so a class derived from another one tested here must be tested before it. A null e
// fails every cast and ends as "?expr".
inline std::string DumpExpression(const KivQelExpressionNode* node, const KivQelExpression* e) {
  // The cast is unchecked, so op may be called only once a test below has shown that x is an
  // operator expression.
  auto op = [](const KivQelExpression* x) {
    return std::string(static_cast<const KivQelOperatorExpression*>(x)->getOperator()->getText());
  };
  auto form = [&](const std::string& head) { return "(" + head + DumpChildren(node) + ")"; };
  if (auto* l = dynamic_cast<const KivQelLabeledExpression*>(e)) {
    // The label is either a plain name or, when getLabelName() is null, a node that is dumped in
    // its place.
    std::string label = l->getLabelName() ? l->getLabelName() : DumpNode(l->getCompositeNode());
    return "(label " + label + " " + DumpExpression(node, l->getInner()) + ")";
  }
  if (auto* lit = dynamic_cast<const KivQelLiteralExpression*>(e)) {
    // The quotes keep the string "1" apart from the number 1. The text goes between them as it
    // stands, with no escaping here.
    if (lit->getType()->isString()) return "\"" + std::string(lit->getText()) + "\"";
    return lit->getText();
  }
  if (dynamic_cast<const KivQelRangeCtExpression*>(e)) return form("rangect " + op(e));
  if (dynamic_cast<const KivQelForallAssignExpression*>(e)) return form("forall=");
  if (dynamic_cast<const KivQelAggregateExpression*>(e)) return form("agg " + op(e));
  if (dynamic_cast<const KivQelBinaryExpression*>(e)) return form(op(e));
  // The operator is compared by address, so only the KivQelOpNegate object itself gives "neg";
  // other unary operators show their own text.
  if (auto* u = dynamic_cast<const KivQelUnaryExpression*>(e))
    return form(u->getOperator() == &KivQelOpNegate ? "neg" : op(e));
  if (dynamic_cast<const KivQelAllExpression*>(e)) return form("all");
  if (dynamic_cast<const KivQelNaryExpression*>(e)) return form("and");
  if (dynamic_cast<const KivQelConditionalExpression*>(e)) return form("if");
  if (auto* s = dynamic_cast<const KivQelArraySlotExpression*>(e)) return form(s->isPartial() ? "slot*" : "slot");
  if (dynamic_cast<const KivQelFunctionCallExpression*>(e)) return form("call");
  if (dynamic_cast<const KivQelRangeExpression*>(e)) return form("range");
  // A location adds no form of its own: if child 0 is an identifier x, the output is x, without
  // parentheses.
  if (dynamic_cast<const KivQelLocationExpression*>(e)) return DumpNode(node->child(0));
  if (dynamic_cast<const KivQelTupleLocationExpression*>(e)) return form("dot");
  if (dynamic_cast<const KivQelSetComprehensionExpression*>(e)) return form("setof");
  if (dynamic_cast<const KivQelSetExtensionExpression*>(e)) return form("set");
  if (dynamic_cast<const KivQelArrayExtensionExpression*>(e)) return form("array");
  if (dynamic_cast<const KivQelTupleExpression*>(e)) return form("tuple");
  if (dynamic_cast<const KivQelPiecewiseExpression*>(e)) return form("pwl");
  if (dynamic_cast<const KivQelPiecewiseAggregateExpression*>(e)) return form("pwl-agg");
  if (dynamic_cast<const KivQelStepwiseExpression*>(e)) return form("stepwise");
  if (dynamic_cast<const KivQelStepwiseAggregateExpression*>(e)) return form("stepwise-agg");
  if (dynamic_cast<const KivQelArrayComprehensionExpression*>(e)) return form("arraycomp");
  if (dynamic_cast<const KivQelParenthesisExpression*>(e)) return form("paren");
  // A class without a test above stays visible in the dump, along with its children, instead of
  // stopping it.
  return form("?expr");
}

inline std::string DumpType(const KivQelTypeNode* node) {
  if (auto* a = dynamic_cast<const KivQelArrayTypeNode*>(node)) return "(arraytype" + DumpChildren(a) + ")";
  if (auto* s = dynamic_cast<const KivQelSetTypeNode*>(node))
    return "(settype " + std::to_string(s->getModifier()) + DumpChildren(s) + ")";
  if (auto* u = dynamic_cast<const KivQelTypeUsageNode*>(node)) return "(typeof" + DumpChildren(u) + ")";
  // Type nodes with no structure of their own to show print the name of the type they resolve to,
  // or "?type" when findType() returns null.
  return node->findType() ? node->findType()->getName() : "?type";
}

inline std::string DumpNode(const KivQelNode* node) {
  if (node == nullptr) return "_";
  if (auto* id = dynamic_cast<const KivQelIdNode*>(node)) return id->getName();
  if (auto* inc = dynamic_cast<const KivQelIncludeNode*>(node)) return "(include " + std::string(inc->getFile()) + ")";
  if (auto* u = dynamic_cast<const KivQelUsingNode*>(node)) return "(using " + std::string(u->getAlgorithm()) + ")";
  if (auto* e = dynamic_cast<const KivQelExpressionNode*>(node)) return DumpExpression(e, e->getExpression());
  if (auto* t = dynamic_cast<const KivQelTypeNode*>(node)) return DumpType(t);
  // The script text follows the children unchanged, so quotes and line breaks in it appear as they
  // are.
  if (auto* x = dynamic_cast<const KivQelExecuteNode*>(node))
    return std::string(x->isMain() ? "(main" : "(execute") + DumpChildren(x) + " \"" + x->getText() + "\")";
  // The tests from here on use c for the children, so a node that isn't a fixed composite must
  // leave before them.
  auto* c = dynamic_cast<const KivQelFixedCompositeNode*>(node);
  if (c == nullptr) return "?node";
  auto form = [&](const std::string& head) { return "(" + head + DumpChildren(c) + ")"; };
  if (dynamic_cast<const KivQelRootNode*>(node)) return form("root");
  if (auto* t = dynamic_cast<const KivQelTemplateNode*>(node))
    return "(template " + DumpNode(t->getName()) + DumpChildren(c) + ")";
  if (dynamic_cast<const KivQelVariableDeclaratorNode*>(node)) return form("decl");
  if (dynamic_cast<const KivQelUninitializedVarNode*>(node)) return form("var");
  if (dynamic_cast<const KivQelInitializedVarNode*>(node)) return form("var=");
  if (dynamic_cast<const KivQelParameterNode*>(node)) return form("param");
  if (dynamic_cast<const KivQelDecisionVarNode*>(node)) return form("dvar");
  if (dynamic_cast<const KivQelDecisionExprNode*>(node)) return form("dexpr");
  if (auto* f = dynamic_cast<const KivQelTupleComponentNode*>(node)) return form(f->isKey() ? "key" : "field");
  if (dynamic_cast<const KivQelTupleDeclarationNode*>(node)) return form("tupledecl");
  if (dynamic_cast<const KivQelIntervalPropsNode*>(node)) return form("props");
  if (dynamic_cast<const KivQelConstraintNode*>(node)) return form("ct");
  if (dynamic_cast<const KivQelConstraintsNode*>(node)) return form("constraints");
  if (auto* o = dynamic_cast<const KivQelObjectiveNode*>(node)) return form(o->getSense() ? "minimize" : "maximize");
  if (dynamic_cast<const KivQelPatternNode*>(node)) return form("pattern");
  // Must come before the plain qualifier test if sequence qualifiers derive from it, or they would
  // print as "in".
  if (auto* s = dynamic_cast<const KivQelSequenceQualifierNode*>(node)) return form(s->isOrdered() ? "oseq" : "seq");
  if (dynamic_cast<const KivQelQualifierNode*>(node)) return form("in");
  // The two flags combine into the head: a listed qualifier starts with "(dimq,", an unlisted
  // plain dimension with "(dim".
  if (auto* d = dynamic_cast<const KivQelDimensionNode*>(node))
    return form(std::string(d->isQualifier() ? "dimq" : "dim") + (d->isListed() ? "," : ""));
  if (dynamic_cast<const KivQelAssertNode*>(node)) return form("assert");
  if (dynamic_cast<const KivQelReferenceNode*>(node)) return form("ref");
  if (dynamic_cast<const KivQelOffsetNode*>(node)) return form("offset");
  if (dynamic_cast<const KivQelStepNode*>(node)) return form("step");
  if (dynamic_cast<const KivQelPieceNode*>(node)) return form("piece");
  // Drops the leading blank, so " a b" becomes "[a b]". With no children the offset must be 0,
  // since substr(1) on an empty string throws.
  if (dynamic_cast<const KivQelDynamicCompositeNode*>(node))
    return "[" + DumpChildren(c).substr(c->getChildCount() ? 1 : 0) + "]";
  return form("?composite");
}

// One parse of a model text: the diagnostics printed by the default error handler and the tree.
class ParsedModel {
public:
  explicit ParsedModel(const std::string& text, const std::string& name = "m.mod") : env_() {
    KivEnvI* env = env_.getImpl();
    handler_ = new (env) KivQelDefaultErrorHandlerI(env, out_);
    source_ = new (env) KivQelModelSourceI(env, name.c_str());
    source_->setStream(new std::istringstream(text));
    settings_ = new (env) KivQelSettingsI(env, handler_);
    definition_ = new (env) KivQelModelDefinitionI(source_, settings_);
    // A parse that throws must not leave the constructor, or the destructor would not run and
    // env_.end() would be skipped. Caught here, it leaves an object whose diagnostics and message
    // can still be read.
    try {
      definition_->parse();
    } catch (const KivQelException& e) {
      exception_ = e.getMessage();
    }
  }
  // The definition goes first, while the environment it was created in still exists. out_, which
  // the handler was given, is destroyed only after this body, so it outlasts both steps.
  ~ParsedModel() {
    delete definition_;
    env_.end();
  }
  // A copy would hold the same definition_ pointer and delete it a second time.
  ParsedModel(const ParsedModel&) = delete;
  ParsedModel& operator=(const ParsedModel&) = delete;

  // The tree, or "" without root.
  std::string tree() const {
    KivQelAst* ast = definition_->getAst();
    // Tested here because DumpNode would turn a null root into "_" instead of "".
    return ast->getRoot() ? DumpNode(ast->getRoot()) : "";
  }
  // The statements of the model, one S-expression each, separated by blanks.
  std::string statements() const {
    KivQelAst* ast = definition_->getAst();
    if (ast->getRoot() == nullptr) return "";
    // Relies on the root's first child being the composite that holds the statements; the cast
    // does not check it.
    auto* list = static_cast<KivQelFixedCompositeNode*>(ast->getRoot()->child(0));
    return DumpChildren(list).substr(list->getChildCount() ? 1 : 0);
  }
  std::string diagnostics() const { return out_.str(); }
  const std::string& exception() const { return exception_; }
  // This pointer and the two below are only lent: they must not be used after this object is
  // destroyed, nor deleted by the caller.
  KivQelModelDefinitionI* definition() const { return definition_; }
  KivQelErrorHandlerI* handler() const { return handler_; }
  KivEnvI* env() const { return env_.getImpl(); }

private:
  KivEnv env_;
  std::ostringstream out_;
  KivQelDefaultErrorHandlerI* handler_;
  KivQelModelSourceI* source_;
  KivQelSettingsI* settings_;
  KivQelModelDefinitionI* definition_;
  // Stays empty when parse() returns normally.
  std::string exception_;
};

}  // namespace qeltest
