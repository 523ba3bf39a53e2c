/*
 * Gives row and column extractors their callback tables, their default answers and their link to
 * the manager. An extractor starts with a default entry that declines, which makes the manager
 * move on to the next one in its chain; registering a callback for a type index sets the answer
 * for that type. Attaching stores the manager and its solver together, and the destructor uses the
 * stored manager to leave the chain. Extensions are kept in step with the factories and destroyers
 * by position.
 */
#include "kiv/lp_extractor.h"

#include "kiv/lp_extractor_manager.h"

KIV_RTTI_DEFINE(KivSvoExtractor, KivRtti)
KIV_RTTI_DEFINE(KivLPExtractor, KivSvoExtractor)
KIV_RTTI_DEFINE(KivExprExtractor, KivSvoExtractor)

KivSvoExtractor::~KivSvoExtractor() = default;

// ---- extensions ------------------------------------------------------------------------------------

void KivExtractorExtensions::construct(KivEnvI* env, KivSvoExtractor* owner) {
  if (arrays_ == nullptr) return;
  KivInt n = arrays_->factories.getCount();
  for (KivInt i = 0; i < n; ++i) extensions_.append(arrays_->factories[i](env, owner));
}

void KivExtractorExtensions::destroy() {
  if (arrays_ != nullptr) {
    for (KivInt i = 0; i < extensions_.getCount(); ++i) {
      if (i < arrays_->destroyers.getCount() && arrays_->destroyers[i] != nullptr)
        arrays_->destroyers[i](extensions_[i]);
    }
  }
  extensions_.clear();
}

void KivExtractorExtensions::add(KivEnvI* env, KivSvoExtractor* owner, KivExtensionFactory factory,
                                 KivExtensionDestroyer destroyer) {
  if (arrays_ == nullptr) return;
  // A factory that is already listed is not added again. Otherwise one element goes to each of the
  // three lists, because destroy pairs extension i with destroyer i.
  for (KivInt i = 0; i < arrays_->factories.getCount(); ++i)
    if (arrays_->factories[i] == factory) return;
  arrays_->factories.append(factory);
  arrays_->destroyers.append(destroyer);
  extensions_.append(factory(env, owner));
}

// ---- LP extractors ---------------------------------------------------------------------------------

KivBool KivLPExtractor::DeclineExtract(void*, KivExtractableI*, int**) { return 0; }
KivBool KivLPExtractor::FailRemove(void*, KivExtractableI*, int*) { return 0; }
// A broadcast change comes without a record and is accepted with 1. A change aimed at one
// extracted object comes with its record, and answering 0 makes the manager treat it as refused.
KivBool KivLPExtractor::DefaultChange(void*, KivChange*, KivGeneratedRecord* record) {
  return record == nullptr ? 1 : 0;
}

KivLPExtractor::KivLPExtractor()
    : defaultEntry_{this, &DeclineExtract, &FailRemove, &DefaultChange}, table_(&defaultEntry_) {}

KivLPExtractor::~KivLPExtractor() {
  // The manager's destructor deletes the head of the chain until none is left, so its loop ends
  // only because this call unlinks the extractor.
  if (manager_ != nullptr) manager_->removeRowExtractor(this);
}

void KivLPExtractor::setExtractCallbacks(KivInt typeIndex, void* extractor, KivLPExtractFunction extract,
                                         KivLPRemoveFunction remove) {
  table_.set(typeIndex, KivLPEntry{extractor, extract, remove, &DefaultChange});
}

void KivLPExtractor::setChangeCallback(KivInt typeIndex, void* extractor, KivChangeFunction change) {
  table_.set(typeIndex, KivLPEntry{extractor, &DeclineExtract, &FailRemove, change});
}

void KivLPExtractor::attach(KivLPExtractorManager* manager) {
  manager_ = manager;
  solver_ = manager != nullptr ? manager->getSolver() : nullptr;
}

// ---- column extractors -------------------------------------------------------------------------------

int* KivExprExtractor::DeclineColumn(void*, KivNumExprI*, KivColumnEntry*) { return nullptr; }

KivExprExtractor::KivExprExtractor()
    : defaultEntry_{this, &DeclineColumn, &KivLPExtractor::DefaultChange}, table_(&defaultEntry_) {}

KivExprExtractor::~KivExprExtractor() {
  if (manager_ != nullptr) manager_->removeColumnExtractor(this);
}

void KivExprExtractor::setExtractCallback(KivInt typeIndex, void* extractor, KivColumnExtractFunction extract) {
  table_.set(typeIndex, KivColumnEntry{extractor, extract, &KivLPExtractor::DefaultChange});
}

void KivExprExtractor::setChangeCallback(KivInt typeIndex, void* extractor, KivChangeFunction change) {
  table_.set(typeIndex, KivColumnEntry{extractor, &DeclineColumn, change});
}

void KivExprExtractor::attach(KivLPExtractorManager* manager) {
  manager_ = manager;
  solver_ = manager != nullptr ? manager->getSolver() : nullptr;
}
