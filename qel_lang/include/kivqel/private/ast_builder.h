// The node factory the grammar actions use to fill one syntax tree, with the small tree rewrites
// made on fresh nodes (range constraints, index lists, dimension lists, constraint unwrapping).
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "kiv/memory.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"

class KivQelOperator;

class KivQelAstBuilder : public KivEnvObjectI {
public:
  explicit KivQelAstBuilder(KivQelAst* ast) : KivEnvObjectI(ast->getEnv()), ast_(ast) {}
  ~KivQelAstBuilder() override;
  KivQelAstBuilder(const KivQelAstBuilder&) = delete;
  KivQelAstBuilder& operator=(const KivQelAstBuilder&) = delete;

  KivQelAst* getAst() const { return ast_; }

  // A node of class N from the environment.
  template <class N, class... A>
  N* make(A&&... args) {
    return new (env_) N(env_, std::forward<A>(args)...);
  }
  // A node of class N with the given child slots.
  template <class N>
  N* makeNode(std::initializer_list<KivQelNode*> children) {
    return new (env_) N(env_, children);
  }
  // An expression node holding a new expression of class E; the expression is deleted again when
  // the node cannot be made.
  template <class E, class... A>
  KivQelExpressionNode* makeExpression(std::initializer_list<KivQelNode*> children, A&&... args) {
    std::unique_ptr<KivQelExpression> expression(new (env_) E(env_, std::forward<A>(args)...));
    auto* node = new (env_) KivQelExpressionNode(env_, expression.get(), children);
    expression.release();
    return node;
  }

  // A chained comparison becomes one range constraint; otherwise the node is returned unchanged.
  KivQelNode* rewriteRangeConstraint(KivQelNode* comparison);
  KivQelExpressionNode* makeRangeCtNode(KivQelNode* lower, const KivQelOperator* first, KivQelNode* middle,
                                        const KivQelOperator* second, KivQelNode* upper);
  // a[i, j] becomes a[i][j] with the inner slots partial; returns the outermost slot.
  KivQelNode* unfoldIndexList(KivQelNode* array, KivQelNode* list);
  // One dimension node per item of the list, marked listed.
  KivQelNode* splitDimensionList(KivQelNode* list);
  KivQelNode* splitQualifierDimensionList(KivQelNode* list);
  // The expression node inside a constraint node (with the wrapper's location); null stays null.
  KivQelNode* unwrapConstraintNode(KivQelNode* constraint);

private:
  KivQelNode* splitList(KivQelNode* list, bool qualifiers);

  KivQelAst* ast_;
};
