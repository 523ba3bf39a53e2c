/*
 * Defines scheduling constraints over intervals, sequences and collected maps, and an integer
 * expression for a value of an interval's neighbour in a sequence. The classes store their
 * arguments and describe them: they copy themselves into an environment, hand their parts to a
 * visitor and print themselves, but the solving is not done here. Several of them also have the
 * environment destroy them when a part is gone. Two templates share this code among constraints of
 * the same shape, and some parts sit in holders that are read with get().
 */
#include "kiv/scheduling/adv_constraints.h"

#include <ostream>

#include "adv_support.h"
#include "kiv/any_expr.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"

using kiv_adv::buildHolding;
using kiv_adv::countedCopy;
using kiv_sched::anyGone;
using kiv_sched::copyOf;
using kiv_sched::visitAll;

// ==== a master interval and a collected map of slaves ============================================

template <class Derived>
KivExtractableI* KivAdvMasterSlavesI<Derived>::makeClone(KivEnvI* env) const {
  // Copying into locals fixes the order: master, then slaves, then the cardinality if there is
  // one. Derived names the class to build, so this one body serves all three constraints.
  KivIntervalExprI* master = copyOf(env, master_);
  KivExtractableCollectedMapI* slaves = copyOf(env, slaves_);
  const char* name = getName();
  // The constructors take different argument lists, so the choice has to be made at compile time.
  // With a plain if, the call with a cardinality would also have to compile for classes whose
  // constructor has no such argument.
  if constexpr (Derived::HasCardinality) {
    KivIntExprI* cardinality = copyOf(env, cardinality_);
    return new (env) Derived(env, master, slaves, cardinality, name);
  } else {
    return new (env) Derived(env, master, slaves, name);
  }
}

template <class Derived>
void KivAdvMasterSlavesI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {master_, slaves_, cardinality_});
}

template <class Derived>
void KivAdvMasterSlavesI<Derived>::display(std::ostream& os) const {
  KivMemberDisplay shown(os, this);
  shown.member("_master", master_).member("_slaves", slaves_);
  if constexpr (Derived::HasCardinality) shown.member("_cardinality", cardinality_);
}

KIV_RTTI_DEFINE(KivAdvAlternativeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvAlternativeI)
KivAdvAlternativeI::~KivAdvAlternativeI() = default;

KIV_RTTI_DEFINE(KivAdvSpanI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSpanI)
KivAdvSpanI::~KivAdvSpanI() = default;

KIV_RTTI_DEFINE(KivAdvSynchronizeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSynchronizeI)
KivAdvSynchronizeI::~KivAdvSynchronizeI() = default;

// Emits the template bodies for the three constraints. The lines stand after the member
// definitions, which must be known at this point; a further constraint of this shape belongs in
// this list.
template class KivAdvMasterSlavesI<KivAdvAlternativeI>;
template class KivAdvMasterSlavesI<KivAdvSpanI>;
template class KivAdvMasterSlavesI<KivAdvSynchronizeI>;

// ==== no overlap ==================================================================================

KIV_RTTI_DEFINE(KivAdvNoOverlapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvNoOverlapI)

KivAdvNoOverlapI::KivAdvNoOverlapI(KivEnvI* env, KivExtractableCollectedMapI* intervals, const char* name)
    : KivConstraintI(env, name), intervals_(intervals) {}

// The sequence form of the constraint, with distances and direct as additional parts. The other
// methods take a non-null intervals_ as the sign of the map form, so the two forms must not be
// mixed in one object.
KivAdvNoOverlapI::KivAdvNoOverlapI(KivEnvI* env, KivIntervalSequenceExprI* sequence, KivTupleSetExprI* distances,
                                   KivIntExprI* direct, const char* name)
    : KivConstraintI(env, name), sequence_(sequence), distances_(distances), direct_(direct) {}

KivAdvNoOverlapI::~KivAdvNoOverlapI() = default;

KivExtractableI* KivAdvNoOverlapI::makeClone(KivEnvI* env) const {
  const char* name = getName();
  // In the map form the intervals and the name are all there is to copy.
  if (intervals_ != nullptr) return new (env) KivAdvNoOverlapI(env, copyOf(env, intervals_), name);
  KivIntervalSequenceExprI* sequence = copyOf(env, sequence_);
  // These two copies stay in locals until buildHolding has made the constraint from them, whereas
  // the sequence is passed as a bare pointer.
  auto distances = countedCopy(env, distances_.get());
  auto direct = countedCopy(env, direct_.get());
  return buildHolding<KivAdvNoOverlapI>(env, sequence, distances, direct, name);
}

// Ends the constraint once anyGone reports one of its parts, since cloning, visiting and printing
// all follow these pointers. The list names the parts of both forms, so null entries are normal
// input here.
void KivAdvNoOverlapI::endIfUsingMarked() {
  // The object itself is handed over for destruction, so no member may be touched after this call.
  if (anyGone({intervals_, sequence_, distances_.get(), direct_.get()})) env_->destroyExtractable(this, 0);
}

void KivAdvNoOverlapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  if (intervals_ != nullptr)
    visitAll(this, visitor, {intervals_});
  else
    visitAll(this, visitor, {sequence_, distances_.get(), direct_.get()});
}

void KivAdvNoOverlapI::display(std::ostream& os) const {
  KivMemberDisplay shown(os, this);
  if (intervals_ != nullptr) {
    shown.member("KivExtractableCollectedMapI*", intervals_);
    return;
  }
  shown.member("KivIntervalSequenceExprI*", sequence_);
  // The direct part is printed only together with distances; without them the output ends after
  // the sequence.
  if (distances_.get() == nullptr) return;
  shown.member("KivTupleSetExprI*", distances_.get());
  if (direct_.get() != nullptr) os << "between direct successors: " << static_cast<const void*>(direct_.get()) << "\n";
}

// ==== same sequence ===============================================================================

KIV_RTTI_DEFINE(KivAdvSameSequenceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSameSequenceI)

KivAdvSameSequenceI::KivAdvSameSequenceI(KivEnvI* env, KivIntervalSequenceExprI* sequence1,
                                         KivIntervalSequenceExprI* sequence2, KivExtractableCollectedMapI* map1,
                                         KivExtractableCollectedMapI* map2, KivInt same, const char* name)
    : KivConstraintI(env, name), sequence1_(sequence1), sequence2_(sequence2), map1_(map1), map2_(map2), same_(same) {}

KivAdvSameSequenceI::~KivAdvSameSequenceI() = default;

KivExtractableI* KivAdvSameSequenceI::makeClone(KivEnvI* env) const {
  // C++ leaves the order in which these arguments are evaluated open, so no copy may rely on
  // another having been made first. same_ goes over unchanged and keeps the clone the same kind of
  // constraint.
  return new (env) KivAdvSameSequenceI(env, copyOf(env, sequence1_), copyOf(env, sequence2_), copyOf(env, map1_),
                                       copyOf(env, map2_), same_, getName());
}

void KivAdvSameSequenceI::endIfUsingMarked() {
  // Losing either map ends the constraint just as losing a sequence does.
  if (anyGone({sequence1_, sequence2_, map1_, map2_})) env_->destroyExtractable(this, 0);
}

void KivAdvSameSequenceI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {sequence1_, sequence2_, map1_, map2_});
}

void KivAdvSameSequenceI::display(std::ostream& os) const {
  KivMemberDisplay shown(os, this);
  // One class serves two constraints: same_ equal to 1 is printed as the same sequence constraint,
  // and any other value as the common subsequence one.
  os << (same_ == 1 ? "KivSameSequence constraint" : "KivSameCommonSubsequence constraint") << "\n";
  shown.member("KivIntervalSequenceExprI*", sequence1_).member("KivIntervalSequenceExprI*", sequence2_);
  // The maps are optional and are tested one by one, so the output may show none, one or both.
  for (const KivExtractableCollectedMapI* map : {map1_, map2_})
    if (map != nullptr) shown.member("KivExtractableCollectedMapI*", map);
}

// ==== orders in a sequence ========================================================================

template <class Derived>
KivExtractableI* KivAdvSequenceOrderI<Derived>::makeClone(KivEnvI* env) const {
  // Both order constraints must offer a constructor with the arguments in this order: sequence,
  // first, second.
  return new (env) Derived(env, copyOf(env, sequence_), copyOf(env, first_), copyOf(env, second_));
}

template <class Derived>
void KivAdvSequenceOrderI<Derived>::endIfUsingMarked() {
  if (anyGone({sequence_, first_, second_})) env_->destroyExtractable(this, 0);
}

template <class Derived>
void KivAdvSequenceOrderI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {sequence_, first_, second_});
}

template <class Derived>
void KivAdvSequenceOrderI<Derived>::display(std::ostream& os) const {
  // Derived supplies the two labels, so each constraint prints its own words for the pair while
  // the body stays shared.
  KivMemberDisplay(os, this)
      .member("_seq", sequence_)
      .member(Derived::FirstLabel, first_)
      .member(Derived::SecondLabel, second_);
}

KIV_RTTI_DEFINE(KivAdvSequenceBeforeConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSequenceBeforeConstraintI)
KivAdvSequenceBeforeConstraintI::~KivAdvSequenceBeforeConstraintI() = default;

KIV_RTTI_DEFINE(KivAdvSequenceNextConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSequenceNextConstraintI)
KivAdvSequenceNextConstraintI::~KivAdvSequenceNextConstraintI() = default;

template class KivAdvSequenceOrderI<KivAdvSequenceBeforeConstraintI>;
template class KivAdvSequenceOrderI<KivAdvSequenceNextConstraintI>;

// ==== a value of the neighbour of an interval in a sequence =======================================

namespace {

// Indexed by kind_. Entries 0 to 4 concern the next interval and 5 to 9 the previous one, each
// group in the order type, start, end, size, length. Kind 7 is thus 5 + 2, the end of the previous
// interval. Reordering the entries would make display print the wrong word for a kind.
const char* const SequenceExprWords[] = {
    "KivTypeOfNext",     "KivStartOfNext",     "KivEndOfNext",     "KivSizeOfNext",     "KivLengthOfNext",
    "KivTypeOfPrevious", "KivStartOfPrevious", "KivEndOfPrevious", "KivSizeOfPrevious", "KivLengthOfPrevious",
};

}  // namespace

KIV_RTTI_DEFINE(KivAdvSequenceExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvSequenceExprI)
KivAdvEvalHook KivAdvSequenceExprI::EvalHook = nullptr;

KivAdvSequenceExprI::KivAdvSequenceExprI(KivEnvI* env, std::int32_t kind, KivIntervalSequenceExprI* sequence,
                                         KivIntervalExprI* interval, KivIntExprI* lastValue, KivIntExprI* absentValue,
                                         const char* name)
    : KivIntExprI(env, name),
      kind_(kind),
      sequence_(sequence),
      interval_(interval),
      lastValue_(lastValue),
      absentValue_(absentValue) {}

KivAdvSequenceExprI::~KivAdvSequenceExprI() = default;

// Computes nothing itself: the work goes through the static EvalHook, which starts out null and is
// shared by all expressions of this class.
KivNum KivAdvSequenceExprI::eval(KivAlgorithmI* algorithm) {
  return KivEvaluateThroughHook(EvalHook, algorithm, this, "KivAdvSequenceExprI::eval(const KivAlgorithm) const");
}

KivExtractableI* KivAdvSequenceExprI::makeClone(KivEnvI* env) const {
  // This expression can be cloned only into its own environment. Any other one is refused before a
  // single part has been copied.
  if (env != env_) throw KivWrongUsage("ASSERT FAILED: ");
  KivIntervalSequenceExprI* sequence = copyOf(env, sequence_);
  KivIntervalExprI* interval = copyOf(env, interval_);
  // As in KivAdvNoOverlapI, these copies are kept in locals until buildHolding has created the
  // object.
  auto lastValue = countedCopy(env, lastValue_.get());
  auto absentValue = countedCopy(env, absentValue_.get());
  const char* name = getName();
  return buildHolding<KivAdvSequenceExprI>(env, kind_, sequence, interval, lastValue, absentValue, name);
}

void KivAdvSequenceExprI::endIfUsingMarked() {
  // The two values for the special cases count as much as the sequence and the interval: losing
  // any of the four parts ends the expression.
  if (anyGone({sequence_, interval_, lastValue_.get(), absentValue_.get()})) env_->destroyExtractable(this, 0);
}

void KivAdvSequenceExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {sequence_, interval_, lastValue_.get(), absentValue_.get()});
}

void KivAdvSequenceExprI::display(std::ostream& os) const {
  // Guards the table lookup below, as SequenceExprWords has ten entries, 0 to 9. The test comes
  // before any output, so a bad kind leaves the stream untouched. A new kind needs both a table
  // entry and a wider range here.
  if (kind_ < 0 || kind_ > 9) throw KivWrongUsage("ASSERT FAILED: ");
  os << SequenceExprWords[kind_] << " (";
  kiv_adv::writeNameOrId(os, this);
  os << "):  [" << static_cast<const void*>(sequence_) << ":" << static_cast<const void*>(interval_) << ":"
     << static_cast<const void*>(lastValue_.get());
  // lastValue_ is written even when it is null, but absentValue_ only when set, so the brackets
  // hold three or four parts.
  if (absentValue_.get() != nullptr) os << ":" << static_cast<const void*>(absentValue_.get());
  os << "]\n";
}

// ==== two collected maps of intervals =============================================================

KIV_RTTI_DEFINE(KivAdvIntervalMapConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvIntervalMapConstraintI)

KivAdvIntervalMapConstraintI::KivAdvIntervalMapConstraintI(KivEnvI* env, KivExtractableCollectedMapI* map1,
                                                           KivExtractableCollectedMapI* map2,
                                                           KivNumCollectedMapI* indexMap, KivIntExprI* value,
                                                           KivInt isomorphism, const char* name)
    : KivConstraintI(env, name),
      map1_(map1),
      map2_(map2),
      indexMap_(indexMap),
      value_(value),
      isomorphism_(isomorphism) {}

KivAdvIntervalMapConstraintI::~KivAdvIntervalMapConstraintI() = default;

KivExtractableI* KivAdvIntervalMapConstraintI::makeClone(KivEnvI* env) const {
  KivExtractableCollectedMapI* map1 = copyOf(env, map1_);
  KivExtractableCollectedMapI* map2 = copyOf(env, map2_);
  KivNumCollectedMapI* indexMap = copyOf(env, indexMap_);
  // The value is the one part here that is kept in a holder; the three maps are bare pointers.
  auto value = countedCopy(env, value_.get());
  KivInt isomorphism = isomorphism_;
  const char* name = getName();
  return buildHolding<KivAdvIntervalMapConstraintI>(env, map1, map2, indexMap, value, isomorphism, name);
}

void KivAdvIntervalMapConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {map1_, map2_, indexMap_, value_.get()});
}

void KivAdvIntervalMapConstraintI::display(std::ostream& os) const {
  os << "KivAdvIntervalMapConstraintI (";
  kiv_adv::writeNameOrId(os, this);
  // Only 1 stands for the isomorphism constraint. The two functions below are consistent with
  // this, passing 1 and 0.
  os << ") " << (isomorphism_ == 1 ? "Isomorphism constraint" : "Multiple span constraint") << "\n";
  auto line = [&os](const char* label, const void* object) { os << "  " << label << " " << object << "\n"; };
  line("KivExtractableCollectedMapI*", map1_);
  line("KivExtractableCollectedMapI*", map2_);
  // The index map and the value are left out when null, while both interval maps are printed in
  // any case.
  if (indexMap_ != nullptr) line("KivNumCollectedMapI*", indexMap_);
  if (value_.get() != nullptr) os << "abs-Value: " << static_cast<const void*>(value_.get());
  os << " )\n";
}

// Creates the shared class with the flag set to 1. The constraint is allocated in env and returned
// as a bare pointer, and the maps and the value are passed on without a check.
KivAdvIntervalMapConstraintI* KivIsomorphism(KivEnvI* env, KivExtractableCollectedMapI* map1,
                                             KivExtractableCollectedMapI* map2, KivNumCollectedMapI* indexMap,
                                             KivIntExprI* value, const char* name) {
  return new (env) KivAdvIntervalMapConstraintI(env, map1, map2, indexMap, value, 1, name);
}

// Takes the same arguments as KivIsomorphism; the flag 0 alone makes it a multiple span
// constraint.
KivAdvIntervalMapConstraintI* KivMultipleSpan(KivEnvI* env, KivExtractableCollectedMapI* map1,
                                              KivExtractableCollectedMapI* map2, KivNumCollectedMapI* indexMap,
                                              KivIntExprI* value, const char* name) {
  return new (env) KivAdvIntervalMapConstraintI(env, map1, map2, indexMap, value, 0, name);
}

// ==== forbidden times =============================================================================

KIV_RTTI_DEFINE(KivAdvForbidTimesI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvForbidTimesI)

KivAdvForbidTimesI::KivAdvForbidTimesI(KivEnvI* env, KivIntervalExprI* interval, std::int32_t type,
                                       KivAdvPiecewiseFunctionExprI* function)
    : KivConstraintI(env), interval_(interval), type_(type), function_(function) {}

KivAdvForbidTimesI::~KivAdvForbidTimesI() = default;

KivExtractableI* KivAdvForbidTimesI::makeClone(KivEnvI* env) const {
  // The type is a plain number and is taken over as it is, while interval and function are
  // replaced by the copies for the target environment.
  return new (env) KivAdvForbidTimesI(env, copyOf(env, interval_), type_, copyOf(env, function_));
}

void KivAdvForbidTimesI::endIfUsingMarked() {
  // The constraint needs both the interval and the function, so the loss of either one ends it.
  if (anyGone({interval_, function_})) env_->destroyExtractable(this, 0);
}

void KivAdvForbidTimesI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, function_});
}

// The type appears as its number and is not translated into a word.
void KivAdvForbidTimesI::display(std::ostream& os) const {
  KivMemberDisplay(os, this)
      .member("_interval", interval_)
      .member("_type", static_cast<KivInt>(type_))
      .member("_pwFunc", function_);
}
