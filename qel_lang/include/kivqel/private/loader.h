// The loader: walks a checked model once, registers every declaration as a pending element of the
// element table, and builds the objective and the constraints into the generated model. Its
// expression visits evaluate an expression to a language value.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/value.h"

class KivModelI;
class KivObjectiveI;
class KivQelElementTable;
class KivQelErrorHandlerI;
class KivQelSettingsI;

class KivQelLoader : public KivQelDefaultAstVisitor, public KivQelDefaultExpressionVisitor {
public:
  // Phases of the walk.
  enum Phase { Declaring = 1, PreProcessed = 2, Generating = 3, PostProcessing = 4 };

  KivQelLoader(KivEnvI* env, KivQelElementTable* table, KivQelErrorHandlerI* handler, KivQelSettingsI* settings,
               KivModelI* generatedModel);
  ~KivQelLoader() override;
  KivQelLoader(const KivQelLoader&) = delete;
  KivQelLoader& operator=(const KivQelLoader&) = delete;

  KivQelMadrigoFactory& getFactory() { return factory_; }
  KivObjectiveI* getObjective() const { return objective_; }
  KivQelErrorHandlerI* getErrorHandler() const { return handler_; }

  // The value of the expression, evaluated with the names visible to an element declared at
  // position `visibleCount` (every element when negative).
  KivQelValue evaluate(KivQelExpression& expression, std::ptrdiff_t visibleCount = -1);

  // Statement visits.
  void visitRoot(KivQelRootNode& node) override;
  void visitComposite(KivQelCompositeNode& node) override;
  void visitVariable(KivQelLocalVarNode& node) override;
  void visitExpression(KivQelExpressionNode& node) override;
  void visitConstraint(KivQelConstraintNode& node) override;
  void visitObjective(KivQelObjectiveNode& node) override;
  void visitConstraints(KivQelConstraintsNode& node) override;
  void visitExecute(KivQelExecuteNode& node) override;
  void visitAssert(KivQelAssertNode& node) override;

  // Expression visits.
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitLabeled(KivQelExpression& e) override;

  // Loads the data and ends the declaration part, once.
  void preProcess();
  void endPreProcessing();
  // Builds one constraint (the constraint action's work).
  void generateConstraint(KivQelConstraintNode& node);

private:
  KivQelValue evaluateNode(KivQelNode* node);
  void warnTaskNotRun(KivQelNode& node, const char* what);
  KivQelValue call(const KivQelFunction* function, const std::vector<KivQelValue>& args);

  KivEnvI* env_;
  KivQelElementTable* table_;
  KivQelErrorHandlerI* handler_;
  KivQelSettingsI* settings_;
  KivModelI* generatedModel_;
  KivQelMadrigoFactory factory_;
  KivObjectiveI* objective_ = nullptr;
  KivQelValue result_;
  Phase phase_ = Declaring;
  // Visibility of the initializer being evaluated: declaration positions below it are visible.
  std::ptrdiff_t visibleCount_ = -1;
  bool tasksWarned_ = false;
};
