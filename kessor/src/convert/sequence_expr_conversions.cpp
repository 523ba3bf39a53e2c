// Conversion of the expressions on the neighbour of an interval in a sequence (typeOfNext and
// typeOfPrev, and the start, end, size and length of the next or previous interval).
#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_scheduling.h"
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

constexpr ZovLaCallConversionEntry sequenceExprRows[] = {
    {ZovLaCatalogPos_typeOfNext1, &convertNeighbourExpr},   {ZovLaCatalogPos_startOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_endOfNext1, &convertNeighbourExpr},    {ZovLaCatalogPos_sizeOfNext1, &convertNeighbourExpr},
    {ZovLaCatalogPos_lengthOfNext1, &convertNeighbourExpr}, {ZovLaCatalogPos_typeOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_startOfPrev1, &convertNeighbourExpr},  {ZovLaCatalogPos_endOfPrev1, &convertNeighbourExpr},
    {ZovLaCatalogPos_sizeOfPrev1, &convertNeighbourExpr},   {ZovLaCatalogPos_lengthOfPrev1, &convertNeighbourExpr},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::sequenceExprEntries() {
  return EntryList{sequenceExprRows, static_cast<std::int64_t>(sizeof(sequenceExprRows) / sizeof(sequenceExprRows[0]))};
}
