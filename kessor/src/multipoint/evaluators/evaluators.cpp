/*
 * Registers run-time type entries for a family of evaluators, defines the compute methods that
 * read a solution's crowding distance or draw a random value, and builds evaluators through static
 * create functions. A create function places its result in the memory manager it is given or, when
 * it combines existing evaluators, in the one its operand uses. The goal at the end ties
 * evaluation to the search: when it runs, it clears and refills the evaluations of a pool.
 */
#include "zovp/multipoint/evaluators/evaluators.h"

#include "zovp/kernel/callback_list.h"

// Each entry links a class to its base and to a name string. That string can differ from the C++
// class name, as it does for KivKSRTransEvaluatorI.
KIV_RTTI_DEFINE_NAMED(KivConstantSolverEvaluatorI, KivKSREvaluatorI<KivCP>, "KivConstantSolverEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivConstantSolutionPoolEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>,
                      "KivConstantSolutionPoolEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivSolutionPoolSizeEvaluatorI, KivKSREvaluatorI<KivKSRSolutionPool>,
                      "KivSolutionPoolSizeEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivEvaluateRandomElementI, KivKSREvaluatorI<KivCP>, "KivEvaluateRandomElementI")
KIV_RTTI_DEFINE_NAMED(ZovKSRIntArrayEvaluatorI, KivKSREvaluatorI<long long>, "ZovKSRIntArrayEvaluatorI")
KIV_RTTI_DEFINE_NAMED(ZovKSRFloatArrayEvaluatorI, KivKSREvaluatorI<long long>, "ZovKSRFloatArrayEvaluatorI")
KIV_RTTI_DEFINE_NAMED(KivKSRTransEvaluatorI, KivKSREvaluatorI<long long>,
                      "KivKSRTransEvaluatorI<KivObject,KivObjectIn>")
KIV_RTTI_DEFINE_NAMED(KivIndexingTranslatorI, Typed, "KivIndexingTranslatorI<KivObjectOut,KivCollection,KivObjectIn>")

KIV_RTTI_DEFINE_NAMED(ZovKSRCrowdingDistanceEvaluatorI, KivKSREvaluatorI<KivSolution>,
                      "ZovKSRCrowdingDistanceEvaluatorI")

KivKSRAnyTranslatorI::~KivKSRAnyTranslatorI() = default;

double ZovKSRCrowdingDistanceEvaluatorI::compute(const KivSolution& solution, void*, KivKSRCacheSet*) const {
  const KivKSRSolutionDataSlots* data = KivKSRSolutionDataSlotsOf(solution.getImpl());
  // Throwing keeps a solution without these slots from passing as one with an ordinary distance;
  // the value itself is only read here, so it must have been set earlier.
  if (!data) throw KivKSRIIM::RawException("ZovKSRCrowdingDistanceEvaluator: solution without evolutionary data");
  return data->crowdingDistance;
}

ZovKSRCrowdingDistanceEvaluatorI* ZovKSRCrowdingDistanceEvaluator::create(KivGenAlloc* memoryManager) {
  return new (memoryManager) ZovKSRCrowdingDistanceEvaluatorI(memoryManager);
}

double KivEvaluateRandomElementI::compute(const KivCP& solver, void*, KivKSRCacheSet*) const {
  ZovKSRRandomI* random = nullptr;
  solver.getRandom(random);
  // Every call draws again, so repeated calls for one solver can differ and each advances the
  // solver's random stream. The array must not be empty, because its size is the range of the
  // draw.
  return values_[random->getInt(values_.getSize())];
}

KivMultEvaluatorI<KivKSRSolutionPool>* KivMultEvaluator::create(const KivKSREvaluatorI<KivKSRSolutionPool>* left,
                                                                const KivKSREvaluatorI<KivKSRSolutionPool>* right) {
  return new (left->getMemoryManagerImpl()) KivMultEvaluatorI<KivKSRSolutionPool>(left, right, 0.0);
}

KivDivEvaluatorI<KivCP>* KivDivEvaluator::create(double c, const KivKSREvaluatorI<KivCP>* e) {
  // One operand is a plain number, so the second evaluator pointer is null and c is passed beside
  // it.
  return new (e->getMemoryManagerImpl()) KivDivEvaluatorI<KivCP>(e, nullptr, c, true);
}

KivIndexingTranslatorI* KivIndexingTranslator::create(KivGenAlloc* memoryManager, const KivKSRSolutionPool& pool) {
  return new (memoryManager) KivIndexingTranslatorI(memoryManager, pool);
}

KivConstantSolverEvaluatorI* KivConstantSolverEvaluator::create(KivGenAlloc* memoryManager, double constant) {
  return new (memoryManager) KivConstantSolverEvaluatorI(memoryManager, constant);
}

KivConstantSolutionPoolEvaluatorI* KivConstantSolutionPoolEvaluator::create(KivGenAlloc* memoryManager,
                                                                            double constant) {
  return new (memoryManager) KivConstantSolutionPoolEvaluatorI(memoryManager, constant);
}

KivSolutionPoolSizeEvaluatorI* KivSolutionPoolSizeEvaluator::create(KivGenAlloc* memoryManager) {
  return new (memoryManager) KivSolutionPoolSizeEvaluatorI(memoryManager);
}

KivEvaluateRandomElementI* KivEvaluateRandomElement::create(KivGenAlloc* memoryManager, const KivNumArray& values) {
  return new (memoryManager) KivEvaluateRandomElementI(memoryManager, values);
}

// Just the pointer is handed over, without a length, so the caller must make sure the array covers
// every index that will be evaluated.
ZovKSRIntArrayEvaluatorI* ZovKSRIntArrayEvaluator::create(KivGenAlloc* memoryManager, const std::int64_t* values) {
  return new (memoryManager) ZovKSRIntArrayEvaluatorI(memoryManager, values);
}

ZovKSRFloatArrayEvaluatorI* ZovKSRFloatArrayEvaluator::create(KivGenAlloc* memoryManager, const double* values) {
  return new (memoryManager) ZovKSRFloatArrayEvaluatorI(memoryManager, values);
}

ZovKSRGoalI* ZovUpdateMultiEvalGoalI::execute() {
  // Old values go first, so a solution that has left the pool since the last run keeps no
  // evaluation from it.
  evaluator_->forgetAll();
  evaluator_->evaluateAll(pool_);
  return nullptr;
}
