// The loader's makers of the empty objects a declaration starts from: the map of an array type,
// the empty set of a set type, the shared schemas of tuple types, the zero tuple, the order of
// sets, the references of tuple sets, sets written out with expression items.
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/map_item_expr.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "kiv/set_by_extension.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_references_property.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "loader_support.h"

namespace {

constexpr const char* loaderMakersLoaderUnit = "src/loader";

// Callers pass their own __LINE__, so the error names the place that failed instead of this
// helper. Since it never returns, a chain of type tests can end in it without leaving its result
// unset.
[[noreturn]] void internalError(const char* text, int line) {
  throw KivQelInternal(text, loaderMakersLoaderUnit, line);
}

// The array of the dimensions' index sets, ended when it goes.
class IndexerArray {
public:
  // One entry per dimension, in the order of the dimensions, which is the order of the keys of a
  // cell.
  explicit IndexerArray(KivEnvI* env, const std::vector<KivDiscreteDataCollectionI*>& indexers)
      : array_(KivEnv(env), 0) {
    for (KivDiscreteDataCollectionI* indexer : indexers) array_.add(indexer);
  }
  ~IndexerArray() { array_.end(); }
  // The destructor ends the array, so a second holder of the same handle would end it again.
  IndexerArray(const IndexerArray&) = delete;
  IndexerArray& operator=(const IndexerArray&) = delete;
  const KivArray& get() const { return array_; }

private:
  KivArray array_;
};

}  // namespace

// Chooses the map by the innermost item type, so nested array types give one map over all the
// indexers instead of maps of maps. The value still carries the whole array type, not the item's.
void KivQelLoader::makeEmptyMap(const KivQelType* arrayType, const char* name, const Dimensions& dims,
                                KivQelValue& out) {
  const KivQelType* item = arrayType->asArray()->getInnermostItemType();
  const IndexerArray indexers(env_, dims.indexers);
  const KivArray& a = indexers.get();
  // A decision type also answers isInt or isFloat, so the decision test has to come before the
  // plain number tests below. In the other order, an array of integer decision variables would get
  // a map of integer data.
  const bool decision = item->isDecisionVariable() || item->isDecisionExpression();
  // Null unless the cells are sets; the set branches test it before asking for the kind of its
  // members.
  const KivQelType* members = item->isSet() ? item->asSet()->getItemType() : nullptr;
  void* map = nullptr;
  if ((item->isFloat() || item->isInt()) && decision) {
    map = factory_.makeExtractableMap(name, a);
  } else if (item->isFloat()) {
    map = factory_.makeNumMap(name, a);
  } else if (item->isInt()) {
    map = factory_.makeIntMap(name, a);
  } else if (item->isString()) {
    map = factory_.makeSymbolMap(name, a);
  } else if (item->isTuple()) {
    // The schema comes from makeSchema, so arrays and sets of the same named tuple type share one
    // schema object.
    map = factory_.makeTupleMap(name, a, makeSchema(item->asTuple()));
  } else if (item->isConstraint()) {
    map = factory_.makeConstraintMap(name, a);
  } else if (members != nullptr && members->isFloat()) {
    map = factory_.makeNumSetMap(name, a, sortKindOf(item));
  } else if (members != nullptr && members->isInt()) {
    map = factory_.makeIntSetMap(name, a, sortKindOf(item));
  } else if (members != nullptr && members->isString()) {
    // Unlike the maps of number and tuple sets, this one is made without a sort kind.
    map = factory_.makeSymbolSetMap(name, a);
  } else if (members != nullptr && members->isTuple()) {
    map = factory_.makeTupleSetMap(name, a, makeSchema(members->asTuple()), sortKindOf(item));
  } else {
    // Intervals, sequences and the scheduling functions have no modelling classes here.
    internalError("unsupported array", __LINE__);
  }
  out.setObject(map);
  out.setType(arrayType);
}

// The name is optional: a null one leaves the set unnamed. The object and the type go into the
// value first because the collection to be named is read back from it.
void KivQelLoader::makeEmptySet(const KivQelType* setType, const char* name, KivQelValue& out) {
  KIV_QEL_ASSERT(setType != nullptr && setType->isSet(), loaderMakersLoaderUnit, __LINE__);
  void* set = makeSet(setType);
  KIV_QEL_ASSERT(set != nullptr, loaderMakersLoaderUnit, __LINE__);
  out.setObject(set);
  out.setType(setType);
  if (name != nullptr) collectionOf(out)->setName(env_->intern(name));
}

// Attaches a "with" clause to a set of tuples, an array of them or a set expression. The clause is
// first flattened into pairs of a column and a referenced collection. Nothing is set on the value
// until the whole clause has been read, so an early return leaves it untouched.
void KivQelLoader::applyReferences(const KivQelValue& value, KivQelNode* clause) {
  // A null clause also gives a null list here, so a declaration without "with" ends at the next
  // line.
  auto* list = dynamic_cast<KivQelCompositeNode*>(clause);
  if (list == nullptr || list->getChildCount() == 0) return;
  const KivQelType* type = value.getType();
  const bool isArray = type != nullptr && type->isArray();
  // Goes down to the tuple type whichever shape the value has. For an array of sets of T, the
  // innermost item is the set of T, and the step after this one takes its member type T; for a
  // plain set of T, the member type is T at once.
  const KivQelType* items = isArray                            ? type->asArray()->getInnermostItemType()
                            : type != nullptr && type->isSet() ? type->asSet()->getItemType()
                                                               : nullptr;
  if (isArray && items != nullptr && items->isSet()) items = items->asSet()->getItemType();
  KIV_QEL_ASSERT(items != nullptr && items->isTuple() && value.getObject() != nullptr, loaderMakersLoaderUnit,
                 __LINE__);
  const KivQelTupleType* schema = items->asTuple();
  // The referencing columns and the collections they refer to, in the clause's order.
  KivIntArray columns(KivEnv(env_), 0);
  KivArray targets(KivEnv(env_), 0);
  // Ends both arrays on each way out: the early returns, the exception for references already set
  // and the normal end.
  struct EndArrays {
    KivIntArray& columns;
    KivArray& targets;
    ~EndArrays() {
      columns.end();
      targets.end();
    }
  } endArrays{columns, targets};
  // Each reference adds one pair per column it names, all with the same target. Columns 0 and 2
  // referring to S give columns [0, 2] and targets [S, S], so entry i of one array belongs to
  // entry i of the other. A single target without data abandons the whole clause, including the
  // pairs already collected.
  for (KivInt r = 0; r < list->getChildCount(); ++r) {
    auto* reference = dynamic_cast<KivQelReferenceNode*>(list->child(r));
    if (reference == nullptr) continue;
    auto* names = dynamic_cast<KivQelCompositeNode*>(reference->getChild(0));
    auto* target = dynamic_cast<KivQelIdNode*>(reference->getChild(1));
    KIV_QEL_ASSERT(names != nullptr && target != nullptr, loaderMakersLoaderUnit, __LINE__);
    // A referenced element whose data has not been read yet cannot be checked against.
    if (table_->isUnsupplied(target->getName())) return;
    KivDiscreteDataCollectionI* referenced = collectionOf(table_->get(target->getName()));
    for (KivInt i = 0; i < names->getChildCount(); ++i) {
      auto* component = dynamic_cast<KivQelIdNode*>(names->child(i));
      // A child that is no identifier gets -1, so it fails the same assertion as a name the tuple
      // type lacks.
      const KivInt column = component != nullptr ? schema->findComponent(component->getName()) : -1;
      KIV_QEL_ASSERT(column >= 0, loaderMakersLoaderUnit, __LINE__);
      columns.add(column);
      targets.add(referenced);
    }
  }
  if (columns.getSize() == 0) return;
  // The value holds its object untyped; going through the common base is what allows the dynamic
  // casts that sort out its kind.
  auto* object = static_cast<KivRtti*>(value.getObject());
  KivTupleCollectionI* collection = nullptr;
  if (auto* tuples = dynamic_cast<KivTupleCollectionI*>(object)) {
    collection = tuples;
  } else if (auto* map = dynamic_cast<KivTupleMapI*>(object)) {
    // An array is handled through the collection of tuples behind its map, so one call serves its
    // cells.
    collection = map->getTuples();
  }
  if (collection != nullptr) {
    collection->setTupleReferences(columns, targets);
    return;
  }
  // A set expression keeps its references as a property for the sets it computes.
  auto* expression = dynamic_cast<KivExtractableI*>(object);
  KIV_QEL_ASSERT(expression != nullptr, loaderMakersLoaderUnit, __LINE__);
  // The property is set once per expression; a second clause is refused instead of replacing the
  // first.
  if (expression->hasProperty("TupleSetReferences")) throw KivWrongUsage("references are already set");
  // The property's constructor takes plain pointers and a count, so the pairs move to vectors,
  // which keep the same order and equal lengths.
  std::vector<KivInt> columnList;
  std::vector<KivTupleCollectionI*> targetList;
  for (KivInt i = 0; i < columns.getSize(); ++i) {
    columnList.push_back(columns[i]);
    targetList.push_back(dynamic_cast<KivTupleCollectionI*>(static_cast<KivRtti*>(targets[i])));
  }
  KivGenAlloc* alloc = env_->getAllocator();
  expression->setProperty(new (alloc) KivTupleSetReferencesPropertyI(alloc, static_cast<KivInt>(columnList.size()),
                                                                     columnList.data(), targetList.data()));
}

// Makes a set expression, not a set of data, from the written items. Each item first becomes a map
// index, the form in which the expression classes take their cells, and the set's item type then
// picks the class.
void KivQelLoader::makeSetByExtension(const KivQelType* setType, const std::vector<KivQelValue>& items,
                                      KivQelValue& out) {
  KIV_QEL_ASSERT(setType != nullptr && setType->isSet(), loaderMakersLoaderUnit, __LINE__);
  const KivQelType* item = setType->asSet()->getItemType();
  KivEnvI* env = engineEnv();
  KivQelObjectArray cells(env, 0);
  for (const KivQelValue& value : items) cells.add(KivQelMapHelper::makeMapIndex(value, env));
  KivExtractableI* made = nullptr;
  if (item->isInt()) {
    made = new (env) KivIntSetByExtensionExprI(env, cells);
  } else if (item->isFloat()) {
    made = new (env) KivNumSetByExtensionExprI(env, cells);
  } else if (item->isString()) {
    made = new (env) KivSymbolSetByExtensionExprI(env, cells);
  } else if (item->isTuple()) {
    made = new (env) KivTupleSetByExtensionExprI(env, makeSchema(item->asTuple()), cells);
  }
  // The array is ended here only when no expression was made over it. This comes before the
  // assertion, which would otherwise leave with the array still open.
  if (made == nullptr) cells.end();
  KIV_QEL_ASSERT(made != nullptr, loaderMakersLoaderUnit, __LINE__);
  factory_.track(made);
  out.setObject(made);
  out.setType(setType);
}

// Wraps a numeric expression in a decision expression that can carry the declaration's name. A
// value with no numeric expression behind it comes back unchanged, and the name is then not used.
KivQelValue KivQelLoader::makeDecisionExpression(const KivQelValue& value, const KivQelType* type, const char* name) {
  auto* expression = dynamic_cast<KivNumExprI*>(KivQelMadrigoFactory::objectOf(value));
  if (expression == nullptr) return value;
  // Starting from a copy keeps the type and the other attributes of the value; only its object is
  // replaced.
  KivQelValue out = value;
  const char* interned = name != nullptr ? env_->intern(name) : nullptr;
  // Both the declared type and the expression must be integer. An integer expression declared as
  // float takes the other branch, and the type check is what makes the static cast below valid.
  if (type->isInt() && expression->isType(KivIntExprI::GetTypeInfo())) {
    out.setObject(
        static_cast<KivExtractableI*>(factory_.makeIntDExpr(static_cast<KivIntExprI*>(expression), interned)));
  } else {
    out.setObject(static_cast<KivExtractableI*>(factory_.makeNumDExpr(expression, interned)));
  }
  return out;
}

// Named tuple types get one schema per name, kept in schemas_. A type without a name has no key to
// be found by, so each call builds it a new schema.
KivTupleSchemaI* KivQelLoader::makeSchema(const KivQelTupleType* tuple) {
  KIV_QEL_ASSERT(tuple != nullptr, loaderMakersLoaderUnit, __LINE__);
  if (tuple->getName() == nullptr) return buildSchema(nullptr, tuple);
  // Interning gives equal names the same key, so another type object of that name finds the schema
  // already built.
  const char* name = env_->intern(tuple->getName());
  if (auto found = schemas_.find(name); found != schemas_.end()) return found->second;
  KivTupleSchemaI* schema = buildSchema(name, tuple);
  // Checked before the schema is stored, so a null is never found by a later call.
  KIV_QEL_ASSERT(schema != nullptr, loaderMakersLoaderUnit, __LINE__);
  schemas_.emplace(name, schema);
  // Collections come and go over the schema: the loader keeps it alive until it ends.
  if (env_->getSlot(KivEnvSlotRefCountManager) != nullptr) KivQelAddRefOrRegister(schema);
  return schema;
}

// Fills the cells depth first, with nested tuples flattened into their components. The position is
// shared by all levels of the recursion and must start at 0 for the outermost tuple. For (int a,
// (float x, string y) p, int b), a gets cell 0, x cell 1, y cell 2 and b cell 3; p has no cell of
// its own.
void KivQelLoader::fillZeroTuple(KivTupleCellArrayI& cells, KivInt& position, const KivQelTupleType* tuple) {
  for (KivInt k = 0; k < tuple->getComponentCount(); ++k) {
    const KivQelType* component = tuple->getComponentType(k);
    const char* name = tuple->getComponentName(k);
    if (component->isTuple()) {
      // The recursion has already moved the position past the nested components, so the increment
      // at the end of the loop must be skipped.
      fillZeroTuple(cells, position, component->asTuple());
      continue;
    }
    KivTupleCell& cell = cells[position];
    if (component->isInt()) {
      cell.setInt(0);
    } else if (component->isFloat()) {
      cell.setNum(0.0);
    } else if (component->isString()) {
      cell.setAny(env_->makeSymbol(""));
    } else if (component->isSet()) {
      KivQelValue set;
      // The component's name becomes the name of the empty set.
      makeEmptySet(component, name, set);
      cell.setAny(collectionOf(set));
    } else if (component->isArray()) {
      if (component->asArray()->getItemType()->isString()) internalError("zero string array in tuple", __LINE__);
      // The array over the index set of the schema's column, which the tuple takes over.
      KivDiscreteDataCollectionI* array = makeArrayComponent(component, name);
      KIV_QEL_ASSERT(array != nullptr, loaderMakersLoaderUnit, __LINE__);
      cell.setAny(array);
    } else {
      internalError("zero tuple component", __LINE__);
    }
    ++position;
  }
}

// A tuple value is an item of some tuple set, so the zero tuple is added as a row to a hidden set
// kept for its type.
KivQelValue KivQelLoader::makeZeroTuple(const KivQelTupleType* tuple) {
  KivTupleSetI* set = dummySetOf(tuple);
  KIV_QEL_ASSERT(set != nullptr, loaderMakersLoaderUnit, __LINE__);
  // The flat size counts the components after nesting is removed, matching the cells fillZeroTuple
  // writes. The owner frees them if filling fails halfway, for instance on an unsupported
  // component.
  KivOwned<KivTupleCellArrayI> cells(KivMakeTupleCellArray(env_->getAllocator(), set->getSchema()->getFlatSize()));
  KivInt position = 0;
  fillZeroTuple(*cells, position, tuple);
  // Not checked against the keys of the other tuples of the hidden set (see makeDataTuple).
  const KivInt row = set->addCells(cells.get(), 0);
  KivQelValue out;
  // The value points to the set's item for the row, not to the local cells, which go when this
  // returns.
  out.setObject(itemAt(set, row).getPointer());
  out.setType(tuple);
  return out;
}

// ---- scheduling functions declared without value ------------------------------------------------

namespace {

// The numeric constants of a function's arrays, taken over by the function made over them (ended
// with the maker when it fails first).
class ConstantArray {
public:
  ConstantArray(KivEnvI* env, std::initializer_list<KivNum> values) : array_(KivEnv(env), 0) {
    for (KivNum value : values) array_.add(KivNumExprArg(KivEnv(env), value));
  }
  ~ConstantArray() {
    if (owned_) array_.end();
  }
  ConstantArray(const ConstantArray&) = delete;
  ConstantArray& operator=(const ConstantArray&) = delete;
  const KivNumExprArray& get() const { return array_; }
  // To be called once the function has been made over the array; from then on the destructor
  // leaves the array alone.
  void release() { owned_ = false; }

private:
  KivNumExprArray array_;
  bool owned_ = true;
};

// The two unnamed parameters are there only to fit the signature that the table of function kinds
// requires.
KivExtractableI* emptyCumulFunction(KivQelLoader& loader, const char* name, KivQelNode*, std::ptrdiff_t) {
  KivQelMadrigoFactory& factory = loader.getFactory();
  return factory.track(KivCumulFunctionExpr(KivEnv(factory.getEnv()), name).getImpl());
}

// Breakpoint 0, slopes 0 and 0, through (0, 0).
KivExtractableI* zeroPiecewiseFunction(KivQelLoader& loader, const char* name, KivQelNode*, std::ptrdiff_t) {
  KivQelMadrigoFactory& factory = loader.getFactory();
  // One breakpoint splits the axis in two, so there is one slope more than breakpoints: 0 before
  // it and 0 after it, which keeps the function at zero throughout.
  ConstantArray breakpoints(factory.getEnv(), {0});
  ConstantArray slopes(factory.getEnv(), {0, 0});
  KivAdvPiecewiseFunctionExprI* function =
      factory.makePiecewiseFunction(breakpoints.get(), slopes.get(), KivNumExprArg(), KivNumExprArg());
  // Released only after the maker has returned: if it throws, both destructors still end their
  // arrays.
  breakpoints.release();
  slopes.release();
  function->storeName(name);
  return function;
}

// One step at 0, values 0 and 0.
KivExtractableI* zeroStepFunction(KivQelLoader& loader, const char* name, KivQelNode*, std::ptrdiff_t) {
  KivQelMadrigoFactory& factory = loader.getFactory();
  // As with slopes, one step point takes two values, the one before it and the one from it on.
  ConstantArray points(factory.getEnv(), {0});
  ConstantArray values(factory.getEnv(), {0, 0});
  KivAdvPiecewiseFunctionExprI* function = factory.makeStepFunction(points.get(), values.get());
  points.release();
  values.release();
  function->storeName(name);
  return function;
}

// Over the transition table that the "with" clause evaluates to (in the scope of the caller: the
// keys of an array's cell are bound), without transitions when there is no clause.
KivExtractableI* stateFunction(KivQelLoader& loader, const char* name, KivQelNode* transitions,
                               std::ptrdiff_t visible) {
  KivQelMadrigoFactory& factory = loader.getFactory();
  KivEnvI* env = factory.getEnv();
  auto* clause = dynamic_cast<KivQelExpressionNode*>(transitions);
  KivStateFunctionI* function = nullptr;
  if (clause != nullptr) {
    // Evaluated anew at each call, so the cells of an array can have different tables when the
    // clause uses their keys; visible limits the declarations it can see.
    KivTupleSetExprI* table = factory.toTupleSetExpr(loader.evaluate(*clause->getExpression(), visible));
    function = new (env) KivStateFunctionI(env, KivTupleSetExprArg(table), name);
  } else {
    // The cast gives the null a type, which selects the constructor over a transition distance
    // instead of the one over a table.
    function = new (env) KivStateFunctionI(env, static_cast<KivTransitionDistanceI*>(nullptr), name);
  }
  return factory.track(function);
}

// The function kinds: the item code of their maps (that of the modelling layer's map builders) and
// the function of an element or a cell declared without value.
struct FunctionKind {
  // The test of the type that selects this row.
  bool (KivQelType::*is)() const;
  std::int32_t itemTag;
  KivExtractableI* (*make)(KivQelLoader& loader, const char* name, KivQelNode* transitions, std::ptrdiff_t visible);
};

// Piecewise linear and step functions share an item code, so the code alone cannot tell them
// apart; only the type test and the maker do.
constexpr FunctionKind FunctionKinds[] = {
    {&KivQelType::isCumulFunction, KivTagCumulFunctionExpr, &emptyCumulFunction},
    {&KivQelType::isPwlFunction, KivTagPiecewiseFunctionExpr, &zeroPiecewiseFunction},
    {&KivQelType::isStepFunction, KivTagPiecewiseFunctionExpr, &zeroStepFunction},
    {&KivQelType::isStateFunction, KivTagStateFunctionExpr, &stateFunction},
};

// Returns the first row whose test holds, or null for a null type or one that is no scheduling
// function.
const FunctionKind* functionKindOf(const KivQelType* type) {
  if (type == nullptr) return nullptr;
  for (const FunctionKind& kind : FunctionKinds)
    if ((type->*kind.is)()) return &kind;
  return nullptr;
}

}  // namespace

// 0 means that the type is no scheduling function.
std::int32_t KivQelLoader::functionItemTag(const KivQelType* type) {
  const FunctionKind* kind = functionKindOf(type);
  return kind != nullptr ? kind->itemTag : 0;
}

// Transitions and visible matter to state functions only; the other makers ignore them. In an
// array, the caller binds the keys of the cell before calling.
KivExtractableI* KivQelLoader::makeZeroFunction(const KivQelType* type, const char* name, KivQelNode* transitions,
                                                std::ptrdiff_t visible) {
  const FunctionKind* kind = functionKindOf(type);
  // The row is used right after this, so the call has to leave by an exception; a null type is
  // reported as "?".
  if (kind == nullptr)
    KivQelLoaderSupport::notSupported("no zero initializer", type != nullptr ? type->getName() : "?");
  KivExtractableI* function = kind->make(*this, name, transitions, visible);
  KIV_QEL_ASSERT(function != nullptr, loaderMakersLoaderUnit, __LINE__);
  return function;
}
