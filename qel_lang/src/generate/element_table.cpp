/*
 * Evaluates a model's named elements on demand and stores their values. A registered initializer
 * waits in pending_ until a lookup or loadAll passes its name to resolve, which runs it under the
 * error handler, stores the value and then deletes the initializer or keeps it for a later reset.
 * An initializer may ask for further elements, so resolve is re-entered: resolving_ detects cycles
 * and resolveDepth_ tells the outermost call from nested ones. Externals wait in unsupplied_,
 * where ordinary lookups refuse them until data arrives. A name not found here is looked for in
 * the parent table.
 */
#include "kivqel/private/element_table.h"

#include <algorithm>
#include <cstring>

#include "kiv/env.h"
#include "kiv/stack_reserve.h"
#include "kiv/symbol_table.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/type.h"
#include "kivqel/profiler_section.h"
#include "kivqel/settings.h"

namespace {

// The profiler section of the resolution of every pending element.
constexpr int ForceUsageSection = 9;

// Returns the error so that further arguments can be chained. A null name becomes an empty text,
// which keeps the later arguments in their positions.
KivQelExceptionImpl& named(KivQelExceptionImpl& error, const char* name) {
  return error.addStringArgument(name != nullptr ? name : "");
}

}  // namespace

// ---- exceptions ---------------------------------------------------------------------------------------

KivQelElementTable::ElementUndefined::ElementUndefined(const char* name)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED) {
  named(*this, name);
}
KivQelElementTable::ElementUndefined::~ElementUndefined() = default;

KivQelElementTable::ElementNotEvaluable::ElementNotEvaluable(const char* name, const char* typeName)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_201_ELEMENT_NOT_EVALUABLE) {
  named(*this, name).addStringArgument(typeName != nullptr ? typeName : "");
}
KivQelElementTable::ElementNotEvaluable::~ElementNotEvaluable() = default;

KivQelElementTable::ElementUnresolved::ElementUnresolved(const char* name)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_202_ELEMENT_UNRESOLVED) {
  named(*this, name);
}
KivQelElementTable::ElementUnresolved::~ElementUnresolved() = default;

KivQelElementTable::ElementCircularDependency::ElementCircularDependency(const char* name)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_203_ELEMENT_CIRCULAR_DEPENDENCY) {
  named(*this, name);
}
KivQelElementTable::ElementCircularDependency::~ElementCircularDependency() = default;

KivQelElementTable::ElementAlreadyResolved::ElementAlreadyResolved(const char* name)
    : KivQelExceptionImpl(KivQelKeyId::GENERATE_208_ELEMENT_ALREADY_RESOLVED) {
  named(*this, name);
}
KivQelElementTable::ElementAlreadyResolved::~ElementAlreadyResolved() = default;

// ---- resolution -----------------------------------------------------------------------------------------

// Evaluates one initializer under the error handler: a failure is reported where it happened and
// then as GENERATE_209 at the declaration. Unless quiet, the profiler hears the element begin and
// end, with the location of its value.
class KivQelElementTable::InitAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  // The value belongs to the caller, which reads it after the action has ended. The location
  // starts at the initializer, so a failure before any value exists still has a place to report.
  InitAction(KivQelElementTable& table, const char* name, bool quiet, KivQelInitializer* initializer,
             KivQelValue* value)
      : TryCatchAction(table.env_),
        table_(table),
        name_(name),
        quiet_(quiet),
        initializer_(initializer),
        location_(initializer->getLocation()),
        value_(value) {}
  ~InitAction() override;

  void execute() override {
    if (!quiet_ && table_.settings_ != nullptr) table_.settings_->profilerBeginElement(name_);
    *value_ = KivQelValue();
    initializer_->evaluate(*value_);
    // Reached when evaluate returns without throwing. From here the profiler is given the place of
    // the value, not that of the declaration.
    if (value_->getLocation() != nullptr) location_ = value_->getLocation();
  }
  void conclude(KivQelErrorHandlerI* handler) override {
    // A resolution too deep is reported where it failed and by the outermost element only.
    const bool quietFailure = table_.unwindingTooDeep_ && table_.resolveDepth_ > 1;
    // If A needs B, B needs C, and C is refused as too deep, B concludes at depth 2 and stays
    // quiet, while A concludes at depth 1 and reports.
    if (hasError() != 0 && !quietFailure) {
      KivQelMessageImpl message(KivQelKeyId::GENERATE_209_ELEMENT_INIT_FAIL);
      message.addStringArgument(name_);
      handler->reportError(message, location_);
    }
    // Sent after a failure too, so that the begin from execute gets its end.
    if (!quiet_ && table_.settings_ != nullptr) {
      table_.settings_->profilerSetLocation(location_);
      table_.settings_->profilerEndElement(name_);
    }
  }
  const KivQelLocationI* getLocation() const override { return location_; }

private:
  KivQelElementTable& table_;
  const char* name_;
  bool quiet_;
  KivQelInitializer* initializer_;
  const KivQelLocationI* location_;
  KivQelValue* value_;
};

KivQelElementTable::InitAction::~InitAction() = default;

KivQelElementTable::KivQelElementTable(KivEnvI* env, KivQelErrorHandlerI* handler, KivQelSettingsI* settings)
    : env_(env), handler_(handler), settings_(settings) {}

// The table owns the initializers in both maps. One that has been resolved leaves pending_ before
// it can enter kept_, so none is deleted twice here.
KivQelElementTable::~KivQelElementTable() {
  clearSolutionCache();
  for (auto& [name, initializer] : pending_) delete initializer;
  for (auto& [name, initializer] : kept_) delete initializer;
}

// Gives equal texts one shared pointer. The containers are searched with that pointer, so public
// methods intern their argument first, and resolve expects a name already interned.
const char* KivQelElementTable::intern(const char* name) const { return env_->makeSymbol(name)->getName(); }

// Takes ownership of the initializer. Registering a pending name again replaces its initializer
// but leaves its place in the declaration order as it was.
void KivQelElementTable::registerElement(const char* name, KivQelInitializer* initializer, bool isDecisionExpression) {
  name = intern(name);
  auto [entry, added] = pending_.emplace(name, initializer);
  if (!added) {
    delete entry->second;
    entry->second = initializer;
  } else if (positions_.emplace(name, static_cast<std::ptrdiff_t>(declared_.size())).second) {
    declared_.push_back(name);
  }
  if (initializer->isPostProcessing() && !isPostProcessing(name)) postProcessingNames_.push_back(name);
  if (isDecisionExpression) decisionExpressions_.insert(name);
  // A main block may assign the model's data, not its decision objects.
  const KivQelType* type = initializer != nullptr ? initializer->getType() : nullptr;
  // An array is judged by its innermost items, so an array of decision variables is refused to a
  // main block just as a single variable is. Without a known type the name is not assignable, and
  // a second registration can withdraw an earlier permission.
  const KivQelType* item = type != nullptr && type->isArray() ? type->asArray()->getInnermostItemType() : type;
  if (!isDecisionExpression && item != nullptr && !item->isDecisionVariable() && !item->isDecisionExpression() &&
      !item->isConstraint() && !item->isInterval() && !item->isSequence())
    mainAssignable_.insert(name);
  else
    mainAssignable_.erase(name);
}

// Stores a label's value at once, with no initializer and no pending stage. The name must not have
// been declared before; the check comes first, so a refused label changes nothing in the table.
void KivQelElementTable::defineLabel(const char* name, const KivQelValue& value, bool indexed) {
  name = intern(name);
  if (positions_.count(name) != 0) {
    KivQelExceptionImpl error(indexed ? KivQelKeyId::GENERATE_212_ELEMENT_CONSTRAINT_TWICE
                                      : KivQelKeyId::GENERATE_211_ELEMENT_CONSTRAINT_OVERWRITE);
    error.addStringArgument(name);
    // GENERATE_211 takes the text of the cells as its second argument; a plain label has no cells,
    // so it is empty.
    if (!indexed) error.addStringArgument("");
    throw error;
  }
  positions_.emplace(name, static_cast<std::ptrdiff_t>(declared_.size()));
  declared_.push_back(name);
  storeValue(name, value);
  order_.push_back(name);
}

// The initializer stays pending but does not run on an ordinary lookup, since lookupLocal refuses
// unsupplied names. It runs when resolveExternal asks for it, or is dropped when a value is
// supplied first.
void KivQelElementTable::registerExternal(const char* name, KivQelInitializer* initializer) {
  registerElement(name, initializer, false);
  unsupplied_.insert(intern(name));
}

bool KivQelElementTable::isMainAssignable(const char* name) const { return mainAssignable_.count(intern(name)) != 0; }

// Resolves the element on first use. Null means that the name is not pending here or that its
// initializer failed; ended and unsupplied elements throw instead.
const KivQelValue* KivQelElementTable::lookupLocal(const char* name) {
  name = intern(name);
  auto found = resolved_.find(name);
  // This test comes first because an external evaluated by resolveExternal has a value while still
  // listed in unsupplied_, and that value must be found.
  if (found != resolved_.end()) return &found->second;
  if (ended_.count(name) != 0) {
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_216_ELEMENT_ENDED);
    throw named(error, name);
  }
  if (unsupplied_.count(name) != 0) throw ElementUnresolved(name);
  if (!resolve(name)) return nullptr;
  return &resolved_.find(name)->second;
}

bool KivQelElementTable::isEnded(const char* name) const { return ended_.count(intern(name)) != 0; }

// An exception from the local lookup stops the search, so an element ended here is not replaced by
// the parent's element of the same name.
const KivQelValue* KivQelElementTable::find(const char* name) {
  if (const KivQelValue* value = lookupLocal(name)) return value;
  return parent_ != nullptr ? parent_->find(name) : nullptr;
}

// An element whose initializer failed also ends up here as undefined, unless a parent has the
// name.
const KivQelValue& KivQelElementTable::get(const char* name) {
  if (const KivQelValue* value = find(name)) return *value;
  throw ElementUndefined(intern(name));
}

// Runs the initializer of a pending element and stores its value; false means there was none to
// run or it failed. Quiet leaves the profiler calls to the caller, as resolveExternal needs.
bool KivQelElementTable::resolve(const char* name, bool quiet) {
  // An element asked for while its own initializer runs depends on itself. The pending entry stays
  // until the value is stored, so that this is seen here and not taken for an unknown name.
  if (resolving_.count(name) != 0) throw ElementCircularDependency(name);
  auto found = pending_.find(name);
  if (found == pending_.end()) return false;
  KivQelInitializer* initializer = found->second;
  // Refused while the element is still pending, so that a shallower use may resolve it later.
  if (resolveDepth_ > 0 && KivFrameInStackReserve(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)))) {
    KivQelExceptionImpl error(KivQelKeyId::QEL_EXCEPTION);
    error.addStringArgument(
        ("Element \"" + std::string(name) + "\" is defined through a chain of elements too deep to be resolved.")
            .c_str());
    const KivQelLocationI* location = initializer->getLocation();
    handler_->reportError(*error.getQelMessage(), location);
    // Tells the actions still unwinding to keep quiet. The flag stays set until the outermost
    // resolution clears it.
    unwindingTooDeep_ = true;
    throw ElementNestingTooDeep{};
  }
  // Marked before the guard below exists; from there on the guard's destructor removes the mark,
  // also when an exception passes through.
  resolving_.insert(name);
  // However the resolution ends, the pending entry goes; the initializer of a resolved
  // post-processing element is kept, any other deleted.
  struct Done {
    KivQelElementTable* table;
    const char* name;
    KivQelInitializer* initializer;
    bool resolved = false;
    ~Done() {
      table->resolving_.erase(name);
      auto entry = table->pending_.find(name);
      if (entry != table->pending_.end() && entry->second == initializer) table->pending_.erase(entry);
      if (resolved) {
        table->retireInitializer(name, initializer);
      } else {
        delete initializer;
      }
    }
  } done{this, name, initializer};
  // Counts this resolution while its initializer runs, so the outermost one sees depth 1. The
  // destructor lowers the count on exceptions too.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth{resolveDepth_};
  KivQelValue value;
  KivBool ok = 0;
  try {
    // The error handler takes the action.
    ok = handler_->tryCatch(new (env_) InitAction(*this, name, quiet, initializer, &value));
  } catch (ElementCircularDependency& cycle) {
    // The cycle lists the resolutions it passed, innermost first.
    cycle.addStringArgument(name);
    // Passed on so that the outer resolutions can add their names: if A needs B and B needs A, the
    // arguments become A, B, A.
    throw;
  } catch (const ElementNestingTooDeep&) {
    // Nested resolutions pass the exception on, because their own callers cannot finish without
    // the value either.
    if (resolveDepth_ > 1) throw;
    // The outermost resolution has reported its element's failure; the element stays unresolved.
    unwindingTooDeep_ = false;
    return false;
  }
  // The guard now drops the pending entry, so a later lookup finds nothing to run and the same
  // failure is not reported again.
  if (ok == 0) return false;
  // Tells the guard to hand the initializer to retireInitializer instead of deleting it.
  done.resolved = true;
  storeValue(name, value);
  order_.push_back(name);
  return true;
}

// Takes ownership of an initializer that has done its work. One for post-processing goes to kept_,
// from where resetPostProcessing puts it back to pending for another evaluation.
void KivQelElementTable::retireInitializer(const char* name, KivQelInitializer* initializer) {
  if (!isPostProcessing(name)) {
    delete initializer;
    return;
  }
  auto [entry, added] = kept_.emplace(name, initializer);
  if (!added && entry->second != initializer) {
    delete entry->second;
    entry->second = initializer;
  }
}

// Reads the declared type without evaluating the element. Null also for an element already
// resolved, whose type getResolvedType gives.
const KivQelType* KivQelElementTable::getPendingType(const char* name) const {
  auto found = pending_.find(intern(name));
  return found != pending_.end() ? found->second->getType() : nullptr;
}

bool KivQelElementTable::isPending(const char* name) const { return pending_.count(intern(name)) != 0; }
bool KivQelElementTable::isResolved(const char* name) const { return resolved_.count(intern(name)) != 0; }
// Stays true after the value has been supplied, when the name moves from one set to the other;
// isUnsupplied then turns false.
bool KivQelElementTable::isExternal(const char* name) const {
  const char* key = intern(name);
  return unsupplied_.count(key) != 0 || supplied_.count(key) != 0;
}
bool KivQelElementTable::isDecisionExpression(const char* name) const {
  return decisionExpressions_.count(intern(name)) != 0;
}
bool KivQelElementTable::isUnsupplied(const char* name) const { return unsupplied_.count(intern(name)) != 0; }

// Compares texts, not pointers, so the name need not be interned.
bool KivQelElementTable::isPostProcessing(const char* name) const {
  if (name == nullptr) return false;
  return std::any_of(postProcessingNames_.begin(), postProcessingNames_.end(),
                     [name](const char* known) { return std::strcmp(known, name) == 0; });
}

bool KivQelElementTable::hasSolutionValue(const char* name) const { return findSolution(name) != nullptr; }

// Stores the supplied value and ends the element for the profiler, which matches the begin sent by
// resolveExternal.
void KivQelElementTable::defineExternal(const char* name, const KivQelValue& value) {
  name = intern(name);
  unsupplied_.erase(name);
  supplied_.insert(name);
  // The supplied value stands in for the declaration's initializer (unless it runs right now).
  auto found = pending_.find(name);
  // A running initializer must not be deleted under its own evaluation; the resolution in progress
  // removes it when it finishes.
  if (found != pending_.end() && resolving_.count(name) == 0) {
    delete found->second;
    pending_.erase(found);
  }
  setValue(name, value);
  if (settings_ != nullptr) {
    settings_->profilerSetLocation(value.getLocation());
    settings_->profilerEndElement(name);
  }
}

// Returns a copy of the names, so a caller may resolve elements while walking the list although
// that changes pending_.
std::vector<const char*> KivQelElementTable::pendingInDeclarationOrder() const {
  std::vector<const char*> names;
  for (const char* name : declared_)
    if (pending_.count(name) != 0) names.push_back(name);
  return names;
}

// Resolves what is still pending, in declaration order. Post-processing elements left out here can
// still be resolved when another element needs them.
void KivQelElementTable::loadAll(bool includePostProcessing) {
  if (pending_.empty()) return;
  KivQelProfilerSection section(settings_, ForceUsageSection, nullptr);
  std::vector<const char*> names;
  for (const char* name : pendingInDeclarationOrder())
    if (includePostProcessing || !isPostProcessing(name)) names.push_back(name);
  // Elements resolved meanwhile as dependencies of earlier ones are no longer pending; externals
  // still waiting for their data stay so (GENERATE_217 reported them).
  for (const char* name : names) {
    // The result is ignored: an element that fails does not keep later ones from being tried. An
    // exception that leaves resolve does end the loop.
    if (unsupplied_.count(name) == 0 && resolved_.count(name) == 0) resolve(name);
  }
}

void KivQelElementTable::reportUnresolvedExternals() {
  for (const char* name : declared_) {
    if (unsupplied_.count(name) == 0) continue;
    KivQelMessageImpl message(KivQelKeyId::GENERATE_217_ELEMENT_UNRESOLVED_EXTERNAL);
    message.addStringArgument(name);
    auto found = pending_.find(name);
    // An external evaluated by resolveExternal is no longer pending though still unsupplied, so it
    // is reported without a location.
    handler_->reportError(message, found != pending_.end() ? found->second->getLocation() : nullptr);
  }
}

// Pending is taken to mean unused, so the answer depends on when this is called: after loadAll,
// the elements it resolved no longer count. Externals still waiting for data are included.
void KivQelElementTable::reportNeverUsed(bool skipPostProcessing) {
  for (const char* name : pendingInDeclarationOrder()) {
    if (skipPostProcessing && isPostProcessing(name)) continue;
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

// Positions count from zero, so the third declared name gives 2; a name without a position gives
// -1. The position does not change when the element is resolved or ended.
std::ptrdiff_t KivQelElementTable::getDeclarationPosition(const char* name) const {
  auto found = positions_.find(intern(name));
  return found != positions_.end() ? found->second : -1;
}
