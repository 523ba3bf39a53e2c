/*
 * Makes indexed access to maps of scheduling objects usable as expressions. Indexing a node yields
 * a sub node that holds the index and its parent, so m[i][j] forms a chain back to a root that
 * holds the map; cloning and visiting follow these links. One macro instantiates the shared
 * templates and defines the type hooks for each family. The remaining functions build maps tagged
 * with their item type, fill a map with zero functions and test type tokens by climbing the chain
 * of base types.
 */
#include "kiv/scheduling/sched_sub_maps.h"

#include <ostream>

#include "kiv/collected_map_iterators.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/map_handles.h"
#include "kiv/map_index.h"
#include "kiv/scheduling/piecewise_function.h"
#include "sched_operands.h"
#include "setexpr/sub_map_expr_members.h"

using namespace kiv_sched;

// ---- the shared part ------------------------------------------------------------------------------------

template <class Element, class Sub>
KivMapI* KivSchedSubMapExprBase<Element, Sub>::evalSubMap(KivAlgorithmI* algorithm) {
  // The cast is unchecked: it is valid only where the indexes applied so far lead to a further map
  // level and not to an element.
  return static_cast<KivMapI*>(this->getSubMap(algorithm).getPointer());
}

template <class Element, class Sub>
Sub* KivSchedSubMapExprBase<Element, Sub>::makeSub(KivMapExtractIndexI* index) {
  KivEnvI* env = this->getEnv();
  // The new node takes this one as its parent. The downcast is unchecked, so every class built on
  // this base must really be its Sub's FamilyType.
  return new (env) Sub(env, index, static_cast<typename Sub::FamilyType*>(this));
}

// The four index operators differ only in the kind of argument; KivMakeMapIndex turns each into
// the index object that makeSub expects.
template <class Element, class Sub>
Sub* KivSchedSubMapExprBase<Element, Sub>::operator[](const KivIntExprArg& index) {
  return makeSub(KivMakeMapIndex(index));
}

template <class Element, class Sub>
Sub* KivSchedSubMapExprBase<Element, Sub>::operator[](const KivNumExprArg& index) {
  return makeSub(KivMakeMapIndex(index));
}

template <class Element, class Sub>
Sub* KivSchedSubMapExprBase<Element, Sub>::operator[](const KivSymbolExprArg& index) {
  return makeSub(KivMakeMapIndex(index));
}

template <class Element, class Sub>
Sub* KivSchedSubMapExprBase<Element, Sub>::operator[](const KivTupleExprArg& index) {
  return makeSub(KivMakeMapIndex(index));
}

template <class Derived, class Family>
KivExtractableI* KivSchedSubMapRoot<Derived, Family>::makeClone(KivEnvI* env) const {
  // Only the index goes through the environment's copy operation. The map is handed on as the same
  // pointer, so the clone refers to the same cells as the original.
  return new (env) Derived(env, copyOf(env, this->index_), this->map_);
}

template <class Derived, class Family>
void KivSchedSubMapRoot<Derived, Family>::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The map's elements are not reported to the visitor, just the index, and that only when it is
  // not null.
  visitAll(this, visitor, {this->index_});
}

template <class Derived, class Family>
KivExtractableI* KivSchedSubMapSub<Derived, Family>::makeClone(KivEnvI* env) const {
  // Copying the parent in its own statement fixes the order: the chain up to the root is copied
  // before this node's index, which the unspecified evaluation order of constructor arguments
  // would not guarantee.
  Family* parent = copyOf(env, parent_);
  return new (env) Derived(env, copyOf(env, this->index_), parent);
}

template <class Derived, class Family>
void KivSchedSubMapSub<Derived, Family>::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The parent is a child for the visitor too, which lets a visitor that descends reach the
  // indexes of the outer levels, after this node's own index.
  visitAll(this, visitor, {this->index_, parent_});
}

// The template bodies above live in this source file, so other units can link only to the
// instantiations made here; a new family needs its own use of this macro. In the type chain the
// root and sub classes stand under the family, and the family under its element type.
#define KIV_SCHED_SUB_MAP_FAMILY_DEFINE(Family, RootClass, SubClass, Element) \
  template class KivSubMapExprBase<Element, true>;                            \
  template class KivSchedSubMapExprBase<Element, SubClass>;                   \
  template class KivSchedSubMapRoot<RootClass, Family>;                       \
  template class KivSchedSubMapSub<SubClass, Family>;                         \
  KIV_RTTI_DEFINE(Family, Element)                                            \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Family)                                        \
  Family::~Family() = default;                                                \
  KIV_RTTI_DEFINE(RootClass, Family)                                          \
  KIV_EXTRACTABLE_HOOKS_DEFINE(RootClass)                                     \
  RootClass::~RootClass() = default;                                          \
  KIV_RTTI_DEFINE(SubClass, Family)                                           \
  KIV_EXTRACTABLE_HOOKS_DEFINE(SubClass)                                      \
  SubClass::~SubClass() = default;

// Here, for instance, both node classes register under KivIntervalVarSubMapExprI, which itself
// registers under KivIntervalExprI.
KIV_SCHED_SUB_MAP_FAMILY_DEFINE(KivIntervalVarSubMapExprI, KivIntervalVarSubMapRootI, KivIntervalVarSubMapSubI,
                                KivIntervalExprI)
KIV_SCHED_SUB_MAP_FAMILY_DEFINE(KivIntervalSequenceVarSubMapExprI, KivIntervalSequenceVarSubMapRootI,
                                KivIntervalSequenceVarSubMapSubI, KivIntervalSequenceExprI)
KIV_SCHED_SUB_MAP_FAMILY_DEFINE(KivCumulFunctionExprSubMapExprI, KivCumulFunctionExprSubMapRootI,
                                KivCumulFunctionExprSubMapSubI, KivCumulFunctionExprI)
KIV_SCHED_SUB_MAP_FAMILY_DEFINE(KivStateFunctionExprSubMapExprI, KivStateFunctionExprSubMapRootI,
                                KivStateFunctionExprSubMapSubI, KivStateFunctionExprI)
KIV_SCHED_SUB_MAP_FAMILY_DEFINE(KivAdvPiecewiseFunctionExprSubMapExprI, KivAdvPiecewiseFunctionSubMapRootI,
                                KivAdvPiecewiseFunctionSubMapSubI, KivAdvPiecewiseFunctionExprI)

#undef KIV_SCHED_SUB_MAP_FAMILY_DEFINE

bool KivIntervalVarSubMapExprI::hasDecisionVar() { return true; }
void KivIntervalVarSubMapExprI::endIfUsingMarked() {}
bool KivIntervalSequenceVarSubMapExprI::hasDecisionVar() { return true; }
bool KivStateFunctionExprSubMapExprI::hasDecisionVar() { return true; }
bool KivCumulFunctionExprSubMapExprI::hasDecisionVar() { return true; }
bool KivCumulFunctionExprSubMapExprI::isAtom() const { return false; }
// The node goes to the visitor as one single term with the sign as received; neither its index nor
// the map's cells are opened.
void KivCumulFunctionExprSubMapExprI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { visitor.visit(this, sign); }

namespace {
// The collected-map iterators recognise interval sub-maps by this type.
[[maybe_unused]] const bool intervalSubMapTypeKnown =
    (KivRealExtractableCollectedMapIteratorI::IntervalVarSubMapExprType = KivIntervalVarSubMapExprI::GetTypeInfo(),
     true);
// ... and a collected interval variable by its own.
[[maybe_unused]] const bool collectedIntervalTypeKnown =
    (KivRealExtractableCollectedMapIteratorI::IntervalVarType = KivIntervalVarI::GetTypeInfo(), true);

constexpr const char* EmptyPiecewiseMap = "ASSERT FAILED: KivAdvPiecewiseFunctionExprSubMapExprI: using empty handle";

// Callers check this before firstItem, which reads position 0 without testing the size.
bool hasEmptyFirstIndexer(const KivMapI* map) { return map->getSize() <= 0; }

// The item at position 0 of a level; an empty one is refused like an empty map.
void* firstItem(const KivMapI* map) {
  void* item = map->getAtAbsoluteIndex(0).getPointer();
  if (item == nullptr) throw KivWrongUsage(EmptyPiecewiseMap);
  return item;
}
}  // namespace

// Answers from the first cell alone, so the result speaks for the whole map only if its cells are
// all of one kind, as KivFillPiecewiseFunctionMap makes them. A map with no dimension or with an
// empty level on the way gives false; a missing map or a null item throws.
bool KivAdvPiecewiseFunctionExprSubMapExprI::isStepFunction() const {
  const KivMapI* map = getMap();
  if (map == nullptr) throw KivWrongUsage(EmptyPiecewiseMap);
  const KivInt n = map->getNbDim();
  if (n <= 0) return false;
  // Goes down one level less than there are dimensions, since the last level holds functions and
  // not maps. With n = 3 it steps twice, and the item read after the loop is the function; with n
  // = 1 it does not step at all.
  for (KivInt i = 1; i < n && !hasEmptyFirstIndexer(map); ++i) map = static_cast<const KivMapI*>(firstItem(map));
  if (hasEmptyFirstIndexer(map)) return false;
  return static_cast<KivAdvPiecewiseFunctionExprI*>(firstItem(map))->isStepFunction();
}

// ---- maps of scheduling objects ---------------------------------------------------------------------------

namespace {
// The tag records what the cells are meant to hold; the makers below that pass through here differ
// in nothing else.
KivMapI* mapOf(KivEnvI* env, const KivArray& indexSets, std::int32_t code) {
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexSets);
  map->setItemType(code);
  return map;
}
}  // namespace

KivMapI* KivMakeCumulFunctionMap(KivEnvI* env, const KivArray& indexSets) {
  return mapOf(env, indexSets, KivTagCumulFunctionExpr);
}

KivMapI* KivMakeIntervalMap(KivEnvI* env, const KivArray& indexSets) {
  return mapOf(env, indexSets, KivTagIntervalVarExpr);
}

KivMapI* KivMakePiecewiseFunctionMap(KivEnvI* env, const KivArray& indexSets) {
  return mapOf(env, indexSets, KivTagPiecewiseFunctionExpr);
}

KivMapI* KivMakeStateFunctionMap(KivEnvI* env, const KivArray& indexSets) {
  return mapOf(env, indexSets, KivTagStateFunctionExpr);
}

// Takes a single indexer instead of an array of index sets, so it cannot go through mapOf and sets
// the tag itself.
KivMapI* KivMakeIntervalMap(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  KivMapI* map = KivMapI::makeFromIndexer(env, indexer);
  map->setItemType(KivTagIntervalVarExpr);
  return map;
}

KivMapI* KivMakeSymbolMap(KivEnvI* env, const KivDiscreteDataCollection& collection) {
  // A one-entry array wraps the collection because makeSymbolMap expects a list of index sets, one
  // per dimension. It is temporary and is released once the map has been built.
  KivArray indexSets(KivEnv(env), 1);
  indexSets[0] = collection.getImpl();
  KivMapI* map = makeSymbolMap(env, indexSets);
  indexSets.end();
  return map;
}

void KivFillPiecewiseFunctionMap(KivMapI* map, bool step) {
  KivEnvI* env = map->getEnv();
  KivEnv handle(env);
  // One breakpoint leaves two sides, hence one breakpoint entry and two values, all zero.
  KivNumArray breakpoints(handle, 1), values(handle, 2);
  breakpoints[0] = 0.0;
  values[0] = 0.0;
  values[1] = 0.0;
  KivMapIterator cells(env->getAllocator(), map);
  for (; cells.ok(); cells.next()) {
    // Each cell gets its own function object, replacing whatever the slot held. The slot stores
    // the address as an integer, taken after conversion to KivExtractableI*, because a base
    // pointer may differ from the object's own address.
    KivAdvPiecewiseFunctionI* zero = step ? new (env) KivAdvPiecewiseFunctionI(env, breakpoints, values)
                                          : new (env) KivAdvPiecewiseFunctionI(env, breakpoints, values, 0.0, 0.0);
    *cells.getCurrentSlot() = reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(zero));
  }
  // Released only after the loop, as every function constructed in it reads both arrays.
  breakpoints.end();
  values.end();
}

// ---- element type tests -----------------------------------------------------------------------------------

namespace {
// Whether the type is the class's or one derived from it.
bool isOrDerives(KivTypeToken type, KivTypeToken target) {
  // Compares the type itself first, then each base in turn. A class two levels below the target
  // matches on the third comparison; a null token fails at once.
  for (; type != nullptr; type = KivCallTypeToken(type))
    if (type == target) return true;
  return false;
}
}  // namespace

bool KivIsIntervalVarType(KivTypeToken type) { return isOrDerives(type, KivIntervalVarI::GetTypeInfo()); }
bool KivIsPiecewiseFunctionType(KivTypeToken type) {
  return isOrDerives(type, KivAdvPiecewiseFunctionI::GetTypeInfo());
}
// This test and the two after it aim at the expression class, under which the matching sub-map
// family is registered, so indexed nodes pass as well as plain objects.
bool KivIsIntervalSequenceType(KivTypeToken type) { return isOrDerives(type, KivIntervalSequenceExprI::GetTypeInfo()); }
bool KivIsCumulFunctionType(KivTypeToken type) { return isOrDerives(type, KivCumulFunctionExprI::GetTypeInfo()); }
bool KivIsStateFunctionType(KivTypeToken type) { return isOrDerives(type, KivStateFunctionExprI::GetTypeInfo()); }
