// Index expressions: the loop variables of comprehensions, of the four value kinds (integer,
// float, symbol, tuple), with their handles. An index has no value of its own: the model evaluator
// substitutes one while it iterates a comprehension. Also the base of tuple-valued expressions.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/composed_message_exception.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivIntCollectionExprGeneratorI;
class KivNumCollectionExprGeneratorI;
class KivSymbolCollectionExprGeneratorI;
class KivSymbolCollectionExprI;
class KivTupleSchemaI;
class KivTupleSetExprGeneratorI;
class KivTupleSetExprI;

class KivIntIndexI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntIndexI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivIntIndexI(KivEnvI* env, const char* name = nullptr) : KivIntExprI(env, name) {}
  ~KivIntIndexI() override;
  // A new index with the same name (indexes are never shared between copies).
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The name, or "?X" without one.
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isIndex() const override;
  bool isGround() override;
  // The current substitution in the environment's default evaluator.
  KivNum eval(KivAlgorithmI* algorithm) override;
  // A generator of this index over an integer collection expression; one reference on each.
  KivIntCollectionExprGeneratorI* makeGenerator(KivIntExprI* collection);
};

class KivNumIndexI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumIndexI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivNumIndexI(KivEnvI* env, const char* name = nullptr) : KivNumExprI(env, name) {}
  ~KivNumIndexI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isIndex() const override;
  bool isGround() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivNumCollectionExprGeneratorI* makeGenerator(KivNumExprI* collection);
};

class KivSymbolIndexI : public KivSymbolExprI {
  KIV_RTTI_DECLARE(KivSymbolIndexI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSymbolIndexI(KivEnvI* env, const char* name = nullptr) : KivSymbolExprI(env, name) {}
  ~KivSymbolIndexI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isIndex() const override;
  KivSymbolCollectionExprGeneratorI* makeGenerator(KivSymbolCollectionExprI* collection);
};

// Base of every tuple-valued expression (the schema field is that of its tuples).
class KivTupleExprI : public KivSchemaExprI {
  KIV_RTTI_DECLARE(KivTupleExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivTupleExprI(KivEnvI* env, const char* name = nullptr) : KivSchemaExprI(env, name) {}
  ~KivTupleExprI() override;
  virtual bool isTupleIndex() const;
  virtual bool isTuplePattern() const;
};

// A tuple index; with its key flag set it ranges over the keys of a tuple set.
class KivTupleIndexI : public KivTupleExprI {
  KIV_RTTI_DECLARE(KivTupleIndexI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivTupleIndexI(KivEnvI* env, const char* name = nullptr) : KivTupleExprI(env, name) {}
  ~KivTupleIndexI() override;
  // A new index with the same name, the same schema object and key flag 1 when the flag is set.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "key:" when the key flag is set, then the name or "?X".
  void display(std::ostream& os) const override;
  bool isNonground() const override;
  bool isIndex() const override;
  bool isTupleIndex() const override;
  // Nothing for a plain index (a tuple pattern checks its items).
  virtual void checkSchema(KivTupleSchemaI* schema);
  virtual void setKey(KivInt flag);
  KivInt getKey() const { return key_; }
  // A generator of this index (or pattern) over a tuple-set expression; one reference on each.
  KivTupleSetExprGeneratorI* makeGenerator(KivTupleSetExprI* collection);

protected:
  KivInt key_ = 0;
};

// The index of a value that is asked outside an iteration: "Index " index " is not substituted;
// cannot access its value"; its stored message is "Access value of a non substituted index".
class KivIndex {
public:
  class NotSubstituted : public KivComposedMessageException {
  public:
    explicit NotSubstituted(KivExtractableI* index);
    NotSubstituted(const NotSubstituted&) = default;
    NotSubstituted& operator=(const NotSubstituted&) = default;
    ~NotSubstituted() override;
    void print(std::ostream& os) const override;
    KivExtractableI* getIndex() const { return index_; }

  private:
    KivExtractableI* index_;
  };
};

// ---- handles: each new index is held by one reference of its handle ---------------------------------

class KivIntIndex : public KivIntExpr {
public:
  KivIntIndex(KivIntIndexI* impl = nullptr) : KivIntExpr(KivIntExprArg(impl)) {}
  // A new index in the environment; the name may be null.
  explicit KivIntIndex(const KivEnv& env, const char* name = nullptr);
  KivIntIndexI* getImpl() const { return static_cast<KivIntIndexI*>(impl_); }
};

class KivNumIndex : public KivNumExpr {
public:
  KivNumIndex(KivNumIndexI* impl = nullptr) : KivNumExpr(KivNumExprArg(impl)) {}
  explicit KivNumIndex(const KivEnv& env, const char* name = nullptr);
  KivNumIndexI* getImpl() const { return static_cast<KivNumIndexI*>(impl_); }
};

class KivSymbolIndex : public KivExtractable {
public:
  // Takes one reference on the index.
  KivSymbolIndex(KivSymbolIndexI* impl = nullptr);
  explicit KivSymbolIndex(const KivEnv& env, const char* name = nullptr);
  KivSymbolIndexI* getImpl() const { return static_cast<KivSymbolIndexI*>(impl_); }
};

// Argument handle of a tuple expression (takes no reference); its accessors build tuple cells.
class KivTupleExprArg : public KivExtractable {
public:
  KivTupleExprArg(KivTupleExprI* impl = nullptr) : KivExtractable(impl) {}
  KivTupleExprI* getImpl() const { return static_cast<KivTupleExprI*>(impl_); }
  // Cells of integer, float and symbol columns, made in the environment of the tuple expression;
  // KivEmptyHandleException "Use empty KivTupleExprArg handle." on an empty handle, KivWrongUsage
  // "Access tuple cell with NULL column name." for a null name (defined with the tuple cells).
  KivIntExprArg getIntTupleCell(const char* column) const;
  KivNumExprArg getNumTupleCell(const char* column) const;
  KivSymbolExprI* getSymbolTupleCell(const char* column) const;
};

// Handle of a tuple index (or pattern): takes one reference.
class KivTupleIndex : public KivTupleExprArg {
public:
  KivTupleIndex(KivTupleIndexI* impl = nullptr);
  // A new index in the environment: no schema, key flag 0.
  explicit KivTupleIndex(const KivEnv& env, const char* name = nullptr);
  KivTupleIndexI* getImpl() const { return static_cast<KivTupleIndexI*>(impl_); }
  // Cells of sub-tuple and collection columns; KivEmptyHandleException "Use empty KivTupleIndex
  // handle." on an empty handle, KivWrongUsage "Access tuple cell with NULL column name." for a
  // null name (defined with the tuple cells).
  KivTupleExprI* getTupleTupleCell(const char* column) const;
  KivIntExprI* getIntCollectionTupleCell(const char* column) const;
  KivNumExprI* getNumCollectionTupleCell(const char* column) const;
  KivSymbolCollectionExprI* getSymbolCollectionTupleCell(const char* column) const;
};
