// The loader's declarations and scopes: each declaration registered with the initializer of its
// kind, external elements and the data sources that fill them, the array components of tuple
// declarations, the index sets of dimensions, the names that generators and cell keys bind, the
// visibility of elements from an initializer, and the names of cells made from their keys.
#include "kivqel/private/loader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/collection_handles.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exact_text.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/scope_guard.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/data_source.h"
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
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler.h"
#include "kivqel/profiler_section.h"
#include "loader_initializers.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

const char* KivQelLoader::patternName(KivQelNode* node) {
  auto* pattern = dynamic_cast<KivQelCompositeNode*>(node);
  if (pattern == nullptr || pattern->getChildCount() != 1) return nullptr;
  if (auto* id = dynamic_cast<KivQelIdNode*>(pattern->child(0))) return id->getName();
  auto* holder = dynamic_cast<KivQelExpressionNode*>(pattern->child(0));
  if (holder != nullptr && dynamic_cast<KivQelLocationExpression*>(holder->getExpression()) != nullptr)
    return holder->getExpression()->getName();
  return nullptr;
}

void KivQelLoader::registerInitializer(const char* name, KivQelInitializer* initializer, bool isDecisionExpression) {
  initializer->setPostProcessing(phase_ == PostProcessing);
  table_->registerElement(name, initializer, isDecisionExpression);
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
    table_->registerExternal(name, KivQelMakeExternalInitializer(env_, type, node.getLocation()));
    return;
  }
  if (type->isArray() && !node.isDecision() && !node.hasInitializer() &&
      functionItemTag(type->asArray()->getInnermostItemType()) != 0) {
    // An array of functions declared without value: a function per cell; the "with" clause of an
    // array of state functions is the declaration's third child.
    KivQelNode* transitions = type->asArray()->getInnermostItemType()->isStateFunction() && node.getChildCount() > 2
                                  ? node.child(2)
                                  : nullptr;
    registerInitializer(name,
                        KivQelMakeFunctionArrayInitializer(*this, type, name, dimensionsOf(node), transitions,
                                                           node.getLocation(), visible),
                        false);
    return;
  }
  if (type->isArray() && !node.isParameter() && (!node.isDecision() || node.isDecisionExpr())) {
    KivQelNode* value = node.hasInitializer() ? node.getInitializer() : nullptr;
    registerInitializer(name,
                        KivQelMakeGeneratedArrayInitializer(
                            *this, type, name, dimensionsOf(node), value, node.getLocation(), visible,
                            type->asArray()->getInnermostItemType()->isTuple() ? referencesOf(node) : nullptr),
                        node.isDecisionExpr());
    return;
  }
  if (node.hasInitializer() && node.getInitializer() != nullptr) {
    if (type->isArray() || (type->isCollection() && !type->isRange() && !type->isSet()))
      notSupported("no initializer", type->getName());
    KivQelNode* references = type->isSet() ? referencesOf(node) : nullptr;
    registerInitializer(name, KivQelMakeValueInitializer(*this, type, name, node.getInitializer(), visible, references),
                        node.isDecisionExpr());
    return;
  }
  if (node.isDecision()) {
    // The domain of an interval is its properties (optional, window, size, intensity).
    const KivQelType* item = type->isArray() ? type->asArray()->getInnermostItemType() : type;
    const KivInt domainChild = item->isInterval() ? 4 : 2;
    KivQelNode* domain = node.getChildCount() > domainChild ? node.child(domainChild) : nullptr;
    KivQelNode* types = item->isSequence() && node.getChildCount() > 5 ? node.child(5) : nullptr;
    const bool namesVariables = settings_ != nullptr && settings_->getNames();
    if (type->isArray()) {
      registerInitializer(
          name,
          KivQelMakeDecisionVariableArrayInitializer(*this, type, name, dimensionsOf(node), domain, node.getLocation(),
                                                     visible, namesVariables, types),
          false);
      return;
    }
    registerInitializer(name,
                        KivQelMakeDecisionVariableInitializer(*this, type, name, domain, node.getLocation(), visible,
                                                              namesVariables, types),
                        false);
    return;
  }
  if (type->isStateFunction()) {
    KivQelNode* transitions = node.getChildCount() > 2 ? node.child(2) : nullptr;
    registerInitializer(
        name, KivQelMakeStateFunctionInitializer(*this, type, name, transitions, node.getLocation(), visible), false);
    return;
  }
  if (node.isUninitialized()) {
    KivQelNode* references = type->isSet() ? referencesOf(node) : nullptr;
    registerInitializer(name, KivQelMakeZeroInitializer(*this, type, name, node.getLocation(), references), false);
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

const KivQelValue* KivQelLoader::findLocal(const char* name) const {
  for (std::size_t k = locals_.size(); k > localsFloor_; --k)
    if (std::strcmp(locals_[k - 1].first, name) == 0) return &locals_[k - 1].second;
  return nullptr;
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

namespace {

// A key as generated names write it: texts bare, numbers in full precision, tuples in exact text.
void writeKey(std::ostream& os, const KivQelValue& value) {
  switch (value.getKind()) {
    case KivQelValue::Integer:
      os << value.getInt();
      return;
    case KivQelValue::Number:
      KivWriteExactNumber(os, value.getNum());
      return;
    case KivQelValue::Text:
      os << value.getText();
      return;
    case KivQelValue::Object:
      break;
  }
  // Each component by its column's type in the tuple's own schema (a key read from an indexer has
  // no language type), so that distinct tuples write distinct texts.
  KivWriteExactTupleText(os, static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(value.getObject())));
}

}  // namespace

std::string KivQelLoader::keyedName(const char* name, const std::vector<KivQelValue>& keys) const {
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
  return KivQelSanitizeName(out);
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
