// The modelling objects behind a solver's engine: those it extracted itself, or those of the model
// its La model was copied from (a worker of a parallel search).
#include <utility>
#include <vector>

#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/solver/solver.h"

void KivCPI::setParallelWorker(KivInt number, KivInt workerCount, KivCPI* master, bool automatic) {
  workerNumber_ = number;
  parallelWorkerCount_ = workerCount;
  boundHolder_ = master;
  parallelAutomatic_ = automatic;
}

bool KivCPI::runsAutomaticSearch() const {
  const std::int64_t type = getSearchType();
  return type == ZovValueAuto || (parallelAutomatic_ && type == ZovRestart);
}

KivInt KivCPI::getParallelWorkerCount() const {
  if (master_) return master_->getEffectiveWorkers();
  return parallelWorkerCount_;
}

std::vector<ZovModelObjectLink> KivCPI::listModelObjectLinks() const {
  std::vector<ZovModelObjectLink> links;
  // A model root is extracted to a marker, no La object of its own.
  auto add = [&](KivExtractableI* e) {
    const ZovLaObject* object = getLaObject(e);
    if (object && !KivLaExtractorI::isModelMarker(object) && object->getModel() == laModel_)
      links.push_back({e, object->getIndex(), object->getOpCode()});
  };
  for (KivExtractableI* e : getModelObjects()) add(e);
  return links;
}

void KivCPI::adoptModelObjects(const std::vector<ZovModelObjectLink>& links, KivEnvI* env) {
  auto adopted = std::make_unique<ZovAdoptedModel>(env);
  for (const ZovModelObjectLink& link : links) {
    ZovLaObject* own = laModel_ ? laModel_->getObject(link.laIndex) : nullptr;
    // An object the copy left out (nothing of the model uses it) stays unextracted here.
    if (!own || own->getOpCode() != link.opCode) continue;
    adopted->link(link.object, own);
  }
  adoptedModel_ = std::move(adopted);
  // The demands of the adopted cumul atoms answer for them (the searches that save heights).
  linkEngineAtoms();
}

std::vector<KivExtractableI*> KivCPI::getModelObjects() const {
  if (adoptedModel_) return adoptedModel_->getObjects();
  std::vector<KivExtractableI*> objects;
  KivEnvIdTable* ids = getEnv()->getIdTable();
  for (KivInt id = 0; ids && id < ids->getHighWater(); ++id) {
    if (ids->isFree(id)) continue;
    KivExtractableI* e = ids->get(id);
    if (e && isExtracted(e)) objects.push_back(e);
  }
  return objects;
}

KivEnvI* KivCPI::getModelEnv() const { return adoptedModel_ ? adoptedModel_->getEnv() : getEnv(); }

bool KivCPI::isExtracted(const KivExtractableI* extractable) const {
  if (adoptedModel_) return adoptedModel_->find(extractable) != nullptr;
  return KivAlgorithmI::isExtracted(extractable);
}
