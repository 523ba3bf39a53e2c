// The type checker of a parsed model: it types every declaration and expression through the
// built-in function table, enforces the order of the statements of a model, makes the element
// definitions of the declared names and reports every diagnostic through the model's error handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/env_hash_table.h"
#include "kivqel/exception.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"

class KivQelCheckListener;
class KivQelElementDefinitionI;
class KivQelElementDefinitionTable;
class KivQelErrorHandlerI;
class KivQelFunction;
class KivQelFunctionContext;
class KivQelFunctionId;
class KivQelSchemaType;
class KivQelFunctionTable;
class KivQelModelDefinitionI;
class KivQelOperator;
class KivQelSignature;
class KivQelTypeList;

class KivQelTypeChecker : public KivQelDefaultAstVisitor, public KivQelExpressionVisitor {
public:
  // A type error: a message and a location set on the way out when still unknown.
  class TypeError : public KivQelExceptionImpl {
  public:
    explicit TypeError(KivQelKeyId key) : KivQelExceptionImpl(key) {}
    TypeError(const TypeError& other) = default;
    ~TypeError() override;
    TypeError& arg(const char* text) {
      addStringArgument(text);
      return *this;
    }
    TypeError& arg(const std::string& text) {
      addStringArgument(text);
      return *this;
    }
    void setLocationIfUnknown(const KivQelLocationI* location);
    bool hasKnownLocation() const { return located_; }

  private:
    bool located_ = false;
  };

  // One level of names; kinds are the statement phases (0 inherits).
  class Scope : public KivEnvObjectI {
  public:
    Scope(KivEnvI* env, Scope* parent);
    ~Scope() override;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // True and the type (null: not known yet) when the name is declared here or in a parent.
    bool lookup(const char* name, const KivQelType*& type) const;
    bool hasOwn(const char* name) const;
    void declare(const char* name, const KivQelType* type);
    void set(const char* name, const KivQelType* type);

    Scope* parent = nullptr;
    std::int32_t kind = 0;
    KivQelFunctionContext* functionContext = nullptr;
    const KivQelType* patternType = nullptr;
    KivInt inForall = 0;
    KivInt inFilter = 0;
    KivInt inArrayExtension = 0;
    KivInt tuplePattern = 0;
    KivInt inQualifier = 0;
    const char* declaringName = nullptr;

  private:
    KivStringHashTable<const KivQelType*>* names_;
  };

  explicit KivQelTypeChecker(KivQelModelDefinitionI* modelDefinition);
  ~KivQelTypeChecker() override;
  KivQelTypeChecker(const KivQelTypeChecker&) = delete;
  KivQelTypeChecker& operator=(const KivQelTypeChecker&) = delete;

  // Checks the model definition's syntax tree.
  void check();
  // Checks it with a listener, then walks the listener's outline root and tells the listener of
  // every constraint scope entered and left.
  void checkWithListener(KivQelCheckListener* listener);

  // Statement side.
  void visitRoot(KivQelRootNode& node) override;
  void visitComposite(KivQelCompositeNode& node) override;
  void visitTemplate(KivQelTemplateNode& node) override;
  void visitType(KivQelTypeNode& node) override;
  void visitTypeUsage(KivQelTypeUsageNode& node) override;
  void visitArrayType(KivQelArrayTypeNode& node) override;
  void visitSetType(KivQelSetTypeNode& node) override;
  void visitVariable(KivQelLocalVarNode& node) override;
  void visitIntervalProps(KivQelIntervalPropsNode& node) override;
  void visitExpression(KivQelExpressionNode& node) override;
  void visitConstraint(KivQelConstraintNode& node) override;
  void visitObjective(KivQelObjectiveNode& node) override;
  void visitQualifier(KivQelQualifierNode& node) override;
  void visitSequenceQualifier(KivQelSequenceQualifierNode& node) override;
  void visitPattern(KivQelPatternNode& node) override;
  void visitTupleDeclaration(KivQelTupleDeclarationNode& node) override;
  void visitExecute(KivQelExecuteNode& node) override;
  void visitUsing(KivQelUsingNode& node) override;
  void visitDimension(KivQelDimensionNode& node) override;
  void visitAssert(KivQelAssertNode& node) override;
  void visitPiece(KivQelCompositeNode& node) override;
  void visitOffset(KivQelCompositeNode& node) override;
  void visitConstraints(KivQelConstraintsNode& node) override;
  void visitReference(KivQelReferenceNode& node) override;
  void visitId(KivQelIdNode& node) override;

  // Expression side.
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitTupleLocation(KivQelExpression& e) override;
  void visitRange(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitAll(KivQelExpression& e) override;
  void visitNary(KivQelExpression& e) override;
  void visitSetComprehension(KivQelExpression& e) override;
  void visitSetExtension(KivQelExpression& e) override;
  void visitArrayExtension(KivQelExpression& e) override;
  void visitTuple(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitForallAssign(KivQelExpression& e) override;
  void visitPiecewise(KivQelExpression& e) override;
  void visitPiecewiseAggregate(KivQelExpression& e) override;
  void visitStepwise(KivQelExpression& e) override;
  void visitStepwiseAggregate(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;
  void visitRangeCt(KivQelExpression& e) override;
  void visitError(KivQelExpression& e) override;
  void visitArrayComprehension(KivQelExpression& e) override;
  void visitLabeled(KivQelExpression& e) override;
  void visitParenthesis(KivQelExpression& e) override;

  // Shared operations.
  // Effective target (decision types widened to their value type) accepts the source, else
  // "GENERATE_001-CHECKER_ASSIGN_TYPE" at the node.
  void checkAssignment(const KivQelType* target, const KivQelType* source, const KivQelNode* node);
  void checkAssignmentEither(const KivQelType* first, const KivQelType* second, const KivQelType* source,
                             const KivQelNode* node);
  void rejectAssignable(const KivQelType* target, const KivQelType* source, const KivQelType* other,
                        const KivQelNode* node);
  const KivQelType* resolveName(const char* name);
  const KivQelType* getVariableType(const char* name);
  KivQelFunctionContext* currentContext() const;
  KivQelFunctionContext* engineContext() const;
  Scope* scope() const { return currentScope_; }
  bool isRootScopeName(const char* name) const;
  KivEnvI* getEnv() const { return env_; }

private:
  friend class KivQelCheckScope;
  friend class KivQelDimensionsTypeVisitor;

  // Scopes and phases.
  void pushScope();
  void popScope();
  std::int32_t phase() const;
  bool flagHolds(KivInt Scope::*flag) const;
  void endPhase();
  void useEngineContext();
  void useEvaluationContext();
  void declareName(KivQelLocalIdentifierNode& node, bool withType);
  void checkUndeclared(const char* name);
  void setDeclaredType(const char* name, const KivQelType* type);
  void pendingAbort();
  const KivQelSchemaType* getTupleTypeByName(const char* name);
  const KivQelType* qualifierItemType(KivQelFixedCompositeNode& qualifier);
  void recordGeneratorCollection(KivQelExpression* collection);
  void recordGeneratorVariable(const char* name, const KivQelType* type);
  void reportAt(TypeError& error, const KivQelNode& node);

  // Expressions.
  void checkOperand(KivQelExpression* e);
  void checkNode(KivQelNode* node);
  const KivQelType* getCurrentType() const;
  const KivQelFunction* resolveOperator(KivQelOperatorExpression& e, const KivQelSignature& signature,
                                        const KivQelTypeList& types, TypeError& noOperator, bool checkAvailable);
  void checkAvailable(const KivQelFunctionId& id);
  // The operator of a written operator expression over its operands' types, and the function of a
  // call over the callee's and the arguments' types: out of the frames of the visits, which recurse
  // once per level of nesting.
  // The binary operator over the two types on top of the stack, which its result replaces.
  [[gnu::noinline]] void resolveBinary(KivQelOperatorExpression& e, std::vector<const KivQelType*>& stack);
  [[gnu::noinline]] void resolveUnary(KivQelOperatorExpression& e, const KivQelType* t);
  [[gnu::noinline]] void resolveConditional(KivQelOperatorExpression& e, const KivQelType* c, const KivQelType* a,
                                            const KivQelType* b);
  [[gnu::noinline]] static void pushType(std::vector<const KivQelType*>& types, const KivQelType* t);
  // The name to call for a callee of the type (its invoke name, else the written name).
  [[gnu::noinline]] const char* calleeFunctionName(const KivQelType* callee, const char* name);
  [[gnu::noinline]] void resolveCall(KivQelFunctionCallExpression& call, const char* name,
                                     const std::vector<const KivQelType*>& operandTypes);
  const KivQelType* checkResultType(const KivQelFunction* f, const KivQelTypeList& types);
  void markNonLinear(const KivQelOperator* op, const KivQelType* left, const KivQelType* right);
  // The model is not linear; nor is the decision expression being checked, when there is one.
  void markNotLinear();
  const KivQelFunction* checkAggregateBody(KivQelExpression& e);
  const KivQelType* getCommonItemType(KivQelNode* items, bool forSet);
  // The common type of two items; TypeError when neither takes the other.
  [[gnu::noinline]] const KivQelType* commonItemType(const KivQelType* r, const KivQelType* t);
  void checkSetItemType(const KivQelType* type, const KivQelNode* node);
  void checkArrayItemType(const KivQelType* type, const KivQelNode* node);
  void checkRangeBound(const KivQelType* type, const KivQelNode* node);
  void refuseAggregateHere(const char* construct);
  std::size_t beginGenerators();
  void endGenerators(std::size_t saved);
  const char* checkConstraintName(KivQelExpression* location);
  void recordConstraintAssignment(KivQelExpression* location, KivQelExpression* constraint, const char* name);
  void checkFloatOperand(KivQelExpression& e, KivInt i);

  // Declarations.
  const KivQelType* declaredType(KivQelLocalVarNode& node, bool& patternDimensions);
  const KivQelType* buildDimensionsType(KivQelNode* dimensions, const KivQelType* base, bool& patternDimensions);
  void checkInitializer(KivQelLocalVarNode& node, const KivQelType* o, bool patternDimensions);
  void checkDecisionVariable(KivQelLocalVarNode& node, const KivQelType* o);
  void checkDomain(const KivQelType* t, const KivQelType* d, const KivQelNode* node);
  void checkTupleField(const KivQelType* f, bool key, const KivQelNode* node);
  void checkReferenceType(const KivQelType* t, const KivQelNode* node);
  // The referring definition records that its component refers to the named collection.
  void recordReference(const char* component, const char* referenced);

  // Element definitions: the narrow interface through which the checker makes them.
  // Tells the listener, when there is one, of a new definition; returns it.
  KivQelElementDefinitionI* announce(KivQelElementDefinitionI* definition);
  KivQelElementDefinitionI* declareDefinition(const char* name, const KivQelType* type, const KivQelLocationI* location,
                                              KivQelNode* valueNode, KivInt scopeFlag);
  void defineLabel(const char* name, const KivQelLocationI* location, const KivQelType* type,
                   KivQelExpression* constraint);
  bool declaresDefinitions() const;
  // A declared range receives its literal and named bounds.
  void recordRangeBounds(KivQelElementDefinitionI* definition, KivQelExpression* range);
  // The range dimensions of a declared array get range definitions of their own with their bounds.
  void recordDimensionRanges(KivQelElementDefinitionI* definition, KivQelNode* dimensions);
  // The named decision expressions of a simple objective receive their coefficient and sense.
  bool recordObjectiveTerms(bool simple, const void* finder, KivInt sense);
  void recordSumGenerators(bool isSum);

  KivEnvI* env_;
  KivQelModelDefinitionI* modelDefinition_;
  KivQelErrorHandlerI* errorHandler_;
  KivQelFunctionTable* functionTable_;
  KivQelElementDefinitionTable* elementDefinitions_;
  const KivQelType* currentType_ = nullptr;
  const char* referringName_ = nullptr;
  // The definition of the declaration whose reference list is checked.
  KivQelElementDefinitionI* referringDefinition_ = nullptr;
  KivInt generatorDepth_ = 0;
  // Generator bookkeeping, open while generatorDepth_ is positive.
  std::vector<const KivQelType*> generatorCollections_;
  std::vector<const char*> generatorNames_;
  std::vector<const KivQelType*> generatorTypes_;
  std::vector<const KivQelType*> generatorIndexTypes_;
  KivQelRootNode* modelSummary_ = nullptr;
  KivInt noQualifierSeen_ = 1;
  KivInt comprehensionDepth_ = 0;
  KivInt checkingObjective_ = 0;
  KivInt objectiveSeen_ = 0;
  const char* expandedName_ = nullptr;
  KivInt outlineMode_ = 0;
  // The label met while an assert is checked in outline mode.
  KivInt labelSeen_ = 0;
  KivQelCheckListener* listener_ = nullptr;
  Scope* currentScope_ = nullptr;
  // While a decision expression's definition is checked: the decision expressions it references.
  std::vector<KivQelElementDefinitionI*>* referencedDexprs_ = nullptr;
  // While a decision expression's definition is checked: that definition (the item definition of
  // an array of them), marked not linear when its expression is found not to be.
  KivQelElementDefinitionI* checkedDexpr_ = nullptr;
};
