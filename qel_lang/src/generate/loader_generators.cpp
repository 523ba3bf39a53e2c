// The loader's generators and the expressions over their indexes: qualifiers become generators of
// new indexes over constant collections (their filters attached), aggregates and foralls the
// function table's objects over the comprehension, array slots and tuple fields read with an index
// the sub-map and tuple-cell expressions that the model evaluator walks instance by instance.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/model.h"
#include "kiv/owned.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_comprehension.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/function.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

template <class T>
T* objectAs(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<T*>(KivQelMadrigoFactory::objectOf(value));
}

KivQelValue objectValue(KivExtractableI* object, const KivQelType* type) {
  KivQelValue value;
  value.setObject(object);
  value.setType(type);
  return value;
}

// A new index of the item type (a tuple index for a tuple), as a value of the type.
KivExtractableI* newIndex(KivEnvI* env, const char* name, const KivQelType* itemType, KivQelValue& index) {
  KivExtractableI* x = nullptr;
  if (itemType->isInt()) {
    x = new (env) KivIntIndexI(env, name);
  } else if (itemType->isFloat()) {
    x = new (env) KivNumIndexI(env, name);
  } else if (itemType->isString()) {
    x = new (env) KivSymbolIndexI(env, name);
  } else if (itemType->isTuple()) {
    x = new (env) KivTupleIndexI(env, name);
  } else {
    notSupported("unsupported generator", itemType->getName());
  }
  index = objectValue(x, itemType);
  return x;
}

// A new index of the item type over the collection value, and its generator.
KivGeneratorI* makeIndexGenerator(KivEnvI* env, KivQelMadrigoFactory& factory, const char* name,
                                  const KivQelType* itemType, const KivQelValue& collection, KivQelValue& index) {
  if (itemType->isInt()) {
    auto* x = new (env) KivIntIndexI(env, name);
    index = objectValue(x, itemType);
    return x->makeGenerator(factory.toIntCollectionExpr(collection).getImpl());
  }
  if (itemType->isFloat()) {
    auto* x = new (env) KivNumIndexI(env, name);
    index = objectValue(x, itemType);
    return x->makeGenerator(factory.toNumCollectionExpr(collection).getImpl());
  }
  if (itemType->isString()) {
    auto* x = new (env) KivSymbolIndexI(env, name);
    index = objectValue(x, itemType);
    return x->makeGenerator(factory.toSymbolCollectionExpr(collection));
  }
  if (itemType->isTuple()) {
    KivTupleSetExprI* set = factory.toTupleSetExpr(collection);
    auto* x = new (env) KivTupleIndexI(env, name);
    x->setSchema(set->getSchema());
    index = objectValue(x, itemType);
    return x->makeGenerator(set);
  }
  notSupported("unsupported generator", itemType->getName());
}

}  // namespace

KivExtractableI* KivQelLoader::makeIndex(const char* name, const KivQelType* itemType, KivQelValue& index) {
  return newIndex(engineEnv(), name, itemType, index);
}

KivQelLoader::LocalsScope::~LocalsScope() {
  while (loader_.locals_.size() > base_) loader_.locals_.pop_back();
}

namespace {

// The binding name of a pattern of names: "<a,b,...>"; empty when an item is no plain name.
std::string patternKey(KivQelExpression& tuple) {
  auto* list = dynamic_cast<KivQelCompositeNode*>(tuple.getChild(0));
  std::string key = "<";
  for (KivInt k = 0; list != nullptr && k < list->getChildCount(); ++k) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(list->child(k));
    if (holder == nullptr || dynamic_cast<KivQelLocationExpression*>(holder->getExpression()) == nullptr) return "";
    if (k > 0) key += ",";
    key += holder->getExpression()->getName();
  }
  return key + ">";
}

// The tuple expression of a pattern "<a, b, ...>", or null.
KivQelExpression* tuplePatternOf(KivQelNode* node) {
  auto* pattern = dynamic_cast<KivQelCompositeNode*>(node);
  if (pattern == nullptr || pattern->getChildCount() != 1) return nullptr;
  auto* holder = dynamic_cast<KivQelExpressionNode*>(pattern->child(0));
  if (holder == nullptr || dynamic_cast<KivQelTupleExpression*>(holder->getExpression()) == nullptr) return nullptr;
  return holder->getExpression();
}

}  // namespace

KivTuplePatternI* KivQelLoader::makePattern(KivQelExpression& tuple, const KivQelTupleType* type, bool bindNew) {
  auto* list = dynamic_cast<KivQelCompositeNode*>(tuple.getChild(0));
  const KivInt count = list != nullptr ? list->getChildCount() : 0;
  if (count != type->getComponentCount()) notSupported("tuple pattern arity", type->getName());
  KivQelObjectArray items(engineEnv(), count);
  struct EndItems {
    KivQelObjectArray& items;
    ~EndItems() { items.end(); }
  } endItems{items};
  for (KivInt k = 0; k < count; ++k) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(list->child(k));
    if (holder == nullptr) notSupported("unsupported tuple pattern item", type->getName());
    KivQelExpression* item = holder->getExpression();
    const KivQelType* component = type->getComponentType(k);
    if (dynamic_cast<KivQelTupleExpression*>(item) != nullptr && component->isTuple()) {
      // A sub-pattern matches the sub-tuple's components.
      // Tagged as a pattern (constant or not), as the schema and cell readers expect of a sub-pattern.
      items.set(k, KivQelObject(KivTupleExprArg(makePattern(*item, component->asTuple(), bindNew))));
      continue;
    }
    const char* name = dynamic_cast<KivQelLocationExpression*>(item) != nullptr ? item->getName() : nullptr;
    const bool known = name != nullptr && (findLocal(name) != nullptr ||
                                           (table_->getDeclarationPosition(name) >= 0 && isVisibleElement(name)));
    if (bindNew && name != nullptr && !known) {
      // A new name (elements declared after the statement are not seen): an index of the
      // component's kind, bound while the generator's scope lasts.
      KivQelValue index;
      KivExtractableI* x = newIndex(engineEnv(), name, component, index);
      locals_.emplace_back(name, index);
      items.set(k, KivQelObject(x));
      continue;
    }
    // A known name or a value: the tuples must match it.
    const KivQelValue value = evaluate(*item, visibleCount_);
    if (value.getKind() == KivQelValue::Object) {
      auto* object = objectAs<KivExtractableI>(value);
      if (object == nullptr && component->isSet() && isDataSet(value)) {
        // A set of data (a literal such as {"a", "b"}): its constant expression.
        const KivQelType* member = component->asSet()->getItemType();
        if (member->isInt())
          object = factory_.toIntCollectionExpr(value).getImpl();
        else if (member->isFloat())
          object = factory_.toNumCollectionExpr(value).getImpl();
        else if (member->isString())
          object = factory_.toSymbolCollectionExpr(value);
      }
      if (object == nullptr) notSupported("unsupported tuple pattern item", type->getName());
      // A text expression (a field read, say) is tagged as one, as the set's readers expect of a
      // text cell.
      if (object->isType(KivSymbolExprI::GetTypeInfo()))
        items.set(k, KivQelObject(KivSymbolExprArg(static_cast<KivSymbolExprI*>(object))));
      else
        items.set(k, KivQelObject(object));
    } else if (value.getKind() == KivQelValue::Text) {
      items.set(k, KivQelObject(env_->makeSymbol(value.getText())));
    } else if (component->isFloat()) {
      items.set(k, KivQelObject(value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt())
                                                                        : value.getNum()));
    } else {
      items.set(k, KivQelObject(value.getInt()));
    }
  }
  return KivTuplePattern(KivEnv(engineEnv()), items).getImpl();
}

void KivQelLoader::visitTuple(KivQelExpression& e) {
  // A tuple of values or expressions: a pattern whose items are its components, which the
  // evaluator reads as a tuple expression.
  const KivQelType* type = e.findType();
  if (type == nullptr || !type->isTuple()) notSupported("unsupported tuple", "");
  // The names of a generator's pattern stand for the tuple that the generator binds.
  const std::string key = patternKey(e);
  if (!key.empty()) {
    if (const KivQelValue* bound = findLocal(env_->intern(key.c_str()))) {
      result_ = *bound;
      result_.setType(type);
      return;
    }
  }
  // A tuple of data is a tuple value; one with an expression among its items a tuple expression.
  std::vector<KivQelValue> items;
  auto* list = dynamic_cast<KivQelCompositeNode*>(e.getChild(0));
  bool data = list != nullptr && list->getChildCount() == type->asTuple()->getComponentCount();
  for (KivInt k = 0; data && k < list->getChildCount(); ++k) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(list->child(k));
    if (holder == nullptr) notSupported("unsupported tuple pattern item", type->getName());
    items.push_back(evaluate(*holder->getExpression(), visibleCount_));
    data = items.back().getKind() != KivQelValue::Object || isDataSet(items.back());
  }
  if (data) {
    result_ = makeDataTuple(type->asTuple(), items);
    return;
  }
  // A tuple written with its key components alone stands for the tuple that has that key.
  const KivQelTupleType* keys = type->asTuple()->getKeyTuple();
  const KivInt count = list != nullptr ? list->getChildCount() : 0;
  if (count != type->asTuple()->getComponentCount() && keys != nullptr && count == keys->getComponentCount()) {
    KivTuplePatternI* pattern = makePattern(e, keys, false);
    pattern->setKey(1);
    result_ = objectValue(pattern, type);
    return;
  }
  result_ = objectValue(makePattern(e, type->asTuple(), false), type);
}

void KivQelLoader::makeGenerators(KivQelNode* qualifiers, std::vector<KivGeneratorI*>& out) {
  auto* list = dynamic_cast<KivQelCompositeNode*>(qualifiers);
  for (KivInt k = 0; list != nullptr && k < list->getChildCount(); ++k) {
    if (auto* sequence = dynamic_cast<KivQelSequenceQualifierNode*>(list->child(k))) {
      makeSequenceGenerators(*sequence, out);
      continue;
    }
    auto* qualifier = dynamic_cast<KivQelQualifierNode*>(list->child(k));
    if (qualifier == nullptr || !qualifier->isSimple()) notSupported("unsupported generator", "");
    const char* name = patternName(qualifier->getChild(0));
    KivQelExpression* tuplePattern = name == nullptr ? tuplePatternOf(qualifier->getChild(0)) : nullptr;
    if (name == nullptr && tuplePattern == nullptr) notSupported("unsupported generator pattern", "");
    auto* over = dynamic_cast<KivQelExpressionNode*>(qualifier->getChild(1));
    if (over == nullptr) notSupported("unsupported generator", name != nullptr ? name : "<>");
    const KivQelValue collection = evaluate(*over->getExpression(), visibleCount_);
    const KivQelType* setType = collection.getType();
    if (setType == nullptr || (!setType->isRange() && !setType->isSet()))
      notSupported("not a collection", name != nullptr ? name : "<>");
    const KivQelType* itemType = setType->isRange() ? &KivQelTypeInt : setType->asSet()->getItemType();
    KivGeneratorI* generator = nullptr;
    if (tuplePattern != nullptr) {
      // "<a, b> in S": a pattern over the tuple set; its new names are indexes of their components.
      if (!itemType->isTuple()) notSupported("tuple pattern over a set of non-tuples", setType->getName());
      KivTupleSetExprI* set = factory_.toTupleSetExpr(collection);
      KivTuplePatternI* pattern = makePattern(*tuplePattern, itemType->asTuple(), true);
      pattern->setSchema(set->getSchema());
      generator = pattern->makeGenerator(set);
      const std::string key = patternKey(*tuplePattern);
      if (!key.empty()) locals_.emplace_back(env_->intern(key.c_str()), objectValue(pattern, itemType));
    } else {
      KivQelValue index;
      generator = makeIndexGenerator(engineEnv(), factory_, name, itemType, collection, index);
      locals_.emplace_back(name, index);
    }
    attachFilter(*qualifier, generator);
    out.push_back(factory_.addGenerator(generator));
  }
}

void KivQelLoader::attachFilter(KivQelQualifierNode& qualifier, KivGeneratorI* generator) {
  auto* filter = qualifier.getChildCount() > 2 ? dynamic_cast<KivQelExpressionNode*>(qualifier.getChild(2)) : nullptr;
  if (filter == nullptr) return;
  // A filter of data alone keeps every combination or none.
  KivQelValue keep = evaluate(*filter->getExpression(), visibleCount_);
  if (keep.getKind() == KivQelValue::Integer && keep.getInt() != 0) return;
  KivConstraint constraint = factory_.getLiteralConstraint(keep);
  if (keep.getKind() != KivQelValue::Object) factory_.track(constraint.getImpl());
  generator->addFilter(constraint.getImpl());
}

void KivQelLoader::makeSequenceGenerators(KivQelSequenceQualifierNode& qualifier, std::vector<KivGeneratorI*>& out) {
  auto* names = dynamic_cast<KivQelCompositeNode*>(qualifier.getChild(0));
  auto* over = dynamic_cast<KivQelExpressionNode*>(qualifier.getChild(1));
  if (names == nullptr || over == nullptr) notSupported("unsupported generator", "");
  const KivQelValue collection = evaluate(*over->getExpression(), visibleCount_);
  const KivQelType* setType = collection.getType();
  if (setType == nullptr || (!setType->isRange() && !setType->isSet())) notSupported("not a collection", "");
  const KivQelType* itemType = setType->isRange() ? &KivQelTypeInt : setType->asSet()->getItemType();
  KivExtractableI* previous = nullptr;
  KivGeneratorI* generator = nullptr;
  for (KivInt n = 0; n < names->getChildCount(); ++n) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(names->child(n));
    const char* name = holder != nullptr ? holder->getExpression()->getName() : nullptr;
    if (name == nullptr) notSupported("unsupported generator pattern", "");
    KivQelValue index;
    generator = makeIndexGenerator(engineEnv(), factory_, name, itemType, collection, index);
    auto* current = objectAs<KivExtractableI>(index);
    // Each index comes after the previous one in the collection's order.
    if (qualifier.isOrdered() && previous != nullptr) orderAfter(collection, generator, previous, current);
    locals_.emplace_back(name, index);
    out.push_back(factory_.addGenerator(generator));
    previous = current;
  }
  if (generator != nullptr) attachFilter(qualifier, generator);
}

KivComprehensionI* KivQelLoader::makeComprehension(std::vector<KivGeneratorI*>& generators) {
  if (generators.empty()) notSupported("aggregate without generator", "");
  KivEnvI* env = engineEnv();
  auto** block = static_cast<KivGeneratorI**>(env->alloc(sizeof(KivGeneratorI*) * generators.size()));
  for (std::size_t i = 0; i < generators.size(); ++i) block[i] = generators[i];
  return new (env) KivComprehensionI(env, static_cast<KivInt>(generators.size()), block);
}

KivQelValue KivQelLoader::makeGenerators(KivQelNode* qualifiers) {
  std::vector<KivGeneratorI*> generators;
  makeGenerators(qualifiers, generators);
  return objectValue(makeComprehension(generators), nullptr);
}

KivQelValue KivQelLoader::snapshot(const KivQelValue& value, const KivQelType* type) {
  auto* extractable = objectAs<KivExtractableI>(value);
  if (extractable == nullptr || (extractable->hasDecisionVar() && !readingSolution_)) return value;
  const KivQelType* declared = type != nullptr ? type : value.getType();
  const bool isSetOrText = declared != nullptr && (declared->isSet() || declared->isString());
  const bool isExpression =
      extractable->isType(KivNumExprI::GetTypeInfo()) || extractable->isType(KivConstraintI::GetTypeInfo());
  // Text and set expressions of data, numbers and truth values; other objects stay as they are.
  if (isSetOrText ? declared->isString() && !extractable->isType(KivSymbolExprI::GetTypeInfo()) : !isExpression)
    return value;
  if (evaluator_ == nullptr) notSupported("no evaluator for data", declared != nullptr ? declared->getName() : "?");
  KivQelValue in = value;
  in.setType(declared);
  KivQelValue out;
  factory_.evaluateValue(out, in);
  out.setLocation(value.getLocation());
  if (declared != nullptr && declared->isSet() && out.getKind() == KivQelValue::Object &&
      out.getObject() != in.getObject()) {
    // A new set of the declared type with the evaluated items, in the declared kind of set.
    auto* items =
        static_cast<KivDiscreteDataCollectionI*>(static_cast<KivRttiEnvObjectI*>(KivQelMadrigoFactory::objectOf(out)));
    KivQelValue set = makeSetValue(declared, [&](const AddItem& add) {
      for (KivInt i = 0; i < items->getSize(); ++i)
        add(valueOfItem(items->getValueAt(i), declared->asSet()->getItemType()));
    });
    factory_.releaseSnapshot(in, out);
    set.setLocation(value.getLocation());
    return set;
  }
  // An integer where one is declared (truncated), a number where a float is.
  const bool integral = declared != nullptr ? declared->isInt() || declared->isBoolean()
                                            : extractable->isType(KivConstraintI::GetTypeInfo()) ||
                                                  (extractable->isType(KivIntExprI::GetTypeInfo()) &&
                                                   static_cast<KivIntExprI*>(extractable)->isIntegerValued());
  if (integral && out.getKind() == KivQelValue::Number) {
    out.setInt(static_cast<KivInt>(out.getNum()));
  } else if (!integral && out.getKind() == KivQelValue::Integer && declared != nullptr && declared->isFloat()) {
    out.setNum(static_cast<KivNum>(out.getInt()));
  }
  out.setType(declared != nullptr ? declared : value.getType());
  return out;
}

template <class Action>
void KivQelLoader::forEachCombination(KivComprehensionI* comprehension, Action&& action) {
  if (evaluator_ == nullptr) notSupported("no evaluator for data", "comprehension");
  KivAdvModelEvaluator::Iterator it(evaluator_, comprehension);
  for (; it.ok(); ++it) action();
  it.end();
}

namespace {

bool isForallExpression(KivQelExpression* expression) {
  auto* aggregate = dynamic_cast<KivQelAggregateExpression*>(expression);
  return aggregate != nullptr && aggregate->getOperator() == &KivQelOpForall;
}

// The statement a block of one statement holds (through blocks of one statement within), else the
// expression itself.
KivQelExpression* singleStatementOf(KivQelExpression* expression) {
  for (auto* block = dynamic_cast<KivQelNaryExpression*>(expression); block != nullptr && block->getOperandCount() == 1;
       block = dynamic_cast<KivQelNaryExpression*>(expression))
    expression = block->getNaryOperand(0);
  return expression;
}

}  // namespace

void KivQelLoader::visitAggregate(KivQelExpression& e) {
  labelPending_ = false;
  auto& aggregate = static_cast<KivQelAggregateExpression&>(e);
  LocalsScope scope(*this);
  KivQelValue generators = makeGenerators(e.getFirstChild());
  KivQelValue body = evaluate(*e.getSecondOperand(), visibleCount_);
  if (body.getKind() == KivQelValue::Object && body.getObject() == nullptr) {
    // An aggregate of the null object is the null object.
    result_ = KivQelValue();
    result_.setObject(nullptr);
    return;
  }
  const KivQelFunction* function = aggregate.getFunction();
  if (function == nullptr) notSupported("no function for the aggregate", aggregate.getOperator()->getText());
  KivQelValue out = call(function, {generators, body});
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitNary(KivQelExpression& e) {
  labelPending_ = false;
  // A block of constraints: each item in order, then the block's function over them.
  auto& nary = static_cast<KivQelNaryExpression&>(e);
  LocalsScope scope(*this);
  std::vector<KivQelValue> items;
  for (KivInt i = 0; i < nary.getOperandCount(); ++i) items.push_back(evaluate(*nary.getNaryOperand(i), visibleCount_));
  if (items.empty()) {
    // An empty block is the null object.
    result_ = KivQelValue();
    result_.setObject(nullptr);
    return;
  }
  const KivQelFunction* function = nary.getFunction();
  if (function == nullptr && items.size() == 1) {
    result_ = items.front();
    return;
  }
  if (function == nullptr) notSupported("no function for the block", nary.getOperator()->getText());
  result_ = call(function, items);
  result_.setType(e.findType());
}

void KivQelLoader::visitAll(KivQelExpression& e) {
  LocalsScope scope(*this);
  KivQelValue generators = makeGenerators(e.getFirstChild());
  // Without a range the items are keyed by their numbers.
  KivQelValue range;
  range.setObject(nullptr);
  if (e.hasSecondOperand()) range = evaluate(*e.getSecondOperand(), visibleCount_);
  KivQelValue body = evaluate(*e.getThirdOperand(), visibleCount_);
  const KivQelFunction* function = static_cast<KivQelOperatorExpression&>(e).getFunction();
  if (function == nullptr) notSupported("no function for the aggregate", "all");
  KivQelValue out = call(function, {generators, range, body});
  if (out.getKind() != KivQelValue::Object || out.getObject() == nullptr) notSupported("no array made", "all");
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::generateForall(KivQelExpression& forall) {
  LocalsScope scope(*this);
  // Nested foralls give one comprehension over all their generators, outermost first; so does a
  // forall whose block holds one forall alone.
  std::vector<KivGeneratorI*> generators;
  KivQelExpression* body = &forall;
  std::vector<KivQelNode*> qualifiers;
  while (isForallExpression(body)) {
    makeGenerators(body->getFirstChild(), generators);
    qualifiers.push_back(body->getFirstChild());
    body = body->getSecondOperand();
    if (isForallExpression(singleStatementOf(body))) body = singleStatementOf(body);
  }
  auto* labeled = dynamic_cast<KivQelLabeledExpression*>(body);
  // The element of an indexed label: a map of constraints over the generators' sets, filled as the
  // solver object extracts the instances. A label without map (generators whose sets depend on one
  // another) stays unlabelled. An array-slot label (ct[i]: ..., or forall(...) ct[i] = ...) fills
  // the cells of the declared array that its keys select.
  const char* label = nullptr;
  if (labeled != nullptr && labeled->getLabelName() != nullptr) {
    if (makeLabelMap(labeled->getLabelName(), qualifiers) != nullptr) label = labeled->getLabelName();
  } else if (labeled != nullptr && labeled->hasLabelNode()) {
    label = registerSlotLabel(*labeled);
  } else if (dynamic_cast<KivQelForallAssignExpression*>(&forall) != nullptr && forall.hasOperand(2)) {
    label = registerSlotLabel(forall.getThirdOperand());
  }
  KivQelValue value = evaluate(*body, visibleCount_);
  // A constraint that holds on the data alone adds nothing.
  if (value.getKind() == KivQelValue::Integer && value.getInt() != 0) return;
  KivConstraint constraint = factory_.getLiteralConstraint(value);
  if (value.getKind() != KivQelValue::Object) factory_.track(constraint.getImpl());
  if (label != nullptr) {
    constraint.getImpl()->setStringProperty("__QEL_label", label);
    labelledConstraintSeen_ = true;
  }
  KivQelValue comprehension = objectValue(makeComprehension(generators), nullptr);
  KivConstraint made = factory_.makeForAll(comprehension, constraint);
  generatedModel_->add(made.getImpl());
}

const char* KivQelLoader::slotLabel(KivQelLabeledExpression& labeled, KivMapI*& map,
                                    std::vector<KivQelObject>& indexes) {
  auto* node = dynamic_cast<KivQelExpressionNode*>(labeled.getCompositeNode());
  return slotLabel(node != nullptr ? node->getExpression() : nullptr, map, indexes);
}

const char* KivQelLoader::slotLabel(KivQelExpression* slot, KivMapI*& map, std::vector<KivQelObject>& indexes) {
  // The keys of the slot down to the array, outermost first.
  KivQelExpression* root = slot;
  std::vector<KivQelExpression*> keys;
  while (dynamic_cast<KivQelArraySlotExpression*>(root) != nullptr) {
    keys.insert(keys.begin(), root->getSecondOperand());
    root = root->getFirstOperand();
  }
  const char* name = root != nullptr ? root->getName() : nullptr;
  if (name == nullptr || keys.empty()) notSupported("label", "not an array slot");
  const KivQelValue& array = table_->get(name);
  map = array.getKind() == KivQelValue::Object && array.getObject() != nullptr
            ? dynamic_cast<KivMapI*>(KivQelMadrigoFactory::objectOf(array))
            : nullptr;
  if (map == nullptr || map->getNbDim() != static_cast<KivInt>(keys.size())) notSupported("label", name);
  // The index values of the slot: the indexes of the enclosing foralls, or constants.
  indexes.clear();
  for (KivQelExpression* key : keys)
    indexes.push_back(KivQelMapHelper::makeMapIndex(evaluate(*key, visibleCount_), env_));
  return env_->makeSymbol(name)->getName();
}

const char* KivQelLoader::registerSlotLabel(KivQelLabeledExpression& labeled) {
  auto* node = dynamic_cast<KivQelExpressionNode*>(labeled.getCompositeNode());
  return registerSlotLabel(node != nullptr ? node->getExpression() : nullptr);
}

const char* KivQelLoader::registerSlotLabel(KivQelExpression* slot) {
  KivMapI* map = nullptr;
  std::vector<KivQelObject> indexes;
  const char* name = slotLabel(slot, map, indexes);
  table_->registerLabeledSlot(name, indexes);
  return name;
}

KivExtractableI* KivQelLoader::makeSetComprehension(const KivQelType* itemType, const KivQelValue& generators,
                                                    const KivQelValue& body) {
  KivExtractableI* item = nullptr;
  if (itemType->isInt())
    item = factory_.toIntExpr(body).getImpl();
  else if (itemType->isFloat())
    item = factory_.toNumExpr(body).getImpl();
  else if (itemType->isString())
    item = factory_.toSymbolExpr(body);
  else if (itemType->isTuple())
    item = factory_.toTupleExpr(body);
  else
    notSupported("unsupported set item", itemType->getName());
  KivExtendedComprehensionI* comprehension = factory_.makeExtendedComprehension(generators, item);
  KivExtractableI* set = nullptr;
  if (itemType->isInt())
    set = new (engineEnv()) KivIntAggregateSetExprI(comprehension);
  else if (itemType->isFloat())
    set = new (engineEnv()) KivNumAggregateSetExprI(comprehension);
  else if (itemType->isString())
    set = new (engineEnv()) KivSymbolAggregateSetExprI(comprehension);
  else
    set = new (engineEnv()) KivTupleAggregateSetExprI(makeSchema(itemType->asTuple()), comprehension);
  return set;
}

namespace {

// Whether the expression is read without the names the generators bind: an element, a range
// between literals and elements, or a set written out of such items.
bool independentOf(KivQelExpression* expression, const std::vector<const char*>& names) {
  if (dynamic_cast<KivQelLiteralExpression*>(expression) != nullptr) return true;
  if (dynamic_cast<KivQelSetExtensionExpression*>(expression) != nullptr) {
    auto* items = dynamic_cast<KivQelCompositeNode*>(KivQelChildOrNull(*expression, 0));  // null for {}
    for (KivInt i = 0; items != nullptr && i < items->getChildCount(); ++i) {
      auto* holder = dynamic_cast<KivQelExpressionNode*>(items->child(i));
      if (holder == nullptr || !independentOf(holder->getExpression(), names)) return false;
    }
    return true;
  }
  if (dynamic_cast<KivQelLocationExpression*>(expression) != nullptr) {
    for (const char* name : names)
      if (std::strcmp(name, expression->getName()) == 0) return false;
    return true;
  }
  if (dynamic_cast<KivQelRangeExpression*>(expression) != nullptr)
    return expression->hasSecondOperand() && independentOf(expression->getFirstOperand(), names) &&
           independentOf(expression->getSecondOperand(), names);
  return false;
}

// Full rows of a tuple set gathered a batch at a time and appended together.
class RowBatch {
public:
  RowBatch(KivTupleSetI* set, KivInt width)
      : set_(set), width_(width), rows_(KivMakeTupleCellArray(set->getEnv()->getAllocator(), Rows * width)) {}
  // The cells of the next row (written by the caller), the batch appended first when full.
  KivTupleCell* next() {
    if (pending_ == Rows) flush();
    return rows_->getCells() + pending_++ * width_;
  }
  void flush() {
    const KivInt n = pending_;
    pending_ = 0;
    if (n > 0) set_->appendNewRows(rows_.get(), n);
  }

private:
  static constexpr KivInt Rows = 1024;
  KivTupleSetI* set_;
  KivInt width_;
  KivOwned<KivTupleCellArrayI> rows_;
  KivInt pending_ = 0;
};

// The cell of item i of a data collection of integers, numbers or symbols.
KivTupleCell itemCell(KivDiscreteDataCollectionI* collection, KivInt i) {
  if (collection->isIntCollection()) return KivTupleCell::makeInt(collection->getIntValue(i));
  if (collection->isNumCollection()) return KivTupleCell::makeNum(collection->getNumValue(i));
  return KivTupleCell::makeAny(collection->getAnyValue(i));
}

// Whether a tuple set built from the tuple over the comprehension's combinations (the body and the
// comprehension extracted, the body told the set) can meet one of its keys twice.
bool mayRepeatTuples(KivAdvModelEvaluatorI* evaluator, KivComprehensionI* comprehension, KivTupleExprI* tuple,
                     KivTupleSetI* set) {
  if (set->hasKeys() != 0) return true;
  KivEvalExprI* generators = evaluator->getEvalExpr(comprehension);
  KivEvalExprI* body = evaluator->getEvalExpr(tuple);
  if (generators == nullptr || body == nullptr || !generators->isType(KivEvalComprehensionI::GetTypeInfo()))
    return true;
  return body->checkGeneratorDependency(static_cast<KivEvalComprehensionI*>(generators)) != 0;
}

}  // namespace

void KivQelLoader::visitSetComprehension(KivQelExpression& e) {
  LocalsScope scope(*this);
  // The indexes of the enclosing generators.
  std::vector<KivExtractableI*> outer;
  for (const auto& local : locals_)
    if (auto* index = objectAs<KivExtractableI>(local.second)) outer.push_back(index);
  KivQelValue generators = makeGenerators(e.getFirstChild());
  KivQelValue body = evaluate(*e.getSecondOperand(), visibleCount_);
  const KivQelType* type = e.findType();
  const KivQelType* itemType = type != nullptr && type->isSet() ? type->asSet()->getItemType() : nullptr;
  KivFindObjects usesOuter(std::move(outer));
  if (itemType != nullptr && (usesOuter.isBelow(objectAs<KivExtractableI>(generators)) ||
                              usesOuter.isBelow(objectAs<KivExtractableI>(body)))) {
    // A set over the values of enclosing indexes: an expression computed for each of their
    // combinations.
    KivQelValue out;
    out.setObject(makeSetComprehension(itemType, generators, body));
    out.setType(type);
    factory_.trackValueTemporary(out);
    result_ = out;
    return;
  }
  auto* comprehension = static_cast<KivComprehensionI*>(generators.getObject());
  if (auto* tuple = objectAs<KivTupleExprI>(body); tuple != nullptr && itemType != nullptr && itemType->isTuple()) {
    // Each combination's tuple (an index, a pattern, a tuple expression), read in the set made.
    result_ = makeSetValue(type, [](const AddItem&) {});
    auto* set = dynamic_cast<KivTupleSetI*>(collectionOf(result_));
    if (set == nullptr) notSupported("unsupported set", type->getName());
    const KivQelValue made = result_;
    const bool filled = appendIndexCombinations(e, set);
    result_ = made;  // the generators' collections were evaluated again
    if (filled) return;
    // Keys are searched unless the combinations cannot meet a tuple twice (decided once the
    // first combination has extracted the body and told it the set).
    KivBool checkKeys = -1;
    // After the first combination a pattern's cells are read into one array: the set copies what
    // it keeps, and a plain set without keys has tuples known new gathered, a batch of rows at a
    // time, and written straight into its columns. A set-valued field is the evaluator's own
    // collection, which the next combination replaces: the set keeps a copy of it, and such rows
    // are added one at a time.
    auto* cellsEvaluator = dynamic_cast<KivQelModelEvaluatorI*>(factory_.getEvaluator());
    KivOwned<KivTupleCellArrayI> row;
    const KivInt width = set->getFlatWidth();
    const bool collectionFields = !set->getSchema()->getCollectionColumns().isEmpty();
    std::optional<RowBatch> batch;
    forEachCombination(comprehension, [&] {
      if (row) {
        if (cellsEvaluator->evaluateCellsInto(tuple, set, row.get())) {
          if (batch)
            std::copy_n(row->getCells(), width, batch->next());
          else
            set->addCellsCopyingCollections(row.get(), checkKeys);
          return;
        }
        row.reset();  // a body read the general way, after the rows gathered
        if (batch) batch->flush();
      }
      KivOwned<KivTupleCellArrayI> cells(factory_.evaluateTupleCells(tuple, set));
      if (checkKeys < 0) {
        checkKeys = mayRepeatTuples(evaluator_, comprehension, tuple, set) ? 1 : 0;
        if (cellsEvaluator != nullptr) row.reset(set->makeEmptyCells(set->getEnv()->getAllocator()));
        if (row && checkKeys == 0 && set->appendsNewRows() && width > 0 && !collectionFields) batch.emplace(set, width);
      }
      if (collectionFields)
        set->addCellsCopyingCollections(cells.get(), checkKeys);
      else
        set->addTakenCells(cells.release(), checkKeys);
    });
    if (batch) batch->flush();
    return;
  }
  // The items are the body's values, one per combination, read through the evaluator.
  result_ = makeSetValue(type, [&](const AddItem& add) {
    forEachCombination(comprehension, [&] {
      if (body.getKind() != KivQelValue::Object) {
        add(body);
        return;
      }
      auto* object = KivQelMadrigoFactory::objectOf(body);
      if (auto* symbol = dynamic_cast<KivSymbolExprI*>(object)) {
        KivEvalExprI* node = evaluator_->getOrExtractEvalExpr(symbol);
        auto* any = dynamic_cast<KivEvalAnyExprI*>(node);
        if (any == nullptr) notSupported("unsupported set item", type->getName());
        KivQelValue item;
        item.setText(static_cast<KivSymbolI*>(any->getValue())->getName());
        add(item);
        return;
      }
      add(snapshot(body, itemType));
    });
  });
}

bool KivQelLoader::appendIndexCombinations(KivQelExpression& comprehension, KivTupleSetI* set) {
  if (!set->appendsNewRows()) return false;
  // The generators: distinct plain names, no filter, each set read without the names before it.
  std::vector<const char*> names;
  std::vector<KivQelExpression*> sets;
  auto* list = dynamic_cast<KivQelCompositeNode*>(comprehension.getFirstChild());
  for (KivInt k = 0; list != nullptr && k < list->getChildCount(); ++k) {
    auto* qualifier = dynamic_cast<KivQelQualifierNode*>(list->child(k));
    if (qualifier == nullptr || dynamic_cast<KivQelSequenceQualifierNode*>(qualifier) != nullptr ||
        !qualifier->isSimple() || qualifier->getChildCount() > 2)
      return false;
    const char* name = patternName(qualifier->getChild(0));
    auto* over = dynamic_cast<KivQelExpressionNode*>(qualifier->getChild(1));
    if (name == nullptr || over == nullptr || !independentOf(over->getExpression(), names)) return false;
    for (const char* earlier : names)
      if (std::strcmp(earlier, name) == 0) return false;
    names.push_back(name);
    sets.push_back(over->getExpression());
  }
  // The tuple: each generator's name once, in any order.
  auto* tuple = dynamic_cast<KivQelTupleExpression*>(comprehension.getSecondOperand());
  auto* fields = tuple != nullptr ? dynamic_cast<KivQelCompositeNode*>(tuple->getChild(0)) : nullptr;
  const auto width = static_cast<KivInt>(names.size());
  if (width == 0 || fields == nullptr || fields->getChildCount() != width || set->getFlatWidth() != width) return false;
  std::vector<std::size_t> source;
  for (KivInt f = 0; f < width; ++f) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(fields->child(f));
    auto* location = holder != nullptr ? dynamic_cast<KivQelLocationExpression*>(holder->getExpression()) : nullptr;
    if (location == nullptr) return false;
    std::size_t g = 0;
    while (g < names.size() && std::strcmp(names[g], location->getName()) != 0) ++g;
    if (g == names.size() || std::find(source.begin(), source.end(), g) != source.end()) return false;
    source.push_back(g);
  }
  // The generators' collections of integers, numbers or symbols; no combination when one is empty
  // (before any is read into cells: a large collection beside an empty one costs nothing).
  std::vector<KivQelValue> values;
  std::vector<KivDiscreteDataCollectionI*> collections;
  for (std::size_t g = 0; g < names.size(); ++g) {
    values.push_back(evaluate(*sets[g], visibleCount_));
    KivDiscreteDataCollectionI* collection = collectionOf(values.back());
    if (collection == nullptr ||
        !(collection->isIntCollection() || collection->isNumCollection() || collection->isSymbolSet()))
      return false;
    collections.push_back(collection);
  }
  for (KivDiscreteDataCollectionI* collection : collections)
    if (collection->getSize() == 0) return true;
  // Their items as cells (no more of them than the rows they make, and a few).
  std::vector<std::vector<KivTupleCell>> items(names.size());
  for (std::size_t g = 0; g < names.size(); ++g) {
    items[g].reserve(static_cast<std::size_t>(collections[g]->getSize()));
    for (KivInt i = 0; i < collections[g]->getSize(); ++i) items[g].push_back(itemCell(collections[g], i));
  }
  // The combinations, the last generator turning fastest: for each combination of the others, a
  // run of rows that differ only in the last generator's field.
  const std::size_t last = names.size() - 1;
  const auto lastField = static_cast<std::size_t>(std::find(source.begin(), source.end(), last) - source.begin());
  RowBatch batch(set, width);
  std::vector<std::size_t> at(names.size(), 0);
  // The other fields and their cells at the current combination.
  std::vector<std::size_t> outerFields;
  for (std::size_t f = 0; f < source.size(); ++f)
    if (f != lastField) outerFields.push_back(f);
  std::vector<KivTupleCell> outer(outerFields.size());
  for (bool more = true; more;) {
    for (std::size_t k = 0; k < outer.size(); ++k) outer[k] = items[source[outerFields[k]]][at[source[outerFields[k]]]];
    for (const KivTupleCell& cell : items[last]) {
      KivTupleCell* row = batch.next();
      for (std::size_t k = 0; k < outer.size(); ++k) row[outerFields[k]] = outer[k];
      row[lastField] = cell;
    }
    std::size_t g = last;
    for (; g > 0 && ++at[g - 1] == items[g - 1].size(); --g) at[g - 1] = 0;
    more = g > 0;
  }
  batch.flush();
  return true;
}

KivMapI* KivQelLoader::makeLabelMap(const char* label, const std::vector<KivQelNode*>& qualifiers) {
  // A map over the index sets of the generators, when none depends on another.
  Dimensions dims;
  std::vector<const KivQelType*> setTypes;
  for (KivQelNode* qualifierList : qualifiers) {
    auto* list = dynamic_cast<KivQelCompositeNode*>(qualifierList);
    if (list == nullptr) return nullptr;
    for (KivInt k = 0; k < list->getChildCount(); ++k) {
      auto* qualifier = dynamic_cast<KivQelQualifierNode*>(list->child(k));
      if (qualifier == nullptr || !qualifier->isSimple()) return nullptr;
      const char* name = patternName(qualifier->getChild(0));
      // A tuple pattern's dimension is its tuple set; its items bind no set of a later generator.
      auto* pattern = dynamic_cast<KivQelCompositeNode*>(qualifier->getChild(0));
      auto* holder = pattern != nullptr && pattern->getChildCount() == 1
                         ? dynamic_cast<KivQelExpressionNode*>(pattern->child(0))
                         : nullptr;
      if (name == nullptr && holder != nullptr && dynamic_cast<KivQelTupleExpression*>(holder->getExpression()))
        name = "<>";
      auto* over = dynamic_cast<KivQelExpressionNode*>(qualifier->getChild(1));
      if (name == nullptr || over == nullptr || !independentOf(over->getExpression(), dims.names)) return nullptr;
      const KivQelValue set = evaluate(*over->getExpression(), visibleCount_);
      dims.indexers.push_back(collectionOf(set));
      dims.names.push_back(name);
      setTypes.push_back(set.getType());
    }
  }
  if (dims.indexers.empty()) return nullptr;
  const KivQelType* type = &KivQelTypeConstraint;
  for (auto it = setTypes.rbegin(); it != setTypes.rend(); ++it) {
    auto* array = new (env_) KivQelArrayType(env_, type, *it);
    ownedTypes_.push_back(array);
    type = array;
  }
  KivMapI* map = makeMap(label, dims, KivTagObject);
  KivQelValue value;
  value.setObject(map);
  value.setType(type);
  table_->defineLabel(label, value, true);
  return map;
}
