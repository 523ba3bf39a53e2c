/*
 * Reshapes parsed nodes into the form the rest of the tree uses: chained comparisons become one
 * range node, index lists become nested array slots, and item lists become lists of dimensions.
 * Each rewrite consumes the node it is given and returns the one to use in its place, which may be
 * the same node. Children that live on are detached from their old parent before that parent is
 * deleted, since deleting it would otherwise take them along.
 */
#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/operator.h"

namespace {

// Finds the parts of a comparison whose left operand is directly a comparison. Every kind but a
// binary comparison leaves it unchanged; six kinds keep the default visit, whose internal error the
// rewrite catches.
class RangeRewriter : public KivQelDefaultExpressionVisitor {
public:
  KivQelNode* lowerNode = nullptr;
  KivQelNode* middleNode = nullptr;
  KivQelNode* upperNode = nullptr;
  const KivQelOperator* firstOperator = nullptr;
  const KivQelOperator* secondOperator = nullptr;

  // Runs at most twice. For a <= x < b, the outer comparison records < and b, then visits its left
  // operand, which records <=, x and a. The null test on secondOperator tells the two calls apart.
  void visitBinary(KivQelExpression& e) override {
    const KivQelOperator* op = static_cast<KivQelOperatorExpression&>(e).getOperator();
    if (op != &KivQelOpLe && op != &KivQelOpLt && op != &KivQelOpGe && op != &KivQelOpGt) return;
    KivQelExpressionNode* node = e.getAstNode();
    if (secondOperator == nullptr) {
      secondOperator = op;
      upperNode = node->getChild(1);
      e.getFirstOperand()->accept(*this);
      // The left operand was no comparison, so nothing has been detached and the tree is still
      // whole.
      if (firstOperator == nullptr) return;
      node->removeChild(upperNode);
      return;
    }
    firstOperator = op;
    middleNode = node->getChild(1);
    lowerNode = node->getChild(0);
    node->removeChild(middleNode);
    node->removeChild(lowerNode);
  }
  void visitUnary(KivQelExpression&) override {}
  void visitLiteral(KivQelExpression&) override {}
  void visitLocation(KivQelExpression&) override {}
  void visitTupleLocation(KivQelExpression&) override {}
  void visitRange(KivQelExpression&) override {}
  void visitArraySlot(KivQelExpression&) override {}
  void visitAggregate(KivQelExpression&) override {}
  void visitNary(KivQelExpression&) override {}
  void visitSetComprehension(KivQelExpression&) override {}
  void visitSetExtension(KivQelExpression&) override {}
  void visitArrayExtension(KivQelExpression&) override {}
  void visitTuple(KivQelExpression&) override {}
  void visitFunctionCall(KivQelExpression&) override {}
  void visitForallAssign(KivQelExpression&) override {}
  void visitPiecewise(KivQelExpression&) override {}
  void visitPiecewiseAggregate(KivQelExpression&) override {}
  void visitConditional(KivQelExpression&) override {}
  void visitRangeCt(KivQelExpression&) override {}
  // A comparison in parentheses is not taken as part of a chain, so (a <= x) < b stays as it is.
  void visitParenthesis(KivQelExpression&) override {}
};

}  // namespace

KivQelAstBuilder::~KivQelAstBuilder() = default;

KivQelNode* KivQelAstBuilder::rewriteRangeConstraint(KivQelNode* comparison) {
  auto* node = static_cast<KivQelExpressionNode*>(comparison);
  RangeRewriter rewriter;
  try {
    node->getExpression()->accept(rewriter);
  } catch (const KivQelException&) {
    // The default visits throw before any child has been detached, so the comparison can be handed
    // back unchanged.
    return comparison;
  }
  if (rewriter.firstOperator == nullptr) return comparison;
  // The directions are not compared here. A chain such as a <= x >= b also becomes a range node,
  // with KivQelOpNoRange as its combined operator.
  KivQelNode* range = makeRangeCtNode(rewriter.lowerNode, rewriter.firstOperator, rewriter.middleNode,
                                      rewriter.secondOperator, rewriter.upperNode);
  delete comparison;
  return range;
}

KivQelExpressionNode* KivQelAstBuilder::makeRangeCtNode(KivQelNode* lower, const KivQelOperator* first,
                                                        KivQelNode* middle, const KivQelOperator* second,
                                                        KivQelNode* upper) {
  return makeExpression<KivQelRangeCtExpression>({lower, middle, upper}, first, second);
}

// Turns array a with the list i, j into slot(slot(a, i), j). The flag passed to each slot is true
// for all but the last, here true and then false. An empty list gives back the array itself.
KivQelNode* KivQelAstBuilder::unfoldIndexList(KivQelNode* array, KivQelNode* list) {
  auto* items = static_cast<KivQelFixedCompositeNode*>(list);
  KivQelNode* node = array;
  KivInt n = items->getChildCount();
  // The count is taken once and the index keeps rising while items are removed, so this relies on
  // removeChild leaving the other items at their positions.
  for (KivInt i = 0; i < n; ++i) {
    KivQelNode* index = items->child(i);
    KivQelNode* slot = makeExpression<KivQelArraySlotExpression>({node, index}, i < n - 1);
    slot->setLocation(index->hasLocation() ? index->getLocation() : nullptr);
    items->removeChild(index);
    node = slot;
  }
  delete list;
  return node;
}

KivQelNode* KivQelAstBuilder::splitList(KivQelNode* list, bool qualifiers) {
  auto* items = static_cast<KivQelFixedCompositeNode*>(list);
  auto* dimensions = make<KivQelDynamicCompositeNode>();
  KivInt n = items->getChildCount();
  for (KivInt i = 0; i < n; ++i) {
    KivQelNode* item = items->child(i);
    auto* dimension = make<KivQelDimensionNode>(item, qualifiers, true);
    // A null item still gets its dimension, without a location, so the number of dimensions equals
    // the number of items.
    dimension->setLocation(item != nullptr && item->hasLocation() ? item->getLocation() : nullptr);
    dimensions->add(dimension);
    items->removeChild(item);
  }
  delete list;
  return dimensions;
}

KivQelNode* KivQelAstBuilder::splitDimensionList(KivQelNode* list) { return splitList(list, false); }

KivQelNode* KivQelAstBuilder::splitQualifierDimensionList(KivQelNode* list) { return splitList(list, true); }

KivQelNode* KivQelAstBuilder::unwrapConstraintNode(KivQelNode* constraint) {
  if (constraint == nullptr) return nullptr;
  auto* wrapper = static_cast<KivQelFixedCompositeNode*>(constraint);
  KivQelNode* inner = wrapper->child(0);
  wrapper->removeChild(inner);
  // The inner node takes over the location of the wrapper, which has to be read before the wrapper
  // is deleted.
  if (inner != nullptr && wrapper->hasLocation()) inner->setLocation(wrapper->getLocation());
  delete wrapper;
  return inner;
}
