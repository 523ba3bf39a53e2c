// The collection expressions that generators range over, as far as generators need them: the
// constant collections of integers, floats and symbols (each holds the data collection it stands
// for) and the generators over integer, float and symbol collection expressions.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/expr.h"
#include "kiv/generator.h"
#include "kiv/types.h"

class KivAnyCollectionI;
class KivIntCollectionI;
class KivNumCollectionI;

// A constant integer collection; it owns the collection when its owning flag is set.
class KivIntCollectionConstI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntCollectionConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntCollectionConstI(KivEnvI* env, KivIntCollectionI* collection, KivBool owned = 0);
  // Deletes the collection when owned.
  ~KivIntCollectionConstI() override;
  KivIntCollectionI* getCollection() const { return collection_; }
  KivBool isOwned() const { return owned_; }
  // A new constant on the same collection, not owning it.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The collection's display.
  void display(std::ostream& os) const override;
  // KivWrongUsage "can not evaluate".
  KivNum eval(KivAlgorithmI* algorithm) override;

private:
  KivIntCollectionI* collection_;
  KivBool owned_;
};

class KivNumCollectionConstI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumCollectionConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumCollectionConstI(KivEnvI* env, KivNumCollectionI* collection, KivBool owned = 0);
  ~KivNumCollectionConstI() override;
  KivNumCollectionI* getCollection() const { return collection_; }
  KivBool isOwned() const { return owned_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  // KivWrongUsage "can not evaluate".
  KivNum eval(KivAlgorithmI* algorithm) override;

private:
  KivNumCollectionI* collection_;
  KivBool owned_;
};

// Root of the symbol collection expressions.
class KivSymbolCollectionExprI : public KivAnyExprI {
  KIV_RTTI_DECLARE(KivSymbolCollectionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSymbolCollectionExprI(KivEnvI* env, const char* name = nullptr) : KivAnyExprI(env, name) {}
  ~KivSymbolCollectionExprI() override;
};

class KivSymbolCollectionConstI : public KivSymbolCollectionExprI {
  KIV_RTTI_DECLARE(KivSymbolCollectionConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolCollectionConstI(KivEnvI* env, KivAnyCollectionI* collection, KivBool owned = 0);
  ~KivSymbolCollectionConstI() override;
  KivAnyCollectionI* getCollection() const { return collection_; }
  KivBool isOwned() const { return owned_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;

private:
  KivAnyCollectionI* collection_;
  KivBool owned_;
};

// Generators over collection expressions: one reference on the index and one on the collection
// expression; the values of a collection never repeat.
class KivIntCollectionExprGeneratorI : public KivIntGeneratorI {
  KIV_RTTI_DECLARE(KivIntCollectionExprGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntCollectionExprGeneratorI(KivEnvI* env, KivIntIndexI* index, KivIntExprI* collection);
  // Releases the collection expression, then the index.
  ~KivIntCollectionExprGeneratorI() override;
  KivIntExprI* getCollection() const { return collection_; }
  // A new generator over the copies of the collection expression and of the index.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the collection expression, the index, each filter, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivBool hasRepeatedValues() const override;
  bool isOverConstantCollection() const override;
  // The collection of a constant; otherwise KivNotSupportedOperation
  // "KivIntCollectionExprGeneratorI::getDiscreteDataCollection".
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

private:
  KivIntExprI* collection_;
};

class KivNumCollectionExprGeneratorI : public KivNumGeneratorI {
  KIV_RTTI_DECLARE(KivNumCollectionExprGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumCollectionExprGeneratorI(KivEnvI* env, KivNumIndexI* index, KivNumExprI* collection);
  ~KivNumCollectionExprGeneratorI() override;
  KivNumExprI* getCollection() const { return collection_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivBool hasRepeatedValues() const override;
  bool isOverConstantCollection() const override;
  // "KivNumCollectionExprGeneratorI::getDiscreteDataCollection" when not constant.
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

private:
  KivNumExprI* collection_;
};

class KivSymbolCollectionExprGeneratorI : public KivSymbolGeneratorI {
  KIV_RTTI_DECLARE(KivSymbolCollectionExprGeneratorI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolCollectionExprGeneratorI(KivEnvI* env, KivSymbolIndexI* index, KivSymbolCollectionExprI* collection);
  ~KivSymbolCollectionExprGeneratorI() override;
  KivSymbolCollectionExprI* getCollection() const { return collection_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  KivBool hasRepeatedValues() const override;
  bool isOverConstantCollection() const override;
  // "KivSymbolCollectionExprGeneratorI::getDiscreteDataCollection" when not constant.
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override;

private:
  KivSymbolCollectionExprI* collection_;
};
