// Syntax-tree nodes, expressions, the binary-chain walker and the tree rewrites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "qel_test_support.h"
#include "qel_tree_dump.h"

namespace {

// A node belongs to whoever made it until a parent takes it, so the tests delete the roots they
// built and the nodes they detached, but not what hangs below a root.
class AstTest : public QelEnvTest {
protected:
  void SetUp() override {
    ast_ = new (env()) KivQelAst(env(), new (env()) KivQelElementDefinitionTable(env()));
    builder_ = new (env()) KivQelAstBuilder(ast_);
  }
  // Taken down against the order of construction: the builder was made over the tree, and both
  // were allocated in the environment, so the base class's teardown has to come last.
  void TearDown() override {
    delete builder_;
    delete ast_;
    QelEnvTest::TearDown();
  }
  KivQelNode* id(const char* name) { return builder_->make<KivQelIdNode>(name); }
  KivQelNode* location(const char* name) { return builder_->makeExpression<KivQelLocationExpression>({id(name)}); }
  // The type is given at construction, so a literal can answer getType without a type analysis.
  KivQelNode* literal(const char* text) {
    return builder_->makeExpression<KivQelLiteralExpression>({}, &KivQelTypeInt, text);
  }
  KivQelNode* binary(const KivQelOperator* op, KivQelNode* l, KivQelNode* r) {
    return builder_->makeExpression<KivQelBinaryExpression>({l, r}, op);
  }

  KivQelAst* ast_ = nullptr;
  KivQelAstBuilder* builder_ = nullptr;
};

// Removing from the middle empties the slot but keeps the positions of the others, while removing
// the last child shortens the list: a b c without b is still 3 slots with a null in slot 1, and
// without c as well it is 2 slots, the second still null.
TEST_F(AstTest, ChildSlotsRemovalAndGuards) {
  auto* list = builder_->make<KivQelDynamicCompositeNode>();
  KivQelNode* a = id("a");
  KivQelNode* b = id("b");
  KivQelNode* c = id("c");
  list->add(a);
  list->add(b);
  list->add(c);
  list->removeChild(b);
  EXPECT_EQ(list->getChildCount(), 3);
  EXPECT_EQ(list->child(1), nullptr);
  list->removeChild(c);
  EXPECT_EQ(list->getChildCount(), 2);
  // A node that was never added is no error for removeChild; the list stays as it was and the
  // stranger remains the test's own.
  KivQelNode* stranger = id("d");
  list->removeChild(stranger);
  EXPECT_EQ(list->getChildCount(), 2);
  // The two accessors differ on an empty slot: child(1) answered null above, getChild(1) insists
  // on a node and throws.
  EXPECT_THROW(list->getChild(1), KivQelAssertFailed);
  try {
    list->getChild(5);
    FAIL() << "no slot 5";
  } catch (const KivQelCompositeNode::WrongIndex& e) {
    // The message carries the index asked for and the current slot count, here 5 and 2.
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"wrong index", "5", "2"}));
  }
  // child tolerates a null slot but not an index outside the range; with two slots the valid ones
  // are 0 and 1, so both neighbours of that range throw.
  EXPECT_THROW(list->child(-1), KivWrongUsage);
  EXPECT_THROW(list->child(2), KivWrongUsage);
  EXPECT_THROW(list->getInnerNode(), KivQelAssertFailed);
  EXPECT_THROW(list->getFirstChild(), KivQelAssertFailed);
  // A node without location answers the unknown location.
  EXPECT_TRUE(list->getLocation()->isUnknown());
  // The list deletes only a, the one child it still holds; b and c came back to the test when they
  // were removed.
  delete list;
  delete b;
  delete c;
  delete stranger;
}

TEST_F(AstTest, DeclarationsAndVisitorDefaults) {
  qeltest::ParsedModel m(
      "dvar int x in 0..3; dvar int y = x; int n = ...; tuple t { key int a; } execute { } "
      "int a[I][J] = ...;");
  // The casts are unchecked and the positions follow the model text, so a declaration inserted
  // before another one in the text shifts the indexes below.
  auto* list = static_cast<KivQelFixedCompositeNode*>(m.definition()->getAst()->getRoot()->child(0));
  auto* x = static_cast<KivQelLocalIdentifierNode*>(list->child(0));
  auto* y = static_cast<KivQelLocalIdentifierNode*>(list->child(1));
  auto* n = static_cast<KivQelLocalIdentifierNode*>(list->child(2));
  auto* t = static_cast<KivQelLocalIdentifierNode*>(list->child(3));
  auto* e = static_cast<KivQelLocalIdentifierNode*>(list->child(4));
  EXPECT_EQ(x->getChildCount(), 6);
  EXPECT_TRUE(x->isDecision());
  EXPECT_FALSE(x->hasInitializer());
  // A missing initializer is a failed assertion, not a null answer, so callers have to ask
  // hasInitializer first.
  EXPECT_THROW(x->getInitializer(), KivQelAssertFailed);
  EXPECT_TRUE(y->hasInitializer());
  EXPECT_TRUE(n->isParameter());
  EXPECT_STREQ(n->getId()->getName(), "n");
  // This has to be checked before getNamedType is called for the first time: from then on getType
  // answers the named type instead of the plain int type.
  EXPECT_EQ(n->getType(), &KivQelTypeInt);
  EXPECT_TRUE(t->isTupleDeclaration());
  // A tuple declaration throws on getType, so code that walks declarations of mixed kinds must
  // test the kind before the type.
  EXPECT_THROW(t->getType(), KivQelAssertFailed);
  EXPECT_TRUE(e->isExecute());
  // An execute block without a name is held as a declaration too, and its identifier is null; code
  // that prints names must allow for that.
  EXPECT_EQ(e->getId(), nullptr);
  // The named type of a declaration is made once.
  const KivQelType* named = n->getNamedType();
  EXPECT_STREQ(named->getDeclaredName(), "n");
  EXPECT_EQ(n->getNamedType(), named);
  EXPECT_EQ(n->getType(), named);

  // The default walk reaches expressions, identifiers are not visited, type nodes are not entered.
  struct Counter : KivQelDefaultAstVisitor {
    int expressions = 0, ids = 0, types = 0, arrays = 0;
    // An override replaces the default descent, so it must call visitComposite itself; without
    // that call the bounds inside 0..3 would not be reached and the range would count once instead
    // of three times.
    void visitExpression(KivQelExpressionNode& node) override {
      ++expressions;
      visitComposite(node);
    }
    void visitId(KivQelIdNode&) override { ++ids; }
    // No descent here, so nothing nested inside a type node adds to the counts.
    void visitType(KivQelTypeNode&) override { ++types; }
  } counter;
  m.definition()->getAst()->accept(counter);
  EXPECT_EQ(counter.expressions, 6);  // 0..3 with its bounds, x, I, J
  EXPECT_GT(counter.ids, 0);
  EXPECT_EQ(counter.types, 5);
}

TEST_F(AstTest, LabelsAndExpressionAccessors) {
  auto* node = static_cast<KivQelExpressionNode*>(binary(&KivQelOpLe, location("x"), literal("3")));
  // Fetched before labelling, because afterwards getExpression answers the labelled wrapper and
  // the comparison is reached only through getInner.
  KivQelExpression* inner = node->getExpression();
  EXPECT_TRUE(node->setLabel("ct", nullptr));
  KivQelNode* label = id("other");
  // The first label stays. A refused label node is not taken over, which is why the test deletes
  // it itself.
  EXPECT_FALSE(node->setLabel("other", label));
  delete label;
  auto* labelled = static_cast<KivQelLabeledExpression*>(node->getExpression());
  EXPECT_TRUE(labelled->isLabeled());
  EXPECT_EQ(labelled->getInner(), inner);
  EXPECT_STREQ(labelled->getLabelName(), "ct");
  // The wrapper passes operand access through to the comparison, but it has no composite node of
  // its own to give.
  EXPECT_EQ(labelled->getFirstOperand(), inner->getFirstOperand());
  EXPECT_THROW(labelled->getCompositeNode(), KivQelAssertFailed);
  // Both visits are overridden to show which one the wrapper chooses: accept stops at the label,
  // and a visitor that wants the comparison has to go on to the inner expression.
  struct Slot : KivQelNopExpressionVisitor {
    std::string seen;
    void visitLabeled(KivQelExpression&) override { seen = "labeled"; }
    void visitBinary(KivQelExpression&) override { seen = "binary"; }
  } slot;
  labelled->accept(slot);
  EXPECT_EQ(slot.seen, "labeled");
  EXPECT_THROW(labelled->getType(), KivQelAssertFailed);
  // The literal knows its type from construction, while nothing in this test has given the
  // comparison one.
  EXPECT_EQ(static_cast<KivQelLiteralExpression*>(inner->getSecondOperand())->getType(), &KivQelTypeInt);

  // The default visitor names the visit it did not expect; the nop visitor sees through parentheses.
  auto* tuple = builder_->makeExpression<KivQelTupleExpression>({builder_->make<KivQelDynamicCompositeNode>()});
  KivQelDefaultExpressionVisitor strict;
  try {
    tuple->getExpression()->accept(strict);
    FAIL() << "no error";
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(), (std::vector<std::string>{"visitTuple"}));
  }
  // The parenthesis takes over the tuple, so deleting paren at the end deletes both.
  auto* paren = builder_->makeExpression<KivQelParenthesisExpression>({tuple});
  struct Tuples : KivQelNopExpressionVisitor {
    int tuples = 0;
    void visitTuple(KivQelExpression&) override { ++tuples; }
  } tuples;
  paren->getExpression()->accept(tuples);
  EXPECT_EQ(tuples.tuples, 1);

  // Built with two null slots before the callee: the call then has 0 arguments, while getFunction
  // throws instead of answering null.
  auto* call = builder_->makeExpression<KivQelFunctionCallExpression>({nullptr, nullptr, location("f")});
  auto* callExpression = static_cast<KivQelFunctionCallExpression*>(call->getExpression());
  EXPECT_EQ(callExpression->getArgumentCount(), 0);
  EXPECT_THROW(callExpression->getFunction(), KivQelAssertFailed);
  // The else slot may be null, and getElse throws on it, so hasElse has to be asked first.
  auto* cond = builder_->makeExpression<KivQelConditionalExpression>({location("c"), literal("1"), nullptr});
  auto* condExpression = static_cast<KivQelConditionalExpression*>(cond->getExpression());
  EXPECT_FALSE(condExpression->hasElse());
  EXPECT_THROW(condExpression->getElse(), KivQelAssertFailed);
  auto* nary = builder_->makeExpression<KivQelNaryExpression>({});
  EXPECT_EQ(static_cast<KivQelNaryExpression*>(nary->getExpression())->getOperandCount(), 0);
  delete node;
  delete paren;
  delete call;
  delete cond;
  delete nary;
}

TEST_F(AstTest, WalkerVisitsBinaryChainsInPostfixOrder) {
  // Operators and literals show their text and a parenthesis shows as a bare pair, which makes
  // visible that the walker did not enter it.
  auto name = [](KivQelExpression* e) -> std::string {
    if (auto* b = dynamic_cast<KivQelBinaryExpression*>(e)) return b->getOperator()->getText();
    if (auto* l = dynamic_cast<KivQelLiteralExpression*>(e)) return l->getText();
    if (dynamic_cast<KivQelParenthesisExpression*>(e)) return "()";
    return e->getName();
  };
  auto walk = [&](KivQelNode* node) {
    std::string steps;
    KivQelPolishExpressionWalker walker;
    walker.start(static_cast<KivQelExpressionNode*>(node)->getExpression());
    while (walker.next()) {
      // Each step is either an operator's expression or an operand, and isAtExpression decides
      // which accessor is valid.
      steps += walker.isAtExpression() ? name(walker.getExpression()) : name(walker.getOperand());
      steps += " ";
    }
    // Once next has answered false there is no current step, and both accessors throw, though with
    // different exception types.
    EXPECT_THROW(walker.getExpression(), KivQelAssertFailed);
    EXPECT_THROW(walker.getOperand(), KivQelInternal);
    return steps;
  };
  KivQelNode* first = binary(&KivQelOpPlus, binary(&KivQelOpTimes, location("a"), location("b")), location("c"));
  // In the left-deep a * b + c the inner product is finished before c is seen; in the right-deep
  // case below both operators come after the last operand.
  EXPECT_EQ(walk(first), "a b * c + ");
  KivQelNode* second = binary(&KivQelOpPlus, location("a"), binary(&KivQelOpTimes, location("b"), location("c")));
  EXPECT_EQ(walk(second), "a b c * + ");
  KivQelNode* third =
      binary(&KivQelOpTimes,
             builder_->makeExpression<KivQelParenthesisExpression>({binary(&KivQelOpPlus, literal("1"), literal("2"))}),
             literal("3"));
  // A parenthesis ends the chain: the sum inside is one operand to the walker, so whoever consumes
  // the steps has to walk its content separately.
  EXPECT_EQ(walk(third), "() 3 * ");
  delete first;
  delete second;
  delete third;
}

TEST_F(AstTest, LongChainsAreDeletedWithoutDeepRecursion) {
  // A left-deep sum of many terms: deleting it must not recurse once per operator, and every node
  // goes back to the environment.
  env()->intern("x0");
  KivInt before = env()->getMemoryUsage();
  KivQelNode* sum = location("x0");
  // Makes 199999 operators, each the left operand of the next, so the tree is about as deep as it
  // has nodes on the chain.
  for (int i = 1; i < 200000; ++i) sum = binary(&KivQelOpPlus, sum, literal("1"));
  delete sum;
  EXPECT_EQ(env()->getMemoryUsage(), before);
}

TEST_F(AstTest, RewritesMoveNodesAndKeepLocations) {
  const KivQelLocationI* where = KivQelMakeLocation(env(), 4, 5, 4, 6, "m.mod");
  KivQelNode* i = location("i");
  i->setLocation(where);
  auto* indexes = builder_->make<KivQelDynamicCompositeNode>();
  indexes->add(i);
  indexes->add(location("j"));
  // The rewrite consumes the index list and nests one slot per index, so a[i, j] becomes a[i][j];
  // the inner slot takes the location of its index i.
  KivQelNode* slot = builder_->unfoldIndexList(location("a"), indexes);
  EXPECT_EQ(qeltest::DumpNode(slot), "(slot (slot* a i) j)");
  EXPECT_EQ(static_cast<KivQelFixedCompositeNode*>(slot)->child(0)->getLocation(), where);

  auto* dims = builder_->make<KivQelDynamicCompositeNode>();
  dims->add(location("A"));
  dims->add(location("B"));
  KivQelNode* split = builder_->splitDimensionList(dims);
  EXPECT_EQ(qeltest::DumpNode(split), "[(dim, A) (dim, B)]");
  // An empty list gives an empty list, not null, so the result can be used and deleted in the same
  // way.
  auto* empty = builder_->splitDimensionList(builder_->make<KivQelDynamicCompositeNode>());
  EXPECT_EQ(qeltest::DumpNode(empty), "[]");

  auto* constraint = builder_->makeNode<KivQelConstraintNode>({location("x")});
  constraint->setLocation(where);
  // The wrapper goes and its child takes over the wrapper's location; x had none of its own here.
  KivQelNode* unwrapped = builder_->unwrapConstraintNode(constraint);
  EXPECT_EQ(qeltest::DumpNode(unwrapped), "x");
  EXPECT_EQ(unwrapped->getLocation(), where);
  EXPECT_EQ(builder_->unwrapConstraintNode(nullptr), nullptr);

  // Only a comparison whose left operand is a comparison is rewritten.
  KivQelNode* chain = builder_->rewriteRangeConstraint(binary(
      &KivQelOpGt, builder_->rewriteRangeConstraint(binary(&KivQelOpGe, literal("10"), location("x"))), literal("0")));
  // The inner rewrite leaves 10 >= x alone, as its left side is a literal; the outer one finds
  // that comparison on the left of > 0 and merges both into one node with three operands.
  EXPECT_EQ(qeltest::DumpNode(chain), "(rangect >=.> 10 x 0)");
  auto* range = static_cast<KivQelRangeCtExpression*>(static_cast<KivQelExpressionNode*>(chain)->getExpression());
  EXPECT_EQ(range->getFirstOperator(), &KivQelOpGe);
  EXPECT_EQ(range->getSecondOperator(), &KivQelOpGt);
  // Operators that form no range are answered with a marker operator, so callers compare against
  // it instead of testing for null.
  EXPECT_EQ(KivQelRangeCtExpression::Combine(&KivQelOpEq, &KivQelOpLe), &KivQelOpNoRange);
  delete slot;
  delete split;
  delete empty;
  delete unwrapped;
  delete chain;
}

}  // namespace
