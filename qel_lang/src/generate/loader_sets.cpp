// The loader's sets, ranges and tuples of data: the collection a value holds and its order, copies,
// new sets of a set type and their tuple schemas, the hidden sets of standalone tuples, sets
// written out or referencing other sets, ranges of integers and numbers, and the items of
// collections as values.
#include "kivqel/private/loader.h"

#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/model.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/function.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/nesting_guard.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

KivObjectBase KivQelLoader::itemAt(KivDiscreteDataCollectionI* collection, KivInt position) {
  if (!collection->isTupleCollection()) return collection->getValueAt(position);
  // A tuple object is made once per position: the collection keeps the tuples it made until it ends.
  std::vector<KivObjectBase>& tuples = tuples_[collection];
  if (tuples.size() != static_cast<std::size_t>(collection->getSize())) {
    tuples.clear();
    for (KivInt i = 0; i < collection->getSize(); ++i) tuples.push_back(collection->getValueAt(i));
  }
  return tuples[static_cast<std::size_t>(position)];
}

KivDiscreteDataCollectionI* KivQelLoader::collectionOf(const KivQelValue& value) const {
  const KivQelType* type = value.getType();
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr || type == nullptr)
    notSupported("not a collection", type != nullptr ? type->getName() : "?");
  void* object = value.getObject();
  if (numRangeOf(value) != nullptr) notSupported("not a collection", type->getName());
  if (type->isRange()) return static_cast<KivIntRangeI*>(object);
  if (!type->isSet()) notSupported("not a collection", type->getName());
  const KivQelType* item = type->asSet()->getItemType();
  if (item->isTuple()) return static_cast<KivTupleSetI*>(object);
  if (item->isInt()) return static_cast<KivIntSetI*>(object);
  if (item->isFloat()) return static_cast<KivNumSetI*>(object);
  return static_cast<KivAnySetI*>(object);
}

std::int32_t KivQelLoader::sortKindOf(const KivQelType* setType) const {
  switch (setType != nullptr && setType->isSet() ? setType->asSet()->getOrder() : 1) {
    case 2:
      return KivSortKindAscending;
    case 3:
      return KivSortKindDescending;
    case 0:
      return settings_ != nullptr && settings_->getUseSortedSets() ? KivSortKindAscending : KivSortKindPlain;
    default:
      return KivSortKindPlain;
  }
}

KivQelValue KivQelLoader::copyCollection(const KivQelValue& value, const KivQelType* target) {
  const KivQelType* type = value.getType();
  KivQelValue out = value;
  if (const KivNumRangeI* numbers = numRangeOf(value)) {
    out.setObject(own(new (env_) KivNumRangeI(env_, numbers->getLB(), numbers->getUB())));
    return out;
  }
  if (type->isRange()) {
    out.setObject(own(static_cast<KivIntRangeI*>(value.getObject())->makeCopy(env_)));
    return out;
  }
  // A set is copied into the order of the set type it is given to.
  KivDiscreteDataCollectionI* copy = copyWithOrder(collectionOf(value), sortKindOf(target != nullptr ? target : type));
  own(copy);
  out.setObject(objectOfCollection(copy, type));
  return out;
}

namespace {

template <class Set>
void* asSet(KivDiscreteDataCollectionI* collection) {
  auto* set = dynamic_cast<Set*>(collection);
  if (set == nullptr)
    notSupported("not a set", collection != nullptr && collection->getName() != nullptr ? collection->getName() : "?");
  return set;
}

}  // namespace

void* KivQelLoader::objectOfCollection(KivDiscreteDataCollectionI* collection, const KivQelType* setType) {
  const KivQelType* item = setType->asSet()->getItemType();
  if (item->isTuple()) return asSet<KivTupleSetI>(collection);
  if (item->isInt()) return asSet<KivIntSetI>(collection);
  if (item->isFloat()) return asSet<KivNumSetI>(collection);
  return asSet<KivAnySetI>(collection);
}

KivTupleSchemaI* KivQelLoader::buildSchema(const char* name, const KivQelTupleType* tuple) {
  // The schemas of the component tuples are made first, one call deeper per level of tuples
  // declared over tuples.
  if (KivStackNearEnd(KivQelNestingStackMargin)) [[unlikely]]
    throw KivQelNestingTooDeep(nullptr);
  auto* schema = new (env_) KivTupleSchemaI(env_, name);
  struct Guard {
    KivTupleSchemaI* schema;
    ~Guard() { delete schema; }
  } guard{schema};
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i) {
    const KivQelType* component = tuple->getComponentType(i);
    const char* column = tuple->getComponentName(i);
    const KivQelType* items = component->isSet() ? component->asSet()->getItemType() : nullptr;
    if (component->isInt()) {
      schema->addIntColumn(column);
    } else if (component->isFloat()) {
      schema->addNumColumn(column);
    } else if (component->isString()) {
      schema->addSymbolColumn(column);
    } else if (component->isTuple()) {
      schema->addTupleColumn(makeSchema(component->asTuple()), column);
    } else if (items != nullptr && (items->isInt() || items->isFloat() || items->isString())) {
      KivColumnDefinitionI* added = items->isInt()     ? schema->addIntCollectionColumn(column)
                                    : items->isFloat() ? schema->addNumCollectionColumn(column)
                                                       : schema->addSymbolCollectionColumn(column);
      // Set columns keep the declared order; an unspecified one is insertion order here.
      const std::int32_t order = component->asSet()->getOrder();
      added->setOrderKind(order == 2 ? KivSortKindAscending : order == 3 ? KivSortKindDescending : KivSortKindPlain);
    } else if (const Dimensions* dims = component->isArray() ? componentDimensions(component, column) : nullptr) {
      // An array of numbers or strings is a collection column over the array's index set.
      const KivQelType* arrayItems = component->asArray()->getItemType();
      KivColumnDefinitionI* added = arrayItems->isInt()      ? schema->addIntCollectionColumn(column)
                                    : arrayItems->isFloat()  ? schema->addNumCollectionColumn(column)
                                    : arrayItems->isString() ? schema->addSymbolCollectionColumn(column)
                                                             : nullptr;
      if (added == nullptr) throw KivQelInternal("complex array in tuple", "src/loader", __LINE__);
      KivArray indexers(KivEnv(env_), 1);
      indexers[0] = dims->indexers[0];
      added->setDimensions(indexers);
    } else if (component->isArray()) {
      notSupported("tuple schema with array", tuple->getName());
    } else {
      notSupported("unsupported tuple component", component->getName());
    }
    if (tuple->isKey(i)) schema->setKeyProperty(column);
  }
  guard.schema = nullptr;
  return schema;
}

void* KivQelLoader::makeSet(const KivQelType* setType) {
  const KivQelType* item = setType->asSet()->getItemType();
  const std::int32_t kind = sortKindOf(setType);
  const KivEnv env(env_);
  if (item->isTuple()) return own(KivMakeTupleSet(env, KivTupleSchema(makeSchema(item->asTuple())), kind).getImpl());
  if (item->isInt()) return own(static_cast<KivIntSetI*>(KivIntSet(env, kind).getImpl()));
  if (item->isFloat()) return own(static_cast<KivNumSetI*>(KivNumSet(env, kind).getImpl()));
  if (item->isString()) return own(static_cast<KivAnySetI*>(KivSymbolSet(env, kind).getImpl()));
  notSupported("unsupported set", setType->getName());
}

KivTupleSetI* KivQelLoader::dummySetOf(const KivQelTupleType* type) {
  auto found = dummySets_.find(type);
  if (found != dummySets_.end()) return found->second;
  // Standalone tuples of data of a type live in one hidden set of the type.
  auto* set = own(new (env_) KivTupleSetI(env_, makeSchema(type)));
  const std::string name = std::string(".dummySet.") + type->getName();
  set->setName(env_->intern(name.c_str()));
  dummySets_.emplace(type, set);
  return set;
}

bool KivQelLoader::isDataSet(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Object && value.getObject() != nullptr && value.getType() != nullptr &&
         value.getType()->isSet() && dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(value)) == nullptr;
}

KivQelValue KivQelLoader::makeDataTuple(const KivQelTupleType* type, const std::vector<KivQelValue>& items) {
  KivTupleSetI* set = dummySetOf(type);
  auto* buffer = new (env_) KivTupleBufferI(env_, set, -1);
  // The copies of set fields: the row that holds them owns them, so they are deleted here only when
  // no new row took them (an equal tuple already there, a refused row).
  struct Release {
    KivTupleBufferI* buffer;
    KivTupleSetI* set;
    KivInt size;
    std::vector<KivDiscreteDataCollectionI*> copies;
    ~Release() {
      delete buffer;
      if (set->getSize() == size)
        for (KivDiscreteDataCollectionI* copy : copies) delete copy;
    }
  } release{buffer, set, set->getSize(), {}};
  for (KivInt k = 0; k < type->getComponentCount(); ++k) {
    const KivQelType* component = type->getComponentType(k);
    const KivQelValue& item = items[static_cast<std::size_t>(k)];
    if (component->isInt() && item.getKind() == KivQelValue::Integer) {
      buffer->setIntValue(k, item.getInt());
    } else if (component->isFloat() && item.getKind() <= KivQelValue::Number) {
      buffer->setNumValue(k, numberOf(item));
    } else if (component->isString() && item.getKind() == KivQelValue::Text) {
      buffer->setAnyValue(k, env_->makeSymbol(item.getText()));
    } else if (component->isSet() && isDataSet(item)) {
      // A set field gets its own copy of the set it is given, in that set's order.
      KivDiscreteDataCollectionI* given = collectionOf(item);
      release.copies.push_back(copyWithOrder(given, getSortKind(given)));
      buffer->setAnyValue(k, release.copies.back());
    } else {
      notSupported("unsupported tuple component", type->getComponentName(k));
    }
  }
  // Tuples of one type that share a key are values of their own (two tuple elements, two literals
  // of a set): the hidden set keeps each as a row without checking keys.
  const KivInt position = set->getIndexOfRow(set->commitPathBuffer(-1, buffer->getPathBuffer(), 0));
  KivQelValue out;
  out.setObject(itemAt(set, position).getPointer());
  out.setType(type);
  return out;
}

bool KivQelLoaderSupport::addToSet(KivEnvI* env, KivDiscreteDataCollectionI* collection, const KivQelValue& item) {
  if (auto* ints = dynamic_cast<KivIntSetI*>(collection); ints != nullptr && item.getKind() == KivQelValue::Integer) {
    ints->add(item.getInt());
  } else if (auto* nums = dynamic_cast<KivNumSetI*>(collection);
             nums != nullptr && item.getKind() <= KivQelValue::Number) {
    nums->add(numberOf(item));
  } else if (auto* symbols = dynamic_cast<KivAnySetI*>(collection);
             symbols != nullptr && item.getKind() == KivQelValue::Text) {
    symbols->add(env->makeSymbol(item.getText()));
  } else if (auto* tuples = dynamic_cast<KivTupleSetI*>(collection);
             tuples != nullptr && item.getKind() == KivQelValue::Object && item.getObject() != nullptr) {
    // A tuple is added by its values (the set keeps copies of its set-valued fields).
    auto* tuple = dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(item));
    if (tuple == nullptr) return false;
    KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
    tuples->addCellsCopyingCollections(cells.get(), 1);
  } else {
    return false;
  }
  return true;
}

KivQelValue KivQelLoader::makeSetValue(const KivQelType* type, const std::function<void(const AddItem&)>& fill) {
  if (type == nullptr || !type->isSet()) notSupported("unsupported set", "");
  KivQelValue out;
  out.setObject(makeSet(type));
  out.setType(type);
  KivDiscreteDataCollectionI* collection = collectionOf(out);
  // A sorted set is sorted once, after its items.
  collection->suspendSorting();
  fill([&](const KivQelValue& item) {
    if (!addToSet(env_, collection, item)) notSupported("unsupported set item", type->getName());
  });
  collection->resumeSorting(false);
  return out;
}

KivQelValue KivQelLoader::referencingSet(const KivQelValue& value, KivQelNode* clause) {
  auto* source = isDataSet(value) ? dynamic_cast<KivTupleCollectionI*>(collectionOf(value)) : nullptr;
  if (source == nullptr) {
    // A set expression carries the references for the sets it computes.
    applyReferences(value, clause);
    return value;
  }
  // References are set on an empty set: its tuples are then checked as they are added.
  KivQelValue out = value;
  out.setObject(makeSet(value.getType()));
  auto* target = static_cast<KivTupleCollectionI*>(collectionOf(out));
  target->setName(source->getName());
  applyReferences(out, clause);
  // The target keeps copies of the set-valued fields.
  auto* targetSet = dynamic_cast<KivTupleSetI*>(target);
  for (KivInt position = 0; position < source->getSize(); ++position) {
    KivOwned<KivTupleCellArrayI> cells(source->getTupleCells(source->getRowOfIndex(position)));
    if (targetSet != nullptr)
      targetSet->addCellsCopyingCollections(cells.get(), 1);
    else
      target->addCells(cells.get());
  }
  return out;
}

void KivQelLoader::visitSetExtension(KivQelExpression& e) {
  auto* items = dynamic_cast<KivQelCompositeNode*>(KivQelChildOrNull(e, 0));  // null for {}
  std::vector<KivQelValue> values;
  bool expressions = false;
  for (KivInt i = 0; items != nullptr && i < items->getChildCount(); ++i) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(items->child(i));
    if (holder == nullptr) continue;
    values.push_back(evaluate(*holder->getExpression(), visibleCount_));
    const KivQelValue& item = values.back();
    if (item.getKind() == KivQelValue::Object && item.getObject() != nullptr &&
        dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(item)) == nullptr)
      expressions = true;
  }
  // Items that are expressions (of generator indexes, of decision variables) make a set expression.
  if (expressions && e.findType() != nullptr && e.findType()->isSet()) {
    makeSetByExtension(e.findType(), values, result_);
    return;
  }
  result_ = makeSetValue(e.findType(), [&](const AddItem& add) {
    for (const KivQelValue& value : values) add(value);
  });
}

KivQelValue KivQelLoader::valueOfItem(const KivObjectBase& item, const KivQelType* type) const {
  KivQelValue value;
  const std::int32_t tag = item.getTag();
  if (tag == KivTagInt) {
    value.setInt(item.getWord());
  } else if (tag == KivTagNum) {
    value.setNum(item.getNumWord());
  } else if (tag == KivTagSymbol) {
    value.setText(static_cast<KivSymbolI*>(item.getPointer())->getName());
  } else {
    value.setObject(item.getPointer());
  }
  if (type != nullptr && type->isFloat() && !type->isDecisionVariable() && value.getKind() == KivQelValue::Integer)
    value.setNum(static_cast<KivNum>(value.getInt()));
  value.setType(type);
  return value;
}

namespace {

// Whether the value is an expression over indexes (of the generators in scope).
bool usesIndex(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return false;
  auto* extractable = dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(value));
  return extractable != nullptr && !extractable->isGround();
}

}  // namespace

void KivQelLoader::visitRange(KivQelExpression& e) {
  auto& range = static_cast<KivQelRangeExpression&>(e);
  if (!range.hasUpperBound()) notSupported("open range", "");
  if (isFloatRange(e.findType())) {
    // A range of numbers: its two bounds.
    const KivNum lb = numberOf(snapshot(evaluate(*e.getFirstOperand(), visibleCount_), &KivQelTypeFloat));
    const KivNum ub = numberOf(snapshot(evaluate(*e.getSecondOperand(), visibleCount_), &KivQelTypeFloat));
    result_ = KivQelValue();
    result_.setObject(own(new (env_) KivNumRangeI(env_, lb, ub)));
    result_.setType(e.findType());
    return;
  }
  const KivQelValue first = evaluate(*e.getFirstOperand(), visibleCount_);
  const KivQelValue second = evaluate(*e.getSecondOperand(), visibleCount_);
  if (usesIndex(first) || usesIndex(second)) {
    // A bound over the indexes of enclosing generators: the range is walked anew for every
    // combination of their values, so it stays an expression over its bounds.
    auto* expression = new (engineEnv())
        KivIntRangeExprI(engineEnv(), factory_.toIntExpr(first).getImpl(), factory_.toIntExpr(second).getImpl());
    factory_.trackTemporary(expression);
    KivQelValue out;
    out.setObject(expression);
    out.setType(e.findType());
    result_ = out;
    return;
  }
  KivQelValue lb = snapshot(first, &KivQelTypeInt);
  KivQelValue ub = snapshot(second, &KivQelTypeInt);
  if (lb.getKind() != KivQelValue::Integer || ub.getKind() != KivQelValue::Integer) notSupported("range bounds", "");
  KivQelValue out;
  out.setObject(own(new (env_) KivIntRangeI(env_, lb.getInt(), ub.getInt())));
  out.setType(e.findType());
  result_ = out;
}
