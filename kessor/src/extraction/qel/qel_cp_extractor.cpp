#include "zovp/extraction/qel/qel_cp_extractor.h"

#include <memory>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/interval_constraints.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivKSRQELCPExtractorI, KivKSRCPExtractorI)
KIV_RTTI_DEFINE(KivCPQELHelperI, KivCPEvalHelperI)

KivKSRQELCPExtractorI::KivKSRQELCPExtractorI(KivCPI* solver) : KivKSRCPExtractorI(solver) { prepareExtraction(); }

KivKSRQELCPExtractorI::~KivKSRQELCPExtractorI() = default;

KivKSRCPExtractorI* KivKSRQELCPExtractorI::makeClone(KivCPI* solver) const {
  return new KivKSRQELCPExtractorI(solver ? solver : getSolver());
}

void KivKSRQELCPExtractorI::prepareExtraction() {
  KivCPI* solver = getSolver();
  KivLaExtractorI* current = solver->getLaExtractor();
  if (!current || !current->isQelContext()) solver->setLaExtractor(std::make_unique<KivLaQelExtractorI>(solver));
  KivCPEvalHelperI* helper = solver->getEvalHelper();
  if (helper && helper->getTypeInfo() == KivCPQELHelperI::GetTypeInfo()) return;
  solver->setEvalHelper(new KivCPQELHelperI(solver));
}

void KivCPInstallQelExtractor(KivCPI* solver) {
  KivKSRSolverExtractorManagerI* manager = solver->getExtractorManager();
  if (manager->hasExtractorOfType(KivKSRQELCPExtractorI::GetTypeInfo())) return;
  manager->add(new KivKSRQELCPExtractorI(solver));
}

// ---------------------------------------------------------------------------------------------
// Helper

KivCPQELHelperI::~KivCPQELHelperI() = default;

KivCPEvalHelperI* KivCPQELHelperI::makeClone(KivCPI* solver) const {
  return new KivCPQELHelperI(solver ? solver : getSolver());
}

bool KivCPQELHelperI::isAllDiff(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isAllDiff(e) || (e && e->isType(KivAllDiffCollectedMapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isAllMinDistance(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isAllMinDistance(e) || (e && e->isType(KivAllMinDistanceCollectedMapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isNoOverlap(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isNoOverlap(e) || (e && e->isType(KivAdvNoOverlapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isSchedulingConstraint(const KivExtractableI* e) const {
  static const KivTypeToken tokens[] = {KivAdvAlternativeI::GetTypeInfo(),
                                        KivAdvSpanI::GetTypeInfo(),
                                        KivAdvSynchronizeI::GetTypeInfo(),
                                        KivAdvForbidTimesI::GetTypeInfo(),
                                        KivAdvSequenceNextConstraintI::GetTypeInfo(),
                                        KivAdvSequenceBeforeConstraintI::GetTypeInfo(),
                                        KivAdvNoOverlapI::GetTypeInfo(),
                                        KivAdvStateAlwaysI::GetTypeInfo(),
                                        KivAdvIntervalMapConstraintI::GetTypeInfo()};
  return KivCPEvalHelperI::isSchedulingConstraint(e) ||
         isOneOf(e, tokens, static_cast<int>(sizeof tokens / sizeof tokens[0]));
}

bool KivCPQELHelperI::isForbidTimes(const KivExtractableI* e) const {
  return e &&
         (e->getTypeInfo() == KivForbidTimesI::GetTypeInfo() || e->getTypeInfo() == KivAdvForbidTimesI::GetTypeInfo());
}

bool KivCPQELHelperI::hasEvaluableBounds(KivExtractableI* e) const {
  if (!e || !e->isType(KivRangeWithExprBoundsI::GetTypeInfo())) return true;
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getSolver()->getModelEvaluator());
  return static_cast<KivRangeWithExprBoundsI*>(e)->evaluateBounds(evaluator);
}
