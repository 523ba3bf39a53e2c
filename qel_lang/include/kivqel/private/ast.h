// The syntax tree of a model: statement and declaration nodes, the tree object with its model
// header, and the statement visitor. A node owns its children; null slots are skipped by walks.
#pragma once

#include <initializer_list>

#include "kiv/memory.h"
#include "kiv/types.h"
#include "kivqel/exception.h"
#include "kivqel/private/nesting_guard.h"
#include "kivqel/private/simple_array.h"

class KivQelAstVisitor;
class KivQelElementDefinitionTable;
class KivQelExpression;
class KivQelLocationI;
class KivQelNamedType;
class KivQelType;

class KivQelNode : public KivEnvObjectI {
public:
  explicit KivQelNode(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivQelNode() override;
  KivQelNode(const KivQelNode&) = delete;
  KivQelNode& operator=(const KivQelNode&) = delete;

  // The visitor's visit of the node's kind; KivQelNestingTooDeep where the walk has nearly used up
  // its thread's stack.
  void accept(KivQelAstVisitor& visitor) {
    KivQelCheckNestingRoom(this);
    dispatch(visitor);
  }
  virtual void dispatch(KivQelAstVisitor& visitor) = 0;

  // The node's location, or the shared unknown location when none was set.
  const KivQelLocationI* getLocation() const;
  bool hasLocation() const { return location_ != nullptr; }
  void setLocation(const KivQelLocationI* location) { location_ = location; }

private:
  const KivQelLocationI* location_ = nullptr;
};

class KivQelCompositeNode : public KivQelNode {
public:
  // "INTERNAL_001-INTERNAL_ERROR": "wrong index", the index and the child count.
  class WrongIndex : public KivQelInternal {
  public:
    WrongIndex(KivInt index, KivInt count);
    WrongIndex(const WrongIndex&) = default;
    ~WrongIndex() override;
  };

  using KivQelNode::KivQelNode;
  ~KivQelCompositeNode() override;

  // Every non-null child accepts the visitor, in slot order (the count is read again each time).
  virtual void acceptChildren(KivQelAstVisitor& visitor) = 0;
  virtual KivInt getChildCount() const = 0;
  // Clears the first slot holding the node (the caller owns it afterwards); a last slot is removed.
  virtual void removeChild(KivQelNode* node) = 0;
  // The slot's node or null; KivWrongUsage outside 0..count-1.
  virtual KivQelNode* child(KivInt index) const = 0;
};

// A composite with a children array made with its slots; appending is the dynamic subclass's.
class KivQelFixedCompositeNode : public KivQelCompositeNode {
public:
  KivQelFixedCompositeNode(KivEnvI* env, std::initializer_list<KivQelNode*> children);
  ~KivQelFixedCompositeNode() override;

  void acceptChildren(KivQelAstVisitor& visitor) override;
  KivInt getChildCount() const override;
  void removeChild(KivQelNode* node) override;
  KivQelNode* child(KivInt index) const override;

  // The child in that slot: WrongIndex outside the slots, KivQelAssertFailed for a null slot.
  KivQelNode* getChild(KivInt index) const;
  // The expression held by an expression node; KivQelAssertFailed when none.
  KivQelExpression* getInnerNode() const;
  // Slot 0 of a simple qualifier or of a dimension that is a qualifier; KivQelAssertFailed otherwise.
  KivQelNode* getFirstChild() const;
  // Deletes every present child and removes all slots (inside the deletion of a node above, once
  // that deletion has removed its own children: no nested call a level).
  void deleteChildren();
  // Empties a slot without deleting its node (the caller owns it afterwards); a last slot is removed.
  KivQelNode* detachChild(KivInt index);

protected:
  void appendChild(KivQelNode* node);
  virtual KivQelExpression* heldExpression() const;
  virtual bool firstChildIsQualifier() const;

private:
  SimpleArrayPtrI<KivQelNode>* children_;
};

// A list: made with no child and appended to.
class KivQelDynamicCompositeNode : public KivQelFixedCompositeNode {
public:
  explicit KivQelDynamicCompositeNode(KivEnvI* env) : KivQelFixedCompositeNode(env, {}) {}
  KivQelDynamicCompositeNode(KivEnvI* env, std::initializer_list<KivQelNode*> children)
      : KivQelFixedCompositeNode(env, children) {}
  ~KivQelDynamicCompositeNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  // Appends a slot; null makes a null slot.
  void add(KivQelNode* node) { appendChild(node); }
};

class KivQelIdNode;

// A declaration with a name: holds the declared type, and the named type made on demand.
class KivQelLocalIdentifierNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelLocalIdentifierNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;

  virtual KivQelIdNode* getId() const = 0;
  // The node owns the type from then on.
  virtual void setType(KivQelType* type);
  virtual const KivQelType* getType() const;
  virtual bool hasInitializer() const;
  virtual KivQelNode* getInitializer() const;
  virtual bool isUninitialized() const;
  virtual bool isDecision() const;
  virtual bool isDecisionExpr() const;
  virtual bool isParameter() const;
  virtual bool isTupleDeclaration() const;
  virtual bool isExecute() const;

  // The declared type when it has a declared name, else a named type over it (made once).
  const KivQelType* getNamedType();
  // Stores a type checked for the declaration (not owned).
  void setCheckedType(const KivQelType* type) { type_ = type; }
  // Whether the declaration has a type or a named type yet.
  bool hasAnyType() const { return type_ != nullptr || namedType_ != nullptr; }

protected:
  KivQelType* ownedType_ = nullptr;
  const KivQelType* type_ = nullptr;
  KivQelNamedType* namedType_ = nullptr;
};

// Header of a model, set by the type checker.
struct KivQelModelHeader {
  std::int32_t algorithm = 1;
  std::int32_t objectiveKind = 0;
  const KivQelLocationI* objectiveLocation = nullptr;
  KivInt hasMain = 0;
  KivInt notLinear = 0;
};

class KivQelRootNode : public KivQelFixedCompositeNode {
public:
  KivQelRootNode(KivEnvI* env, KivQelNode* declarations) : KivQelFixedCompositeNode(env, {declarations}) {}
  ~KivQelRootNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  KivQelModelHeader& getHeader() { return header_; }
  const KivQelModelHeader& getHeader() const { return header_; }

private:
  KivQelModelHeader header_;
};

class KivQelTemplateNode : public KivQelDynamicCompositeNode {
public:
  using KivQelDynamicCompositeNode::KivQelDynamicCompositeNode;
  ~KivQelTemplateNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  KivQelIdNode* getName() const { return name_; }
  // The node owns the name from then on.
  void setName(KivQelIdNode* name);

private:
  KivQelIdNode* name_ = nullptr;
};

class KivQelExpressionNode : public KivQelFixedCompositeNode {
public:
  // Takes the expression (and points it at this node).
  KivQelExpressionNode(KivEnvI* env, KivQelExpression* expression, std::initializer_list<KivQelNode*> children);
  ~KivQelExpressionNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;

  KivQelExpression* getExpression() const { return expression_; }
  // Labels the held expression unless it is labelled already; the name is interned. False when the
  // label was not taken (the caller keeps the label node).
  bool setLabel(const char* name, KivQelNode* labelNode);
  // Replaces the held expression by another one made for this node (the old one is not deleted).
  void replaceExpression(KivQelExpression* expression);

protected:
  KivQelExpression* heldExpression() const override;

private:
  KivQelExpression* expression_;
};

class KivQelIdNode : public KivQelNode {
public:
  // The name is interned.
  KivQelIdNode(KivEnvI* env, const char* name);
  ~KivQelIdNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  const char* getName() const { return name_; }

private:
  const char* name_;
};

class KivQelNopNode : public KivQelNode {
public:
  using KivQelNode::KivQelNode;
  ~KivQelNopNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelIncludeNode : public KivQelNopNode {
public:
  // The file name is interned.
  KivQelIncludeNode(KivEnvI* env, const char* file);
  ~KivQelIncludeNode() override;
  const char* getFile() const { return file_; }

private:
  const char* file_;
};

class KivQelUsingNode : public KivQelNode {
public:
  KivQelUsingNode(KivEnvI* env, const char* algorithm) : KivQelNode(env), algorithm_(algorithm) {}
  ~KivQelUsingNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  const char* getAlgorithm() const { return algorithm_; }

private:
  const char* algorithm_;
};

class KivQelTypeNode : public KivQelFixedCompositeNode {
public:
  KivQelTypeNode(KivEnvI* env, const KivQelType* type, std::initializer_list<KivQelNode*> children = {})
      : KivQelFixedCompositeNode(env, children), type_(type) {}
  ~KivQelTypeNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  // KivQelAssertFailed while no type is set.
  const KivQelType* getType() const;
  const KivQelType* findType() const { return type_; }
  void setType(const KivQelType* type) { type_ = type; }
  // The node owns the type from then on.
  void setOwnedType(KivQelType* type);

private:
  const KivQelType* type_;
  KivQelType* ownedType_ = nullptr;
};

class KivQelTypeUsageNode : public KivQelTypeNode {
public:
  KivQelTypeUsageNode(KivEnvI* env, KivQelNode* id) : KivQelTypeNode(env, nullptr, {id}) {}
  ~KivQelTypeUsageNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelArrayTypeNode : public KivQelTypeNode {
public:
  KivQelArrayTypeNode(KivEnvI* env, KivQelNode* element, KivQelNode* index)
      : KivQelTypeNode(env, nullptr, {element, index}) {}
  ~KivQelArrayTypeNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelSetTypeNode : public KivQelTypeNode {
public:
  KivQelSetTypeNode(KivEnvI* env, KivQelNode* element, std::int32_t modifier)
      : KivQelTypeNode(env, nullptr, {element}), modifier_(modifier) {}
  ~KivQelSetTypeNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  std::int32_t getModifier() const { return modifier_; }

private:
  std::int32_t modifier_;
};

class KivQelVariableDeclaratorNode : public KivQelDynamicCompositeNode {
public:
  using KivQelDynamicCompositeNode::KivQelDynamicCompositeNode;
  ~KivQelVariableDeclaratorNode() override;
};

// Variable declarations: slot 0 the type node, slot 1 the declarator.
class KivQelLocalVarNode : public KivQelLocalIdentifierNode {
public:
  using KivQelLocalIdentifierNode::KivQelLocalIdentifierNode;
  ~KivQelLocalVarNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  KivQelIdNode* getId() const override;
  const KivQelType* getType() const override;
};

class KivQelUninitializedVarNode : public KivQelLocalVarNode {
public:
  using KivQelLocalVarNode::KivQelLocalVarNode;
  ~KivQelUninitializedVarNode() override;
  bool isUninitialized() const override;
};

class KivQelInitializedVarNode : public KivQelLocalVarNode {
public:
  using KivQelLocalVarNode::KivQelLocalVarNode;
  ~KivQelInitializedVarNode() override;
  bool hasInitializer() const override;
  KivQelNode* getInitializer() const override;
};

class KivQelParameterNode : public KivQelLocalVarNode {
public:
  using KivQelLocalVarNode::KivQelLocalVarNode;
  ~KivQelParameterNode() override;
  bool isParameter() const override;
};

class KivQelDecisionVarNode : public KivQelLocalVarNode {
public:
  using KivQelLocalVarNode::KivQelLocalVarNode;
  ~KivQelDecisionVarNode() override;
  bool hasInitializer() const override;
  KivQelNode* getInitializer() const override;
  bool isDecision() const override;
};

class KivQelDecisionExprNode : public KivQelLocalVarNode {
public:
  using KivQelLocalVarNode::KivQelLocalVarNode;
  ~KivQelDecisionExprNode() override;
  bool hasInitializer() const override;
  KivQelNode* getInitializer() const override;
  bool isDecision() const override;
  bool isDecisionExpr() const override;
};

class KivQelTupleComponentNode : public KivQelLocalVarNode {
public:
  KivQelTupleComponentNode(KivEnvI* env, KivQelNode* type, KivQelNode* declarator, bool key)
      : KivQelLocalVarNode(env, {type, declarator}), key_(key ? 1 : 0) {}
  ~KivQelTupleComponentNode() override;
  bool isKey() const { return key_ != 0; }

private:
  KivInt key_;
};

class KivQelTupleDeclarationNode : public KivQelLocalIdentifierNode {
public:
  KivQelTupleDeclarationNode(KivEnvI* env, KivQelNode* id, KivQelNode* fields)
      : KivQelLocalIdentifierNode(env, {id, fields}) {}
  ~KivQelTupleDeclarationNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  KivQelIdNode* getId() const override;
  bool isTupleDeclaration() const override;
};

class KivQelExecuteNode : public KivQelLocalIdentifierNode {
public:
  // The text is copied into environment memory.
  KivQelExecuteNode(KivEnvI* env, KivQelNode* id, const char* text, bool main, const KivQelLocationI* blockLocation);
  ~KivQelExecuteNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  KivQelIdNode* getId() const override;
  bool isExecute() const override;
  const char* getText() const { return text_; }
  bool isMain() const { return main_ != 0; }
  const KivQelLocationI* getBlockLocation() const { return blockLocation_; }

private:
  const char* text_;
  KivInt main_;
  const KivQelLocationI* blockLocation_;
};

class KivQelIntervalPropsNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelIntervalPropsNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelConstraintNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelConstraintNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelConstraintsNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelConstraintsNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelObjectiveNode : public KivQelFixedCompositeNode {
public:
  KivQelObjectiveNode(KivEnvI* env, KivQelNode* expression, bool minimize)
      : KivQelFixedCompositeNode(env, {expression}), sense_(minimize ? 1 : 0) {}
  ~KivQelObjectiveNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  // 1 minimize, 0 maximize.
  KivInt getSense() const { return sense_; }

private:
  KivInt sense_;
};

class KivQelPatternNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelPatternNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelQualifierNode : public KivQelFixedCompositeNode {
public:
  KivQelQualifierNode(KivEnvI* env, std::initializer_list<KivQelNode*> children, bool simple = true)
      : KivQelFixedCompositeNode(env, children), simple_(simple ? 1 : 0) {}
  ~KivQelQualifierNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  bool isSimple() const { return simple_ != 0; }

protected:
  bool firstChildIsQualifier() const override;

private:
  KivInt simple_;
};

class KivQelSequenceQualifierNode : public KivQelQualifierNode {
public:
  KivQelSequenceQualifierNode(KivEnvI* env, std::initializer_list<KivQelNode*> children, bool ordered)
      : KivQelQualifierNode(env, children, false), ordered_(ordered ? 1 : 0) {}
  ~KivQelSequenceQualifierNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  bool isOrdered() const { return ordered_ != 0; }

private:
  KivInt ordered_;
};

class KivQelDimensionNode : public KivQelFixedCompositeNode {
public:
  KivQelDimensionNode(KivEnvI* env, KivQelNode* item, bool qualifier, bool listed)
      : KivQelFixedCompositeNode(env, {item}), qualifier_(qualifier ? 1 : 0), listed_(listed ? 1 : 0) {}
  ~KivQelDimensionNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
  bool isQualifier() const { return qualifier_ != 0; }
  bool isListed() const { return listed_ != 0; }

protected:
  bool firstChildIsQualifier() const override;

private:
  KivInt qualifier_;
  KivInt listed_;
};

class KivQelAssertNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelAssertNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelReferenceNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelReferenceNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

// Pieces, offsets and steps are visited as plain composites.
class KivQelPieceNode : public KivQelFixedCompositeNode {
public:
  using KivQelFixedCompositeNode::KivQelFixedCompositeNode;
  ~KivQelPieceNode() override;
  void dispatch(KivQelAstVisitor& visitor) override;
};

class KivQelOffsetNode : public KivQelPieceNode {
public:
  using KivQelPieceNode::KivQelPieceNode;
  ~KivQelOffsetNode() override;
};

class KivQelStepNode : public KivQelPieceNode {
public:
  using KivQelPieceNode::KivQelPieceNode;
  ~KivQelStepNode() override;
};

// The tree of one model; owns its root and the element definition table.
class KivQelAst : public KivEnvObjectI {
public:
  // Takes the table.
  KivQelAst(KivEnvI* env, KivQelElementDefinitionTable* elementDefinitions);
  ~KivQelAst() override;
  KivQelAst(const KivQelAst&) = delete;
  KivQelAst& operator=(const KivQelAst&) = delete;

  void setRoot(KivQelRootNode* root) {
    root_ = root;
    top_ = root;
  }
  KivQelRootNode* getRoot() const { return root_; }
  KivQelNode* getTop() const { return top_; }
  void setTop(KivQelNode* top) { top_ = top; }
  void accept(KivQelAstVisitor& visitor);
  std::int32_t getAlgorithm() const { return root_ ? root_->getHeader().algorithm : 1; }
  std::int32_t getObjectiveKind() const { return root_ ? root_->getHeader().objectiveKind : 0; }
  KivInt hasMain() const { return root_ ? root_->getHeader().hasMain : 0; }
  KivInt getNonLinearity() const { return root_ ? root_->getHeader().notLinear : 0; }
  KivQelElementDefinitionTable* getElementDefinitions() const { return elementDefinitions_; }

private:
  KivQelNode* top_ = nullptr;
  KivQelRootNode* root_ = nullptr;
  KivQelElementDefinitionTable* elementDefinitions_;
};

// The statement visitor.
class KivQelAstVisitor {
public:
  virtual ~KivQelAstVisitor();
  virtual void visitRoot(KivQelRootNode& node) = 0;
  virtual void visitComposite(KivQelCompositeNode& node) = 0;
  virtual void visitTemplate(KivQelTemplateNode& node) = 0;
  virtual void visitType(KivQelTypeNode& node) = 0;
  virtual void visitTypeUsage(KivQelTypeUsageNode& node) = 0;
  virtual void visitArrayType(KivQelArrayTypeNode& node) = 0;
  virtual void visitSetType(KivQelSetTypeNode& node) = 0;
  virtual void visitVariable(KivQelLocalVarNode& node) = 0;
  virtual void visitIntervalProps(KivQelIntervalPropsNode& node) = 0;
  virtual void visitExpression(KivQelExpressionNode& node) = 0;
  virtual void visitConstraint(KivQelConstraintNode& node) = 0;
  virtual void visitObjective(KivQelObjectiveNode& node) = 0;
  virtual void visitQualifier(KivQelQualifierNode& node) = 0;
  virtual void visitSequenceQualifier(KivQelSequenceQualifierNode& node) = 0;
  virtual void visitPattern(KivQelPatternNode& node) = 0;
  virtual void visitTupleDeclaration(KivQelTupleDeclarationNode& node) = 0;
  virtual void visitExecute(KivQelExecuteNode& node) = 0;
  virtual void visitUsing(KivQelUsingNode& node) = 0;
  virtual void visitDimension(KivQelDimensionNode& node) = 0;
  virtual void visitAssert(KivQelAssertNode& node) = 0;
  virtual void visitPiece(KivQelCompositeNode& node) = 0;
  virtual void visitOffset(KivQelCompositeNode& node) = 0;
  virtual void visitConstraints(KivQelConstraintsNode& node) = 0;
  virtual void visitReference(KivQelReferenceNode& node) = 0;
  virtual void visitId(KivQelIdNode& node) = 0;
};

// Walks every declaration, statement and expression node, but not into type nodes, script blocks,
// the using clause or identifiers.
class KivQelDefaultAstVisitor : public KivQelAstVisitor {
public:
  ~KivQelDefaultAstVisitor() override;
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
};
