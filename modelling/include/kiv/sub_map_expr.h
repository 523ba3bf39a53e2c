// Maps of sets, symbols and tuple sets indexed by expressions: the map index expressions (an
// integer, float or any-valued expression whose value selects a position of a map level) and the
// chains of sub-map expressions over them. A root applies the first index to the map itself, each
// deeper sub-map the next index to the result one level up. Also the builders of empty maps of
// sets, tuple sets and symbols over index sets.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/map.h"
#include "kiv/set_expr_nodes.h"
#include "kiv/tuple_pattern.h"

class KivAdvModelEvaluatorI;

// ---- map index expressions -----------------------------------------------------------------------

// An index of a map level given by an expression (one reference held on it).
class KivMapExtractableIndexI : public KivExtractableI {
  KIV_SET_EXPR_DECLARE(KivMapExtractableIndexI)
public:
  explicit KivMapExtractableIndexI(KivEnvI* env) : KivExtractableI(env) {}
  ~KivMapExtractableIndexI() override;
  // The position of the expression's value in the map's first indexer; KivMapOutOfBoundException
  // when the value is not there.
  virtual KivInt evalAbsoluteIndex(KivAdvModelEvaluatorI* evaluator, KivMapI* map) = 0;
  virtual KivExtractableI* getExpression() const = 0;
  // The expression's display.
  void display(std::ostream& os) const override;
};

template <class Derived, class Expression>
class KivMapExprIndexBase : public KivMapExtractableIndexI {
public:
  KivMapExprIndexBase(KivEnvI* env, Expression* expression) : KivMapExtractableIndexI(env), expression_(expression) {}
  KivExtractableI* getExpression() const override { return expression_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<Expression> copy(KivCopyOperand(env, expression_.get()));
    return new (env) Derived(env, copy);
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {expression_});
  }

protected:
  KivOperandRef<Expression> expression_;
};

#define KIV_MAP_INDEX_CLASS(Class, Expression)                                            \
  class Class : public KivMapExprIndexBase<Class, Expression> {                           \
    KIV_SET_EXPR_DECLARE(Class)                                                           \
  public:                                                                                 \
    Class(KivEnvI* env, Expression* expression) : KivMapExprIndexBase(env, expression) {} \
    ~Class() override;                                                                    \
    KivInt evalAbsoluteIndex(KivAdvModelEvaluatorI* evaluator, KivMapI* map) override;    \
  };

KIV_MAP_INDEX_CLASS(KivMapIntExprIndexI, KivIntExprI)
KIV_MAP_INDEX_CLASS(KivMapNumExprIndexI, KivNumExprI)
// "KivMapAnyExprIndexI::evalAbsoluteIndex index not bound" when the symbol or tuple has no value.
KIV_MAP_INDEX_CLASS(KivMapAnyExprIndexI, KivAnyExprI)

// An index of a map level given by a constant value: an integer, a float, or an object (a symbol,
// a tuple, a constant tuple pattern; a pattern is held with one reference).
template <class Derived>
class KivMapConstIndexBase : public KivMapExtractableIndexI {
public:
  KivMapConstIndexBase(KivEnvI* env, const KivQelObject& value)
      : KivMapExtractableIndexI(env),
        value_(value),
        pattern_(value.getTag() == KivTagTuplePattern ? static_cast<KivAnyExprI*>(value.getExtractable()) : nullptr) {}
  const KivQelObject& getValue() const { return value_; }
  // The position of the value in the map's first indexer; an object needs an indexer there
  // ("ASSERT FAILED: Using KivTupleMap/KivTupleMap without indexer").
  KivInt getAbsoluteIndex(KivMapI* map) const {
    if (!(value_.getTag() & (KivTagInt | KivTagNum)) && map->getFirstIndexer() == nullptr)
      throw KivWrongUsage("ASSERT FAILED: Using KivTupleMap/KivTupleMap without indexer");
    return map->getPositionForEvaluator(value_);
  }
  KivInt evalAbsoluteIndex(KivAdvModelEvaluatorI*, KivMapI* map) override { return getAbsoluteIndex(map); }
  KivExtractableI* getExpression() const override { return pattern_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    if (!pattern_) return new (env) Derived(env, value_);
    KivOperandRef<KivAnyExprI> copy(KivCopyOperand(env, pattern_.get()));
    return new (env) Derived(env, KivQelObject(KivTuplePattern(static_cast<KivTuplePatternI*>(copy.get()))));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    if (pattern_)
      KivSetExprOperands::visit(visitor, this, {pattern_});
    else
      KivSetExprOperands::visit(visitor, this, {});
  }
  void display(std::ostream& os) const override { value_.display(os); }

private:
  KivQelObject value_;
  KivOperandRef<KivAnyExprI> pattern_;
};

#define KIV_MAP_CONST_INDEX_CLASS(Class)                                                 \
  class Class : public KivMapConstIndexBase<Class> {                                     \
    KIV_SET_EXPR_DECLARE(Class)                                                          \
  public:                                                                                \
    Class(KivEnvI* env, const KivQelObject& value) : KivMapConstIndexBase(env, value) {} \
    ~Class() override;                                                                   \
  };

KIV_MAP_CONST_INDEX_CLASS(KivMapIntIndexI)
KIV_MAP_CONST_INDEX_CLASS(KivMapNumIndexI)
KIV_MAP_CONST_INDEX_CLASS(KivMapAnyIndexI)

// The constant object indexes of one kind of object (a symbol, a tuple): their copies are of their
// own class; a symbol is made again in the target environment from its text.
#define KIV_MAP_OBJECT_INDEX_CLASS(Class)                                           \
  class Class : public KivMapAnyIndexI {                                            \
    KIV_SET_EXPR_DECLARE(Class)                                                     \
  public:                                                                           \
    Class(KivEnvI* env, const KivQelObject& value) : KivMapAnyIndexI(env, value) {} \
    ~Class() override;                                                              \
    KivExtractableI* makeClone(KivEnvI* env) const override;                        \
  };

KIV_MAP_OBJECT_INDEX_CLASS(KivMapSymbolIndexI)
KIV_MAP_OBJECT_INDEX_CLASS(KivMapTupleIndexI)

// The map index of a key in env: a constant integer, float, symbol or tuple in the constant index of
// its kind (a plain text: KivWrongUsage "ASSERT FAILED: Map Item is not a symbol."), an expression
// key (one carrying the expression flag) in the expression index of its kind (a constraint:
// "KivMap wrong index type."); any other key (a constant tuple pattern) in a constant object index.
KivMapExtractableIndexI* KivMakeMapIndex(KivEnvI* env, const KivQelObject& key);

// The map index that suits the expression of the handle, in the expression's environment;
// KivWrongUsage "ASSERT FAILED: accessing KivExtractable through 0 handle" on an empty handle.
KivMapExtractableIndexI* KivMakeMapIndex(const KivIntExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivNumExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivSymbolExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivTupleExprArg& index);

// ---- sub-map expressions ------------------------------------------------------------------------

// The shared part of a sub-map family over the root `Root`: the owned index, the level (1 for a
// root), the whole map (neither counted nor freed). CheckDimension: the sub-map of a map of one
// dimension is refused ("Wrong dimension"; integer and float sets).
template <class Root, bool CheckDimension>
class KivSubMapExprBase : public Root {
public:
  KivMapExtractableIndexI* getIndex() const { return index_; }
  KivInt getLevel() const { return level_; }
  KivMapI* getMap() const { return map_; }
  // The item of the parent map at the position of this level's index: a sub-map at an inner
  // level, the item at the last one.
  KivQelObject getSubMap(KivAdvModelEvaluatorI* evaluator);
  // The map this level indexes.
  virtual KivMapI* getParentMap(KivAdvModelEvaluatorI* evaluator) = 0;
  // The indexer of this level's dimension.
  KivDiscreteDataCollectionI* getIndexer() const { return map_->getIndexer(level_ - 1); }

protected:
  KivSubMapExprBase(KivEnvI* env, KivMapExtractableIndexI* index, KivInt level, KivMapI* map)
      : Root(env), index_(index), level_(level), map_(map) {}
  // Ends the index unless the environment is ending.
  ~KivSubMapExprBase() override;
  // The root form: prefix index "]", or apiName "(" index ", " map address ") ".
  void displayRoot(std::ostream& os, const char* prefix, const char* apiName) const;
  // The deeper form: parent "[" index "]", or apiName "(" index ", " parent ") ".
  void displaySub(std::ostream& os, const KivExtractableI* parent, const char* apiName) const;

  KivMapExtractableIndexI* index_;
  KivInt level_;
  KivMapI* map_;
};

// A root (Family: the family's abstract class) over the map; Sub: the family's deeper class.
template <class Derived, class Family>
class KivSubMapRootBase : public Family {
public:
  KivSubMapRootBase(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map) : Family(env, index, 1, map) {}
  KivMapI* getParentMap(KivAdvModelEvaluatorI*) override { return this->map_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    auto* index = static_cast<KivMapExtractableIndexI*>(env->getCopy(this->index_));
    return KivPassSchema<Family>(this, new (env) Derived(env, index, this->map_));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {this->index_});
  }
  void display(std::ostream& os) const override { this->displayRoot(os, Derived::Prefix, Derived::ApiName); }
};

template <class Derived, class Family>
class KivSubMapSubBase : public Family {
public:
  KivSubMapSubBase(KivEnvI* env, KivMapExtractableIndexI* index, Family* parent, KivInt level)
      : Family(env, index, level, parent->getMap()), parent_(parent) {}
  Family* getParent() const { return parent_; }
  KivMapI* getParentMap(KivAdvModelEvaluatorI* evaluator) override {
    return static_cast<KivMapI*>(parent_->getSubMap(evaluator).getPointer());
  }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<Family> parent(KivCopyOperand(env, parent_.get()));
    auto* index = static_cast<KivMapExtractableIndexI*>(env->getCopy(this->index_));
    return KivPassSchema<Family>(this, new (env) Derived(env, index, parent, this->level_));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {this->index_, parent_});
  }
  void display(std::ostream& os) const override { this->displaySub(os, parent_, Derived::ApiName); }

private:
  KivOperandRef<Family> parent_;
};

// One family: the abstract class (with makeSub), its root and its deeper class.
#define KIV_SUB_MAP_FAMILY(Family, RootClass, SubClass, Root, CheckDimension, RootPrefix, ...) \
  class SubClass;                                                                              \
  class Family : public KivSubMapExprBase<Root, CheckDimension> {                              \
    KIV_SET_EXPR_DECLARE(Family)                                                               \
  public:                                                                                      \
    Family(KivEnvI* env, KivMapExtractableIndexI* index, KivInt level, KivMapI* map)           \
        : KivSubMapExprBase(env, index, level, map) {}                                         \
    ~Family() override;                                                                        \
    /* A deeper sub-map in this environment, this as parent, one level deeper. */              \
    SubClass* makeSub(KivMapExtractableIndexI* index);                                         \
    __VA_ARGS__                                                                                \
  };                                                                                           \
  class RootClass : public KivSubMapRootBase<RootClass, Family> {                              \
    KIV_SET_EXPR_DECLARE(RootClass)                                                            \
  public:                                                                                      \
    static constexpr const char* Prefix = RootPrefix;                                          \
    static constexpr const char* ApiName = #RootClass;                                         \
    RootClass(KivEnvI* env, KivMapExtractableIndexI* index, KivMapI* map);                     \
    ~RootClass() override;                                                                     \
  };                                                                                           \
  class SubClass : public KivSubMapSubBase<SubClass, Family> {                                 \
    KIV_SET_EXPR_DECLARE(SubClass)                                                             \
  public:                                                                                      \
    static constexpr const char* ApiName = #SubClass;                                          \
    SubClass(KivEnvI* env, KivMapExtractableIndexI* index, Family* parent, KivInt level)       \
        : KivSubMapSubBase(env, index, parent, level) {}                                       \
    ~SubClass() override;                                                                      \
  };

#define KIV_SUB_MAP_EVAL KivNum eval(KivAlgorithmI* algorithm) override;

KIV_SUB_MAP_FAMILY(KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI, KivIntCollectionSubMapSubI, KivIntExprI,
                   true, "IntCollections[", KIV_SUB_MAP_EVAL)
KIV_SUB_MAP_FAMILY(KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI, KivNumCollectionSubMapSubI, KivNumExprI,
                   true, "NumCollections[", KIV_SUB_MAP_EVAL)
KIV_SUB_MAP_FAMILY(KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI, KivSymbolCollectionSubMapSubI,
                   KivSymbolCollectionExprI, false, "AnyCollections[")
KIV_SUB_MAP_FAMILY(KivTupleSetSubMapExprI, KivTupleSetSubMapRootI, KivTupleSetSubMapSubI, KivTupleSetExprI, false,
                   "TupleSets[")
KIV_SUB_MAP_FAMILY(KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI, KivSymbolExprI, false, "symbols[")
// Maps of integers (the row maps of maps of tuples): the item is an integer, valued by the default
// evaluator.
KIV_SUB_MAP_FAMILY(KivIntSubMapExprI, KivIntSubMapRootI, KivIntSubMapSubI, KivIntExprI, false, "ints[",
                   KIV_SUB_MAP_EVAL)

// Roots over a map (created in the index's environment) and deeper sub-maps over a sub-map and an
// index expression (the index wrapped in the map index that suits it, in its environment).
#define KIV_SUB_MAP_BUILDERS(Name, Family, RootClass, SubClass)                    \
  RootClass* make##Name##SubMapRoot(KivMapI* map, KivMapExtractableIndexI* index); \
  SubClass* make##Name##SubMapSub(Family* parent, const KivIntExprArg& index);     \
  SubClass* make##Name##SubMapSub(Family* parent, const KivNumExprArg& index);     \
  SubClass* make##Name##SubMapSub(Family* parent, const KivSymbolExprArg& index);  \
  SubClass* make##Name##SubMapSub(Family* parent, const KivTupleExprArg& index);

KIV_SUB_MAP_BUILDERS(IntCollection, KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI,
                     KivIntCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(NumCollection, KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI,
                     KivNumCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(SymbolCollection, KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI,
                     KivSymbolCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(TupleSet, KivTupleSetSubMapExprI, KivTupleSetSubMapRootI, KivTupleSetSubMapSubI)
KIV_SUB_MAP_BUILDERS(Symbol, KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI)
#undef KIV_SUB_MAP_BUILDERS

// Empty maps over index sets (one per dimension, in order): every leaf item unset, the leaves tagged
// 128 (integer sets), 256 (float sets), 512 (symbol sets), 1024 (tuple sets, with the schema
// recorded on every level) or 16 (symbols).
KivMapI* makeIntCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeNumCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeSymbolCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeTupleSetMap(KivEnvI* env, KivTupleSchemaI* schema, const KivArray& indexSets);
KivMapI* makeSymbolMap(KivEnvI* env, const KivArray& indexSets);
