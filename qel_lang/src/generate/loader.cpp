#include "kivqel/private/loader.h"

#include "kivqel/script/scripting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map.h"
#include "kiv/collection_handles.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/scope_guard.h"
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
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/bounded_arithmetic.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/forall_label_callback.h"
#include "kivqel/private/function.h"
#include "kivqel/private/generation_data_store.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/loader_exceptions.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler.h"
#include "kivqel/profiler_section.h"
#include "kivqel/refcount.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"

namespace {

[[noreturn]] void notSupported(const char* what, const char* detail) {
  KivQelExceptionImpl error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument(what).addStringArgument(detail).addStringArgument("src/loader").addStringArgument("0");
  throw error;
}

// "range float", however the type checker spelled it.
bool isFloatRange(const KivQelType* type) {
  const auto* range = dynamic_cast<const KivQelRangeType*>(type);
  return range != nullptr && range->getBaseType() != nullptr && range->getBaseType()->isFloat();
}

// The range of numbers a value holds, or null.
KivNumRangeI* numRangeOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<KivNumRangeI*>(static_cast<KivRtti*>(value.getObject()));
}

KivNum numberOf(const KivQelValue& value) {
  return value.getKind() == KivQelValue::Integer ? static_cast<KivNum>(value.getInt()) : value.getNum();
}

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
      // The set being built is reported under the element's name.
      if (name_ != nullptr && e.getCollection() != nullptr) e.getCollection()->setName(name_);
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

// A scalar decision variable over its type's domain, narrowed by the declaration's range.
class DecisionVariableInitializer : public LoaderInitializer {
public:
  DecisionVariableInitializer(KivQelLoader& loader, const KivQelType* type, const char* name, KivQelNode* domain,
                              const KivQelLocationI* location, std::ptrdiff_t visible)
      : LoaderInitializer(loader, type, name, domain, location, visible) {}
  ~DecisionVariableInitializer() override;

  void initialize(KivQelValue& out) override {
    const VariableDomain domain = domainOf(loader_, type_, name_, node_, visible_);
    KivEnvI* env = loader_.getFactory().getEnv();
    auto* variable = new (env) KivNumVarI(env, domain.lb, domain.ub, domain.kind, name_);
    loader_.getFactory().trackVariable(variable);
    KivQelValue value;
    value.setObject(variable);
    store(out, value);
  }
};
DecisionVariableInitializer::~DecisionVariableInitializer() = default;

// The dimension expressions of an array declaration (null for a scalar).
KivQelCompositeNode* dimensionsOf(KivQelLocalVarNode& node) {
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
  if (declarator->getChildCount() < 2) return nullptr;
  return dynamic_cast<KivQelCompositeNode*>(declarator->getChild(1));
}

// The "with" clause of a declaration, null without one.
KivQelNode* referencesOf(KivQelLocalVarNode& node) {
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
  return declarator->getChildCount() > 2 ? declarator->getChild(2) : nullptr;
}

// An array of decision variables: one variable per cell over the index sets of the dimensions, all
// with the one domain of the declaration; each is named after its keys.
class DecisionVariableArrayInitializer : public LoaderInitializer {
public:
  DecisionVariableArrayInitializer(KivQelLoader& loader, const KivQelType* type, const char* name,
                                   KivQelNode* dimensions, KivQelNode* domain, const KivQelLocationI* location,
                                   std::ptrdiff_t visible)
      : LoaderInitializer(loader, type, name, dimensions, location, visible), domainNode_(domain) {}
  ~DecisionVariableArrayInitializer() override;

  void initialize(KivQelValue& out) override {
    item_ = type_->asArray()->getInnermostItemType();
    dims_ = loader_.evaluateDimensions(name_, node_, visible_);
    // A domain over the names of the dimensions is the domain of each cell, at its keys.
    for (const char* bound : dims_.names) byCell_ = byCell_ || (bound != nullptr && domainNode_ != nullptr);
    // (Decision variables are integer expressions to the map's tags.)
    std::int32_t tag = KivTagIntExpr;
    if (!byCell_) {
      domain_ = domainOf(loader_, item_, name_, domainNode_, visible_);
      // The tag of the items is the tag of a variable; the probe becomes the first cell.
      probe_ = make();
      tag = KivQelObject(static_cast<KivExtractableI*>(probe_)).getTag();
    }
    KivMapI* map = loader_.makeMap(name_, dims_, tag);
    std::vector<KivQelValue> keys;
    fill(map, keys);
    KivQelValue value;
    value.setObject(map);
    store(out, value);
  }

private:
  KivNumVarI* make() {
    KivEnvI* env = loader_.getFactory().getEnv();
    // The cells share the environment's domain record of their bounds (none for a plain float+).
    if (shared_ == nullptr) {
      shared_ = domain_.kind == KivVarTypeFloat
                    ? env->getNumDomain(domain_.lb, domain_.ub)
                    : env->getIntDomain(static_cast<KivInt>(domain_.lb), static_cast<KivInt>(domain_.ub));
    }
    auto* variable = shared_ != nullptr ? new (env) KivNumVarI(env, shared_, name_)
                                        : new (env) KivNumVarI(env, domain_.lb, domain_.ub, domain_.kind, name_);
    loader_.getFactory().trackVariable(variable);
    return variable;
  }
  void fill(KivMapI* map, std::vector<KivQelValue>& keys) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
    const bool nested = map->getLevelTag() == KivTagMap;
    const std::size_t level = keys.size();
    for (KivInt position = 0; position < map->getSize(); ++position) {
      keys.push_back(loader_.valueOfItem(loader_.itemAt(indexer, position), nullptr));
      KivQelLoader::KeyBinding key(
          loader_, byCell_ ? dims_.names[level] : nullptr,
          byCell_ ? loader_.valueOfItem(loader_.itemAt(indexer, position), dims_.keyTypes[level]) : KivQelValue());
      if (nested) {
        fill(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), keys);
      } else {
        if (byCell_) {
          domain_ = domainOf(loader_, item_, name_, domainNode_, visible_);
          shared_ = nullptr;
        }
        KivNumVarI* variable = probe_ != nullptr ? probe_ : make();
        probe_ = nullptr;
        variable->setName(loader_.keyedName(name_, keys));
        map->setAt(position, KivQelObject(static_cast<KivExtractableI*>(variable)));
      }
      keys.pop_back();
    }
  }

  KivQelNode* domainNode_;
  const KivQelType* item_ = nullptr;
  KivQelLoader::Dimensions dims_;
  bool byCell_ = false;
  VariableDomain domain_{};
  KivNumVarI* probe_ = nullptr;
  KivVarDomainI* shared_ = nullptr;
};
DecisionVariableArrayInitializer::~DecisionVariableArrayInitializer() = default;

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
      value.setObject(loader_.buildArray(name_, type_, node_, expression, visible_,
                                         value_ != nullptr ? value_->getLocation() : nullptr, references_));
    }
    store(out, value);
  }

private:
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
      notSupported("no zero initializer", type_->getName());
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

// A constraint of the model: failures are reported at the constraint and the walk goes on.
class ConstraintAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  ConstraintAction(KivEnvI* env, KivQelLoader& loader, KivQelConstraintNode& node)
      : TryCatchAction(env), loader_(loader), node_(node) {}
  ~ConstraintAction() override;
  void execute() override { loader_.generateConstraint(node_); }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    // The constraint by its name (its label); an unlabelled one goes without.
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node_.getChild(0));
    const char* name = holder != nullptr ? ConstraintNameFinder::find(*holder->getExpression()) : nullptr;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_101_LOADER_CONSTRAINT_FAIL);
    message.addStringArgument(name != nullptr ? std::string(" ") + name : std::string());
    handler->reportError(message, node_.getLocation());
  }
  const KivQelLocationI* getLocation() const override { return node_.getLocation(); }

private:
  KivQelLoader& loader_;
  KivQelConstraintNode& node_;
};
ConstraintAction::~ConstraintAction() = default;

// One assert run under the error handler: GENERATE_100 at the assert when it does not hold or its
// evaluation failed (the failure itself reported first).
class AssertAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  AssertAction(KivEnvI* env, KivQelLoader& loader, KivQelAssertNode& node)
      : TryCatchAction(env), loader_(loader), node_(node) {}
  ~AssertAction() override;
  void execute() override { passed_ = loader_.holds(node_); }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0 && passed_) return;
    handler->reportError(KivQelKeyId::GENERATE_100_LOADER_ASSERT_FAIL, node_.getLocation());
  }
  const KivQelLocationI* getLocation() const override { return node_.getLocation(); }

private:
  KivQelLoader& loader_;
  KivQelAssertNode& node_;
  bool passed_ = false;
};
AssertAction::~AssertAction() = default;

bool isForall(KivQelExpression* expression) {
  auto* aggregate = dynamic_cast<KivQelAggregateExpression*>(expression);
  return aggregate != nullptr && aggregate->getOperator() == &KivQelOpForall;
}

// Folds an operator over two data values; false when the operator is not one of data.
bool foldData(const KivQelOperator* op, const KivQelValue& a, const KivQelValue& b, KivQelValue& out) {
  if (a.getKind() == KivQelValue::Text && b.getKind() == KivQelValue::Text &&
      (op == &KivQelOpEq || op == &KivQelOpNe)) {
    const bool equal = std::strcmp(a.getText(), b.getText()) == 0;
    out = KivQelValue();
    out.setInt((op == &KivQelOpEq) == equal ? 1 : 0);
    return true;
  }
  if (a.getKind() > KivQelValue::Number || b.getKind() > KivQelValue::Number) return false;
  const bool ints = a.getKind() == KivQelValue::Integer && b.getKind() == KivQelValue::Integer;
  const KivNum x = numberOf(a);
  const KivNum y = numberOf(b);
  out = KivQelValue();
  // Integers compare as integers (exactly, whatever their size).
  const KivInt i = ints ? a.getInt() : 0, j = ints ? b.getInt() : 0;
  auto truth = [&](bool exact, bool approximate) { out.setInt((ints ? exact : approximate) ? 1 : 0); };
  // Integers through the evaluator's checked arithmetic, so that an overflow is the evaluator's.
  auto number = [&](KivInt (*checked)(KivInt, KivInt), KivNum n) {
    if (ints) {
      out.setInt(checked(a.getInt(), b.getInt()));
    } else {
      out.setNum(n);
    }
  };
  if (op == &KivQelOpPlus) {
    number(KivBoundedAdd, x + y);
  } else if (op == &KivQelOpMinus) {
    number(KivBoundedSub, x - y);
  } else if (op == &KivQelOpTimes) {
    number(KivBoundedMul, x * y);
  } else if (op == &KivQelOpDivide) {
    out.setNum(x / y);
  } else if (op == &KivQelOpLe) {
    truth(i <= j, x <= y);
  } else if (op == &KivQelOpLt) {
    truth(i < j, x < y);
  } else if (op == &KivQelOpGe) {
    truth(i >= j, x >= y);
  } else if (op == &KivQelOpGt) {
    truth(i > j, x > y);
  } else if (op == &KivQelOpEq) {
    truth(i == j, x == y);
  } else if (op == &KivQelOpNe) {
    truth(i != j, x != y);
  } else {
    return false;
  }
  return true;
}

}  // namespace

const char* KivQelLoader::patternName(KivQelNode* node) {
  auto* pattern = dynamic_cast<KivQelCompositeNode*>(node);
  if (pattern == nullptr || pattern->getChildCount() != 1) return nullptr;
  if (auto* id = dynamic_cast<KivQelIdNode*>(pattern->child(0))) return id->getName();
  auto* holder = dynamic_cast<KivQelExpressionNode*>(pattern->child(0));
  if (holder != nullptr && dynamic_cast<KivQelLocationExpression*>(holder->getExpression()) != nullptr)
    return holder->getExpression()->getName();
  return nullptr;
}

KivQelLoader::KivQelLoader(KivEnvI* engineEnv, KivEnvI* modelEnv, KivQelElementTable* table,
                           KivQelErrorHandlerI* handler, KivQelSettingsI* settings, KivModelI* generatedModel)
    : env_(modelEnv),
      table_(table),
      handler_(handler),
      settings_(settings),
      generatedModel_(generatedModel),
      factory_(engineEnv, modelEnv, settings) {
  // What the factory's builders make ends with the loader.
  factory_.setAdopter([this](KivRttiEnvObjectI* object) { own(object); });
  if (settings_ != nullptr) factory_.setNaming(settings_->getBigMapThreshold(), settings_->getNames());
  attachLocations_ = settings_ != nullptr && settings_->getLocations();
  // Modelling objects print as model text (the expander names its instances with it).
  KivMyQelDisplayI::Install(engineEnv);
  // Overflows met while evaluating aggregates on the engine environment are reported as warnings.
  KivQelErrorHandlerI* reporter = settings_ != nullptr ? settings_->getErrorHandler() : handler_;
  if (reporter != nullptr) reporter->attachEnvironment(engineEnv);
}

KivQelLoader::~KivQelLoader() {
  // The last made first: maps go before the sets that index them. A counted collection loses the
  // loader's reference and ends with its last holder.
  const bool counting = env_->getSlot(KivEnvSlotRefCountManager) != nullptr;
  // Without counts, the sets in the set fields of tuples end with the tuples' collection.
  std::set<const void*> heldByTuples;
  for (KivRttiEnvObjectI* object : owned_) {
    auto* tuples = counting ? nullptr : dynamic_cast<KivTupleCollectionI*>(object);
    const KivIntArray* columns = tuples != nullptr ? &tuples->getSchema()->getCollectionColumns() : nullptr;
    if (columns == nullptr || columns->isEmpty()) continue;
    for (KivInt position = 0; position < tuples->getSize(); ++position) {
      KivOwned<KivTupleCellArrayI> cells(tuples->getTupleCells(tuples->getRowOfIndex(position)));
      for (KivInt k = 0; k < columns->getSize(); ++k) heldByTuples.insert((*cells)[(*columns)[k]].getObject());
    }
  }
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
    if (heldByTuples.count(static_cast<KivRtti*>(*it)) != 0) continue;
    // A key access into a map leaves the map it reads, also while the environment ends.
    if (auto* access = dynamic_cast<KivQelMapHelper::AccessI*>(*it)) access->getMap()->detach(access);
    if (counting && (*it)->isDataCollection()) {
      KivQelReleaseCollectionRef(*it);
    } else {
      delete *it;
    }
  }
  // The schemas shared by the tuple types lose the loader's reference.
  if (counting)
    for (auto& entry : schemas_) KivQelReleaseCollectionRef(entry.second);
  for (KivQelType* type : ownedTypes_) delete type;
}

void KivQelLoader::count(KivRttiEnvObjectI* object) {
  if (env_->getSlot(KivEnvSlotRefCountManager) == nullptr || !object->isDataCollection()) return;
  KivQelAddRefOrRegister(object);
  // A map keeps the sets that index it.
  if (auto* map = dynamic_cast<KivAbstractMapI*>(object)) {
    for (KivInt d = 0; d < map->getNbDim(); ++d) KivQelHoldOrRegister(map, map->getIndexer(d));
  }
}

bool KivQelLoader::disown(KivRttiEnvObjectI* object) {
  if (env_->getSlot(KivEnvSlotRefCountManager) == nullptr || object == nullptr || !object->isDataCollection())
    return false;
  auto found = std::find(owned_.begin(), owned_.end(), object);
  if (found == owned_.end()) return false;
  owned_.erase(found);
  return true;
}

KivQelValue KivQelLoader::evaluate(KivQelExpression& expression, std::ptrdiff_t visibleCount) {
  struct Restore {
    KivQelLoader* loader;
    std::ptrdiff_t saved;
    ~Restore() { loader->visibleCount_ = saved; }
  } restore{this, visibleCount_};
  visibleCount_ = visibleCount;
  result_ = KivQelValue();
  expression.accept(*this);
  KivQelValue value = result_;
  if (value.getType() == nullptr) value.setType(expression.findType());
  if (attachLocations_) attachLocation(value, expression);
  return value;
}

void KivQelLoader::attachLocation(const KivQelValue& value, const KivQelExpression& expression) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr || !expression.hasAstNode()) return;
  auto* object = dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(value));
  // The first place an object is made or used is where its reports point.
  if (object != nullptr && !KivQelHasLocation(object))
    KivQelSetLocation(object, expression.getAstNode()->getLocation());
}

KivQelValue KivQelLoader::evaluateNode(KivQelNode* node) {
  auto* holder = dynamic_cast<KivQelExpressionNode*>(node);
  KIV_QEL_ASSERT(holder != nullptr, "src/loader", __LINE__);
  return evaluate(*holder->getExpression(), visibleCount_);
}

void KivQelLoader::visitRoot(KivQelRootNode& node) {
  phase_ = Declaring;
  objective_ = nullptr;
  try {
    node.acceptChildren(*this);
    endPreProcessing();
  } catch (const DataOnlyException&) {
    // Only the data was wanted: the walk ends once it is loaded.
  }
}

void KivQelLoader::visitComposite(KivQelCompositeNode& node) { node.acceptChildren(*this); }

// Dimensions are evaluated by their declaration (evaluateDimensions) and pieces by their
// piecewise expression: the walk never reaches them on its own.
void KivQelLoader::visitDimension(KivQelDimensionNode&) {
  throw KivQelInternal("KivQelLoader::visitDimension", "src/loader", __LINE__);
}
void KivQelLoader::visitPiece(KivQelCompositeNode&) { throw KivQelInternal("visitPiece", "src/loader", __LINE__); }
void KivQelLoader::visitOffset(KivQelCompositeNode&) { throw KivQelInternal("visitOffset", "src/loader", __LINE__); }

void KivQelLoader::visitTemplate(KivQelTemplateNode& node) {
  checkAbort();
  KivQelModelI* model = scripting_ != nullptr ? scripting_->getModel() : nullptr;
  // A sub-model made from the template generates the template's statements.
  if (model != nullptr && model->getParentModel() != nullptr) {
    node.acceptChildren(*this);
    return;
  }
  // In a model of its own a template is a definition: its statements generate nothing here, and
  // the element of its name holds the definition.
  KivQelIdNode* id = node.getName();
  if (model == nullptr || id == nullptr || id->getName() == nullptr) return;
  // The element table ends the definition with the element.
  auto* definition = new (env_) KivQelTemplateDefinitionI(model, id->getName(), &node);
  KivQelValue value;
  value.setObject(definition);
  value.setType(&KivQelTypeTemplate);
  value.setLocation(node.getLocation());
  table_->setValue(id->getName(), value);
}

void KivQelLoader::registerInitializer(const char* name, KivQelInitializer* initializer, bool isDecisionExpression) {
  initializer->setPostProcessing(phase_ == PostProcessing);
  table_->registerElement(name, initializer, isDecisionExpression);
}

void KivQelLoader::checkAbort() const {
  if (handler_ != nullptr && handler_->getAbortState() > 0) handler_->raiseAbort();
}

void KivQelLoader::visitVariable(KivQelLocalVarNode& node) {
  checkAbort();
  KivQelIdNode* id = node.getId();
  const KivQelType* type = node.getType();
  if (id == nullptr || type == nullptr) return;
  const char* name = id->getName();
  const auto visible = static_cast<std::ptrdiff_t>(table_->getDeclaredNames().size());
  if (node.isParameter()) {
    externals_[name] = &node;
    table_->registerExternal(name, new (env_) ZeroInitializer(env_, type, node.getLocation()));
    return;
  }
  if (type->isArray() && !node.isParameter() && (!node.isDecision() || node.isDecisionExpr())) {
    KivQelNode* value = node.hasInitializer() ? node.getInitializer() : nullptr;
    registerInitializer(name,
                        new (env_) GeneratedArrayInitializer(
                            *this, type, name, dimensionsOf(node), value, node.getLocation(), visible,
                            type->asArray()->getInnermostItemType()->isTuple() ? referencesOf(node) : nullptr),
                        node.isDecisionExpr());
    return;
  }
  if (node.hasInitializer() && node.getInitializer() != nullptr) {
    if (type->isArray() || (type->isCollection() && !type->isRange() && !type->isSet()))
      notSupported("no initializer", type->getName());
    KivQelNode* references = type->isSet() ? referencesOf(node) : nullptr;
    registerInitializer(name,
                        new (env_) ValueInitializer(*this, type, name, node.getInitializer(), visible, references),
                        node.isDecisionExpr());
    return;
  }
  if (node.isDecision()) {
    KivQelNode* domain = node.getChildCount() > 2 ? node.child(2) : nullptr;
    if (type->isArray()) {
      registerInitializer(name,
                          new (env_) DecisionVariableArrayInitializer(*this, type, name, dimensionsOf(node), domain,
                                                                      node.getLocation(), visible),
                          false);
      return;
    }
    registerInitializer(
        name, new (env_) DecisionVariableInitializer(*this, type, name, domain, node.getLocation(), visible), false);
    return;
  }
  if (node.isUninitialized()) {
    KivQelNode* references = type->isSet() ? referencesOf(node) : nullptr;
    registerInitializer(name, new (env_) ZeroInitializer(env_, type, node.getLocation(), *this, name, references),
                        false);
  }
}

void KivQelLoader::visitTupleDeclaration(KivQelTupleDeclarationNode& node) {
  checkAbort();
  // Array components keep their declaration: their index sets are evaluated when a schema or a
  // tuple of the type first needs them.
  auto* fields = node.getChildCount() > 1 ? dynamic_cast<KivQelCompositeNode*>(node.getChild(1)) : nullptr;
  for (KivInt i = 0; fields != nullptr && i < fields->getChildCount(); ++i) {
    auto* component = dynamic_cast<KivQelTupleComponentNode*>(fields->child(i));
    if (component != nullptr && component->getType() != nullptr && component->getType()->isArray())
      arrayComponents_[component->getType()] = component;
  }
}

const KivQelLoader::Dimensions* KivQelLoader::componentDimensions(const KivQelType* arrayType, const char* name) {
  auto found = arrayComponents_.find(arrayType);
  if (found == arrayComponents_.end()) return nullptr;
  auto known = componentDimensions_.find(found->second);
  if (known == componentDimensions_.end()) {
    Dimensions dims = evaluateDimensions(name, dimensionsOf(*found->second), -1);
    // Maps in tuples are seen as collections: one dimension only.
    if (dims.indexers.size() != 1) throw KivQelInternal("complex array in tuple", "src/loader", __LINE__);
    known = componentDimensions_.emplace(found->second, std::move(dims)).first;
  }
  return &known->second;
}

KivDiscreteDataCollectionI* KivQelLoader::makeArrayComponent(const KivQelType* arrayType, const char* name) {
  const Dimensions* dims = componentDimensions(arrayType, name);
  const KivQelType* item = arrayType->asArray()->getItemType();
  if (dims == nullptr || !(item->isInt() || item->isFloat())) return nullptr;
  KivMapI* map = makeMap(name, *dims, item->isInt() ? KivTagInt : KivTagNum);
  // The collection takes the map over, and the tuple that holds it the collection.
  owned_.erase(std::find(owned_.begin(), owned_.end(), map));
  if (item->isInt()) return KivQelMadrigoFactory::makeIntMapAsCollection(env_, map);
  return KivQelMadrigoFactory::makeNumMapAsCollection(env_, map);
}

void KivQelLoader::visitExpression(KivQelExpressionNode& node) {
  checkAbort();
  KivQelExpression* expression = node.getExpression();
  result_ = evaluate(*expression, visibleCount_);
}

void KivQelLoader::preProcess() {
  checkAbort();
  if (phase_ != Declaring) return;
  readDataSources();
  if (dataOnly_) throw DataOnlyException();
  if (settings_ != nullptr && settings_->getUndefinedDataError()) table_->reportUnresolvedExternals();
  phase_ = PreProcessed;
  runPreProcessingBlocks();
}

void KivQelLoader::endPreProcessing() {
  checkAbort();
  if (phase_ != Declaring && phase_ != PreProcessed) return;
  preProcess();
  runPreProcessingBlocks();
  phase_ = PostProcessing;
  if (scripting_ != nullptr) scripting_->enterPostProcessing();
}

void KivQelLoader::runPreProcessingBlocks() {
  const std::size_t blockCount = scripting_ != nullptr ? scripting_->getPreProcessingBlocks().size() : 0;
  if (preProcessingRun_ >= blockCount && assertsRun_ >= preAsserts_.size()) return;
  constexpr int PreProcessingSection = 3;
  KivQelProfilerSection section(settings_, PreProcessingSection, nullptr);
  // In source order: the blocks written before each assert, then the assert.
  auto runBlocks = [&](std::size_t upTo) {
    const auto& blocks = scripting_->getPreProcessingBlocks();
    while (preProcessingRun_ < upTo) {
      checkAbort();
      scripting_->runBlock(blocks[preProcessingRun_++]);
    }
  };
  while (assertsRun_ < preAsserts_.size()) {
    const auto [blocksBefore, node] = preAsserts_[assertsRun_++];
    if (scripting_ != nullptr) runBlocks(blocksBefore);
    runAssert(*node);
  }
  if (scripting_ != nullptr) runBlocks(blockCount);
}

void KivQelLoader::runAssert(KivQelAssertNode& node) {
  checkAbort();
  if (settings_ != nullptr && settings_->getSkipAssert()) {
    // Said once per model, without location.
    if (assertSkipWarned_) return;
    assertSkipWarned_ = true;
    KivQelMessageImpl message(KivQelKeyId::INTERFACE_053_MODEL_ASSERT_SKIP);
    message.addStringArgument("");
    handler_->reportWarning(message, nullptr);
    return;
  }
  // The profiler's section of the assert carries the name the assert gives its constraint.
  KivQelProfilerI* profiler = settings_ != nullptr ? settings_->getProfiler() : nullptr;
  const char* name = nullptr;
  if (profiler != nullptr) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node.getChild(0));
    if (holder != nullptr) name = ConstraintNameFinder::find(*holder->getExpression());
  }
  KivQelProfilerSection section(settings_, KivQelSectionAssert, name);
  if (profiler != nullptr) profiler->setLocation(node.getLocation());
  handler_->tryCatch(new (env_) AssertAction(env_, *this, node));
}

void KivQelLoader::runPostProcessingAssert(KivQelAssertNode& node, KivQelSolutionGetterI* getter) {
  // Without a solution there is nothing to check the assert on.
  if (getter == nullptr || !getter->hasSolution()) return;
  KivQelSolutionBridgeUse bridge(getter);
  runAssert(node);
}

bool KivQelLoader::holds(KivQelAssertNode& node) {
  KivQelValue value;
  {
    // The labelled constraints of an assert carry their label: each failing combination is
    // reported under it while the value is evaluated.
    const bool outer = labellingAssert_;
    labellingAssert_ = true;
    KivAtScopeExit restore([this, outer] { labellingAssert_ = outer; });
    value = evaluateNode(node.getChild(0));
  }
  KivQelAssertLabelCallback callback(env_, handler_, node.getLocation());
  std::optional<KivQelForAllCallbackScope> installed;
  if (evaluator_ != nullptr) installed.emplace(evaluator_, &callback);
  KivQelValue constant;
  factory_.evaluateValue(constant, value);
  KIV_QEL_ASSERT(constant.getKind() == KivQelValue::Integer, "src/loader", __LINE__);
  // The expression evaluated ends with the model unless something refers to it.
  factory_.trackValueTemporary(value);
  return constant.getInt() >= 1;
}

void KivQelLoader::visitObjective(KivQelObjectiveNode& node) {
  checkAbort();
  preProcess();
  KivQelValue value = evaluateNode(node.getChild(0));
  KivNumExprArg expression = factory_.toNumExpr(value);
  KivObjective objective = node.getSense() == 1 ? KivMinimize(KivEnv(engineEnv()), expression)
                                                : KivMaximize(KivEnv(engineEnv()), expression);
  factory_.track(objective.getImpl());
  generatedModel_->add(objective.getImpl());
  objective_ = objective.getImpl();
}

void KivQelLoader::visitConstraints(KivQelConstraintsNode& node) {
  checkAbort();
  endPreProcessing();
  node.acceptChildren(*this);
}

void KivQelLoader::visitConstraint(KivQelConstraintNode& node) {
  checkAbort();
  // The error handler takes the action.
  handler_->tryCatch(new (env_) ConstraintAction(env_, *this, node));
}

void KivQelLoader::generateConstraint(KivQelConstraintNode& node) {
  auto* holder = dynamic_cast<KivQelExpressionNode*>(node.getChild(0));
  if (holder != nullptr && isForall(holder->getExpression())) {
    generateForall(*holder->getExpression());
    return;
  }
  KivQelValue value = evaluateNode(node.getChild(0));
  // An empty block adds nothing.
  if (value.getKind() == KivQelValue::Object && value.getObject() == nullptr) return;
  KivConstraint constraint = factory_.getLiteralConstraint(value);
  if (value.getKind() != KivQelValue::Object) factory_.track(constraint.getImpl());
  KivQelSetLocation(constraint.getImpl(), node.getLocation());
  auto* labeled = holder != nullptr ? dynamic_cast<KivQelLabeledExpression*>(holder->getExpression()) : nullptr;
  if (labeled != nullptr && labeled->getLabelName() == nullptr) {
    // An array-slot label outside any forall: its keys are known now, its cell takes the
    // constraint.
    KivMapI* map = nullptr;
    std::vector<KivQelObject> keys;
    const char* name = slotLabel(*labeled, map, keys);
    table_->storeLabeledCell(name, map, keys, constraint.getImpl());
  } else if (labeled != nullptr) {
    // A plain label: its element receives the constraint when the model is extracted (the model
    // object's label callback). The constraint is named after it with "names" on before its row is
    // made.
    KivQelValue empty;
    empty.setObject(nullptr);
    empty.setType(&KivQelTypeConstraint);
    empty.setLocation(node.getLocation());
    table_->defineLabel(labeled->getLabelName(), empty, false);
    KivQelSetLabel(constraint.getImpl(), labeled->getLabelName());
    labelledConstraintSeen_ = true;
    if (settings_ != nullptr && settings_->getNames()) constraint.getImpl()->setName(labeled->getLabelName());
  }
  generatedModel_->add(constraint.getImpl());
}

void KivQelLoader::warnTaskNotRun(KivQelNode& node, const char* what) {
  // Script blocks and asserts are not run by this generator; one placed after pre-processing would
  // not run either way, which is said once instead of dropping it silently.
  if (phase_ != PreProcessed || tasksWarned_) return;
  tasksWarned_ = true;
  KivQelMessageImpl message(KivQelKeyId::LOADER_TASK_NOT_RUN);
  message.addStringArgument(what);
  handler_->reportWarning(message, node.getLocation());
}

void KivQelLoader::visitExecute(KivQelExecuteNode& node) {
  checkAbort();
  if (scripting_ == nullptr) {
    warnTaskNotRun(node, "script block");
    return;
  }
  // The text without its braces; blocks met after the declarations are post-processing blocks.
  std::string text = node.getText() != nullptr ? node.getText() : "";
  text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  // The text starts one column after the opening brace.
  const KivQelLocationI* block = node.getBlockLocation();
  const KivQelLocationI* textLocation =
      block != nullptr ? KivQelMakeLocation(env_, block->getStartLine(), block->getStartColumn() + 1,
                                            block->getEndLine(), block->getEndColumn(), block->getFile())
                       : nullptr;
  if (node.isMain()) {
    scripting_->compileMain(text.c_str(), textLocation, node.getLocation());
  } else if (KivQelIdNode* id = node.getId(); id != nullptr && id->getName() != nullptr) {
    scripting_->compileBlock(id->getName(), text.c_str(), textLocation, node.getLocation());
  } else {
    scripting_->compileAnonymousBlock(text.c_str(), textLocation, node.getLocation());
  }
  // A pre-processing block met after the data was read runs when the declarations end.
}

void KivQelLoader::visitAssert(KivQelAssertNode& node) {
  checkAbort();
  // An assert before the constraints runs with the pre-processing, after the script blocks written
  // before it (one between the objective and the constraints when the declarations end); one after
  // the constraints runs after each solve, in order with the post-processing script blocks.
  if (phase_ == Declaring || phase_ == PreProcessed) {
    preAsserts_.emplace_back(scripting_ != nullptr ? scripting_->getPreProcessingBlocks().size() : 0, &node);
    return;
  }
  postAsserts_.emplace_back(scripting_ != nullptr ? scripting_->getPostProcessingBlocks().size() : 0, &node);
}

KivQelValue KivQelLoader::call(const KivQelFunction* function, const std::vector<KivQelValue>& args) {
  KivQelValueList list(env_);
  for (const KivQelValue& arg : args) list.add(arg);
  KivQelValue out;
  function->call(out, factory_, list);
  return out;
}

namespace {

bool isNumericType(const KivQelType* type) { return type != nullptr && (type->isInt() || type->isFloat()); }

// The operands of a labelled comparison as numeric expressions, one reference each for the
// constraint's operand marks; the references go back unless the marks take them.
class MarkedOperands {
public:
  MarkedOperands() = default;
  ~MarkedOperands() {
    for (KivExtractableI* operand : operands_)
      if (operand != nullptr) operand->getEnv()->releaseExpr(operand);
  }
  MarkedOperands(const MarkedOperands&) = delete;
  MarkedOperands& operator=(const MarkedOperands&) = delete;

  // The value as a numeric expression holding one more reference.
  void take(KivQelMadrigoFactory& factory, KivQelValue& value, int slot) {
    KivNumExprI* expression = factory.toNumExpr(value).getImpl();
    const KivQelType* type = value.getType();
    const KivQelLocationI* location = value.getLocation();
    value = KivQelValue();
    value.setObject(static_cast<KivExtractableI*>(expression));
    value.setType(type);
    value.setLocation(location);
    KivQelAddReferences(slot == 0 ? expression : nullptr, slot == 1 ? expression : nullptr,
                        slot == 2 ? expression : nullptr);
    operands_[slot] = expression;
  }
  // The result becomes a constraint (a constant one for a truth value, recorded) whose marks take
  // the references.
  void mark(KivQelMadrigoFactory& factory, KivQelValue& out) {
    if (out.getKind() != KivQelValue::Object) {
      KIV_QEL_ASSERT(out.getKind() == KivQelValue::Integer, "src/loader", __LINE__);
      KivConstraint constant = factory.makeLiteralConstraint(out.getInt());
      const KivQelType* type = out.getType();
      out = KivQelValue();
      out.setObject(constant.getImpl());
      out.setType(type);
    }
    auto* constraint =
        out.getObject() != nullptr ? dynamic_cast<KivConstraintI*>(KivQelMadrigoFactory::objectOf(out)) : nullptr;
    if (constraint == nullptr) return;
    KivQelSetOperands(constraint, operands_[0], operands_[1], operands_[2]);
    operands_[0] = operands_[1] = operands_[2] = nullptr;
  }

private:
  KivExtractableI* operands_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

// A chain of binary operators (a long written-out sum) is walked with the walker's explicit
// stacks: the operands in source order, each operator once both of its operands are done.
void KivQelLoader::visitBinary(KivQelExpression& e) {
  // The operands are no top of a labelled constraint.
  const bool labelled = labelPending_;
  labelPending_ = false;
  std::vector<KivQelValue> values;
  KivQelPolishExpressionWalker walker;
  walker.start(&e);
  while (walker.next()) {
    if (!walker.isAtExpression()) {
      values.push_back(evaluate(*walker.getOperand(), visibleCount_));
      continue;
    }
    KivQelExpression& step = *walker.getExpression();
    KivQelValue right = std::move(values.back());
    values.pop_back();
    KivQelValue left = std::move(values.back());
    values.pop_back();
    const bool top = &step == &e;
    if (top) labelPending_ = labelled;
    KivQelValue out = applyBinary(step, left, right, top && labelled);
    if (!top && attachLocations_) attachLocation(out, step);
    values.push_back(std::move(out));
  }
  result_ = values.back();
}

KivQelValue KivQelLoader::applyBinary(KivQelExpression& e, KivQelValue& left, KivQelValue& right, bool labelled) {
  auto& binary = static_cast<KivQelOperatorExpression&>(e);
  const bool marked =
      labelled && isNumericType(e.getFirstOperand()->findType()) && isNumericType(e.getSecondOperand()->findType());
  MarkedOperands operands;
  KivQelValue out;
  const bool folded = foldData(binary.getOperator(), left, right, out);
  if (marked) {
    operands.take(factory_, left, 0);
    operands.take(factory_, right, 2);
  }
  if (!folded) {
    if (binary.getFunction() == nullptr) notSupported("no function for the operator", binary.getOperator()->getText());
    out = call(binary.getFunction(), {left, right});
  }
  if (marked) operands.mark(factory_, out);
  out.setType(e.findType());
  return out;
}

void KivQelLoader::visitRangeCt(KivQelExpression& e) {
  // lo <= e <= hi (and its strict and descending forms) over data folds to its truth value; with
  // an expression among the three, the range builder of the two comparisons makes the constraint.
  auto& range = static_cast<KivQelRangeCtExpression&>(e);
  const bool labelled = labelPending_;
  labelPending_ = false;
  KivQelValue lo = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue mid = evaluate(*e.getSecondOperand(), visibleCount_);
  KivQelValue hi = evaluate(*e.getThirdOperand(), visibleCount_);
  KivQelValue first;
  KivQelValue second;
  KivQelValue out;
  const bool folded =
      foldData(range.getFirstOperator(), lo, mid, first) && foldData(range.getSecondOperator(), mid, hi, second);
  MarkedOperands operands;
  if (labelled) {
    operands.take(factory_, lo, 0);
    operands.take(factory_, mid, 1);
    operands.take(factory_, hi, 2);
  }
  if (folded) {
    out.setInt(first.getInt() != 0 && second.getInt() != 0 ? 1 : 0);
  } else {
    if (range.getFunction() == nullptr) notSupported("no function for the operator", range.getOperator()->getText());
    out = call(range.getFunction(), {lo, mid, hi});
  }
  if (labelled) operands.mark(factory_, out);
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitUnary(KivQelExpression& e) {
  auto& unary = static_cast<KivQelOperatorExpression&>(e);
  KivQelValue operand = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue out = operand;
  if (unary.getOperator() == &KivQelOpNegate && operand.getKind() == KivQelValue::Integer) {
    out.setInt(-operand.getInt());
  } else if (unary.getOperator() == &KivQelOpNegate && operand.getKind() == KivQelValue::Number) {
    out.setNum(-operand.getNum());
  } else if (unary.getOperator() == &KivQelOpNot && operand.getKind() == KivQelValue::Integer) {
    out.setInt(operand.getInt() == 0 ? 1 : 0);
  } else {
    out = call(unary.getFunction(), {operand});
  }
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitLiteral(KivQelExpression& e) {
  auto& literal = static_cast<KivQelLiteralExpression&>(e);
  const KivQelType* type = e.findType();
  if (type != nullptr && type->isFloat()) {
    result_ = KivQelValue::FromNumText(literal.getText());
  } else if (type != nullptr && (type->isInt() || type->isBoolean())) {
    result_ = KivQelValue::FromIntText(literal.getText());
  } else {
    result_ = KivQelValue();
    result_.setText(env_->makeSymbol(literal.getText())->getName());
  }
  result_.setType(type);
}

namespace {

// Where the expression was written, or null.
const KivQelLocationI* locationOf(const KivQelExpression& e) {
  return e.hasAstNode() ? e.getAstNode()->getLocation() : nullptr;
}

}  // namespace

bool KivQelLoader::isVisibleElement(const char* name) const {
  // An initializer sees the elements declared before it, by declaration position: no copy of the
  // visible names is made per initializer.
  if (visibleCount_ < 0) return true;
  const std::ptrdiff_t position = table_->getDeclarationPosition(name);
  return position >= 0 && position < visibleCount_;
}

void KivQelLoader::visitLocation(KivQelExpression& e) {
  const char* name = e.getName();
  if (const KivQelValue* local = findLocal(name)) {
    result_ = *local;
    return;
  }
  if (!isVisibleElement(name)) throw ElementNotAvailable(name, locationOf(e));
  // An element made now sees none of the names bound where it is asked for: its initializer has a
  // scope of its own.
  const std::size_t floor = localsFloor_;
  localsFloor_ = locals_.size();
  KivAtScopeExit restoreFloor([this, floor] { localsFloor_ = floor; });
  result_ = table_->get(name);
}

void KivQelLoader::visitLabeled(KivQelExpression& e) {
  // The label of a constraint statement is stored by the statement.
  auto& labeled = static_cast<KivQelLabeledExpression&>(e);
  // The top comparison of the constraint keeps its operands (not in an assert's expression).
  labelPending_ = !labellingAssert_;
  {
    KivAtScopeExit clear([this] { labelPending_ = false; });
    result_ = evaluate(*labeled.getInner(), visibleCount_);
  }
  if (!labellingAssert_) return;
  // In an assert the label names the failing combinations: the value becomes a constraint that
  // carries it (of a constant, only 0 is false).
  if (result_.getKind() == KivQelValue::Integer) {
    const KivQelType* type = result_.getType();
    KivQelValue truth;
    truth.setInt(result_.getInt() != 0 ? 1 : 0);
    KivConstraint constant = factory_.getLiteralConstraint(truth);
    factory_.track(constant.getImpl());
    result_.setObject(constant.getImpl());
    result_.setType(type);
  }
  auto* constraint = result_.getKind() == KivQelValue::Object && result_.getObject() != nullptr
                         ? dynamic_cast<KivConstraintI*>(KivQelMadrigoFactory::objectOf(result_))
                         : nullptr;
  if (constraint != nullptr) KivQelSetLabel(constraint, labeled.getLabelName());
}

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

const KivQelValue* KivQelLoader::findLocal(const char* name) const {
  for (std::size_t k = locals_.size(); k > localsFloor_; --k)
    if (std::strcmp(locals_[k - 1].first, name) == 0) return &locals_[k - 1].second;
  return nullptr;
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

KivQelLoader::Dimensions KivQelLoader::evaluateDimensions(const char* name, KivQelNode* dimensions,
                                                          std::ptrdiff_t visible) {
  auto* list = dynamic_cast<KivQelCompositeNode*>(dimensions);
  if (list == nullptr || list->getChildCount() == 0) notSupported("no dimensions", name);
  Dimensions out;
  for (KivInt i = 0; i < list->getChildCount(); ++i) {
    auto* dimension = dynamic_cast<KivQelDimensionNode*>(list->child(i));
    if (dimension == nullptr) notSupported("unsupported dimension", name);
    KivQelNode* over = dimension->getChild(0);
    const char* bound = nullptr;
    if (dimension->isQualifier()) {
      // "i in S": the generator's name is bound to the keys of the cells.
      auto* qualifier = dynamic_cast<KivQelQualifierNode*>(over);
      if (qualifier == nullptr || !qualifier->isSimple() ||
          (qualifier->getChildCount() > 2 && qualifier->getChild(2) != nullptr))
        notSupported("unsupported dimension", name);
      bound = patternName(qualifier->getChild(0));
      over = qualifier->getChild(1);
    }
    auto* holder = dynamic_cast<KivQelExpressionNode*>(over);
    if (holder == nullptr) notSupported("unsupported dimension", name);
    const KivQelValue set = evaluate(*holder->getExpression(), visible);
    out.indexers.push_back(collectionOf(set));
    out.names.push_back(bound);
    out.keyTypes.push_back(set.getType()->isRange() ? &KivQelTypeInt : set.getType()->asSet()->getItemType());
  }
  return out;
}

KivQelLoader::KeyBinding::KeyBinding(KivQelLoader& loader, const char* name, const KivQelValue& key)
    : loader_(loader), bound_(name != nullptr) {
  if (bound_) loader_.locals_.emplace_back(name, key);
}

KivQelLoader::KeyBinding::~KeyBinding() {
  if (bound_) loader_.locals_.pop_back();
}

KivMapI* KivQelLoader::makeMap(const char* name, const Dimensions& dims, std::int32_t leafTag) {
  KivArray indexers(KivEnv(env_), 0);
  struct EndArray {
    KivArray& array;
    ~EndArray() { array.end(); }
  } endIndexers{indexers};
  for (KivDiscreteDataCollectionI* indexer : dims.indexers) indexers.add(indexer);
  KivMapI* map = own(KivMapI::makeFromIndexSets(env_, indexers, leafTag));
  map->setName(name);
  return map;
}

KivMapI* KivQelLoader::makeMap(const char* name, KivQelNode* dimensions, std::int32_t leafTag, std::ptrdiff_t visible) {
  return makeMap(name, evaluateDimensions(name, dimensions, visible), leafTag);
}

namespace {

// The leaves of a map in row order (last dimension fastest).
template <class Visit>
void walkLeaves(KivMapI* map, Visit&& visit) {
  const bool nested = map->getLevelTag() == KivTagMap;
  for (KivInt position = 0; position < map->getSize(); ++position) {
    if (nested) {
      walkLeaves(static_cast<KivMapI*>(map->getAtAbsoluteIndex(position).getPointer()), visit);
    } else {
      visit(map, position);
    }
  }
}

// The items of an array extension in row order, nested extensions flattened.
void flattenExtension(KivQelLoader& loader, KivQelExpression& extension, std::vector<KivQelValue>& out) {
  auto* node = dynamic_cast<KivQelCompositeNode*>(extension.getChild(0));
  for (KivInt i = 0; node != nullptr && i < node->getChildCount(); ++i) {
    auto* holder = dynamic_cast<KivQelExpressionNode*>(node->child(i));
    if (holder == nullptr) continue;
    KivQelExpression* item = holder->getExpression();
    if (dynamic_cast<KivQelArrayExtensionExpression*>(item) != nullptr) {
      flattenExtension(loader, *item, out);
    } else {
      out.push_back(loader.evaluate(*item));
    }
  }
}

}  // namespace

namespace {

// The cells of a data array evaluated under the error handler: a failing cell is reported by the
// handler, then named by "GENERATE_118-LOADER_ARRAY_ITEM_INIT_FAIL".
class ArrayCellsAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  ArrayCellsAction(KivEnvI* env, std::function<void()> walk, std::function<std::string()> cellName,
                   const KivQelLocationI* location)
      : TryCatchAction(env), walk_(std::move(walk)), cellName_(std::move(cellName)), location_(location) {}
  ~ArrayCellsAction() override;
  void execute() override { walk_(); }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_118_LOADER_ARRAY_ITEM_INIT_FAIL);
    message.addStringArgument(KivQelDisplayedName(cellName_()));
    handler->reportError(message, location_);
  }
  const KivQelLocationI* getLocation() const override { return location_; }

private:
  std::function<void()> walk_;
  std::function<std::string()> cellName_;
  const KivQelLocationI* location_;
};
ArrayCellsAction::~ArrayCellsAction() = default;

}  // namespace

void* KivQelLoader::buildArray(const char* name, const KivQelType* type, KivQelNode* dimensions,
                               KivQelExpression* value, std::ptrdiff_t visible, const KivQelLocationI* location,
                               KivQelNode* references) {
  const Dimensions dims = evaluateDimensions(name, dimensions, visible);
  const KivQelType* item = type->asArray()->getInnermostItemType();
  const bool isData = !item->isDecisionVariable() && !item->isDecisionExpression();
  std::int32_t tag = KivTagObject;
  if (isData && item->isInt()) tag = KivTagInt;
  if (isData && item->isFloat()) tag = KivTagNum;
  if (isData && item->isString()) tag = KivTagSymbol;
  if (isData && item->isTuple()) tag = KivTagTuple;
  const bool sets = isData && item->isSet();
  // A declared array of constraints starts empty: an array-slot label fills its cells while the
  // model is extracted.
  if (item->isConstraint() && value == nullptr) return makeMap(name, dims, KivTagObject);
  if (isData && tag == KivTagObject && !sets) notSupported("unsupported array", type->getName());
  // An array comprehension ("all") fills the array with its items at their keys.
  if (value != nullptr && dynamic_cast<KivQelAllExpression*>(value) != nullptr && sets)
    notSupported("unsupported array comprehension", name);
  if (value != nullptr && dynamic_cast<KivQelAllExpression*>(value) != nullptr && tag != KivTagTuple)
    return fillFromArrayComprehension(name, makeMap(name, dims, tag), *value, visible);
  // "[key : value | qualifiers]": the comprehension stores its cells into the new array.
  if (value != nullptr && dynamic_cast<KivQelArrayComprehensionExpression*>(value) != nullptr) {
    KivAbstractMapI* target = nullptr;
    if (tag == KivTagTuple) {
      target = buildTupleMap(name, dims, item->asTuple(), false, {}, type, references);
    } else if (sets) {
      target = buildSetArray(name, type, dims, false, {});
    } else {
      target = makeMap(name, dims, tag);
    }
    KivAbstractMapI* saved = fillTarget_;
    KivAtScopeExit restore([this, saved] { fillTarget_ = saved; });
    fillTarget_ = target;
    evaluate(*value, visible);
    return target;
  }
  const bool extension = value != nullptr && dynamic_cast<KivQelArrayExtensionExpression*>(value) != nullptr;
  // An array extension of items kept in the map fills it level by level.
  if (extension && tag != KivTagTuple && !sets) {
    KivMapI* map = makeMap(name, dims, tag);
    if (tag == KivTagSymbol)
      walkLeaves(map,
                 [&](KivMapI* level, KivInt position) { level->setAt(position, KivQelObject(env_->makeSymbol(""))); });
    fillExtension(map, *value, tag, name, visible);
    return map;
  }
  // The cell values in row order; fewer when a cell failed.
  std::vector<KivQelValue> cells;
  bool partial = false;
  if (extension) {
    flattenExtension(*this, *value, cells);
  } else if (value != nullptr) {
    struct Restore {
      KivQelLoader* loader;
      std::ptrdiff_t saved;
      ~Restore() { loader->visibleCount_ = saved; }
    } restore{this, visibleCount_};
    visibleCount_ = visible;
    // The keys of the cell being walked, and of the last cell evaluated (kept for the report).
    std::vector<KivQelValue> keys;
    std::vector<KivQelValue> cellKeys;
    std::function<void(std::size_t)> walk = [&](std::size_t d) {
      if (d == dims.indexers.size()) {
        cellKeys = keys;
        cells.push_back(isData ? snapshot(evaluate(*value, visible), item) : evaluate(*value, visible));
        return;
      }
      for (KivInt i = 0; i < dims.indexers[d]->getSize(); ++i) {
        const bool binds = dims.names[d] != nullptr;
        KivQelValue key = valueOfItem(itemAt(dims.indexers[d], i), dims.keyTypes[d]);
        if (binds) locals_.emplace_back(dims.names[d], key);
        keys.push_back(key);
        struct Pop {
          std::vector<std::pair<const char*, KivQelValue>>& locals;
          std::vector<KivQelValue>& keys;
          bool binds;
          ~Pop() {
            keys.pop_back();
            if (binds) locals.pop_back();
          }
        } pop{locals_, keys, binds};
        walk(d + 1);
      }
    };
    if (tag == KivTagInt || tag == KivTagNum || tag == KivTagSymbol) {
      // The walk stops at a failing cell; the array keeps the cells before it.
      auto* action = new (env_) ArrayCellsAction(
          env_, [&walk] { walk(0); }, [&] { return std::string(keyedName(name, cellKeys)); }, location);
      partial = handler_->tryCatch(action) == 0;
    } else {
      walk(0);
    }
  }
  if (tag == KivTagTuple) return buildTupleMap(name, dims, item->asTuple(), value != nullptr, cells, type, references);
  if (sets) return buildSetArray(name, type, dims, value != nullptr, cells);
  KivMapI* map = makeMap(name, dims, tag);
  std::size_t next = 0;
  walkLeaves(map, [&](KivMapI* level, KivInt position) {
    if (value == nullptr) {
      if (tag == KivTagSymbol) level->setAt(position, KivQelObject(env_->makeSymbol("")));
      return;
    }
    if (next >= cells.size()) {
      // The cells after a failing one hold their zero.
      if (partial) {
        if (tag == KivTagSymbol) level->setAt(position, KivQelObject(env_->makeSymbol("")));
        return;
      }
      notSupported("array extension too short", name);
    }
    storeCell(level, position, cells[next++], tag, name);
  });
  if (value != nullptr && !partial && next != cells.size()) notSupported("array extension too long", name);
  return map;
}

void KivQelLoader::storeCell(KivMapI* level, KivInt position, const KivQelValue& cell, std::int32_t tag,
                             const char* name) {
  if (tag == KivTagInt) {
    if (cell.getKind() != KivQelValue::Integer) notSupported("not an integer item", name);
    level->setAt(position, KivQelObject(cell.getInt()));
  } else if (tag == KivTagNum) {
    level->setAt(position, KivQelObject(numberOf(cell)));
  } else if (tag == KivTagSymbol) {
    if (cell.getKind() != KivQelValue::Text) notSupported("not a string item", name);
    level->setAt(position, KivQelObject(env_->makeSymbol(cell.getText())));
  } else {
    KivExtractableI* object = cell.getKind() == KivQelValue::Object ? static_cast<KivExtractableI*>(cell.getObject())
                                                                    : factory_.toNumExpr(cell).getImpl();
    level->setAt(position, KivQelObject(object));
  }
}

void KivQelLoader::fillExtension(KivMapI* level, KivQelExpression& extension, std::int32_t tag, const char* name,
                                 std::ptrdiff_t visible) {
  auto* node = dynamic_cast<KivQelCompositeNode*>(extension.getChild(0));
  std::vector<KivQelExpression*> items;
  for (KivInt i = 0; node != nullptr && i < node->getChildCount(); ++i)
    if (auto* holder = dynamic_cast<KivQelExpressionNode*>(node->child(i)); holder != nullptr)
      items.push_back(holder->getExpression());
  const auto count = static_cast<KivInt>(items.size());
  const char* levelName = level->getName() != nullptr ? level->getName() : name;
  // More items than the level has entries: nothing of the extension is kept.
  if (count > level->getSize()) throw KivMapsDimensionException(level->getSize(), count, levelName, nullptr);
  const bool nested = level->getLevelTag() == KivTagMap;
  for (KivInt i = 0; i < count; ++i) {
    if (nested) {
      if (dynamic_cast<KivQelArrayExtensionExpression*>(items[i]) == nullptr)
        notSupported("array extension item is no array extension", name);
      fillExtension(static_cast<KivMapI*>(level->getAtAbsoluteIndex(i).getPointer()), *items[i], tag, name, visible);
    } else {
      storeCell(level, i, evaluate(*items[i], visible), tag, name);
    }
  }
  if (count == level->getSize()) return;
  // The entries left out keep their zero; a decision expression has none to keep.
  if (tag == KivTagObject) notSupported("array extension too short", name);
  if (settings_ != nullptr && settings_->getWarnings()) {
    KivQelMessageImpl message(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
    message.addStringArgument(levelName != nullptr ? levelName : "?")
        .addLongArgument(level->getSize())
        .addLongArgument(count);
    handler_->reportWarning(message, extension.hasAstNode() ? extension.getAstNode()->getLocation() : nullptr);
  }
}

KivMapI* KivQelLoader::fillFromArrayComprehension(const char* name, KivMapI* map, KivQelExpression& value,
                                                  std::ptrdiff_t visible) {
  KivQelValue made = evaluate(value, visible);
  KivNumCollectedMapI* collected =
      made.getKind() == KivQelValue::Object ? KivAsNumCollectedMap(KivQelMadrigoFactory::objectOf(made)) : nullptr;
  if (collected == nullptr || map->getNbDim() != 1) notSupported("unsupported array comprehension", name);
  if (evaluator_ == nullptr) notSupported("no evaluator for data", name);
  KivQelMapHelper::copyNumCollectedMap(collected, map, evaluator_);
  return map;
}

KivTupleMapI* KivQelLoader::buildTupleMap(const char* name, const Dimensions& dims, const KivQelTupleType* item,
                                          bool filled, const std::vector<KivQelValue>& cells,
                                          const KivQelType* arrayType, KivQelNode* references) {
  // One row per cell, numbered in row order; cells without value keep the default tuple.
  KivMapI* rows = makeMap(name, dims, KivTagInt);
  owned_.erase(std::find(owned_.begin(), owned_.end(), rows));
  auto* map = own(new (env_) KivTupleMapI(env_, rows, makeSchema(item)));
  if (references != nullptr) {
    // Set before the cells are filled: each tuple is checked as it is stored.
    KivQelValue value;
    value.setObject(map);
    value.setType(arrayType);
    applyReferences(value, references);
  }
  if (!filled) return map;
  if (static_cast<KivInt>(cells.size()) != map->getTotalSize())
    notSupported(static_cast<KivInt>(cells.size()) < map->getTotalSize() ? "array extension too short"
                                                                         : "array extension too long",
                 name);
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const KivQelValue& cell = cells[row];
    auto* tuple = cell.getKind() == KivQelValue::Object && cell.getObject() != nullptr
                      ? dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(cell))
                      : nullptr;
    if (tuple == nullptr) notSupported("not a tuple item", name);
    map->setAtRow(static_cast<KivInt>(row), tuple);
  }
  return map;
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
  struct Release {
    KivTupleBufferI* buffer;
    ~Release() { delete buffer; }
  } release{buffer};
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
      KivRtti* copy = own(copyWithOrder(given, getSortKind(given)));
      buffer->setAnyValue(k, copy);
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

namespace {

// Adds an item of data to a set of its kind; false for an item of another kind.
bool addToSet(KivEnvI* env, KivDiscreteDataCollectionI* collection, const KivQelValue& item) {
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
    // A tuple is added by its values.
    auto* tuple = dynamic_cast<KivTupleI*>(KivQelMadrigoFactory::objectOf(item));
    if (tuple == nullptr) return false;
    KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
    tuples->addCells(cells.get());
  } else {
    return false;
  }
  return true;
}

}  // namespace

KivMapI* KivQelLoader::buildSetArray(const char* name, const KivQelType* type, const Dimensions& dims, bool hasValue,
                                     const std::vector<KivQelValue>& cells) {
  KivQelValue made;
  makeEmptyMap(type, name, dims, made);
  auto* map = static_cast<KivMapI*>(made.getObject());
  if (!hasValue) return map;
  const KivQelType* members = type->asArray()->getInnermostItemType()->asSet()->getItemType();
  std::size_t next = 0;
  walkLeaves(map, [&](KivMapI* level, KivInt position) {
    if (next >= cells.size()) notSupported("array extension too short", name);
    auto* target = static_cast<KivDiscreteDataCollectionI*>(level->getAtAbsoluteIndex(position).getPointer());
    KivDiscreteDataCollectionI* source = collectionOf(cells[next++]);
    for (KivInt i = 0; i < source->getSize(); ++i) {
      if (!addToSet(env_, target, valueOfItem(itemAt(source, i), members))) notSupported("not a set item", name);
    }
  });
  if (next != cells.size()) notSupported("array extension too long", name);
  return map;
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
  for (KivInt position = 0; position < source->getSize(); ++position) {
    KivOwned<KivTupleCellArrayI> cells(source->getTupleCells(source->getRowOfIndex(position)));
    target->addCells(cells.get());
  }
  return out;
}

void KivQelLoader::visitSetExtension(KivQelExpression& e) {
  auto* items = dynamic_cast<KivQelCompositeNode*>(e.getChild(0));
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

KivQelValue KivQelLoader::makePendingValue(const char* name) {
  auto found = externals_.find(name);
  if (found == externals_.end()) {
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED);
    error.addStringArgument(name);
    throw error;
  }
  KivQelLocalVarNode& node = *found->second;
  const KivQelType* type = node.getType();
  KivQelValue value;
  value.setType(type);
  if (type->isArray()) {
    const char* mapName = node.getId()->getName();
    makeEmptyMap(type, mapName, evaluateDimensions(mapName, dimensionsOf(node), -1), value);
    applyReferences(value, referencesOf(node));
  } else if (type->isSet()) {
    makeEmptySet(type, node.getId()->getName(), value);
    applyReferences(value, referencesOf(node));
  } else if (type->isTuple()) {
    // A tuple element is read into a buffer of a tuple set of its type; the buffer is its value.
    auto* tuples = own(new (env_) KivTupleSetI(env_, makeSchema(type->asTuple())));
    value.setObject(own(new (env_) KivTupleBufferI(env_, tuples, -1)));
  }
  value.setLocation(node.getLocation());
  return value;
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

// The tagged key of a language value (symbols are made in the environment).
KivQelObject keyOf(KivEnvI* env, const KivQelValue& value) { return KivQelMapHelper::makeMapIndex(value, env); }

// A key as the data files write it.
void writeKey(std::ostream& os, const KivQelValue& value) {
  switch (value.getKind()) {
    case KivQelValue::Integer:
      os << value.getInt();
      return;
    case KivQelValue::Number:
      os << value.getNum();
      return;
    case KivQelValue::Text:
      os << value.getText();
      return;
    case KivQelValue::Object:
      break;
  }
  // Each component by its column's type in the tuple's own schema (a key read from an indexer has
  // no language type), so that distinct tuples write distinct texts.
  KivWriteTupleText(os, static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value.getObject())), ",", false);
}

}  // namespace

const char* KivQelLoader::keyedName(const char* name, const std::vector<KivQelValue>& keys) {
  // Integer and text keys, the common ones, are appended directly; the others as they print.
  std::string out(name);
  for (const KivQelValue& key : keys) {
    out += '(';
    if (key.getKind() == KivQelValue::Integer) {
      char digits[24];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, key.getInt()).ptr);
    } else if (key.getKind() == KivQelValue::Text) {
      if (key.getText() != nullptr) out += key.getText();
    } else {
      std::ostringstream text;
      writeKey(text, key);
      out += text.str();
    }
    out += ')';
  }
  return generatedNames_.make(out);
}

void KivQelLoader::readDataSources() {
  if (dataRead_) return;
  dataRead_ = true;
  if (sources_.empty()) return;
  KivQelGenerationDataStore store(*this, *table_, settings_);
  KivQelDataElementLoader elementLoader(env_, &store, handler_);
  // One element loader serves every source, in the model's order.
  for (KivQelDataSourceI* source : sources_) {
    // Each source is read in its own data-loading section of the profiler.
    KivQelProfilerSection section(settings_, KivQelSectionLoadData, source->getName());
    elementLoader.setDataSource(source, false);
    source->setHandler(&elementLoader);
    source->setErrorHandler(handler_);
    source->readWithLinks();
  }
}

namespace {

// Whether the expression is read without the names the generators bind: an element, or a range
// between literals and elements.
bool independentOf(KivQelExpression* expression, const std::vector<const char*>& names) {
  if (dynamic_cast<KivQelLiteralExpression*>(expression) != nullptr) return true;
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

}  // namespace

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

KivQelValue KivQelLoader::tupleMapItem(KivQelExpression& e) {
  // The keys of the slots down to the map, outermost first.
  std::vector<KivQelExpression*> keys;
  KivQelExpression* root = &e;
  while (dynamic_cast<KivQelArraySlotExpression*>(root) != nullptr) {
    keys.insert(keys.begin(), root->getSecondOperand());
    root = root->getFirstOperand();
  }
  const KivQelValue array = evaluate(*root, visibleCount_);
  auto* map = array.getKind() == KivQelValue::Object && array.getObject() != nullptr
                  ? dynamic_cast<KivTupleMapI*>(KivQelMadrigoFactory::objectOf(array))
                  : nullptr;
  if (map == nullptr) return KivQelValue();
  if (static_cast<KivInt>(keys.size()) != map->getNbDim()) notSupported("partial tuple map access", map->getName());
  KivQelObjectArray objects(env_, map->getNbDim());
  struct EndKeys {
    KivQelObjectArray& keys;
    ~EndKeys() { keys.end(); }
  } endKeys{objects};
  for (std::size_t d = 0; d < keys.size(); ++d) {
    const KivQelValue key = evaluate(*keys[d], visibleCount_);
    auto* expression = key.getKind() == KivQelValue::Object
                           ? dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(key))
                           : nullptr;
    objects.set(static_cast<KivInt>(d), expression != nullptr ? KivQelObject(expression) : keyOf(env_, key));
  }
  // Data keys give the tuple of the cell; an expression among them the tuple sub-map expression
  // that the evaluator reads per combination.
  const KivQelObject item = map->getAt(objects);
  KivQelValue out;
  if (item.getTag() == KivTagTuple) {
    out.setObject(own(static_cast<KivTupleI*>(item.getPointer())));
  } else {
    out.setObject(item.getExtractable());
  }
  out.setType(e.findType());
  return out;
}

void KivQelLoader::visitArraySlot(KivQelExpression& e) {
  if (e.findType() != nullptr && e.findType()->isTuple()) {
    // An item of a map of tuples, read with data keys.
    KivQelValue item = tupleMapItem(e);
    if (item.getKind() == KivQelValue::Object && item.getObject() != nullptr) {
      result_ = item;
      return;
    }
  }
  KivQelValue array = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue index = evaluate(*e.getSecondOperand(), visibleCount_);
  if (readLightMapSlot(e, array, index, result_)) return;
  if (array.getKind() != KivQelValue::Object || array.getObject() == nullptr)
    notSupported("not an array", array.getType() != nullptr ? array.getType()->getName() : "?");
  // The innermost item type of the array; a slot of a slot keeps the item type of its array.
  const KivQelType* arrayType = array.getType();
  const KivQelType* item =
      arrayType != nullptr && arrayType->isArray() ? arrayType->asArray()->getInnermostItemType() : e.findType();
  KivQelValue out = makeCheckedArraySlot(item, array, index, locationOf(e));
  if (e.findType() != nullptr) out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitTupleLocation(KivQelExpression& e) {
  KivQelValue tupleValue = evaluate(*e.getSecondOperand(), visibleCount_);
  KivRtti* object = tupleValue.getKind() == KivQelValue::Object && tupleValue.getObject() != nullptr
                        ? KivQelMadrigoFactory::objectOf(tupleValue)
                        : nullptr;
  if (auto* expression = dynamic_cast<KivTupleExprI*>(object)) {
    // A field of a tuple index or tuple expression.
    result_ = makeTupleColumnExpr(expression, e.getName(), e.findType());
    return;
  }
  auto* tuple = dynamic_cast<KivTupleI*>(object);
  if (tuple == nullptr) throw KivQelInternal("unsupported tuple", "src/loader", __LINE__);
  const KivTupleSchemaI* schema = tuple->getSchema();
  const KivInt column = schema != nullptr ? schema->getColumnIndex(env_->makeSymbol(e.getName())) : -1;
  result_ = readTupleColumn(tuple, column, e.getName(), e.findType());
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

void KivQelLoader::visitFunctionCall(KivQelExpression& e) {
  labelPending_ = false;
  auto& callExpression = static_cast<KivQelFunctionCallExpression&>(e);
  std::vector<KivQelValue> args;
  for (KivInt i = 0; i < callExpression.getArgumentCount(); ++i)
    args.push_back(evaluate(*callExpression.getArgument(i), visibleCount_));
  const KivQelFunction* function = callExpression.getFunction();
  if (std::strcmp(function->getName(), "card") == 0 && args.size() == 1 && args[0].getKind() == KivQelValue::Object &&
      dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(args[0])) == nullptr) {
    // The size of a set or range of data; a set expression (a cell of an array of sets read at a
    // generator's index) goes through the function.
    KivQelValue out;
    out.setInt(collectionOf(args[0])->getSize());
    out.setType(e.findType());
    result_ = out;
    return;
  }
  KivQelValue out = call(function, args);
  out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitConditional(KivQelExpression& e) {
  labelPending_ = false;
  auto& conditional = static_cast<KivQelConditionalExpression&>(e);
  KivQelValue condition = evaluate(*e.getFirstOperand(), visibleCount_);
  if (condition.getKind() == KivQelValue::Object) {
    // A condition over indexes or decision variables: the conditional object over both branches.
    KivQelValue thenValue = evaluate(*e.getSecondOperand(), visibleCount_);
    KivQelValue elseValue;
    if (conditional.hasElse()) {
      elseValue = evaluate(*conditional.getElse(), visibleCount_);
    } else {
      elseValue.setInt(1);
    }
    if (conditional.getFunction() == nullptr) notSupported("no function for the conditional", "");
    KivQelValue out = call(conditional.getFunction(), {condition, thenValue, elseValue});
    out.setType(e.findType());
    result_ = out;
    return;
  }
  if (condition.getInt() != 0) {
    result_ = evaluate(*e.getSecondOperand(), visibleCount_);
  } else if (conditional.hasElse()) {
    result_ = evaluate(*conditional.getElse(), visibleCount_);
  } else {
    result_ = KivQelValue();
    result_.setInt(1);
  }
}
