#include "kiv/adv_multi_criterion.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/array.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"

KIV_RTTI_DEFINE(KivAdvMultiCriterionExprI, KivMultiCriterionExprI)

namespace {

KivArrayI* newCriteriaArray(KivEnvI* env) { return new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8); }

void addCounted(KivArrayI* array, KivExtractableI* criterion) {
  array->add(static_cast<void*>(criterion));
  if (criterion != nullptr) static_cast<KivNumExprI*>(criterion)->incrementReferenceCount();
}

}  // namespace

KivAdvMultiCriterionExprI::KivAdvMultiCriterionExprI(KivEnvI* env, KivNumCollectedMapI* criteria, std::int32_t kind,
                                                     const char* name)
    : KivMultiCriterionExprI(env, nullptr, kind, name), map_(criteria) {}

KivAdvMultiCriterionExprI::~KivAdvMultiCriterionExprI() {
  if (read_ == nullptr) return;
  KivNumExprArray(read_).releaseAll();
  delete read_;
  read_ = nullptr;
}

KivNumExprArray KivAdvMultiCriterionExprI::getExprArray() const {
  if (read_ != nullptr || map_ == nullptr) return KivNumExprArray(read_);
  const std::int32_t type = map_->getType();
  KivNumCollectedMap::Iterator it(KivNumCollectedMap(map_), KivAdvModelEvaluatorI::DefaultOf(map_->getEnv()));
  KivAtScopeExit endIteration([&it] { it.end(); });
  if (!it.getImpl()->ok()) return KivNumExprArray();
  KivOwned<KivArrayI> criteria(newCriteriaArray(map_->getEnv()));
  // The criteria read so far are given back when a later item is refused.
  KivAtScopeExit releaseOnFailure([&criteria] {
    if (criteria.get() != nullptr) KivNumExprArray(criteria.get()).releaseAll();
  });
  for (; it.getImpl()->ok(); it.getImpl()->next()) {
    if (type == KivNumCollectedMap::IntVars)
      addCounted(criteria.get(), it.getIntVar());
    else if (type == KivNumCollectedMap::NumVars)
      addCounted(criteria.get(), it.getNumVar());
    else
      throw KivWrongUsage("multi-criterion cannot use const values");
  }
  read_ = criteria.release();
  return KivNumExprArray(read_);
}

KivMultiCriterionExprI* KivAdvMultiCriterionExprI::copy(KivEnvI* env) const {
  auto* result = new (env) KivAdvMultiCriterionExprI(env, map_, getKind());
  if (read_ != nullptr) {
    result->read_ = newCriteriaArray(env);
    for (KivInt i = 0; i < read_->getSize(); ++i) addCounted(result->read_, read_->get<KivNumExprI*>(i));
  }
  return result;
}

KivMultiCriterionExprI* KivAdvMultiCriterionExprI::makeClone(KivEnvI* env) const {
  auto* map = map_ == nullptr ? nullptr : static_cast<KivNumCollectedMapI*>(env->getCopy(map_));
  auto* result = new (env) KivAdvMultiCriterionExprI(env, map, getKind());
  if (read_ != nullptr) {
    result->read_ = newCriteriaArray(env);
    for (KivInt i = 0; i < read_->getSize(); ++i) addCounted(result->read_, env->getCopy(read_->get<KivNumExprI*>(i)));
  }
  return result;
}
