#include "kivqel/private/element_table.h"

#include <algorithm>

#include "kiv/env.h"
#include "kiv/symbol_table.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/type.h"

namespace {

// Evaluates one initializer under the error handler: a failure is reported where it happened and
// then as GENERATE_209 at the declaration.
class InitAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  InitAction(KivEnvI* env, const char* name, KivQelInitializer* initializer, KivQelValue* value)
      : TryCatchAction(env),
        name_(name),
        initializer_(initializer),
        location_(initializer->getLocation()),
        value_(value) {}
  ~InitAction() override;

  void execute() override {
    *value_ = KivQelValue();
    initializer_->evaluate(*value_);
    if (value_->getLocation() != nullptr) location_ = value_->getLocation();
  }
  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_209_ELEMENT_INIT_FAIL);
    message.addStringArgument(name_);
    handler->reportError(message, initializer_->getLocation());
  }
  const KivQelLocationI* getLocation() const override { return location_; }

private:
  const char* name_;
  KivQelInitializer* initializer_;
  const KivQelLocationI* location_;
  KivQelValue* value_;
};

InitAction::~InitAction() = default;

[[noreturn]] void raiseNamed(KivQelKeyId key, const char* name) {
  KivQelExceptionImpl error(key);
  error.addStringArgument(name);
  throw error;
}

}  // namespace

KivQelElementTable::KivQelElementTable(KivEnvI* env, KivQelErrorHandlerI* handler, KivQelSettingsI* settings)
    : env_(env), handler_(handler), settings_(settings) {}

KivQelElementTable::~KivQelElementTable() {
  clearSolutionCache();
  for (auto& [name, initializer] : pending_) delete initializer;
}

const char* KivQelElementTable::intern(const char* name) const { return env_->makeSymbol(name)->getName(); }

void KivQelElementTable::registerElement(const char* name, KivQelInitializer* initializer, bool isDecisionExpression) {
  name = intern(name);
  auto [entry, added] = pending_.emplace(name, initializer);
  if (!added) {
    delete entry->second;
    entry->second = initializer;
  } else if (positions_.emplace(name, static_cast<std::ptrdiff_t>(declared_.size())).second) {
    declared_.push_back(name);
  }
  if (isDecisionExpression) decisionExpressions_.insert(name);
  // A main block may assign the model's data, not its decision objects.
  const KivQelType* type = initializer != nullptr ? initializer->getType() : nullptr;
  const KivQelType* item = type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : type;
  if (!isDecisionExpression && item != nullptr && !item->isDecisionVariable() && !item->isDecisionExpression() &&
      !item->isConstraint() && !item->isInterval() && !item->isSequence())
    mainAssignable_.insert(name);
  else
    mainAssignable_.erase(name);
}

void KivQelElementTable::defineLabel(const char* name, const KivQelValue& value, bool indexed) {
  name = intern(name);
  if (positions_.count(name) != 0) {
    KivQelExceptionImpl error(indexed ? KivQelKeyId::GENERATE_212_ELEMENT_CONSTRAINT_TWICE
                                      : KivQelKeyId::GENERATE_211_ELEMENT_CONSTRAINT_OVERWRITE);
    error.addStringArgument(name);
    if (!indexed) error.addStringArgument("");
    throw error;
  }
  positions_.emplace(name, static_cast<std::ptrdiff_t>(declared_.size()));
  declared_.push_back(name);
  storeValue(name, value);
}

void KivQelElementTable::registerExternal(const char* name, KivQelInitializer* initializer) {
  registerElement(name, initializer, false);
  unsupplied_.insert(intern(name));
}

bool KivQelElementTable::isMainAssignable(const char* name) const { return mainAssignable_.count(intern(name)) != 0; }

const KivQelValue* KivQelElementTable::lookupLocal(const char* name) {
  name = intern(name);
  auto found = resolved_.find(name);
  if (found != resolved_.end()) return &found->second;
  if (ended_.count(name) != 0) raiseNamed(KivQelKeyId::GENERATE_216_ELEMENT_ENDED, name);
  if (unsupplied_.count(name) != 0) raiseNamed(KivQelKeyId::GENERATE_202_ELEMENT_UNRESOLVED, name);
  if (!resolve(name)) return nullptr;
  return &resolved_.find(name)->second;
}

bool KivQelElementTable::isEnded(const char* name) const { return ended_.count(intern(name)) != 0; }

const KivQelValue* KivQelElementTable::find(const char* name) {
  if (const KivQelValue* value = lookupLocal(name)) return value;
  return parent_ != nullptr ? parent_->find(name) : nullptr;
}

const KivQelValue& KivQelElementTable::get(const char* name) {
  if (const KivQelValue* value = find(name)) return *value;
  raiseNamed(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, name);
}

bool KivQelElementTable::resolve(const char* name) {
  // An element asked for while its own initializer runs depends on itself. The pending entry stays
  // until the value is stored, so that this is seen here and not taken for an unknown name.
  if (resolving_.count(name) != 0) {
    KivQelExceptionImpl cycle(KivQelKeyId::GENERATE_203_ELEMENT_CIRCULAR_DEPENDENCY);
    cycle.addStringArgument(name);
    throw cycle;
  }
  auto found = pending_.find(name);
  if (found == pending_.end()) return false;
  KivQelInitializer* initializer = found->second;
  resolving_.insert(name);
  struct Done {
    KivQelElementTable* table;
    const char* name;
    ~Done() {
      table->resolving_.erase(name);
      auto entry = table->pending_.find(name);
      delete entry->second;
      table->pending_.erase(entry);
    }
  } done{this, name};
  KivQelValue value;
  // The error handler takes the action.
  if (handler_->tryCatch(new (env_) InitAction(env_, name, initializer, &value)) == 0) return false;
  storeValue(name, value);
  return true;
}

void KivQelElementTable::storeValue(const char* name, const KivQelValue& value) {
  if (resolved_.insert_or_assign(name, value).second) order_.push_back(name);
}

const KivQelType* KivQelElementTable::getPendingType(const char* name) const {
  auto found = pending_.find(intern(name));
  return found != pending_.end() ? found->second->getType() : nullptr;
}

bool KivQelElementTable::isPending(const char* name) const { return pending_.count(intern(name)) != 0; }
bool KivQelElementTable::isResolved(const char* name) const { return resolved_.count(intern(name)) != 0; }
bool KivQelElementTable::isExternal(const char* name) const {
  const char* key = intern(name);
  return unsupplied_.count(key) != 0 || supplied_.count(key) != 0;
}
bool KivQelElementTable::isDecisionExpression(const char* name) const {
  return decisionExpressions_.count(intern(name)) != 0;
}
bool KivQelElementTable::isUnsupplied(const char* name) const { return unsupplied_.count(intern(name)) != 0; }

void KivQelElementTable::defineExternal(const char* name, const KivQelValue& value) {
  name = intern(name);
  unsupplied_.erase(name);
  supplied_.insert(name);
  auto found = pending_.find(name);
  if (found != pending_.end()) {
    delete found->second;
    pending_.erase(found);
  }
  storeValue(name, value);
}

std::vector<const char*> KivQelElementTable::pendingInDeclarationOrder() const {
  std::vector<const char*> names;
  for (const char* name : declared_)
    if (pending_.count(name) != 0) names.push_back(name);
  return names;
}

void KivQelElementTable::loadAll() {
  for (const char* name : pendingInDeclarationOrder()) {
    if (unsupplied_.count(name) == 0 && resolved_.count(name) == 0) resolve(name);
  }
}

void KivQelElementTable::reportUnresolvedExternals() {
  for (const char* name : declared_) {
    if (unsupplied_.count(name) == 0) continue;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_217_ELEMENT_UNRESOLVED_EXTERNAL);
    message.addStringArgument(name);
    auto found = pending_.find(name);
    handler_->reportError(message, found != pending_.end() ? found->second->getLocation() : nullptr);
  }
}

void KivQelElementTable::reportNeverUsed() {
  for (const char* name : pendingInDeclarationOrder()) {
    KivQelMessageImpl message(KivQelKeyId::GENERATE_207_ELEMENT_NEVER_USED);
    message.addStringArgument(name);
    handler_->reportWarning(message, pending_.find(name)->second->getLocation());
  }
}

std::vector<const char*> KivQelElementTable::getResolvedNames() const {
  std::vector<const char*> names;
  for (const char* name : order_)
    if (name[0] != '.' && resolved_.count(name) != 0) names.push_back(name);
  return names;
}

std::ptrdiff_t KivQelElementTable::getDeclarationPosition(const char* name) const {
  auto found = positions_.find(intern(name));
  return found != positions_.end() ? found->second : -1;
}
