// Scheduling sub-maps: a map (array) of scheduling objects indexed by expressions whose values are
// known only when the model is instantiated. A selection with k indices is a chain of k objects: a
// root applying the first index to the map, then one deeper sub-map per further index. Each chain
// is an expression of its element's family (intervals, sequences, cumul functions, state functions,
// piecewise functions), resolved when an algorithm evaluates the indices. Also the builders of maps
// of scheduling objects and the element type tests.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/sub_map_expr.h"

class KivDiscreteDataCollection;

// The part every family shares: the owned index of this level, the depth (1 for a root) and the
// whole map. Sub is the family's deeper class.
template <class Element, class Sub>
class KivSchedSubMapExprBase : public KivSubMapExprBase<Element, true> {
public:
  KivInt getDepth() const { return this->getLevel(); }
  // The sub-map this level selects: the index is evaluated and located in the level map; a level
  // map of one dimension is refused ("Wrong dimension": the last level's element is taken by its
  // consumer).
  KivMapI* evalSubMap(KivAlgorithmI* algorithm);
  // The map this level's index applies to: the map for a root, the parent's sub-map below.
  KivMapI* getLevelMap(KivAlgorithmI* algorithm) { return this->getParentSubMap(algorithm); }
  virtual bool isRoot() const { return false; }

  // A deeper sub-map over the index, in this object's environment.
  Sub* makeSub(KivMapExtractIndexI* index);
  // The deeper sub-map indexed by an expression (KivWrongUsage "ASSERT FAILED: accessing
  // KivExtractable through 0 handle" for an empty handle); the index object is made in the
  // expression's environment.
  Sub* operator[](const KivIntExprArg& index);
  Sub* operator[](const KivNumExprArg& index);
  Sub* operator[](const KivSymbolExprArg& index);
  Sub* operator[](const KivTupleExprArg& index);

protected:
  KivSchedSubMapExprBase(KivEnvI* env, KivMapExtractIndexI* index, KivInt depth, KivMapI* map)
      : KivSubMapExprBase<Element, true>(env, index, depth, map) {}
};

// The root of a chain over Family (the family's abstract class).
template <class Derived, class Family>
class KivSchedSubMapRoot : public Family {
public:
  // In the index's environment.
  static Derived* Make(KivMapI* map, KivMapExtractIndexI* index) {
    return new (index->getEnv()) Derived(index->getEnv(), index, map);
  }
  KivSchedSubMapRoot(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map) : Family(env, index, 1, map) {}
  KivMapI* getParentSubMap(KivAlgorithmI*) override { return this->map_; }
  bool isRoot() const override { return true; }
  // Over the copy of the index and the same map.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the index, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The family's word, the index and "]"; verbose: the class name "(" index ", " map ") ".
  void display(std::ostream& os) const override { this->displayRoot(os, Family::Word, this->getClassName(), true); }
};

// A deeper level of a chain; the parent is not counted.
template <class Derived, class Family>
class KivSchedSubMapSub : public Family {
public:
  using FamilyType = Family;
  KivSchedSubMapSub(KivEnvI* env, KivMapExtractIndexI* index, Family* parent)
      : Family(env, index, parent->getDepth() + 1, parent->getMap()), parent_(parent) {}
  Family* getParent() const { return parent_; }
  KivMapI* getParentSubMap(KivAlgorithmI* algorithm) override { return parent_->evalSubMap(algorithm); }
  // Over the copies of the parent and of the index.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the index, the parent, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The parent, "[", the index, "]"; verbose: the class name "(" index ", " parent ") ".
  void display(std::ostream& os) const override { this->displaySub(os, parent_, this->getClassName()); }

private:
  Family* parent_;
};

// One family: the abstract class (with the family's own answers), its root and its deeper class.
#define KIV_SCHED_SUB_MAP_FAMILY(Family, RootClass, SubClass, Element, RootWord, ...)                             \
  class SubClass;                                                                                                 \
  class Family : public KivSchedSubMapExprBase<Element, SubClass> {                                               \
    KIV_RTTI_DECLARE(Family)                                                                                      \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                               \
  public:                                                                                                         \
    static constexpr const char* Word = RootWord;                                                                 \
    Family(KivEnvI* env, KivMapExtractIndexI* index, KivInt depth, KivMapI* map)                                  \
        : KivSchedSubMapExprBase(env, index, depth, map) {}                                                       \
    ~Family() override;                                                                                           \
    __VA_ARGS__                                                                                                   \
  };                                                                                                              \
  class RootClass : public KivSchedSubMapRoot<RootClass, Family> {                                                \
    KIV_RTTI_DECLARE(RootClass)                                                                                   \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                               \
  public:                                                                                                         \
    RootClass(KivEnvI* env, KivMapExtractIndexI* index, KivMapI* map) : KivSchedSubMapRoot(env, index, map) {}    \
    ~RootClass() override;                                                                                        \
  };                                                                                                              \
  class SubClass : public KivSchedSubMapSub<SubClass, Family> {                                                   \
    KIV_RTTI_DECLARE(SubClass)                                                                                    \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                               \
  public:                                                                                                         \
    SubClass(KivEnvI* env, KivMapExtractIndexI* index, Family* parent) : KivSchedSubMapSub(env, index, parent) {} \
    ~SubClass() override;                                                                                         \
  };

// The families' own answers. Every family but the piecewise one holds decision variables; sub-maps
// of intervals never end through the end sweep; the atom walk hands a cumul sub-map whole to its
// visitor, whatever the map holds; whether the functions of a piecewise map are step functions is
// read from its first element ("ASSERT FAILED: KivAdvPiecewiseFunctionExprSubMapExprI: using empty
// handle" without a map).
#define KIV_SCHED_SUB_MAP_HOLDS_DECISIONS bool hasDecisionVar() override;
#define KIV_SCHED_SUB_MAP_INTERVAL_ITEMS KIV_SCHED_SUB_MAP_HOLDS_DECISIONS void endIfUsingMarked() override;
#define KIV_SCHED_SUB_MAP_CUMUL_ITEMS \
  KIV_SCHED_SUB_MAP_HOLDS_DECISIONS   \
  bool isAtom() const override;       \
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
#define KIV_SCHED_SUB_MAP_PIECEWISE_ITEMS bool isStepFunction() const override;

KIV_SCHED_SUB_MAP_FAMILY(KivIntervalVarSubMapExprI, KivIntervalVarSubMapRootI, KivIntervalVarSubMapSubI,
                         KivIntervalExprI, "interval-exprs[", KIV_SCHED_SUB_MAP_INTERVAL_ITEMS)
KIV_SCHED_SUB_MAP_FAMILY(KivIntervalSequenceVarSubMapExprI, KivIntervalSequenceVarSubMapRootI,
                         KivIntervalSequenceVarSubMapSubI, KivIntervalSequenceExprI, "interval-sequence-exprs[",
                         KIV_SCHED_SUB_MAP_HOLDS_DECISIONS)
KIV_SCHED_SUB_MAP_FAMILY(KivCumulFunctionExprSubMapExprI, KivCumulFunctionExprSubMapRootI,
                         KivCumulFunctionExprSubMapSubI, KivCumulFunctionExprI, "cumul-atom-exprs[",
                         KIV_SCHED_SUB_MAP_CUMUL_ITEMS)
KIV_SCHED_SUB_MAP_FAMILY(KivStateFunctionExprSubMapExprI, KivStateFunctionExprSubMapRootI,
                         KivStateFunctionExprSubMapSubI, KivStateFunctionExprI, "state-function-exprs[",
                         KIV_SCHED_SUB_MAP_HOLDS_DECISIONS)
KIV_SCHED_SUB_MAP_FAMILY(KivAdvPiecewiseFunctionExprSubMapExprI, KivAdvPiecewiseFunctionSubMapRootI,
                         KivAdvPiecewiseFunctionSubMapSubI, KivAdvPiecewiseFunctionExprI, "piecewise-function[",
                         KIV_SCHED_SUB_MAP_PIECEWISE_ITEMS)

#undef KIV_SCHED_SUB_MAP_PIECEWISE_ITEMS
#undef KIV_SCHED_SUB_MAP_CUMUL_ITEMS
#undef KIV_SCHED_SUB_MAP_INTERVAL_ITEMS
#undef KIV_SCHED_SUB_MAP_HOLDS_DECISIONS
#undef KIV_SCHED_SUB_MAP_FAMILY

// ---- maps of scheduling objects ---------------------------------------------------------------------

// Maps over index sets (one per dimension, in order) whose leaves take the element-type code of
// their family: cumul functions 0x80001, intervals 0x10001, piecewise functions 0x20001, state
// functions 0x100001.
KivMapI* KivMakeCumulFunctionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* KivMakeIntervalMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* KivMakePiecewiseFunctionMap(KivEnvI* env, const KivArray& indexSets);
KivMapI* KivMakeStateFunctionMap(KivEnvI* env, const KivArray& indexSets);
// A one-dimensional map of intervals over one indexer.
KivMapI* KivMakeIntervalMap(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
// A one-dimensional map of symbols (code 16) over a discrete collection, every cell empty.
KivMapI* KivMakeSymbolMap(KivEnvI* env, const KivDiscreteDataCollection& collection);
// Stores a new unnamed zero function in every cell, in iteration order: a step function (breakpoint
// 0, values 0 and 0) when step is set, else a piecewise-linear one (breakpoint 0, slopes 0 and 0,
// through the origin).
void KivFillPiecewiseFunctionMap(KivMapI* map, bool step);

// Element type tests, in the order the language runtime's classifier applies them.
bool KivIsIntervalVarType(KivTypeToken type);
bool KivIsPiecewiseFunctionType(KivTypeToken type);
bool KivIsIntervalSequenceType(KivTypeToken type);
bool KivIsCumulFunctionType(KivTypeToken type);
bool KivIsStateFunctionType(KivTypeToken type);
