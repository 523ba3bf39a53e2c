/*
 * Walks a model's syntax tree and reports its constraints to an outline as nested begin and end
 * calls, each begin with a text and a location. Statement nodes and expressions are visited by one
 * visitor with two modes: normally it looks for labels, foralls and groups, and while capturing it
 * prints names and iterators into a buffer. Each header is captured and taken before its body is
 * visited, because there is a single buffer. The touched_ flag tells visitExpression whether it
 * met a plain expression that may need an "unnamed#" entry.
 */
#include "kivqel/private/constraint_outline.h"

#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/operator.h"

namespace {

// Walks statements and expressions; while capturing, prints what it visits back as text.
class ConstraintOutlineVisitor : public KivQelDefaultAstVisitor, public KivQelExpressionVisitor {
public:
  ConstraintOutlineVisitor(KivQelConstraintOutlineI* outline, bool reportUnnamed)
      : outline_(outline), reportUnnamed_(reportUnnamed) {}
  ~ConstraintOutlineVisitor() override = default;

  // ---- statements --------------------------------------------------------------------------------

  void visitConstraint(KivQelConstraintNode& node) override {
    // Lets visitExpression work: expressions elsewhere in the model are skipped while this is
    // false.
    inConstraint_ = true;
    touched_ = false;
    KivQelExpression* e = static_cast<KivQelFixedCompositeNode*>(node.getChild(0))->getInnerNode();
    // A block opens an entry of its own when it has a second child, whose text becomes the title.
    // If the inner expression is labeled, visitLabeled makes the entry instead, so the constraint
    // is not listed twice.
    bool group = !e->isLabeled() && node.getChildCount() > 1 && node.child(1) != nullptr;
    if (group) {
      resetText();
      node.child(1)->accept(*this);
      outline_->beginConstraint(takeText(), node.getLocation());
    }
    node.getChild(0)->accept(*this);
    if (group) outline_->endConstraint();
    inConstraint_ = false;
  }

  void visitExpression(KivQelExpressionNode& node) override {
    if (!inConstraint_) return;
    touched_ = false;
    node.getExpression()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    // Labels, foralls and operand lists clear touched_ when done, so a true value here means a
    // plain expression without an entry. With reporting on, two such constraints become
    // "unnamed#1" and "unnamed#2". The capturing test keeps expressions inside a header from being
    // reported.
    if (reportUnnamed_ && !capturing_ && touched_) {
      ++unnamedCount_;
      resetText();
      buffer_ << "unnamed#" << unnamedCount_;
      outline_->beginConstraint(takeText(), node.getLocation());
      outline_->endConstraint();
    }
  }

  // A single iterator: index, set and optional filter.
  void visitQualifier(KivQelQualifierNode& node) override {
    // Iterators matter as header text alone. Two of them print as "i in S, j in T"; a filter is
    // shortened to ": ..." and its expression is not visited.
    if (!capturing_) return;
    if (iteratorCount_ > 0) buffer_ << ", ";
    node.getChild(0)->accept(*this);
    buffer_ << " in ";
    node.getChild(1)->accept(*this);
    if (node.getChildCount() > 2) buffer_ << ": ...";
    ++iteratorCount_;
  }

  // Several indices over one set, possibly ordered.
  void visitSequenceQualifier(KivQelSequenceQualifierNode& node) override {
    // Prints for example "ordered i,j in S", and shares the iterator count with visitQualifier so
    // that mixed lists get their commas right.
    if (!capturing_) return;
    if (iteratorCount_ > 0) buffer_ << ", ";
    if (node.isOrdered()) buffer_ << "ordered ";
    auto* indices = static_cast<KivQelFixedCompositeNode*>(node.getChild(0));
    for (KivInt i = 0; i < indices->getChildCount(); ++i) {
      if (i > 0) buffer_ << ",";
      if (KivQelNode* index = indices->child(i)) index->accept(*this);
    }
    buffer_ << " in ";
    node.getChild(1)->accept(*this);
    if (node.getChildCount() > 2) buffer_ << ": ...";
    ++iteratorCount_;
  }

  void visitPattern(KivQelPatternNode& node) override {
    if (capturing_) KivQelDefaultAstVisitor::visitPattern(node);
  }
  void visitType(KivQelTypeNode&) override {}
  void visitExecute(KivQelExecuteNode&) override {}
  void visitUsing(KivQelUsingNode&) override {}
  void visitId(KivQelIdNode&) override {}

  // ---- expressions -------------------------------------------------------------------------------

  void visitBinary(KivQelExpression&) override { touched_ = true; }
  // Operators mark the expression as plain but neither print nor descend, so inside a header they
  // leave no text.
  void visitUnary(KivQelExpression&) override { touched_ = true; }
  void visitFunctionCall(KivQelExpression&) override { touched_ = true; }
  void visitPiecewise(KivQelExpression&) override { touched_ = true; }
  void visitPiecewiseAggregate(KivQelExpression&) override { touched_ = true; }
  void visitStepwise(KivQelExpression&) override { touched_ = true; }
  void visitStepwiseAggregate(KivQelExpression&) override { touched_ = true; }
  void visitRangeCt(KivQelExpression&) override { touched_ = true; }

  void visitLiteral(KivQelExpression& e) override {
    touched_ = true;
    if (capturing_) buffer_ << static_cast<KivQelLiteralExpression&>(e).getText();
  }
  void visitLocation(KivQelExpression& e) override {
    touched_ = true;
    if (capturing_) buffer_ << e.getName();
  }
  void visitTupleLocation(KivQelExpression& e) override {
    touched_ = true;
    if (!capturing_) return;
    // The second operand is the tuple and comes first in the text, giving "t.f"; a nested access
    // such as "a.b.c" follows by recursion.
    e.getSecondOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    buffer_ << "." << e.getName();
  }
  void visitArraySlot(KivQelExpression& e) override {
    touched_ = true;
    if (!capturing_) return;
    e.getFirstOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    buffer_ << "[";
    e.getSecondOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    buffer_ << "]";
  }
  void visitTuple(KivQelExpression& e) override {
    touched_ = true;
    if (!capturing_) return;
    buffer_ << "<";
    // The components are the items of the list in the tuple's first slot.
    auto* components = static_cast<KivQelFixedCompositeNode*>(e.getFirstChild());
    for (KivInt i = 0; i < components->getChildCount(); ++i) {
      if (i > 0) buffer_ << ",";
      // A missing component prints nothing but keeps its comma, so the later ones stay in
      // position.
      if (KivQelNode* component = components->child(i)) component->accept(*this);
    }
    buffer_ << ">";
  }
  void visitRange(KivQelExpression& e) override {
    if (capturing_) {
      writeBound(e.getFirstOperand());
      buffer_ << "..";
      writeBound(e.hasSecondOperand() ? e.getSecondOperand() : nullptr);
    }
    // Cleared after the bounds, which may have set it, so that a range does not count as an
    // unnamed constraint.
    touched_ = false;
  }
  void visitAggregate(KivQelExpression& e) override {
    // Operators are compared by address. An aggregate other than forall is a plain expression and
    // is not entered.
    if (static_cast<KivQelOperatorExpression&>(e).getOperator() != &KivQelOpForall) {
      touched_ = true;
      return;
    }
    resetText();
    e.getFirstChild()->accept(*this);
    KivQelExpressionNode* body = e.getSecondOperand()->getAstNode();
    outline_->beginConstraint(takeText(), body->getLocation());
    // The body goes through its syntax node, hence through visitExpression, so a plain body gets
    // its own unnamed entry inside the forall entry when reporting is on.
    body->accept(*this);
    outline_->endConstraint();
    touched_ = false;
  }
  void visitNary(KivQelExpression& e) override {
    auto& nary = static_cast<KivQelNaryExpression&>(e);
    // Each operand is visited through its own node and is judged separately: three plain operands
    // give three unnamed entries. The list itself adds none.
    for (KivInt i = 0; i < nary.getOperandCount(); ++i) nary.getNaryOperand(i)->getAstNode()->accept(*this);
    touched_ = false;
  }
  void visitForallAssign(KivQelExpression& e) override {
    resetText();
    // Here the iterators are in the third operand and the body in the second; otherwise this
    // follows the forall case.
    e.getThirdOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    KivQelExpressionNode* body = e.getSecondOperand()->getAstNode();
    outline_->beginConstraint(takeText(), body->getLocation());
    body->accept(*this);
    outline_->endConstraint();
    touched_ = false;
  }
  void visitConditional(KivQelExpression& e) override {
    // The branches are visited directly and not through their nodes, so they share one touched_
    // flag: two plain branches give one unnamed entry for the whole conditional, and the last
    // branch visited decides.
    e.getSecondOperand()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    auto& conditional = static_cast<KivQelConditionalExpression&>(e);
    if (conditional.hasElse()) conditional.getElse()->accept(static_cast<KivQelExpressionVisitor&>(*this));
  }
  void visitLabeled(KivQelExpression& e) override {
    auto& labeled = static_cast<KivQelLabeledExpression&>(e);
    const char* label = labeled.getLabelName();
    // A label with a node of its own is printed from it, as in "ct[i]"; otherwise the stored label
    // name is used.
    if (labeled.hasLabelNode()) {
      resetText();
      labeled.getCompositeNode()->accept(*this);
      label = takeText();
    }
    outline_->beginConstraint(label, e.getAstNode()->getLocation());
    // Visited directly, so a plain inner expression gets no unnamed entry besides the label.
    labeled.getInner()->accept(static_cast<KivQelExpressionVisitor&>(*this));
    touched_ = false;
    outline_->endConstraint();
  }
  void visitAll(KivQelExpression&) override {}
  // These print nothing and leave touched_ alone, so a set written out in an iterator shows as
  // empty text after "in".
  void visitSetComprehension(KivQelExpression&) override {}
  void visitSetExtension(KivQelExpression&) override {}
  void visitArrayExtension(KivQelExpression&) override {}
  void visitError(KivQelExpression&) override {}
  void visitArrayComprehension(KivQelExpression&) override {}

private:
  // Starts a new header and discards earlier text, so captures cannot be nested. The count
  // restarts to keep a comma from the first iterator.
  void resetText() {
    capturing_ = true;
    iteratorCount_ = 0;
    buffer_.str(std::string());
    buffer_.clear();
  }
  // The captured text, interned (it ends at the first NUL).
  const char* takeText() {
    capturing_ = false;
    std::string text = buffer_.str();
    return outline_->getEnv()->intern(text.c_str());
  }
  // A bound that prints nothing is written "%".
  void writeBound(KivQelExpression* bound) {
    // Comparing write positions shows whether the bound printed anything. For 1..n+1 the literal
    // prints "1", but the sum prints nothing, so the result is "1..%".
    auto before = buffer_.tellp();
    if (bound != nullptr) bound->accept(static_cast<KivQelExpressionVisitor&>(*this));
    if (buffer_.tellp() == before) buffer_ << "%";
  }

  KivQelConstraintOutlineI* outline_;
  bool inConstraint_ = false;
  bool capturing_ = false;
  bool touched_ = false;
  std::ostringstream buffer_;
  KivInt iteratorCount_ = 0;
  bool reportUnnamed_;
  // Runs on through the whole walk and is not reset per constraint, so the numbers stay distinct
  // within one outline run.
  KivInt unnamedCount_ = 0;
};

}  // namespace

KIV_RTTI_DEFINE(KivQelConstraintOutlineI, KivRttiEnvObjectI)

KivQelConstraintOutlineI::KivQelConstraintOutlineI(KivQelModelDefinitionI* modelDefinition)
    : KivRttiEnvObjectI(modelDefinition->getEnv()), modelDefinition_(modelDefinition) {}

KivQelConstraintOutlineI::~KivQelConstraintOutlineI() = default;

// Outlines the whole model. The visitor is new for each call, so unnamed numbers start again at 1.
void KivQelConstraintOutlineI::computeOutline(bool reportUnnamed) {
  ConstraintOutlineVisitor visitor(this, reportUnnamed);
  modelDefinition_->getAst()->accept(visitor);
}

// Outlines the tree below one node; null does nothing. Expressions count from a constraint node
// downwards, so starting below one yields no entries from them.
void KivQelConstraintOutlineI::computeOutline(KivQelNode* top, bool reportUnnamed) {
  if (top == nullptr) return;
  ConstraintOutlineVisitor visitor(this, reportUnnamed);
  top->accept(visitor);
}
