/*
 * Evaluates the solutions of a pool by rank, so that a better solution gets a higher number and
 * equal ones share it. The evaluator copies nothing from the pool: it sorts indexes with its
 * comparator, derives dense ranks from neighbouring pairs, and then stores them as evaluations.
 */
#include "zovp/multipoint/evaluators/rank_evaluators.h"

#include <vector>

#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/base/quick_sort.h"

KIV_RTTI_DEFINE(KivKSRRankEvaluatorI, Multiple)

void KivQuickRankArrayI(const KivHandleArray<void*>& elements, const KivKSRAnyComparatorI* comparator,
                        std::int64_t first, std::int64_t last, const KivIntArray& ranks, KivKSRCacheSet* cacheSet) {
  if (first >= last) return;
  // Sized by last rather than by the length of the range, so element numbers index it directly;
  // slots below first stay unused.
  std::vector<std::int64_t> idx(static_cast<std::size_t>(last + 1));
  for (std::int64_t k = first; k <= last; ++k) idx[static_cast<std::size_t>(k)] = k;
  auto better = [&](std::int64_t a, std::int64_t b) {
    return comparator->isBetterThan(&elements[a], &elements[b], nullptr, cacheSet);
  };
  // Only the indexes move, so ranks stay aligned with the original element order.
  KivKSRPivotQuickSort(
      first, last, [&idx](std::int64_t k) -> std::int64_t& { return idx[static_cast<std::size_t>(k)]; }, better);
  // Ranking starts at the worst element, at the end, and walks to the front. With lower costs
  // better, sorted costs 3, 5, 5, 8 get ranks 3, 2, 2, 1.
  KivInt rank = 1;
  ranks[idx[static_cast<std::size_t>(last)]] = rank;
  for (std::int64_t p = last - 1; p >= first; --p) {
    std::int64_t here = idx[static_cast<std::size_t>(p)], next = idx[static_cast<std::size_t>(p + 1)];
    // A strict improvement opens a new rank and a tie keeps the current one. A pair in the wrong
    // order means the comparator contradicts the sort, and the exception stops the ranking.
    if (better(here, next))
      ++rank;
    else if (better(next, here))
      throw KivKSRQuickSortException();
    ranks[here] = rank;
  }
}

KivKSRRankEvaluatorI::~KivKSRRankEvaluatorI() = default;

void KivKSRRankEvaluatorI::evaluateAll(const KivKSRSolutionPool& pool) {
  KivKSRSolutionPoolI* impl = pool.getImpl();
  KivEnv env(impl->getEnv());
  const std::int64_t n = impl->getSize();
  KivIntArray ranks(env, n);
  // The array needs an explicit end(), and the guard provides it even when the comparator or the
  // ranking throws.
  KivKSROwningGuard guard([&ranks] { ranks.end(); });
  KivQuickRankArrayI(impl->getElements(), ranking_, 0, n - 1, ranks, nullptr);
  // Evaluations are stored only after the whole ranking has succeeded, so an exception there
  // leaves the previous ones as they were.
  for (std::int64_t i = 0; i < n; ++i) setEvaluation(impl->getSolution(i), static_cast<double>(ranks[i]));
}

KivKSRClonableObjectI* KivKSRRankEvaluatorI::makeClone(KivGenAlloc* memoryManager) const {
  auto* clone = new (memoryManager) KivKSRRankEvaluatorI(memoryManager, ranking_);
  clone->addAll(*this);
  return clone;
}

KivKSRRankEvaluatorI* KivKSRRankEvaluator::create(const KivEnv& env, const KivKSRComparatorI<KivSolution>* ranking) {
  KivGenAlloc* memoryManager = env.getImpl()->getAllocator();
  return new (memoryManager) KivKSRRankEvaluatorI(memoryManager, ranking);
}
