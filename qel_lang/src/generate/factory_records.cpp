// The model factory's life: construction over the engine and model environments, the lists of the
// objects recorded during generation, their end with the generated model (endModel) and the
// plug-in that keeps the lists free of objects that ended elsewhere.
#include <algorithm>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/env_reserve.h"
#include "kiv/generator.h"
#include "kiv/local_env.h"
#include "kiv/plugin.h"
#include "kiv/random.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple_schema.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/private/expander.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"

// Hears every destruction of the engine environment: an object of the factory's lists that ends
// leaves them (a destroyed generator leaves the generator set), so that nothing is ended twice.
class KivQelMadrigoFactory::GeneratorNotifiedPlugIn : public KivNotifiedPlugIn {
public:
  GeneratorNotifiedPlugIn(KivEnvI* env, KivQelMadrigoFactory* factory) : KivNotifiedPlugIn(env), factory_(factory) {}

  void notify(KivChange* change, KivExtractableI*) override {
    if (factory_->live_.empty() && factory_->variables_.empty()) return;
    if (change->isType(KivDestroyExtractable::GetTypeInfo())) {
      factory_->forget(change->getChangedExtractable());
      return;
    }
    if (change->isType(KivDestroyExtractableArray::GetTypeInfo()) ||
        change->isType(KivRemoveFromAllChange::GetTypeInfo())) {
      KivExtractableArray array = change->getChangedExtractableArray();
      if (array.isEmpty()) return;
      for (KivInt i = 0; i < array.getSize(); ++i) {
        // Removed from all models is no end: only generators leave their set then.
        KivExtractableI* object = array.getPointer(i);
        if (object != nullptr && (object->isGenerator() || change->isType(KivDestroyExtractableArray::GetTypeInfo())))
          factory_->forget(object);
      }
    }
  }

private:
  KivQelMadrigoFactory* factory_;
};

namespace {

// The default evaluator of the environment as the language runtime's evaluator, or null.
KivAdvModelEvaluatorI* defaultEvaluatorOf(KivEnvI* env) {
  return dynamic_cast<KivAdvModelEvaluatorI*>(env->getDefaultEvaluator());
}

void installHooks(KivEnvI* env) {
  KivQelInstallModelEvaluator(env);
  KivQelInstallExpander(env);
}

}  // namespace

KivQelMadrigoFactory::KivQelMadrigoFactory(KivEnvI* engineEnv, KivEnvI* modelEnv, KivQelSettingsI* settings)
    : env_(engineEnv), modelEnv_(modelEnv != nullptr ? modelEnv : engineEnv), settings_(settings) {
  // Modelling objects print as model text (the expander names its instances with it).
  KivMyQelDisplayI::Install(env_);
  plugIn_ = new (env_) GeneratorNotifiedPlugIn(env_, this);
  env_->getPlugInRegistry()->addNotified(plugIn_);
  installHooks(env_);
  if (modelEnv_ != env_) installHooks(modelEnv_);
  // What the default evaluator builds as a result lives in the model environment.
  if (modelEnv_ != env_) setEvaluator(defaultEvaluatorOf(env_));
  copyAcross_ = settings_ != nullptr && settings_->getMainNewEngineEnv() && modelEnv_ != env_;
  // The request caches of tuple sets follow the setting in both environments.
  if (settings_ != nullptr) {
    for (KivEnvI* env : {env_, modelEnv_})
      if (KivAdvModelEvaluatorI* evaluator = defaultEvaluatorOf(env))
        evaluator->setSlicingCache(settings_->getSlicingCache());
  }
}

KivQelMadrigoFactory::~KivQelMadrigoFactory() {
  // The plug-in leaves the registry (which is there until the very end of the environment).
  if (plugIn_ != nullptr && env_->getPlugInRegistry() != nullptr) env_->getPlugInRegistry()->removeNotified(plugIn_);
  delete plugIn_;
  delete random_;
  // While the environment ends it frees the rest itself.
  if (env_->isEnding()) return;
  destroyTemporaries();
  releaseHeld();
  // The default evaluator forgets what it extracted of this generation (another evaluator set
  // since may have ended before the factory), and builds its results on its own environment
  // again: the model environment may end first.
  if (KivAdvModelEvaluatorI* evaluator = env_->expander != nullptr ? defaultEvaluatorOf(env_) : nullptr) {
    evaluator->clearExtracted();
    if (evaluator->getResultEnv() == modelEnv_) evaluator->setResultEnv(nullptr);
  }
}

void KivQelMadrigoFactory::setEvaluator(KivAdvModelEvaluatorI* evaluator) {
  evaluator_ = evaluator;
  // Its results go to the model environment (its own one: whatever an earlier model set is gone).
  if (evaluator_ != nullptr) evaluator_->setResultEnv(evaluator_->getEnv() != modelEnv_ ? modelEnv_ : nullptr);
}

KivAdvModelEvaluatorI* KivQelMadrigoFactory::getEvaluator() const {
  return evaluator_ != nullptr ? evaluator_ : defaultEvaluatorOf(env_);
}

void KivQelMadrigoFactory::clearEvaluator() {
  if (KivAdvModelEvaluatorI* evaluator = getEvaluator()) evaluator->clearExtracted();
}

KivRandomI* KivQelMadrigoFactory::getRandom() {
  if (random_ == nullptr) {
    // Made on first use (seeded as when the factory was made: most models draw no number), from the
    // environment itself rather than a local environment installed meanwhile.
    KivLocalEnvAside aside(env_);
    random_ = new (env_->getAllocator()) KivRandomI(env_->getAllocator(), 0);
  }
  return random_;
}

// --- Records --------------------------------------------------------------------------------------

namespace {

// True the first time the object is met.
bool firstTime(KivQelPointerFlags& seen, const KivExtractableI* object) {
  unsigned& met = seen[object];
  if (met != 0) return false;
  met = 1;
  return true;
}

}  // namespace

void KivQelMadrigoFactory::record(std::vector<KivExtractableI*>& list, ListBit bit, KivExtractableI* object) {
  if (object == nullptr) return;
  unsigned& lists = live_[object];
  // Once in a list is enough.
  if ((lists & bit) != 0) return;
  lists |= bit;
  list.push_back(object);
}

void KivQelMadrigoFactory::forget(KivExtractableI* object) {
  if (object == nullptr) return;
  if (!variables_.empty() && object->isDecisionVar())
    endedVariables_[object] = static_cast<unsigned>(variables_.size());
  if (!live_.erase(object)) return;
  // The generator set holds each generator once: it leaves the set at once.
  if (object->isGenerator())
    generators_.erase(std::remove(generators_.begin(), generators_.end(), object), generators_.end());
}

KivExtractableI* KivQelMadrigoFactory::track(KivExtractableI* object) {
  record(tracked_, Tracked, object);
  return object;
}

void KivQelMadrigoFactory::reserveVariables(std::size_t count) {
  variables_.reserve(variables_.size() + count);
  KivEnvReserveCells(env_, sizeof(KivNumVarI), count);
}

KivExtractableI* KivQelMadrigoFactory::trackRepeatedVariable(KivExtractableI* variable) {
  // A repeat is dropped here when it follows at once, otherwise when the list is read; the last
  // entry may be a variable that ended since, whose address the new one took.
  const unsigned* endedBefore = endedVariables_.find(variable);
  if (endedBefore == nullptr || *endedBefore != variables_.size()) return variable;
  variables_.push_back(variable);
  return variable;
}

std::vector<KivExtractableI*> KivQelMadrigoFactory::getVariables() const {
  std::vector<KivExtractableI*> live;
  live.reserve(variables_.size());
  for (std::size_t at = 0; at < variables_.size(); ++at) {
    const unsigned* endedBefore = endedVariables_.find(variables_[at]);
    if (endedBefore == nullptr || at >= *endedBefore) live.push_back(variables_[at]);
  }
  // Each once, at its first place; a sorted copy finds whether any is there twice.
  std::vector<KivExtractableI*> sorted(live);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return live;
  sorted.clear();
  sorted.shrink_to_fit();
  KivQelPointerFlags seen;
  std::erase_if(live, [&seen](KivExtractableI* object) { return !firstTime(seen, object); });
  return live;
}

void KivQelMadrigoFactory::trackTemporary(KivExtractableI* expression) {
  if (expression == nullptr || expression->isConstraint() || expression->isDecisionVar() ||
      expression->isDecisionExpr())
    return;
  record(temporaries_, Temporaries, expression);
}

void KivQelMadrigoFactory::trackAnyTemporary(KivExtractableI* expression) {
  record(anyTemporaries_, AnyTemporaries, expression);
}

void KivQelMadrigoFactory::trackValueTemporary(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return;
  auto* object = dynamic_cast<KivExtractableI*>(objectOf(value));
  if (object == nullptr) return;
  if (object->isNumExpr()) {
    trackTemporary(object);
  } else if (object->isAnyExpr()) {
    trackAnyTemporary(object);
  }
}

KivGeneratorI* KivQelMadrigoFactory::addGenerator(KivGeneratorI* generator) {
  record(generators_, Generators, generator);
  return generator;
}

void KivQelMadrigoFactory::holdObject(KivRttiEnvObjectI* object) {
  if (object != nullptr) heldObjects_.push_back(object);
}

void KivQelMadrigoFactory::holdBlock(KivRttiEnvObjectI* object) {
  if (object != nullptr) heldBlocks_.push_back(object);
}

std::vector<KivExtractableI*> KivQelMadrigoFactory::liveOf(const std::vector<KivExtractableI*>& list,
                                                           ListBit bit) const {
  std::vector<KivExtractableI*> live;
  KivQelPointerFlags seen;
  for (KivExtractableI* object : list) {
    const unsigned* lists = live_.find(object);
    if (lists != nullptr && (*lists & bit) != 0 && firstTime(seen, object)) live.push_back(object);
  }
  return live;
}

std::vector<KivExtractableI*> KivQelMadrigoFactory::getTemporaries() const {
  std::vector<KivExtractableI*> all = liveOf(temporaries_, Temporaries);
  for (KivExtractableI* object : liveOf(anyTemporaries_, AnyTemporaries))
    if (std::find(all.begin(), all.end(), object) == all.end()) all.push_back(object);
  return all;
}

std::vector<KivExtractableArray> KivQelMadrigoFactory::liveArrays(const std::vector<KivExtractableI*>& live) {
  std::vector<KivExtractableArray> arrays;
  for (KivExtractableI* object : live) {
    auto same = std::find_if(arrays.begin(), arrays.end(), [object](const KivExtractableArray& array) {
      return array.getImpl()->getMemoryManager().getEnv() == object->getEnv();
    });
    if (same == arrays.end()) same = arrays.insert(arrays.end(), KivExtractableArray(KivEnv(object->getEnv()), 0));
    same->addPointer(object);
  }
  return arrays;
}

// --- End of the generated model -------------------------------------------------------------------

namespace {

// Destroys the objects of each array through its environment and frees the arrays.
void destroyAll(std::vector<KivExtractableArray>& arrays) {
  for (KivExtractableArray& array : arrays) {
    KivAtScopeExit end([&array] { array.end(); });
    array.getImpl()->getMemoryManager().getEnv()->destroyExtractables(array, 0, 1);
  }
}

}  // namespace

void KivQelMadrigoFactory::destroyTemporaries() {
  if (env_->getDeleter() != nullptr) return;
  // Last recorded first; an object listed twice is destroyed once; what something still refers to
  // stays (it ends with its user).
  std::vector<KivExtractableI*> order = liveOf(temporaries_, Temporaries);
  std::reverse(order.begin(), order.end());
  std::vector<KivExtractableI*> others = liveOf(anyTemporaries_, AnyTemporaries);
  order.insert(order.end(), others.rbegin(), others.rend());
  temporaries_.clear();
  anyTemporaries_.clear();
  KivExtractableArray unused(KivEnv(env_), 0);
  KivQelPointerFlags seen;
  for (KivExtractableI* object : order) {
    if (unsigned* lists = live_.find(object)) *lists &= ~static_cast<unsigned>(Temporaries | AnyTemporaries);
    if (firstTime(seen, object) && object->getReferenceCount() <= 0) unused.addPointer(object);
  }
  std::vector<KivExtractableArray> arrays{unused};
  destroyAll(arrays);
}

void KivQelMadrigoFactory::releaseHeld() {
  for (KivRttiEnvObjectI* object : heldObjects_) {
    if (dynamic_cast<KivTupleSchemaI*>(object) != nullptr &&
        object->getEnv()->getSlot(KivEnvSlotRefCountManager) != nullptr) {
      KivQelReleaseCollectionRef(object);
    } else {
      delete object;
    }
  }
  heldObjects_.clear();
  for (KivRttiEnvObjectI* block : heldBlocks_) delete block;
  heldBlocks_.clear();
}

void KivQelMadrigoFactory::endModel() {
  // The comparisons give back the references their operand marks hold.
  for (KivExtractableI* object : liveOf(tracked_, Tracked))
    if (object->isConstraint()) KivQelClearOperands(object);
  destroyTemporaries();
  // The tracked objects, one array per environment: reference-counted ones release the factory's
  // reference, the others are destroyed together with their users.
  std::vector<KivExtractableArray> tracked = liveArrays(liveOf(tracked_, Tracked));
  tracked_.clear();
  for (KivExtractableArray& array : tracked) array.endElements();
  std::vector<KivExtractableArray> variables = liveArrays(getVariables());
  variables_.clear();
  endedVariables_.clear();
  destroyAll(variables);
  std::vector<KivExtractableArray> generators = liveArrays(liveOf(generators_, Generators));
  generators_.clear();
  destroyAll(generators);
  releaseHeld();
  live_.clear();
}
