/*
 * Reads the values of numeric, interval, sequence and atom variables out of a stored solution. All
 * but the numeric query go through savedElement, whose null covers both a variable missing from
 * the solution and an element of another class. Each caller gives that null its own meaning:
 * unknown, false or an exception.
 */
#include "kivqel/eval/solution_schedule_getter.h"

#include <algorithm>

#include "kiv/exception.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivSolutionScheduleGetterI, KivModelEvaluatorSolutionGetterI)

KivSolutionScheduleGetterI::~KivSolutionScheduleGetterI() = default;

namespace {

// The solution's element of the extractable as an element of the class, null when it holds none.
template <class Element>
Element* savedElement(const KivSolution& solution, KivExtractableI* extractable) {
  if (!solution.contains(KivExtractable(extractable))) return nullptr;
  return dynamic_cast<Element*>(solution.getElement(KivExtractable(extractable)));
}

}  // namespace

KivNum KivSolutionScheduleGetterI::getValue(KivNumVarI* var) { return solution_.getValue(KivNumVar(var)); }

KivInt KivSolutionScheduleGetterI::getIntervalValue(KivIntervalVarI* interval, KivInt kind) {
  auto* saved = savedElement<KivSavedIntervalI>(solution_, interval);
  if (kind == 0) {
    if (saved == nullptr) return -1;
    // Presence has three answers: 1 for present, 0 for absent and -1 while neither is settled.
    return saved->isPresent() ? 1 : saved->isAbsent() ? 0 : -1;
  }
  if (saved == nullptr) throw KivWrongUsage("KivSolutionScheduleGetterI: interval not in the solution");
  switch (kind) {
    case 2:
      return saved->getStart();
    case 3:
      return saved->getEnd();
    case 5:
      // A size that is not fixed is taken from the ends: start 3 and end 10 give 7.
      return saved->getSizeMin() == saved->getSizeMax() ? saved->getSizeMin() : saved->getEnd() - saved->getStart();
    default:
      throw KivWrongUsage("ASSERT FAILED: ");
  }
}

bool KivSolutionScheduleGetterI::getSequenceOrder(KivIntervalSequenceVarI* sequence,
                                                  std::vector<KivIntervalVarI*>& order) {
  order.clear();
  auto* saved = savedElement<KivSavedSequenceI>(solution_, sequence);
  if (saved == nullptr || saved->getFirst() == nullptr) return false;
  const KivInt limit = sequence->getSize();
  KivInt steps = 0;
  for (KivExtractableI* x = saved->getFirst(); x != nullptr; x = saved->getNext(x)) {
    // A chain without repeats has at most as many steps as the sequence has intervals, so for a
    // size of 3 the fourth step throws instead of looping forever.
    if (++steps > limit) throw KivWrongUsage("KivSolutionScheduleGetterI: cyclic order of sequence");
    auto* interval = static_cast<KivIntervalVarI*>(x);
    // Only intervals known to be absent are left out; an answer of -1 keeps the interval in the
    // order.
    if (getIntervalValue(interval, 0) != 0) order.push_back(interval);
  }
  return true;
}

bool KivSolutionScheduleGetterI::getAtomHeight(KivExtractableI* atom, KivInt& height) {
  auto* saved = savedElement<KivSavedAtomI>(solution_, atom);
  // The height is reported only when fixed; on false the output argument is untouched.
  if (saved == nullptr || saved->getValueMin() != saved->getValueMax()) return false;
  height = saved->getValueMin();
  return true;
}
