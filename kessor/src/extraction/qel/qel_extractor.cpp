#include "zovp/extraction/qel/qel_extractor.h"

#include <new>

#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/forall.h"
#include "kiv/model_evaluator.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/solver.h"

ZovLaObject* KivLaQelObjectExtractor::extract(KivLaExtractorI& extractor, KivExtractableI* extractable) const {
  return extractQel(static_cast<KivLaQelExtractorI&>(extractor), extractable);
}

namespace {

// A forall instance's range marker stands for the instance's La constraint (set just before the
// marker is extracted).
ZovLaObject* extractForAllRange(KivLaQelExtractorI& extractor, KivExtractableI*) {
  return extractor.takePendingForall();
}

}  // namespace

void KivLaQelExtractorSet::registerAll() { registerQelFunction<&extractForAllRange>(KivForAllRangeI::GetTypeIndex()); }

KivLaQelExtractorI::KivLaQelExtractorI(KivCPI* solver, ZovLaModel* model) : KivLaExtractorI(solver, model) {
  void* storage = getAllocator().allocate(sizeof(KivLaQelExtractorSet));
  if (!storage) ZovLaThrowNoMemory();
  qelSet_ = ::new (storage) KivLaQelExtractorSet(this);
  // The set is ours until the end; a failure while registering gives it back before the base goes.
  struct Guard {
    KivLaQelExtractorI* owner;
    ~Guard() {
      if (owner) owner->releaseQelSet();
    }
  } guard{this};
  addExtractorSet(qelSet_);
  guard.owner = nullptr;
}

KivLaQelExtractorI::~KivLaQelExtractorI() { releaseQelSet(); }

void KivLaQelExtractorI::releaseQelSet() {
  if (!qelSet_) return;
  qelSet_->~KivLaQelExtractorSet();
  getAllocator().free(qelSet_, sizeof(KivLaQelExtractorSet));
  qelSet_ = nullptr;
}

KivLaObjectExtractor* KivLaQelExtractorI::findQelObjectExtractor(const KivExtractableI* extractable) const {
  if (KivLaObjectExtractor* own = KivLaExtractorI::getObjectExtractorAt(extractable->getTypeIndex())) return own;
  if (extractable->isType(KivNumExprI::GetTypeInfo())) {
    const bool constraint = extractable->isType(KivConstraintI::GetTypeInfo());
    return KivLaExtractorI::getObjectExtractorAt(constraint ? KivConstraintI::GetTypeIndex()
                                                            : KivNumExprI::GetTypeIndex());
  }
  if (extractable->isType(KivTupleSetExprI::GetTypeInfo()))
    return KivLaExtractorI::getObjectExtractorAt(KivTupleSetExprI::GetTypeIndex());
  return nullptr;
}

KivLaObjectExtractor* KivLaQelExtractorI::getObjectExtractorAt(KivInt typeIndex) const {
  if (KivLaObjectExtractor* own = KivLaExtractorI::getObjectExtractorAt(typeIndex)) return own;
  return &baseClassExtractor_;
}

ZovLaObject* KivLaQelExtractorI::BaseClassExtractor::extractQel(KivLaQelExtractorI& extractor,
                                                                KivExtractableI* extractable) const {
  KivLaObjectExtractor* chosen = extractor.findQelObjectExtractor(extractable);
  return chosen ? chosen->extract(extractor, extractable) : nullptr;
}

bool KivLaQelExtractorI::canEvaluate(KivNumExprI* expression) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(getSolver()->getModelEvaluator());
  if (!evaluator) return true;
  if (!evaluator->hasNongroundTerm(expression)) return true;
  try {
    if (evaluator->hasDecisionVar(expression)) return false;
    evaluator->extractOne(expression);
    return evaluator->isBound(expression);
  } catch (const KivException&) {
    throw KivAlgorithm::ExtractFailure();
  }
}
