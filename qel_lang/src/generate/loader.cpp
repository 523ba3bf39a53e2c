#include "kivqel/private/loader.h"

#include "kivqel/script/scripting.h"

#include <algorithm>
#include <set>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/operators.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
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
#include "kivqel/private/operator.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

// A constraint of the model: failures are reported at the constraint and the walk goes on.
class ConstraintAction : public StatementAction<KivQelConstraintNode> {
public:
  using StatementAction::StatementAction;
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
};
ConstraintAction::~ConstraintAction() = default;

bool isForall(KivQelExpression* expression) {
  auto* aggregate = dynamic_cast<KivQelAggregateExpression*>(expression);
  return aggregate != nullptr && aggregate->getOperator() == &KivQelOpForall;
}

}  // namespace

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
  KivAtScopeExit restore([this, saved = visibleCount_] { visibleCount_ = saved; });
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

KivQelScripting* KivQelLoader::getScripting() const {
  return scriptingModel_ != nullptr ? scriptingModel_->getScripting() : nullptr;
}

KivQelScripting* KivQelLoader::madeScripting() const {
  return scriptingModel_ != nullptr ? scriptingModel_->findScripting() : nullptr;
}

void KivQelLoader::visitTemplate(KivQelTemplateNode& node) {
  checkAbort();
  KivQelModelI* model = scriptingModel_;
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

void KivQelLoader::checkAbort() const {
  if (handler_ != nullptr && handler_->getAbortState() > 0) handler_->raiseAbort();
}

void KivQelLoader::visitExpression(KivQelExpressionNode& node) {
  checkAbort();
  KivQelExpression* expression = node.getExpression();
  result_ = evaluate(*expression, visibleCount_);
}

void KivQelLoader::visitObjective(KivQelObjectiveNode& node) {
  checkAbort();
  preProcess();
  KivQelValue value = evaluateNode(node.getChild(0));
  const KivEnv env(engineEnv());
  const bool minimize = node.getSense() == 1;
  KivObjective objective;
  // A lexicographic objective (staticLex) over its criteria, anything else over its expression.
  auto* criteria = value.getKind() == KivQelValue::Object && value.getObject() != nullptr
                       ? dynamic_cast<KivMultiCriterionExprI*>(KivQelMadrigoFactory::objectOf(value))
                       : nullptr;
  if (criteria != nullptr) {
    objective = minimize ? KivMinimize(env, KivMultiCriterionExpr(criteria))
                         : KivMaximize(env, KivMultiCriterionExpr(criteria));
  } else {
    // The objective keeps the expression's linear form: the expression itself is a temporary.
    KivNumExprArg expression = factory_.toNumExpr(value);
    factory_.trackTemporary(expression.getImpl());
    objective = minimize ? KivMinimize(env, expression) : KivMaximize(env, expression);
  }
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

KivQelValue KivQelLoader::call(const KivQelFunction* function, const std::vector<KivQelValue>& args) {
  KivQelValueList list(env_);
  for (const KivQelValue& arg : args) list.add(arg);
  KivQelValue out;
  function->call(out, factory_, list);
  return out;
}
