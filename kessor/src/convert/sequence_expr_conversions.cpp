// Conversion of the expressions on the neighbour of an interval in a sequence (typeOfNext and
// typeOfPrev, and the start, end, size and length of the next or previous interval) and of the
// same-sequence constraints between two sequences.
#include <algorithm>

#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sequence.h"

namespace {

using namespace ZovLaConversion;

// The sub-kind of the record: 0 typeOfNext, 1 to 4 start, end, size and length of the next
// interval, 5 typeOfPrev, 6 to 9 those of the previous one.
void convertNeighbourExpr(C& c, O& o) {
  auto* s = static_cast<ZovsSequenceI*>(c.getDirect(arg(o, 0)));
  auto* interval = static_cast<ZovsIntervalVarI*>(c.getDirect(arg(o, 1)));
  std::int64_t edge = o.getPlainInt(0);
  std::int64_t absent = o.getPlainInt(1);
  s->setExpressionInferenceLevel(c.getInferenceLevel(ZovParamSequenceExpressionInferenceLevel));
  const int form = o.getSubKind();
  bool previous = form >= 5;
  int attribute = previous ? form - 5 : form;
  ZovKSRIntExpI* made = nullptr;
  if (attribute == 0)
    made = previous ? s->makeTypeOfPrev(interval, edge, absent) : s->makeTypeOfNext(interval, edge, absent);
  else
    made = s->makeTransitionExpr((previous ? 4 : 0) + attribute - 1, interval, edge, absent);
  c.setIntExprConversion(&o, made);
}

// sameSequence (sub-kind 1) and sameCommonSubsequence (0), with or without interval arrays; the
// records work when the scheduler initialises, the constraint itself is the true one.
void convertSameSequence(C& c, O& o) {
  auto* first = static_cast<ZovsSequenceI*>(c.getDirect(arg(o, 0)));
  auto* second = static_cast<ZovsSequenceI*>(c.getDirect(arg(o, 1)));
  ZovManagerI* m = c.getManager();
  bool strict = o.getSubKind() == 1;
  if (o.getArgumentCount() >= 4) {
    const O* a1 = arg(o, 2);
    const O* a2 = arg(o, 3);
    std::int64_t n = std::min(a1->getArgumentCount(), a2->getArgumentCount());
    auto* pairs = static_cast<ZovsIntervalVarI**>(m->alloc(static_cast<std::uint64_t>(2 * n + 1) * sizeof(void*)));
    for (std::int64_t k = 0; k < n; ++k) {
      pairs[k] = static_cast<ZovsIntervalVarI*>(c.getDirect(arg(*a1, k)));
      pairs[n + k] = static_cast<ZovsIntervalVarI*>(c.getDirect(arg(*a2, k)));
    }
    m->make<ZovsSameSequenceI>(first, second, n, pairs, strict);
  } else {
    m->make<ZovsSameSequenceI>(first, second, strict);
  }
  c.setConversion(&o, c.newConversion(ZovLaType_Constraint, m->getTrueConstraint()));
}

constexpr ZovLaCallConversionEntry sequenceExprRows[] = {
    {ZovLaCatalogPos_typeOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_startOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_endOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_sizeOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_lengthOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_typeOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_startOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_endOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_sizeOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_lengthOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_sameSequence1, &convertSameSequence},
    {ZovLaCatalogPos_sameSequence2, &convertSameSequence},
    {ZovLaCatalogPos_sameSequence3, &convertSameSequence},
    {ZovLaCatalogPos_sameCommonSubsequence1, &convertSameSequence},
    {ZovLaCatalogPos_sameCommonSubsequence2, &convertSameSequence},
    {ZovLaCatalogPos_sameCommonSubSequence1, &convertSameSequence},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::sequenceExprEntries() {
  return EntryList{sequenceExprRows, static_cast<std::int64_t>(sizeof(sequenceExprRows) / sizeof(sequenceExprRows[0]))};
}
