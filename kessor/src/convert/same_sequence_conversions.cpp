// Conversion of the same-sequence constraints between two sequences: sameSequence and
// sameCommonSubsequence, with or without the interval arrays that give the corresponding pairs.
#include <algorithm>

#include "convert/conversion_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sequence.h"

namespace {

using namespace ZovLaConversion;

// sameSequence (sub-kind 1) and sameCommonSubsequence (0), with or without interval arrays; the
// records work when the scheduler initialises, the constraint itself is the true one.
void sameSequenceConvert(C& c, O& o) {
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

constexpr ZovLaCallConversionEntry sameSequenceRows[] = {
    {ZovLaCatalogPos_sameSequence1, &sameSequenceConvert},
    {ZovLaCatalogPos_sameSequence2, &sameSequenceConvert},
    {ZovLaCatalogPos_sameSequence3, &sameSequenceConvert},
    {ZovLaCatalogPos_sameCommonSubsequence1, &sameSequenceConvert},
    {ZovLaCatalogPos_sameCommonSubsequence2, &sameSequenceConvert},
    {ZovLaCatalogPos_sameCommonSubSequence1, &sameSequenceConvert},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::sameSequenceEntries() {
  return EntryList{sameSequenceRows, static_cast<std::int64_t>(sizeof(sameSequenceRows) / sizeof(sameSequenceRows[0]))};
}
