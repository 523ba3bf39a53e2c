// The initializers of the loader's declarations, of scalars, arrays and maps: a value evaluated on
// first use, a decision variable or an array of them over their domain, an array generated from
// its value, extension or comprehension, and the zero of a type for what has no value yet.
#include "kivqel/private/loader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "interval_variables.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array.h"
#include "kiv/collected_map.h"
#include "kiv/env.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "kiv/scope_guard.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/forall_label_callback.h"
#include "kivqel/private/function.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler.h"
#include "kivqel/refcount.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_initializers.h"

#include "interval_variables.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

// An initializer of the loader: the declaration's name, the node it evaluates and how many
// declarations it sees (those before it).
class LoaderInitializer : public KivQelInitializer {
public:
  LoaderInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* node,
                    const KivQelLocationI* location, std::ptrdiff_t visible)
      : KivQelInitializer(loader.getEnv(), type, location),
        loader_(loader),
        name_(name),
        node_(node),
        visible_(visible) {}
  ~LoaderInitializer() override;

protected:
  // The value with the declared type and location.
  void store(KivQelValue& out, const KivQelValue& value) {
    loader_.checkAbort();
    const KivQelType* type = out.getType();
    out = value;
    out.setType(type);
    KivQelInitializer::initialize(out);
  }

  KivQelLoader& loader_;
  const char* name_;
  KivQelNode* node_;
  std::ptrdiff_t visible_;
};
LoaderInitializer::~LoaderInitializer() = default;

// A declared element whose value is the declaration's expression, evaluated on first use.
class ValueInitializer : public LoaderInitializer {
public:
  // references: the "with" clause of a set of tuples, or null.
  ValueInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* valueNode,
                   std::ptrdiff_t visible, KivQelNode* references)
      : LoaderInitializer(loader, type, name, valueNode, valueNode->getLocation(), visible), references_(references) {}
  ~ValueInitializer() override;

  void initialize(KivQelValue& out) override {
    try {
      build(out);
    } catch (KivTupleCollection::DuplicatedException& e) {
      // The set being built is reported under the element's name; a set that has a name of its
      // own (an operand of the expression) keeps it.
      KivTupleCollectionI* collection = e.getCollection();
      if (name_ != nullptr && collection != nullptr &&
          (collection->getName() == nullptr || *collection->getName() == '\0'))
        collection->setName(name_);
      throw;
    }
  }

private:
  void build(KivQelValue& out) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node_);
    if (holder == nullptr) notSupported("no initializer", type_->getName());
    KivQelValue value = loader_.evaluate(*holder->getExpression(), visible_);
    // A set or range declared as another element gets its own copy: the two never share a change.
    // A set is copied into the order its declaration asks for.
    if ((type_->isSet() || type_->isRange()) && value.getKind() == KivQelValue::Object &&
        value.getObject() != nullptr && dynamic_cast<KivQelLocationExpression*>(holder->getExpression()) != nullptr)
      value = loader_.copyCollection(value, type_);
    // Data declared with an expression (a sum, a conditional over data, a set operation ...) is its
    // value.
    if (!type_->isDecisionVariable() && !type_->isDecisionExpression() &&
        (type_->isInt() || type_->isFloat() || type_->isBoolean() || type_->isString() || type_->isSet()))
      value = loader_.snapshot(value, type_);
    // A sorted or reversed set expression carries the declared order.
    if (auto* expression = type_->isSet() && value.getKind() == KivQelValue::Object && value.getObject() != nullptr
                               ? dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(value))
                               : nullptr;
        expression != nullptr && (type_->asSet()->getOrder() == 2 || type_->asSet()->getOrder() == 3))
      KivQelSetSortOrder(expression, loader_.sortKindOf(type_));
    if (type_->isSet() && KivQelLoader::isDataSet(value) &&
        getSortKind(loader_.collectionOf(value)) != loader_.sortKindOf(type_)) {
      // A new set of an expression in another order than declared ("sorted {int} s = {3, 1, 2}").
      value.setType(type_);
      value = loader_.copyCollection(value, type_);
    }
    if (type_->isInt() && !type_->isDecisionVariable() && value.getKind() == KivQelValue::Number) {
      // A fractional value for an integer is not truncated silently.
      KivNum n = value.getNum();
      if (n != std::trunc(n)) {
        KivQelMessageImpl message(KivQelKeyId::LOADER_FRACTION_TRUNCATED);
        message.addStringArgument(name_).addStringArgument(std::to_string(n));
        loader_.getErrorHandler()->reportWarning(message, location_);
      }
      value.setInt(static_cast<KivInt>(std::trunc(n)));
    } else if (type_->isFloat() && !type_->isDecisionVariable() && value.getKind() == KivQelValue::Integer) {
      value.setNum(static_cast<KivNum>(value.getInt()));
    }
    // A decision expression is an object of its own, named after its element.
    if (type_->isDecisionExpression() && !type_->isArray() && value.getKind() == KivQelValue::Object &&
        value.getObject() != nullptr)
      value = loader_.makeDecisionExpression(value, type_, name_);
    // The tuples of the set must name tuples of the sets the clause refers to.
    if (references_ != nullptr && value.getKind() == KivQelValue::Object && value.getObject() != nullptr) {
      value.setType(type_);
      value = loader_.referencingSet(value, references_);
    }
    store(out, value);
  }

  KivQelNode* references_;
};
ValueInitializer::~ValueInitializer() = default;

// The domain of a decision variable of the type: its bounds and its kind, narrowed by the
// declaration's range when there is one.
struct VariableDomain {
  KivNum lb;
  KivNum ub;
  KivInt kind;
};

VariableDomain domainOf(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* domain,
                        std::ptrdiff_t visible) {
  const KivQelDecisionVarType* dvar = type->asDecisionVariable();
  if (dvar == nullptr) notSupported("no dvar initializer", type->getName());
  const KivQelType* base = dvar->getBaseType();
  const KivNum inf = std::numeric_limits<KivNum>::infinity();
  VariableDomain out{-inf, inf, KivVarTypeFloat};
  if (base == &KivQelTypeFloatPlus || base == &KivQelTypeIntPlus) out.lb = 0;
  if (base == &KivQelTypeBoolean) {
    out.lb = 0;
    out.ub = 1;
    out.kind = KivVarTypeBool;
  } else if (dvar->getNormalizedBase() == &KivQelTypeInt) {
    // Integers without a declared range: every integer a number holds exactly.
    constexpr KivNum MaxExactInteger = 9007199254740991.0;
    out.kind = KivVarTypeInt;
    if (out.lb == -inf) out.lb = -MaxExactInteger;
    out.ub = MaxExactInteger;
  }
  if (domain != nullptr) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(domain);
    auto* range = holder != nullptr ? dynamic_cast<KivQelRangeExpression*>(holder->getExpression()) : nullptr;
    if (range != nullptr && range->hasUpperBound()) {
      out.lb = numberOf(loader.snapshot(loader.evaluate(*range->getFirstOperand(), visible), &KivQelTypeFloat));
      out.ub = numberOf(loader.snapshot(loader.evaluate(*range->getSecondOperand(), visible), &KivQelTypeFloat));
    } else {
      // A range of data given by an element or an expression: its bounds.
      const KivQelValue value = holder != nullptr ? loader.evaluate(*holder->getExpression(), visible) : KivQelValue();
      const KivQelType* valueType = value.getType();
      if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr || valueType == nullptr ||
          !valueType->isRange())
        notSupported("unsupported domain", name);
      if (KivNumRangeI* numbers = numRangeOf(value)) {
        out.lb = numbers->getLB();
        out.ub = numbers->getUB();
      } else {
        auto* integers = static_cast<KivIntRangeI*>(value.getObject());
        out.lb = static_cast<KivNum>(integers->getLB());
        out.ub = static_cast<KivNum>(integers->getUB());
      }
    }
    // The declared range never widens the type's own: "int+" and "float+" start at 0, a boolean
    // stays within 0..1.
    if (base == &KivQelTypeFloatPlus || base == &KivQelTypeIntPlus || base == &KivQelTypeBoolean)
      out.lb = std::max(out.lb, 0.0);
    if (base == &KivQelTypeBoolean) out.ub = std::min(out.ub, 1.0);
  }
  return out;
}

// A sequence variable over the intervals of the declaration's array, with the types of its "types"
// array when there is one (null: none).
KivIntervalSequenceVarI* makeSequence(KivQelLoader& loader, KivQelNode* intervals, KivQelNode* types,
                                      std::ptrdiff_t visible, const char* name, const char* element) {
  auto* array = dynamic_cast<KivQelExpressionNode*>(intervals);
  if (array == nullptr) notSupported("sequence without intervals", element);
  auto* typesHolder = dynamic_cast<KivQelExpressionNode*>(types);
  const KivQelValue typeValues =
      typesHolder != nullptr ? loader.evaluate(*typesHolder->getExpression(), visible) : KivQelValue();
  return KivQelMakeSequenceVariable(loader, loader.evaluate(*array->getExpression(), visible), typeValues, name);
}

// A scalar decision variable over its type's domain, narrowed by the declaration's range.
class DecisionVariableInitializer : public LoaderInitializer {
public:
  // names: whether the variable is named after its element (the setting "names").
  DecisionVariableInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* domain,
                              const KivQelLocationI* location, std::ptrdiff_t visible, bool names, KivQelNode* types)
      : LoaderInitializer(loader, type, name, domain, location, visible), names_(names), types_(types) {}
  ~DecisionVariableInitializer() override;

  void initialize(KivQelValue& out) override {
    KivQelValue value;
    if (type_->isInterval()) {
      value.setObject(KivQelMakeIntervalVariable(loader_, node_, visible_, names_ ? name_ : nullptr));
      store(out, value);
      return;
    }
    if (type_->isSequence()) {
      value.setObject(makeSequence(loader_, node_, types_, visible_, names_ ? name_ : nullptr, name_));
      store(out, value);
      return;
    }
    const VariableDomain domain = domainOf(loader_, type_, name_, node_, visible_);
    KivEnvI* env = loader_.getFactory().getEnv();
    auto* variable = new (env) KivNumVarI(env, domain.lb, domain.ub, domain.kind, names_ ? name_ : nullptr);
    loader_.getFactory().trackVariable(variable);
    value.setObject(variable);
    store(out, value);
  }

private:
  bool names_;
  KivQelNode* types_;
};
DecisionVariableInitializer::~DecisionVariableInitializer() = default;

// An array of decision variables: one variable per cell over the index sets of the dimensions, all
// with the one domain of the declaration; with the setting "names" on each is named after its keys
// (after its positions in a big map).
class DecisionVariableArrayInitializer : public LoaderInitializer {
public:
  DecisionVariableArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                   KivQelNode* dimensions, KivQelNode* domain, const KivQelLocationI* location,
                                   std::ptrdiff_t visible, bool names, KivQelNode* types)
      : LoaderInitializer(loader, type, name, dimensions, location, visible),
        domainNode_(domain),
        names_(names),
        types_(types) {}
  ~DecisionVariableArrayInitializer() override;

  void initialize(KivQelValue& out) override {
    item_ = type_->asArray()->getInnermostItemType();
    dims_ = loader_.evaluateDimensions(name_, node_, visible_);
    // A domain over the names of the dimensions is the domain of each cell, at its keys.
    for (const char* bound : dims_.names) byCell_ = byCell_ || (bound != nullptr && domainNode_ != nullptr);
    // (Decision variables are integer expressions to the map's tags.)
    std::int32_t tag = KivTagIntExpr;
    if (item_->isInterval()) {
      // Every cell is a new interval with the properties evaluated at its keys.
      tag = KivTagIntervalVar | KivTagObject;
    } else if (item_->isSequence()) {
      // Every cell is a new sequence over the intervals (and types) evaluated at its keys.
      tag = KivTagIntervalSequence | KivTagObject;
    } else if (!byCell_) {
      domain_ = domainOf(loader_, item_, name_, domainNode_, visible_);
      // The tag of the items is the tag of a variable; the probe becomes the first cell.
      probe_ = make();
      tag = KivQelObject(static_cast<KivExtractableI*>(probe_)).getTag();
    }
    KivMapI* map = loader_.makeMap(name_, dims_, tag);
    // The records of the factory take the cells' variables in one growth.
    if (tag != (KivTagIntervalVar | KivTagObject) && tag != (KivTagIntervalSequence | KivTagObject))
      loader_.getFactory().reserveVariables(static_cast<std::size_t>(std::max<KivInt>(map->getTotalSize(), 0)));
    total_ = map->getTotalSize();
    fill(map, 0);
    KivQelValue value;
    value.setObject(map);
    store(out, value);
  }

private:
  KivNumVarI* make() {
    KivEnvI* env = loader_.getFactory().getEnv();
    // The cells share the environment's domain record of their bounds (none for a plain float+,
    // which is what a float variable without record is).
    if (shared_ == nullptr && !sharedKnown_) {
      shared_ = domain_.kind == KivVarTypeFloat
                    ? env->getNumDomain(domain_.lb, domain_.ub)
                    : env->getIntDomain(static_cast<KivInt>(domain_.lb), static_cast<KivInt>(domain_.ub));
      sharedKnown_ = true;
    }
    auto* variable = shared_ != nullptr || domain_.kind == KivVarTypeFloat
                         ? new (env) KivNumVarI(env, shared_, nullptr)
                         : new (env) KivNumVarI(env, domain_.lb, domain_.ub, domain_.kind, nullptr);
    loader_.getFactory().trackVariable(variable);
    return variable;
  }
  // The generated name of the current cell (keys_ and positions_ hold its keys).
  const char* cellName() {
    return loader_.getElementTable()->makeCellName(name_, total_, keys_.data(), positions_.data(),
                                                   static_cast<KivInt>(keys_.size()));
  }
  // Fills the cells of one level (0 for the first dimension); the keys and positions of the cell
  // are gathered only when cells are named.
  void fill(KivMapI* map, std::size_t level) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
    const bool nested = map->getLevelTag() == KivTagMap;
    const bool intervals = item_->isInterval();
    const bool sequences = item_->isSequence();
    KivArrayI* items = map->getItems();
    KivInt itemCount = items != nullptr ? items->getSize() : 0;
    bool inPlace = false;
    // Most arrays: a last level of unnamed cells of the one domain.
    if (!nested && !intervals && !sequences && !byCell_ && !names_) {
      for (KivInt position = 0, size = map->getSize(); position < size;) {
        // Once the cells are written in place, the variables of the cells that follow are made
        // in batches (the same objects and identities as one by one).
        if (inPlace && probe_ == nullptr && sharedKnown_ && (shared_ != nullptr || domain_.kind == KivVarTypeFloat)) {
          position = fillBatch(items, position, std::min(size, itemCount));
          if (position >= size) break;
        }
        KivNumVarI* variable = nextVariable();
        storeCell(map, position, variable, items, itemCount, inPlace);
        ++position;
      }
      return;
    }
    for (KivInt position = 0, size = map->getSize(); position < size; ++position) {
      // The keys of the cell only name it.
      if (names_) {
        keys_.emplace_back(loader_.itemAt(indexer, position));
        positions_.push_back(position);
      }
      KivQelLoader::KeyBinding key(
          loader_, byCell_ ? dims_.names[level] : nullptr,
          byCell_ ? loader_.valueOfItem(loader_.itemAt(indexer, position), dims_.keyTypes[level]) : KivQelValue());
      if (nested) {
        fill(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), level + 1);
      } else {
        if (intervals) {
          KivIntervalVarI* interval =
              KivQelMakeIntervalVariable(loader_, domainNode_, visible_, names_ ? cellName() : nullptr);
          map->setAt(position, KivQelObject(KivTagIntervalVar | KivTagObject, reinterpret_cast<KivInt>(interval)));
          popKey();
          continue;
        }
        if (sequences) {
          KivIntervalSequenceVarI* sequence =
              makeSequence(loader_, domainNode_, types_, visible_, names_ ? cellName() : nullptr, name_);
          map->setAt(position, KivQelObject(KivTagIntervalSequence | KivTagObject, reinterpret_cast<KivInt>(sequence)));
          popKey();
          continue;
        }
        if (byCell_) {
          domain_ = domainOf(loader_, item_, name_, domainNode_, visible_);
          shared_ = nullptr;
          sharedKnown_ = false;
        }
        KivNumVarI* variable = nextVariable();
        if (names_) variable->storeName(cellName());
        storeCell(map, position, variable, items, itemCount, inPlace);
      }
      popKey();
    }
  }
  // Makes the variables of the cells from `position` to `end` (written in place into the level's
  // items) in batches over the shared record; returns `end`.
  KivInt fillBatch(KivArrayI* items, KivInt position, KivInt end) {
    KivQelMadrigoFactory& factory = loader_.getFactory();
    KivEnvI* env = factory.getEnv();
    constexpr KivInt Batch = 64;
    KivNumVarI* made[Batch];
    while (position < end) {
      const KivInt count = std::min(Batch, end - position);
      {
        // The variables made before a failure are recorded all the same.
        KivOnUnwind keep([&] {
          for (KivInt k = 0; k < count && made[k] != nullptr; ++k) factory.trackVariable(made[k]);
        });
        KivNumVarI::MakeShared(env, shared_, made, count);
      }
      for (KivInt k = 0; k < count; ++k) {
        factory.trackVariable(made[k]);
        items->get<KivInt>(position + k) = reinterpret_cast<KivInt>(static_cast<KivExtractableI*>(made[k]));
      }
      position += count;
    }
    return end;
  }
  // The variable of the next cell: the one made to find the cells' tag, else a new one.
  KivNumVarI* nextVariable() { return probe_ != nullptr ? std::exchange(probe_, nullptr) : make(); }
  // Stores the variable of the cell at the position of a last level; items, itemCount and inPlace
  // follow the level's items from one cell to the next.
  void storeCell(KivMapI* map, KivInt position, KivNumVarI* variable, KivArrayI*& items, KivInt& itemCount,
                 bool& inPlace) {
    // Every cell is a KivNumVarI: its tag is the class's, found once.
    auto* object = static_cast<KivExtractableI*>(variable);
    if (cellTag_ == KivTagNone) cellTag_ = KivQelObject::getTagOf(object);
    const auto word = reinterpret_cast<KivInt>(object);
    if (inPlace && position < itemCount) {
      items->get<KivInt>(position) = word;
      return;
    }
    map->setAt(position, KivQelObject(cellTag_, word));
    // A level of the cells' own tag keeps the word as it is and counts nothing for a variable: once
    // a store passed its checks, the level's other cells are written in place (into the items as
    // the store left them).
    items = map->getItemsToWrite();
    itemCount = items != nullptr ? items->getSize() : 0;
    inPlace = map->getLevelTag() == cellTag_ && items != nullptr;
  }
  void popKey() {
    if (!names_) return;
    keys_.pop_back();
    positions_.pop_back();
  }

  KivQelNode* domainNode_;
  bool names_;
  KivQelNode* types_;
  const KivQelType* item_ = nullptr;
  KivQelLoader::Dimensions dims_;
  bool byCell_ = false;
  VariableDomain domain_{};
  KivNumVarI* probe_ = nullptr;
  KivVarDomainI* shared_ = nullptr;
  // Whether shared_ holds the record of the current bounds (null being the plain float+).
  bool sharedKnown_ = false;
  std::int32_t cellTag_ = KivTagNone;
  KivInt total_ = 0;
  std::vector<KivQelObject> keys_;
  std::vector<KivInt> positions_;
};
DecisionVariableArrayInitializer::~DecisionVariableArrayInitializer() = default;

// A state function, with the transition times of its "with" clause when it has one (null: none).
class StateFunctionInitializer : public LoaderInitializer {
public:
  using LoaderInitializer::LoaderInitializer;
  ~StateFunctionInitializer() override;

  void initialize(KivQelValue& out) override {
    KivQelValue value;
    value.setObject(loader_.makeZeroFunction(type_, name_, node_, visible_));
    store(out, value);
  }
};
StateFunctionInitializer::~StateFunctionInitializer() = default;

// An array of scheduling functions declared without value: a new function per cell, named after
// its keys (after its positions in a big map); a state function's "with" clause is evaluated for
// each cell, with the names of the dimensions bound to the cell's keys.
class FunctionArrayInitializer : public LoaderInitializer {
public:
  // transitions: the "with" clause of an array of state functions, or null.
  FunctionArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* dimensions,
                           KivQelNode* transitions, const KivQelLocationI* location, std::ptrdiff_t visible)
      : LoaderInitializer(loader, type, name, dimensions, location, visible), transitions_(transitions) {}
  ~FunctionArrayInitializer() override;

  void initialize(KivQelValue& out) override {
    item_ = type_->asArray()->getInnermostItemType();
    tag_ = KivQelLoader::functionItemTag(item_);
    dims_ = loader_.evaluateDimensions(name_, node_, visible_);
    KivMapI* map = loader_.makeMap(name_, dims_, tag_);
    total_ = map->getTotalSize();
    fill(map, 0);
    KivQelValue value;
    value.setObject(map);
    store(out, value);
  }

private:
  void fill(KivMapI* map, std::size_t level) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
    const bool nested = map->getLevelTag() == KivTagMap;
    for (KivInt position = 0, size = map->getSize(); position < size; ++position) {
      const KivObjectBase key = loader_.itemAt(indexer, position);
      keys_.emplace_back(key);
      positions_.push_back(position);
      KivAtScopeExit pop([this] {
        keys_.pop_back();
        positions_.pop_back();
      });
      KivQelLoader::KeyBinding binding(loader_, dims_.names[level], loader_.valueOfItem(key, dims_.keyTypes[level]));
      if (nested) {
        fill(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), level + 1);
        continue;
      }
      loader_.checkAbort();
      const char* cell = loader_.getElementTable()->makeCellName(name_, total_, keys_.data(), positions_.data(),
                                                                 static_cast<KivInt>(keys_.size()));
      KivExtractableI* function = loader_.makeZeroFunction(item_, cell, transitions_, visible_);
      map->setAt(position, KivQelObject(tag_, reinterpret_cast<KivInt>(function)));
    }
  }

  KivQelNode* transitions_;
  const KivQelType* item_ = nullptr;
  std::int32_t tag_ = 0;
  KivQelLoader::Dimensions dims_;
  KivInt total_ = 0;
  std::vector<KivQelObject> keys_;
  std::vector<KivInt> positions_;
};
FunctionArrayInitializer::~FunctionArrayInitializer() = default;

// An array of generated values, decision expressions or extension items, or of zeros.
class GeneratedArrayInitializer : public LoaderInitializer {
public:
  GeneratedArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* dimensions,
                            KivQelNode* value, const KivQelLocationI* location, std::ptrdiff_t visible,
                            KivQelNode* references)
      : LoaderInitializer(loader, type, name, dimensions, location, visible), value_(value), references_(references) {}
  ~GeneratedArrayInitializer() override;

  void initialize(KivQelValue& out) override {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(value_);
    KivQelExpression* expression = holder != nullptr ? holder->getExpression() : nullptr;
    KivQelValue value;
    // An indexed decision expression whose value is no array is one expression over its indexes.
    const bool decisionExpressions = type_->asArray()->getInnermostItemType()->isDecisionExpression();
    if (decisionExpressions && expression != nullptr &&
        (expression->findType() == nullptr || !expression->findType()->isArray())) {
      value.setObject(loader_.buildDecisionExprArray(name_, type_, node_, *expression, visible_));
    } else {
      // A post-processing array reads the last solution: its cells over decision variables are
      // their values in it.
      KivQelSolutionGetterI* getter = solutionGetter();
      std::optional<KivQelSolutionBridgeUse> bridge;
      if (getter != nullptr) bridge.emplace(getter);
      const bool reading = loader_.isReadingSolution();
      KivAtScopeExit restore([this, reading] { loader_.setReadingSolution(reading); });
      loader_.setReadingSolution(reading || getter != nullptr);
      value.setObject(loader_.buildArray(name_, type_, node_, expression, visible_,
                                         value_ != nullptr ? value_->getLocation() : nullptr, references_));
    }
    store(out, value);
  }

private:
  // The solution getter of the model when the array is computed in post-processing and the model
  // has a solution; null otherwise.
  KivQelSolutionGetterI* solutionGetter() const {
    KivQelModelI* model = isPostProcessing() ? loader_.getScriptingModel() : nullptr;
    KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
    return getter != nullptr && getter->hasSolution() ? getter : nullptr;
  }

  KivQelNode* value_;
  // The "with" clause of an array of tuples, or null.
  KivQelNode* references_;
};
GeneratedArrayInitializer::~GeneratedArrayInitializer() = default;

// An element whose value comes from outside (a data source or a script): zero until then.
// An element declared without value: the zero of its type. With a loader, also texts, ranges,
// constraints, sets and tuples.
class ZeroInitializer : public KivQelInitializer {
public:
  using KivQelInitializer::KivQelInitializer;
  // references: the "with" clause of a set of tuples, or null.
  ZeroInitializer(KivEnvI* env, const KivQelType* type, const KivQelLocationI* location, KivQelLoader& loader,
                  const char* name, KivQelNode* references = nullptr)
      : KivQelInitializer(env, type, location), loader_(&loader), name_(name), references_(references) {}
  ~ZeroInitializer() override;
  void initialize(KivQelValue& out) override {
    if (type_->isFloat() && !type_->isRange()) {
      out.setNum(0);
    } else if (type_->isInt() || type_->isBoolean()) {
      out.setInt(0);
    } else if (loader_ == nullptr) {
      notSupported("no zero initializer", type_->getName());
    } else if (type_->isString()) {
      out.setText(env_->makeSymbol("")->getName());
    } else if (type_->isRange()) {
      // The empty range 0..-1.
      out.setObject(loader_->own(new (env_) KivIntRangeI(env_, 0, -1)));
    } else if (type_->isConstraint()) {
      // No constraint until one is assigned.
      out.setObject(nullptr);
    } else if (type_->isSet()) {
      out.setObject(loader_->makeSet(type_));
      out.setType(type_);
      loader_->collectionOf(out)->setName(name_);
      if (references_ != nullptr) loader_->applyReferences(out, references_);
    } else if (type_->isTuple()) {
      out = loader_->makeZeroTuple(type_->asTuple());
    } else {
      // A cumul, piecewise or step function ("no zero initializer" for any other type).
      out.setObject(loader_->makeZeroFunction(type_, name_, nullptr, -1));
    }
    if (loader_ != nullptr) loader_->checkAbort();
    KivQelInitializer::initialize(out);
  }

private:
  KivQelLoader* loader_ = nullptr;
  const char* name_ = nullptr;
  KivQelNode* references_ = nullptr;
};
ZeroInitializer::~ZeroInitializer() = default;

}  // namespace

KivQelInitializer* KivQelMakeValueInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                              KivQelNode* valueNode, std::ptrdiff_t visible, KivQelNode* references) {
  return new (loader.getEnv()) ValueInitializer(loader, type, name, valueNode, visible, references);
}

KivQelInitializer* KivQelMakeDecisionVariableInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                         KivQelNode* domain, const KivQelLocationI* location,
                                                         std::ptrdiff_t visible, bool names, KivQelNode* types) {
  return new (loader.getEnv()) DecisionVariableInitializer(loader, type, name, domain, location, visible, names, types);
}

KivQelInitializer* KivQelMakeDecisionVariableArrayInitializer(KivQelLoader& loader, const KivQelType* type,
                                                              const char* name, KivQelNode* dimensions,
                                                              KivQelNode* domain, const KivQelLocationI* location,
                                                              std::ptrdiff_t visible, bool names, KivQelNode* types) {
  return new (loader.getEnv())
      DecisionVariableArrayInitializer(loader, type, name, dimensions, domain, location, visible, names, types);
}

KivQelInitializer* KivQelMakeGeneratedArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                       KivQelNode* dimensions, KivQelNode* value,
                                                       const KivQelLocationI* location, std::ptrdiff_t visible,
                                                       KivQelNode* references) {
  return new (loader.getEnv())
      GeneratedArrayInitializer(loader, type, name, dimensions, value, location, visible, references);
}

KivQelInitializer* KivQelMakeExternalInitializer(KivEnvI* env, const KivQelType* type,
                                                 const KivQelLocationI* location) {
  return new (env) ZeroInitializer(env, type, location);
}

KivQelInitializer* KivQelMakeStateFunctionInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                      KivQelNode* transitions, const KivQelLocationI* location,
                                                      std::ptrdiff_t visible) {
  return new (loader.getEnv()) StateFunctionInitializer(loader, type, name, transitions, location, visible);
}

KivQelInitializer* KivQelMakeFunctionArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                                      KivQelNode* dimensions, KivQelNode* transitions,
                                                      const KivQelLocationI* location, std::ptrdiff_t visible) {
  return new (loader.getEnv()) FunctionArrayInitializer(loader, type, name, dimensions, transitions, location, visible);
}

KivQelInitializer* KivQelMakeZeroInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                             const KivQelLocationI* location, KivQelNode* references) {
  return new (loader.getEnv()) ZeroInitializer(loader.getEnv(), type, location, loader, name, references);
}
