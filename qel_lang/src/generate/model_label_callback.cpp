/*
 * Carries the labels an algorithm reports during extraction to the model's label callback,
 * together with the keys of the labelled instance. While installed, LabelCallbackBridge sits in a
 * property of the algorithm, passes each label to onLabel and tells the context when the
 * surrounding indexes or the current instance change. The context only marks its data as stale and
 * recomputes it when keys are asked for. KivQelExtractCallbackI installs all this when extraction
 * begins and drops the callback when it ends.
 */
#include "kivqel/private/model_label_callback.h"

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/forall.h"
#include "kiv/symbol_table.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"

KIV_RTTI_DEFINE(KivQelLabelCallbackI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(NopLabelCallback, KivQelLabelCallbackI)
KIV_RTTI_DEFINE(LabelCallbackBridge, KivAdvLabelCallbackI)
KIV_RTTI_DEFINE(KivQelExtractCallbackI, KivAlgorithmExtractCallbackI)

namespace {

constexpr const char* ModelUnit = "src/kivqelmodel";
constexpr const char* modelLabelForAllCallbackProperty = "__ForAll_Callback";

[[noreturn]] void modelLabelNotAnExtractable() {
  throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
}

}  // namespace

// ---- the callback context ---------------------------------------------------------------------------

KivQelCallbackContextBase::KivQelCallbackContextBase(KivEnvI* env, void* memoryManager)
    : KivEnvObjectI(env), enabled_(memoryManager != nullptr ? 1 : 0) {}

KivQelCallbackContextBase::~KivQelCallbackContextBase() = default;

// Works in two stages: c1_ marks the index values as stale and c2_ the keys. The index stage must
// run first because it resizes the keys and requests the second stage. With neither set, nothing
// is computed.
void KivQelCallbackContextBase::refresh() {
  if (c1_ != 0) {
    // Stale data can be rebuilt only when the context is enabled, either by a memory manager at
    // construction or later through enable().
    if (enabled_ == 0) throw KivQelAssertFailed(ModelUnit, 6673);
    std::vector<KivQelObject> current;
    getMapIndexArray(current);
    flatten_.run(current, indexValues_);
    const std::size_t n = indexValues_.size();
    // Names, copies and keys run parallel to indexValues_, so they are resized together. A null
    // extractable is allowed and gets a null name.
    indexNames_.assign(n, nullptr);
    indexCopies_.assign(n, KivQelObject());
    keys_.assign(n, KivQelObject());
    f1_ = f2_ = f3_ = 1;
    for (std::size_t i = 0; i < n; ++i) {
      const KivQelObject& value = indexValues_[i];
      if (!value.holdsExtractable()) modelLabelNotAnExtractable();
      KivExtractableI* object = value.getExtractable();
      indexNames_[i] = object != nullptr ? object->getName() : nullptr;
      indexCopies_[i] = value;
    }
    // Cleared only after the loop: if an index is refused, the flag stays set and the next call
    // starts again.
    c1_ = 0;
    // The keys were emptied with the index values: they are computed again.
    c2_ = 1;
  }
  if (c2_ != 0) {
    if (enabled_ == 0) throw KivQelAssertFailed(ModelUnit, 6707);
    for (std::size_t i = 0; i < indexValues_.size(); ++i) evaluate(keys_[i], indexValues_[i]);
    c2_ = 0;
  }
}

const std::vector<KivQelObject>& KivQelCallbackContextBase::getKeys() {
  refresh();
  f3_ = 0;
  // This is the internal vector, not a copy, so its contents change with a later refresh.
  return keys_;
}

KivQelLabelCallbackContext::~KivQelLabelCallbackContext() = default;

void KivQelLabelCallbackContext::getMapIndexArray(std::vector<KivQelObject>& out) {
  out.clear();
  // Without a bridge there are no surrounding indexes, and the result is an empty list.
  if (bridge_ != nullptr) out = bridge_->getMapIndexArray();
}

void KivQelLabelCallbackContext::evaluate(KivQelObject& out, const KivQelObject& value) {
  if (bridge_ == nullptr) throw KivQelAssertFailed(ModelUnit, 6919);
  const KivQelObject copy = value;
  out = bridge_->evaluate(copy);
}

// ---- the model object's label callback --------------------------------------------------------------

KivQelLabelCallbackI::KivQelLabelCallbackI(KivEnvI* env, void* memoryManager, void* owner)
    : KivRttiEnvObjectI(env), memoryManager_(memoryManager), owner_(owner) {
  context_ = new (env) KivQelLabelCallbackContext(env, memoryManager_);
}

KivQelLabelCallbackI::~KivQelLabelCallbackI() {
  if (getEnv()->isEnding()) return;
  counters_.clear();
  // Must come before the context is deleted, since uninstall() still clears the bridge pointer
  // inside it.
  uninstall();
  delete context_;
}

// Lets the context compute keys even without a memory manager, and names the table that onLabel()
// reports to.
void KivQelLabelCallbackI::enable(KivQelElementTable* table) {
  context_->setEnabled(1);
  elementTable_ = table;
}

void KivQelLabelCallbackI::install(KivAlgorithmI* algorithm) {
  // One bridge at a time: a second install() without uninstall() throws, as the first bridge would
  // otherwise be lost while still set in the algorithm.
  if (bridge_ != nullptr) throw KivQelAssertFailed(ModelUnit, 6868);
  bridge_ = new (getEnv()) LabelCallbackBridge(getEnv(), algorithm, this);
  context_->setBridge(bridge_);
}

void KivQelLabelCallbackI::uninstall() {
  // Deleting the bridge also puts the algorithm's property back. With no bridge this does nothing,
  // so the call may be repeated.
  delete bridge_;
  bridge_ = nullptr;
  context_->setBridge(nullptr);
}

LabelCallbackBridge* KivQelLabelCallbackI::getBridge() const {
  if (bridge_ == nullptr) throw KivQelAssertFailed(ModelUnit, 6880);
  return bridge_;
}

void KivQelLabelCallbackI::onLabel(const char* name) {
  // Counted under the interned name: the first report is at 0.
  const char* key = getEnv()->makeSymbol(name)->getName();
  auto [counter, added] = counters_.emplace(key, 0);
  // emplace leaves an existing counter alone, so only repeats raise it: three reports of one name
  // give positions 0, 1 and 2.
  if (!added) ++counter->second;
  position_ = counter->second;
  // The table is told before the test below, so a label on a forall is recorded even when label()
  // is not called for it.
  if (elementTable_ != nullptr) elementTable_->setLabeledConstraint(name, this);
  KivExtractableI* current = bridge_ != nullptr ? bridge_->getCurrentExtractable() : nullptr;
  if (owner_ == nullptr && current != nullptr && current->isType(KivForAllI::GetTypeInfo())) return;
  label(name);
}

bool KivQelLabelCallbackI::isIndexed() const { return getBridge()->getContextCount() > 0; }

KivExtractableI* KivQelLabelCallbackI::getConstraint() const { return getBridge()->getCurrentExtractable(); }

KivExtractableI* KivQelLabelCallbackI::getIndexedConstraint() const { return getBridge()->getCurrentIndexed(); }

const std::vector<KivQelObject>& KivQelLabelCallbackI::getKeys() { return context_->getKeys(); }

KivQelObject KivQelLabelCallbackI::makeKey(const KivQelObject& index) {
  if (bridge_ == nullptr) throw KivQelAssertFailed(ModelUnit, 6919);
  return bridge_->evaluate(index);
}

NopLabelCallback::~NopLabelCallback() = default;

// Ignoring the label here does not stop onLabel() from counting it and recording it in the element
// table.
void NopLabelCallback::label(const char*) {}

// ---- the bridge -------------------------------------------------------------------------------------

LabelCallbackBridge::LabelCallbackBridge(KivEnvI* env, KivAlgorithmI* algorithm, KivQelLabelCallbackI* labelCallback)
    : KivAdvLabelCallbackI(env), algorithm_(algorithm), labelCallback_(labelCallback) {
  // An earlier value is remembered so that the destructor can restore it; a separate flag tells a
  // property that was null from one that was not set.
  if (algorithm_->hasProperty(modelLabelForAllCallbackProperty)) {
    hadPrevious_ = true;
    previous_ = algorithm_->getAnyProperty(modelLabelForAllCallbackProperty);
  }
  // Stored as a KivLabelCallbackI pointer, so code that reads the property has to treat it as that
  // type.
  algorithm_->setAnyProperty(modelLabelForAllCallbackProperty, static_cast<KivLabelCallbackI*>(this));
}

LabelCallbackBridge::~LabelCallbackBridge() {
  // While the environment is ending, the algorithm is not touched.
  if (getEnv()->isEnding()) return;
  if (hadPrevious_)
    algorithm_->setAnyProperty(modelLabelForAllCallbackProperty, previous_);
  else
    algorithm_->removeProperty(modelLabelForAllCallbackProperty);
}

KivInt LabelCallbackBridge::label(const char* name) {
  labelCallback_->onLabel(name);
  return 0;
}

void LabelCallbackBridge::update(KivExtractableI* extractable) {
  // The base class updates its state first; the context is then only marked, and reads the new
  // state at its next refresh.
  KivAdvLabelCallbackI::update(extractable);
  labelCallback_->getContext()->contextChanged();
}

void LabelCallbackBridge::pushContext(KivExtractableI* context) {
  KivAdvLabelCallbackI::pushContext(context);
  labelCallback_->getContext()->contextChanged();
}

void LabelCallbackBridge::popContext(KivExtractableI* context) {
  KivAdvLabelCallbackI::popContext(context);
  labelCallback_->getContext()->contextChanged();
}

void LabelCallbackBridge::setCurrent(KivExtractableI* extractable, KivExtractableI* marker) {
  KivAdvLabelCallbackI::setCurrent(extractable, marker);
  // Moving to another instance is reported separately from a change of the surrounding context,
  // which the three methods above report.
  labelCallback_->getContext()->instanceChanged();
}

// ---- installation -----------------------------------------------------------------------------------

void KivQelInstallLabelCallback(KivQelModelI* model, KivEnvI* env) {
  // A model without a callback gets one that ignores labels, so that onLabel() still runs and can
  // fill the element table.
  if (model->getLabelCallback() == nullptr) model->setLabelCallback(new (env) NopLabelCallback(env, nullptr, nullptr));
  KivQelLabelCallbackI* callback = model->getLabelCallback();
  KivQelLoader* loader = model->getLoader();
  if (loader != nullptr && loader->hasLabelledConstraints()) callback->enable(model->getElementTable());
  // Throws if the callback already has a bridge, so this function must not run twice for the same
  // callback.
  callback->install(model->getAlgorithm());
}

KivQelExtractCallbackI::KivQelExtractCallbackI(KivEnvI* env, KivQelModelI* model)
    : KivAlgorithmExtractCallbackI(env), model_(model) {}

KivQelExtractCallbackI::~KivQelExtractCallbackI() {
  if (getEnv()->isEnding()) return;
  KivAlgorithmI* algorithm = model_->getAlgorithm();
  // Clears the slot only if it still holds this object, so a callback set later by someone else
  // survives.
  if (algorithm != nullptr && algorithm->getExtractCallback() == this) algorithm->setExtractCallback(nullptr);
}

void KivQelExtractCallbackI::beginExtract() {
  // Only the first extraction installs the label callback; done_ is never reset here.
  if (done_ != 0) return;
  done_ = 1;
  KivQelInstallLabelCallback(model_, model_->getEnv());
}

// As after an extraction made at once, the label callback ends with the extraction: a later
// extraction of the same model (a conflict refinement extracts again) labels nothing twice.
void KivQelExtractCallbackI::endExtract() { model_->setLabelCallback(nullptr); }

// The destructor uninstalls the bridge, which also returns the algorithm's property to its earlier
// state unless the environment is ending.
void KivQelModelI::LabelCallbackDeleter::operator()(KivQelLabelCallbackI* callback) const { delete callback; }
