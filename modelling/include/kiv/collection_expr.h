// The collection expressions every element family shares in shape: the root of the symbol-set
// expressions, the constant collections of integers, floats and symbols (each holds the data
// collection it stands for), the collection indexes (generator indexes whose values are sets), the
// generators over integer, float and symbol collection expressions, and the argument handles of
// collection expressions.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/expr.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/set_expr.h"
#include "kiv/types.h"

class KivAnyCollectionI;
class KivIntCollectionI;
class KivNumCollectionI;

// Root of the symbol collection expressions.
class KivSymbolCollectionExprI : public KivAnyExprI {
  KIV_RTTI_DECLARE(KivSymbolCollectionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSymbolCollectionExprI(KivEnvI* env, const char* name = nullptr) : KivAnyExprI(env, name) {}
  ~KivSymbolCollectionExprI() override;
};

// Argument handles of collection expressions (no reference of their own).
class KivIntCollectionExprArg : public KivIntExprArg {
public:
  KivIntCollectionExprArg(KivIntExprI* impl = nullptr) : KivIntExprArg(impl) {}
};

class KivNumCollectionExprArg : public KivNumExprArg {
public:
  KivNumCollectionExprArg(KivNumExprI* impl = nullptr) : KivNumExprArg(impl) {}
};

class KivSymbolCollectionExprArg : public KivExtractable {
public:
  KivSymbolCollectionExprArg(KivSymbolCollectionExprI* impl = nullptr) : KivExtractable(impl) {}
  KivSymbolCollectionExprI* getImpl() const { return static_cast<KivSymbolCollectionExprI*>(impl_); }
};

// A constant collection; it deletes the collection at its end when its owning flag is set. Copies
// share the collection and never own it.
template <class Derived, class Root, class Collection>
class KivCollectionConstBase : public Root {
public:
  Collection* getCollection() const { return collection_; }
  KivBool isOwned() const { return owned_; }
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) Derived(env, collection_, 0); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override { KivSetExprOperands::visit(visitor, this, {}); }
  // The collection's display.
  void display(std::ostream& os) const override;

protected:
  KivCollectionConstBase(KivEnvI* env, Collection* collection, KivBool owned)
      : Root(env), collection_(collection), owned_(owned) {}
  ~KivCollectionConstBase() override;

  Collection* collection_;
  KivBool owned_;
};

class KivIntCollectionConstI : public KivCollectionConstBase<KivIntCollectionConstI, KivIntExprI, KivIntCollectionI> {
  KIV_SET_EXPR_DECLARE(KivIntCollectionConstI)
public:
  KivIntCollectionConstI(KivEnvI* env, KivIntCollectionI* collection, KivBool owned = 0)
      : KivCollectionConstBase(env, collection, owned) {}
  ~KivIntCollectionConstI() override;
  // KivWrongUsage "can not evaluate".
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumCollectionConstI : public KivCollectionConstBase<KivNumCollectionConstI, KivNumExprI, KivNumCollectionI> {
  KIV_SET_EXPR_DECLARE(KivNumCollectionConstI)
public:
  KivNumCollectionConstI(KivEnvI* env, KivNumCollectionI* collection, KivBool owned = 0)
      : KivCollectionConstBase(env, collection, owned) {}
  ~KivNumCollectionConstI() override;
  // KivWrongUsage "can not evaluate".
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivSymbolCollectionConstI
    : public KivCollectionConstBase<KivSymbolCollectionConstI, KivSymbolCollectionExprI, KivAnyCollectionI> {
  KIV_SET_EXPR_DECLARE(KivSymbolCollectionConstI)
public:
  KivSymbolCollectionConstI(KivEnvI* env, KivAnyCollectionI* collection, KivBool owned = 0)
      : KivCollectionConstBase(env, collection, owned) {}
  ~KivSymbolCollectionConstI() override;
};

// A generator index whose values are sets; its name is the extractable's name.
template <class Derived, class Root>
class KivCollectionIndexBase : public Root {
public:
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) Derived(env, this->getName()); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override { KivSetExprOperands::visit(visitor, this, {}); }
  bool isIndex() const override { return true; }
  // The name, or "?X" when it has none.
  void display(std::ostream& os) const override;

protected:
  KivCollectionIndexBase(KivEnvI* env, const char* name) : Root(env, name) {}
};

class KivIntCollectionIndexI : public KivCollectionIndexBase<KivIntCollectionIndexI, KivIntExprI> {
  KIV_SET_EXPR_DECLARE(KivIntCollectionIndexI)
public:
  explicit KivIntCollectionIndexI(KivEnvI* env, const char* name = nullptr) : KivCollectionIndexBase(env, name) {}
  ~KivIntCollectionIndexI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumCollectionIndexI : public KivCollectionIndexBase<KivNumCollectionIndexI, KivNumExprI> {
  KIV_SET_EXPR_DECLARE(KivNumCollectionIndexI)
public:
  explicit KivNumCollectionIndexI(KivEnvI* env, const char* name = nullptr) : KivCollectionIndexBase(env, name) {}
  ~KivNumCollectionIndexI() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivSymbolCollectionIndexI : public KivCollectionIndexBase<KivSymbolCollectionIndexI, KivSymbolCollectionExprI> {
  KIV_SET_EXPR_DECLARE(KivSymbolCollectionIndexI)
public:
  explicit KivSymbolCollectionIndexI(KivEnvI* env, const char* name = nullptr) : KivCollectionIndexBase(env, name) {}
  ~KivSymbolCollectionIndexI() override;
};

// Handles of new collection indexes; each takes one reference on its index.
class KivIntCollectionIndex : public KivIntCollectionExprArg {
public:
  KivIntCollectionIndex(const KivEnv& env, const char* name = nullptr);
};

class KivNumCollectionIndex : public KivNumCollectionExprArg {
public:
  KivNumCollectionIndex(const KivEnv& env, const char* name = nullptr);
};

class KivSymbolCollectionIndex : public KivSymbolCollectionExprArg {
public:
  KivSymbolCollectionIndex(const KivEnv& env, const char* name = nullptr);
};

// Generators over collection expressions: one reference on the index (generator base) and one on
// the collection expression; the values of a collection never repeat.
template <class Derived, class GeneratorBase, class Index, class Collection, class Constant>
class KivCollectionExprGeneratorBase : public GeneratorBase {
public:
  Collection* getCollection() const { return collection_; }
  // A new generator over the copies of the collection expression and of the index.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    Collection* collection = KivCopyOperand(env, collection_.get());
    auto* index = static_cast<Index*>(env->getCopy(this->index_));
    return new (env) Derived(env, index, collection);
  }
  // beginVisit, the collection expression, the index, each filter, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override { this->displayOver(os, collection_); }
  KivBool hasRepeatedValues() const override { return 0; }
  bool isOverConstantCollection() const override { return collection_ && collection_->isType(Constant::GetTypeInfo()); }
  // The collection of a constant; otherwise KivNotSupportedOperation
  // "<class>::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

protected:
  KivCollectionExprGeneratorBase(KivEnvI* env, Index* index, Collection* collection)
      : GeneratorBase(env, index), collection_(collection) {}

  KivOperandRef<Collection> collection_;
};

class KivIntCollectionExprGeneratorI
    : public KivCollectionExprGeneratorBase<KivIntCollectionExprGeneratorI, KivIntGeneratorI, KivIntIndexI, KivIntExprI,
                                            KivIntCollectionConstI> {
  KIV_SET_EXPR_DECLARE(KivIntCollectionExprGeneratorI)
public:
  KivIntCollectionExprGeneratorI(KivEnvI* env, KivIntIndexI* index, KivIntExprI* collection)
      : KivCollectionExprGeneratorBase(env, index, collection) {}
  ~KivIntCollectionExprGeneratorI() override;
};

class KivNumCollectionExprGeneratorI
    : public KivCollectionExprGeneratorBase<KivNumCollectionExprGeneratorI, KivNumGeneratorI, KivNumIndexI, KivNumExprI,
                                            KivNumCollectionConstI> {
  KIV_SET_EXPR_DECLARE(KivNumCollectionExprGeneratorI)
public:
  KivNumCollectionExprGeneratorI(KivEnvI* env, KivNumIndexI* index, KivNumExprI* collection)
      : KivCollectionExprGeneratorBase(env, index, collection) {}
  ~KivNumCollectionExprGeneratorI() override;
};

class KivSymbolCollectionExprGeneratorI
    : public KivCollectionExprGeneratorBase<KivSymbolCollectionExprGeneratorI, KivSymbolGeneratorI, KivSymbolIndexI,
                                            KivSymbolCollectionExprI, KivSymbolCollectionConstI> {
  KIV_SET_EXPR_DECLARE(KivSymbolCollectionExprGeneratorI)
public:
  KivSymbolCollectionExprGeneratorI(KivEnvI* env, KivSymbolIndexI* index, KivSymbolCollectionExprI* collection)
      : KivCollectionExprGeneratorBase(env, index, collection) {}
  ~KivSymbolCollectionExprGeneratorI() override;
};
