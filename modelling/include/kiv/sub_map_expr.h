// Maps indexed by expressions: the chains of sub-map expressions over map index objects. A root
// applies the first index to the map itself, each deeper sub-map the next index to the slice one
// level up; the node of the last dimension stands for the item. Families exist for maps of
// integers, floats, integer and float modelling objects, symbols, sets and tuple sets. Also the
// builders of empty maps of sets, tuple sets and symbols over index sets.
#pragma once

#include <iosfwd>
#include <type_traits>

#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/map_index.h"
#include "kiv/set_expr_nodes.h"
#include "kiv/tuple_pattern.h"

class KivAdvModelEvaluatorI;
class KivIntExprSubMapRootI;

// ---- sub-map expressions ------------------------------------------------------------------------

// The shared part of a sub-map family over the root `Root`: the owned index, the level (1 for a
// root), the whole map (neither counted nor freed). CheckDimension: the sub-map of a map of one
// dimension is refused ("Wrong dimension"; integer and float sets).
template <class Root, bool CheckDimension>
class KivSubMapExprBase : public Root {
public:
  KivMapExtractIndexI* getIndex() const { return index_; }
  KivInt getLevel() const { return level_; }
  KivMapI* getMap() const { return map_; }
  // The item of the parent map at the position of this level's index: a sub-map at an inner
  // level, the item at the last one (families that check the dimension refuse a one-dimensional
  // parent: "Wrong dimension").
  KivQelObject getSubMap(KivAlgorithmI* algorithm);
  // The item this node of the last dimension selects: "ASSERT FAILED: Empty Handle in
  // KivMap::getNbDim" without a map, "Cannot evaluate a submap to an KivNum" at another level.
  KivQelObject getItem(KivAlgorithmI* algorithm);
  // The map or slice this level indexes (the map for a root, the parent's slice for a sub node).
  virtual KivMapI* getParentSubMap(KivAlgorithmI* algorithm) = 0;
  // The indexer of this level's dimension.
  KivDiscreteDataCollectionI* getIndexer() const { return map_->getIndexer(level_ - 1); }
  // Whether this node selects the last dimension ("ASSERT FAILED: Empty Handle in KivMap::getNbDim"
  // without a map).
  bool isLastDim() const;

protected:
  KivSubMapExprBase(KivEnvI* env, KivMapExtractIndexI* index, KivInt level, KivMapI* map)
      : Root(env), index_(index), level_(level), map_(map) {}
  // Ends the index unless the environment is ending.
  ~KivSubMapExprBase() override;
  // The root form: prefix index "]", or apiName "(" index ", " map address (or the whole map) ") ".
  void displayRoot(std::ostream& os, const char* prefix, const char* apiName, bool wholeMap) const;
  // The deeper form: parent "[" index "]", or apiName "(" index ", " parent ") ".
  void displaySub(std::ostream& os, const KivExtractableI* parent, const char* apiName) const;

  KivMapExtractIndexI* index_;
  KivInt level_;
  KivMapI* map_;
};

// A root (Family: the family's abstract class) over the map; Sub: the family's deeper class.
template <class Derived, class Family>
class KivSubMapRootBase : public Family {
public:
  KivSubMapRootBase(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map) : Family(env, index, 1, map) {}
  KivMapI* getParentSubMap(KivAlgorithmI*) override { return this->map_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    auto* index = static_cast<KivMapExtractIndexI*>(env->getCopy(this->index_));
    return KivPassSchema<Family>(this, new (env) Derived(env, index, this->map_));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {this->index_});
  }
  void display(std::ostream& os) const override {
    this->displayRoot(os, Derived::Prefix, Derived::ApiName, std::is_same_v<Derived, KivIntExprSubMapRootI>);
  }
};

template <class Derived, class Family>
class KivSubMapSubBase : public Family {
public:
  KivSubMapSubBase(KivEnvI* env, KivMapExtractIndexI* index, Family* parent, KivInt level)
      : Family(env, index, level, parent->getMap()), parent_(parent) {}
  Family* getParent() const { return parent_; }
  KivMapI* getParentSubMap(KivAlgorithmI* algorithm) override {
    return static_cast<KivMapI*>(parent_->getSubMap(algorithm).getPointer());
  }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<Family> parent(KivCopyOperand(env, parent_.get()));
    auto* index = static_cast<KivMapExtractIndexI*>(env->getCopy(this->index_));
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
    Family(KivEnvI* env, KivMapExtractIndexI* index, KivInt level, KivMapI* map)               \
        : KivSubMapExprBase(env, index, level, map) {}                                         \
    ~Family() override;                                                                        \
    /* A deeper sub-map in this environment, this as parent, one level deeper. */              \
    SubClass* makeSub(KivMapExtractIndexI* index);                                             \
    __VA_ARGS__                                                                                \
  };                                                                                           \
  class RootClass : public KivSubMapRootBase<RootClass, Family> {                              \
    KIV_SET_EXPR_DECLARE(RootClass)                                                            \
  public:                                                                                      \
    static constexpr const char* Prefix = RootPrefix;                                          \
    static constexpr const char* ApiName = #RootClass;                                         \
    RootClass(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map);                         \
    ~RootClass() override;                                                                     \
  };                                                                                           \
  class SubClass : public KivSubMapSubBase<SubClass, Family> {                                 \
    KIV_SET_EXPR_DECLARE(SubClass)                                                             \
  public:                                                                                      \
    static constexpr const char* ApiName = #SubClass;                                          \
    SubClass(KivEnvI* env, KivMapExtractIndexI* index, Family* parent, KivInt level)           \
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
// Maps of integers (also the row maps of maps of tuples) and of floats: the node of the last
// dimension evaluates to the item the index values select (getSubMap there answers the item too).
KIV_SUB_MAP_FAMILY(KivIntSubMapExprI, KivIntSubMapRootI, KivIntSubMapSubI, KivIntExprI, false, "ints[",
                   KIV_SUB_MAP_EVAL)
KIV_SUB_MAP_FAMILY(KivNumSubMapExprI, KivNumSubMapRootI, KivNumSubMapSubI, KivNumExprI, false, "nums[",
                   KIV_SUB_MAP_EVAL)
// Maps of integer and float modelling objects (decision variables and expressions; a map of
// constraints is read as integer expressions): the node of the last dimension evaluates the item
// ("eval: using an empty handle" for an unset one). They hold decision variables by nature.
#define KIV_SUB_MAP_EXPR_ITEMS                    \
  KivNum eval(KivAlgorithmI* algorithm) override; \
  bool standsForDecisions() const override { return true; }
KIV_SUB_MAP_FAMILY(KivIntExprSubMapExprI, KivIntExprSubMapRootI, KivIntExprSubMapSubI, KivIntExprI, false, "int-exprs[",
                   KIV_SUB_MAP_EXPR_ITEMS)
KIV_SUB_MAP_FAMILY(KivNumExprSubMapExprI, KivNumExprSubMapRootI, KivNumExprSubMapSubI, KivNumExprI, false, "num-exprs[",
                   KIV_SUB_MAP_EXPR_ITEMS)
#undef KIV_SUB_MAP_EXPR_ITEMS

// Roots over a map (created in the index's environment) and deeper sub-maps over a sub-map and an
// index expression (the index wrapped in the map index that suits it, in its environment).
#define KIV_SUB_MAP_BUILDERS(Name, Family, RootClass, SubClass)                   \
  RootClass* make##Name##SubMapRoot(KivMapI* map, KivMapExtractIndexI* index);    \
  SubClass* make##Name##SubMapSub(Family* parent, const KivIntExprArg& index);    \
  SubClass* make##Name##SubMapSub(Family* parent, const KivNumExprArg& index);    \
  SubClass* make##Name##SubMapSub(Family* parent, const KivSymbolExprArg& index); \
  SubClass* make##Name##SubMapSub(Family* parent, const KivTupleExprArg& index);

KIV_SUB_MAP_BUILDERS(IntCollection, KivIntCollectionSubMapExprI, KivIntCollectionSubMapRootI,
                     KivIntCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(NumCollection, KivNumCollectionSubMapExprI, KivNumCollectionSubMapRootI,
                     KivNumCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(SymbolCollection, KivSymbolCollectionSubMapExprI, KivSymbolCollectionSubMapRootI,
                     KivSymbolCollectionSubMapSubI)
KIV_SUB_MAP_BUILDERS(TupleSet, KivTupleSetSubMapExprI, KivTupleSetSubMapRootI, KivTupleSetSubMapSubI)
KIV_SUB_MAP_BUILDERS(Symbol, KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI)
KIV_SUB_MAP_BUILDERS(Int, KivIntSubMapExprI, KivIntSubMapRootI, KivIntSubMapSubI)
KIV_SUB_MAP_BUILDERS(Num, KivNumSubMapExprI, KivNumSubMapRootI, KivNumSubMapSubI)
KIV_SUB_MAP_BUILDERS(IntExpr, KivIntExprSubMapExprI, KivIntExprSubMapRootI, KivIntExprSubMapSubI)
KIV_SUB_MAP_BUILDERS(NumExpr, KivNumExprSubMapExprI, KivNumExprSubMapRootI, KivNumExprSubMapSubI)
#undef KIV_SUB_MAP_BUILDERS

// The handle forms: a new root over the handle's map at an index already made, in the index's
// environment. A map of integer or float modelling objects (or of constraints) gives the root of
// its item kind.
KivIntSubMapRootI* KivMakeSubMapExpr(const KivIntMap& map, KivMapExtractIndexI* index);
KivNumSubMapRootI* KivMakeSubMapExpr(const KivNumMap& map, KivMapExtractIndexI* index);
KivExtractableI* KivMakeSubMapExpr(const KivExtractableMap& map, KivMapExtractIndexI* index);

// Empty maps over index sets (one per dimension, in order): every leaf item unset, the leaves tagged
// 128 (integer sets), 256 (float sets), 512 (symbol sets), 1024 (tuple sets, with the schema
// recorded on every level) or 16 (symbols).
KivMapI* makeIntCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeNumCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeSymbolCollectionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* makeTupleSetMap(KivEnvI* env, KivTupleSchemaI* schema, const KivArray& indexSets);
KivMapI* makeSymbolMap(KivEnvI* env, const KivArray& indexSets);
