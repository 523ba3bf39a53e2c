/*
 * Stores the operands of scheduling constraints over intervals and sequences, along with
 * expressions about an interval's neighbours in a sequence, and lets a model clone, visit, display
 * and drop them. Nothing is solved here. Each class follows one pattern: the constructor keeps the
 * operands and makes its own arrays, makeClone rebuilds the object over the target environment's
 * copies, and endIfUsingMarked destroys it once an operand is gone. Temporary arrays made for a
 * clone are ended by a scope guard, which is correct only because the constructors copy what they
 * are given.
 */
#include "kiv/scheduling/interval_constraints.h"

#include <ostream>

#include "kiv/expr_node.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/transition_distance.h"
#include "kiv/scope_guard.h"
#include "sched_operands.h"

using namespace kiv_sched;

namespace {

// A new array on env holding the elements of the source (an empty handle stays empty).
KivExtractableArray ownCopy(KivEnvI* env, const KivExtractableArray& source) {
  // The new array shares the elements but not the storage, so the caller may end its own array
  // right after the constructor returns.
  if (source.isEmpty()) return {};
  KivExtractableArray copy(KivEnv(env), 0);
  copy.append(source);
  return copy;
}

// A new array on env of env's copies of the source's elements (nulls stay null).
KivExtractableArray copiedElements(KivEnvI* env, const KivExtractableArray& source) {
  if (source.isEmpty()) return {};
  KivExtractableArray copy(KivEnv(env), 0);
  // Nulls are added too, so each copy keeps the index of its source element. Constraints that pair
  // two arrays by position depend on this.
  for (KivInt i = 0; i < source.getSize(); ++i) copy.addPointer(copyOf(env, source.getPointer(i)));
  return copy;
}

bool anyElementGone(const KivExtractableArray& array) {
  // An empty handle has no array to ask for a size, so it is tested first here and wherever these
  // arrays are read.
  if (array.isEmpty()) return false;
  for (KivInt i = 0; i < array.getSize(); ++i)
    if (isGone(array.getPointer(i))) return true;
  return false;
}

// "{" the elements by name or display, separated by ", ", "}".
template <class Element>
void displayElements(std::ostream& os, KivInt n, Element element) {
  os << "{";
  for (KivInt i = 0; i < n; ++i) {
    // The separator comes before every element but the first: two elements give "{a, b}", none
    // gives "{}".
    if (i > 0) os << ", ";
    displayOperand(os, element(i));
  }
  os << "}";
}

void displayArray(std::ostream& os, const KivExtractableArray& array) {
  // An empty handle is shown as "{}", the same as an array with no elements.
  displayElements(os, array.isEmpty() ? 0 : array.getSize(), [&](KivInt i) { return array.getPointer(i); });
}

// A new order constraint of the class on env over the copies of the sequence and the intervals,
// with the same name.
template <class Order>
KivExtractableI* cloneSequenceOrder(KivEnvI* env, const KivSequenceOrderI* order) {
  // Reads everything through the base class's getters, so the template argument alone decides
  // which order constraint results.
  return new (env) Order(env, copyOf(env, order->getSequence()), copyOf(env, order->getFirst()),
                         copyOf(env, order->getSecond()), order->getName());
}

}  // namespace

// ==== a master interval and an array of intervals ================================================

KivMasterIntervalsI::KivMasterIntervalsI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals,
                                         const char* name)
    : KivConstraintI(env, name), master_(master), intervals_(ownCopy(env, intervals)) {}

// Ends the array made by ownCopy. The intervals in it are not released.
KivMasterIntervalsI::~KivMasterIntervalsI() { intervals_.end(); }

bool KivMasterIntervalsI::hasDecisionVar() { return true; }

// The caller owns the returned array and must end it; the constructors of the derived classes take
// another copy.
KivExtractableArray KivMasterIntervalsI::copiedIntervals(KivEnvI* env) const { return copiedElements(env, intervals_); }

void KivMasterIntervalsI::endIfUsingMarked() {
  // One missing interval is enough to destroy the whole constraint; the array is not shortened.
  if (isGone(master_) || anyElementGone(intervals_)) env_->destroyExtractable(this, 0);
}

void KivMasterIntervalsI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // Children are reported between beginVisit and endVisit, the master first, and the array is
  // handed over as a whole. Missing operands are skipped.
  visitor->beginVisit(this);
  if (master_ != nullptr) visitor->visitChild(this, master_);
  if (!intervals_.isEmpty()) visitor->visitArray(this, intervals_);
  visitor->endVisit(this);
}

void KivMasterIntervalsI::display(std::ostream& os) const {
  displayNameOr(os, this, displayWord());
  os << "[";
  displayOperand(os, master_);
  os << ":";
  displayArray(os, intervals_);
  os << "]";
}

// ---- alternative ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAlternativeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAlternativeI)

KivAlternativeI::KivAlternativeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& alternatives,
                                 KivInt cardinality, const char* name)
    : KivMasterIntervalsI(env, master, alternatives, name), cardinalityValue_(cardinality) {}

// Used when the cardinality is an expression. The other constructor stores a number, and a null
// expression is what tells the two forms apart later.
KivAlternativeI::KivAlternativeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& alternatives,
                                 KivIntExprI* cardinality, const char* name)
    : KivMasterIntervalsI(env, master, alternatives, name), cardinalityExpr_(cardinality) {}

KivAlternativeI::~KivAlternativeI() = default;

KivExtractableI* KivAlternativeI::makeClone(KivEnvI* env) const {
  KivExtractableArray alternatives = copiedIntervals(env);
  // Runs after the new constraint has made its own array, and also if a copy or the construction
  // fails, so the temporary array is ended on each way out.
  KivAtScopeExit end([&alternatives] { alternatives.end(); });
  KivIntervalExprI* master = copyOf(env, master_);
  // The two forms need different constructors. With no expression, the number is carried over.
  if (cardinalityExpr_.get() == nullptr)
    return new (env) KivAlternativeI(env, master, alternatives, cardinalityValue_, getName());
  // The guard holds the copied expression until the new constraint has its own reference, and
  // drops its hold when the function returns. A bare pointer would leave nobody to release the
  // copy if construction failed.
  KivOperandRef<KivIntExprI> cardinality(copyOf(env, cardinalityExpr_.get()));
  return new (env) KivAlternativeI(env, master, alternatives, cardinality.get(), getName());
}

void KivAlternativeI::endIfUsingMarked() {
  if (isGone(cardinalityExpr_.get())) {
    env_->destroyExtractable(this, 0);
    // Return at once: the object has just been destroyed, and the base class check would read its
    // members and could destroy it again.
    return;
  }
  KivMasterIntervalsI::endIfUsingMarked();
}

void KivAlternativeI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // Repeats the base class's steps because calling it would already end the visit, leaving the
  // cardinality outside the beginVisit and endVisit pair.
  visitor->beginVisit(this);
  if (master_ != nullptr) visitor->visitChild(this, master_);
  if (!intervals_.isEmpty()) visitor->visitArray(this, intervals_);
  if (cardinalityExpr_.get() != nullptr) visitor->visitChild(this, cardinalityExpr_.get());
  visitor->endVisit(this);
}

void KivAlternativeI::display(std::ostream& os) const {
  displayNameOr(os, this, displayWord());
  os << "[";
  displayOperand(os, master_);
  os << ":";
  displayArray(os, intervals_);
  if (cardinalityExpr_.get() != nullptr) {
    os << ":";
    displayOperand(os, cardinalityExpr_.get());
  } else if (cardinalityValue_ != 1) {
    os << ":" << cardinalityValue_;
  }
  os << "]";
}

// ---- span and synchronize ------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSpanI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSpanI)

KivSpanI::KivSpanI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals, const char* name)
    : KivMasterIntervalsI(env, master, intervals, name) {}

KivSpanI::~KivSpanI() = default;

KivExtractableI* KivSpanI::makeClone(KivEnvI* env) const {
  KivExtractableArray intervals = copiedIntervals(env);
  // As in the alternative, the array only has to live until the constructor has copied it.
  KivAtScopeExit end([&intervals] { intervals.end(); });
  return new (env) KivSpanI(env, copyOf(env, master_), intervals, getName());
}

KIV_RTTI_DEFINE(KivSynchronizeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSynchronizeI)

KivSynchronizeI::KivSynchronizeI(KivEnvI* env, KivIntervalExprI* master, const KivExtractableArray& intervals,
                                 const char* name)
    : KivMasterIntervalsI(env, master, intervals, name) {}

KivSynchronizeI::~KivSynchronizeI() = default;

KivExtractableI* KivSynchronizeI::makeClone(KivEnvI* env) const {
  KivExtractableArray intervals = copiedIntervals(env);
  KivAtScopeExit end([&intervals] { intervals.end(); });
  return new (env) KivSynchronizeI(env, copyOf(env, master_), intervals, getName());
}

// ==== forbidden times =============================================================================

KIV_RTTI_DEFINE(KivForbidTimesI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivForbidTimesI)

KivForbidTimesI::KivForbidTimesI(KivEnvI* env, std::int32_t kind, KivIntervalExprI* interval,
                                 KivAdvPiecewiseFunctionExprI* function, const char* name)
    : KivConstraintI(env, name), kind_(kind), interval_(interval), function_(function) {}

KivForbidTimesI::~KivForbidTimesI() = default;

bool KivForbidTimesI::hasDecisionVar() { return true; }

KivExtractableI* KivForbidTimesI::makeClone(KivEnvI* env) const {
  // The kind is a plain number and is carried over; interval and function are replaced by their
  // copies in env.
  return new (env) KivForbidTimesI(env, kind_, copyOf(env, interval_), copyOf(env, function_), getName());
}

void KivForbidTimesI::endIfUsingMarked() {
  if (anyGone({interval_, function_})) env_->destroyExtractable(this, 0);
}

void KivForbidTimesI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, function_});
}

void KivForbidTimesI::display(std::ostream& os) const {
  static const char* const words[] = {"ForbidStart", "ForbidEnd", "ForbidExtent"};
  displayNameOr(os, this, "KivForbidTimes");
  // Kinds 0, 1 and 2 pick a word from the table, so its order must match the numbering of the
  // kinds. Any other value gives "?" and never reads past the table.
  os << "[" << (kind_ >= 0 && kind_ < 3 ? words[kind_] : "?") << ":";
  displayOperand(os, interval_);
  os << ":";
  displayOperand(os, function_);
  os << "]";
}

// ==== two arrays of intervals =====================================================================

KIV_RTTI_DEFINE(KivIntervalMapConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntervalMapConstraintI)

KivIntervalMapConstraintI::KivIntervalMapConstraintI(KivEnvI* env, KivInt kind, const KivExtractableArray& intervals1,
                                                     const KivExtractableArray& intervals2, const KivIntExprArray& map,
                                                     KivInt value, const char* name)
    : KivConstraintI(env, name),
      kind_(kind),
      value_(value),
      intervals1_(ownCopy(env, intervals1)),
      intervals2_(ownCopy(env, intervals2)) {
  // Without a map the member stays an empty handle, which the other methods test for. The value is
  // stored either way, but display shows it only along with a map.
  if (map.isEmpty()) return;
  // A separate array, as ownCopy makes for the intervals, because the map has its own array type.
  // The caller's array stays with the caller.
  map_ = KivIntExprArray(KivEnv(env), 0);
  map_.add(map);
}

KivIntervalMapConstraintI::~KivIntervalMapConstraintI() {
  // The interval arrays are simply ended, while the map's expressions are counted operands and
  // need the releasing call below.
  intervals1_.end();
  intervals2_.end();
  // Also while the environment ends, when the expressions may be gone already.
  KivReleaseOperandArray(env_, map_.getImpl());
}

bool KivIntervalMapConstraintI::hasDecisionVar() { return true; }

KivExtractableI* KivIntervalMapConstraintI::makeClone(KivEnvI* env) const {
  KivExtractableArray intervals1 = copiedElements(env, intervals1_);
  KivExtractableArray intervals2 = copiedElements(env, intervals2_);
  // Declared before the guard, which captures it by reference and so sees whatever it holds when
  // the function is left.
  KivIntExprArray map;
  // The copies of the map's expressions are held here until the new constraint counts them.
  KivAtScopeExit end([&] {
    intervals1.end();
    intervals2.end();
    // True if the source has no map, or if a failure came before the map was created; then there
    // is nothing to release.
    if (map.isEmpty()) return;
    // The elements are released while the array still holds them, and only then is the array
    // ended.
    map.releaseAll();
    map.end();
  });
  if (!map_.isEmpty()) {
    map = KivIntExprArray(KivEnv(env), 0);
    // Each copy goes into the array as soon as it exists, so if a later copy fails, the guard
    // releases those already made.
    for (KivInt i = 0; i < map_.getSize(); ++i) map.add(KivIntExprArg(copyOf(env, map_[i].getImpl())));
  }
  return new (env) KivIntervalMapConstraintI(env, kind_, intervals1, intervals2, map, value_, getName());
}

void KivIntervalMapConstraintI::endIfUsingMarked() {
  bool gone = anyElementGone(intervals1_) || anyElementGone(intervals2_);
  // The map is searched only if both interval arrays are intact, and the search stops at the first
  // expression that is gone. The test for an empty handle stands before getSize.
  for (KivInt i = 0; !gone && !map_.isEmpty() && i < map_.getSize(); ++i) gone = isGone(map_[i].getImpl());
  if (gone) env_->destroyExtractable(this, 0);
}

void KivIntervalMapConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (!intervals1_.isEmpty()) visitor->visitArray(this, intervals1_);
  if (!intervals2_.isEmpty()) visitor->visitArray(this, intervals2_);
  // The visitor takes the general array type, so the expression array is passed through its
  // general view.
  if (!map_.isEmpty()) visitor->visitArray(this, map_.asExtractableArray());
  visitor->endVisit(this);
}

void KivIntervalMapConstraintI::display(std::ostream& os) const {
  // Any kind other than 0 is shown as an isomorphism.
  displayNameOr(os, this, kind_ != 0 ? "KivIsomorphism" : "KivMultipleSpan");
  os << "[";
  displayArray(os, intervals1_);
  os << ":";
  displayArray(os, intervals2_);
  if (!map_.isEmpty()) {
    os << ":";
    // The elements are listed by position, followed by the value: a map of x and y with value 0
    // adds ":{x, y}:0".
    displayElements(os, map_.getSize(), [&](KivInt i) { return map_[i].getImpl(); });
    os << ":" << value_;
  }
  os << "]";
}

// ---- no overlap ----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNoOverlapI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNoOverlapI)

KivNoOverlapI::KivNoOverlapI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivTransitionDistanceI* distance,
                             KivInt direct, const char* name)
    : KivConstraintI(env, name), sequence_(sequence), distance_(distance), direct_(direct) {}

KivNoOverlapI::~KivNoOverlapI() = default;

bool KivNoOverlapI::hasDecisionVar() { return true; }

KivExtractableI* KivNoOverlapI::makeClone(KivEnvI* env) const {
  // The clone gets the same distance object, not a copy. The distance is also left out of
  // endIfUsingMarked and of the visit, so the sequence is the only operand followed.
  return new (env) KivNoOverlapI(env, copyOf(env, sequence_), distance_, direct_, getName());
}

void KivNoOverlapI::endIfUsingMarked() {
  if (isGone(sequence_)) env_->destroyExtractable(this, 0);
}

void KivNoOverlapI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // Written out by hand for the single operand; a missing sequence still gives a beginVisit and
  // endVisit pair with nothing between.
  visitor->beginVisit(this);
  if (sequence_ != nullptr) visitor->visitChild(this, sequence_);
  visitor->endVisit(this);
}

void KivNoOverlapI::display(std::ostream& os) const {
  displayNameOr(os, this, "KivNoOverlap");
  os << "[";
  displayOperand(os, sequence_);
  // The direct flag is written only with a distance, so two constraints without one look alike
  // even if their flags differ.
  if (distance_ != nullptr) {
    os << ":";
    distance_->display(os);
    os << ":" << direct_;
  }
  os << "]";
}

// ==== orders in a sequence ========================================================================

KivSequenceOrderI::KivSequenceOrderI(KivEnvI* env, KivIntervalSequenceVarI* sequence, KivIntervalExprI* first,
                                     KivIntervalExprI* second, const char* name)
    : KivConstraintI(env, name), sequence_(sequence), first_(first), second_(second) {}

KivSequenceOrderI::~KivSequenceOrderI() = default;

bool KivSequenceOrderI::hasDecisionVar() { return true; }

void KivSequenceOrderI::endIfUsingMarked() {
  // Needs the sequence and both intervals: losing any of them destroys the constraint.
  if (anyGone({sequence_, first_, second_})) env_->destroyExtractable(this, 0);
}

void KivSequenceOrderI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {sequence_, first_, second_});
}

void KivSequenceOrderI::display(std::ostream& os) const {
  // The derived classes differ in displayWord alone; the body is always sequence, first, second,
  // as in "[s:a:b]".
  displayNameOr(os, this, displayWord());
  os << "[";
  displayOperand(os, sequence_);
  os << ":";
  displayOperand(os, first_);
  os << ":";
  displayOperand(os, second_);
  os << "]";
}

// The runtime type chain leads straight to KivConstraintI and passes over the C++ base
// KivSequenceOrderI, as it also does for the classes built on KivMasterIntervalsI.
KIV_RTTI_DEFINE(KivSequenceBeforeConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSequenceBeforeConstraintI)

KivSequenceBeforeConstraintI::KivSequenceBeforeConstraintI(KivEnvI* env, KivIntervalSequenceVarI* sequence,
                                                           KivIntervalExprI* first, KivIntervalExprI* second,
                                                           const char* name)
    : KivSequenceOrderI(env, sequence, first, second, name) {}

KivSequenceBeforeConstraintI::~KivSequenceBeforeConstraintI() = default;

KivExtractableI* KivSequenceBeforeConstraintI::makeClone(KivEnvI* env) const {
  return cloneSequenceOrder<KivSequenceBeforeConstraintI>(env, this);
}

KIV_RTTI_DEFINE(KivSequenceNextConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSequenceNextConstraintI)

KivSequenceNextConstraintI::KivSequenceNextConstraintI(KivEnvI* env, KivIntervalSequenceVarI* sequence,
                                                       KivIntervalExprI* first, KivIntervalExprI* second,
                                                       const char* name)
    : KivSequenceOrderI(env, sequence, first, second, name) {}

KivSequenceNextConstraintI::~KivSequenceNextConstraintI() = default;

KivExtractableI* KivSequenceNextConstraintI::makeClone(KivEnvI* env) const {
  return cloneSequenceOrder<KivSequenceNextConstraintI>(env, this);
}

// ==== the same order in two sequences =============================================================

KIV_RTTI_DEFINE(KivSameSequenceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSameSequenceI)

KivSameSequenceI::KivSameSequenceI(KivEnvI* env, KivIntervalSequenceVarI* first, KivIntervalSequenceVarI* second,
                                   KivInt same, const char* name)
    : KivConstraintI(env, name), same_(same), first_(first), second_(second) {}

// With arrays, the intervals of both sequences are given explicitly. The shorter constructor
// leaves both arrays as empty handles.
KivSameSequenceI::KivSameSequenceI(KivEnvI* env, KivIntervalSequenceVarI* first, KivIntervalSequenceVarI* second,
                                   const KivExtractableArray& intervals1, const KivExtractableArray& intervals2,
                                   KivInt same, const char* name)
    : KivConstraintI(env, name),
      same_(same),
      first_(first),
      second_(second),
      intervals1_(ownCopy(env, intervals1)),
      intervals2_(ownCopy(env, intervals2)) {}

KivSameSequenceI::~KivSameSequenceI() {
  // Both arrays belong to this constraint, since ownCopy made them. The sequences are not touched
  // here.
  intervals1_.end();
  intervals2_.end();
}

bool KivSameSequenceI::hasDecisionVar() { return true; }

KivExtractableI* KivSameSequenceI::makeClone(KivEnvI* env) const {
  KivExtractableArray intervals1 = copiedElements(env, intervals1_);
  KivExtractableArray intervals2 = copiedElements(env, intervals2_);
  // Covers both arrays with one guard that is set up before the sequences are copied, so a failure
  // there ends the arrays too.
  KivAtScopeExit end([&] {
    intervals1.end();
    intervals2.end();
  });
  // Serves both forms: an empty array handle stays empty through copiedElements and ownCopy, so a
  // source without arrays gives a clone without them.
  return new (env)
      KivSameSequenceI(env, copyOf(env, first_), copyOf(env, second_), intervals1, intervals2, same_, getName());
}

void KivSameSequenceI::endIfUsingMarked() {
  // The sequences are tested first, being cheaper than a pass over the arrays.
  if (anyGone({first_, second_}) || anyElementGone(intervals1_) || anyElementGone(intervals2_))
    env_->destroyExtractable(this, 0);
}

void KivSameSequenceI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // Sequences first, then arrays, in the order in which display writes them. Each one is skipped
  // if missing.
  if (first_ != nullptr) visitor->visitChild(this, first_);
  if (second_ != nullptr) visitor->visitChild(this, second_);
  if (!intervals1_.isEmpty()) visitor->visitArray(this, intervals1_);
  if (!intervals2_.isEmpty()) visitor->visitArray(this, intervals2_);
  visitor->endVisit(this);
}

void KivSameSequenceI::display(std::ostream& os) const {
  // Any value of same_ other than 0 selects the first word.
  displayNameOr(os, this, same_ != 0 ? "KivSameSequence" : "KivSameCommonSubsequence");
  os << "[";
  displayOperand(os, first_);
  os << ":";
  displayOperand(os, second_);
  // Both arrays are written or neither is, so the output has either two or four parts.
  if (hasArrays()) {
    os << ":";
    displayArray(os, intervals1_);
    os << ":";
    displayArray(os, intervals2_);
  }
  os << "]";
}

// ==== the neighbours of an interval in a sequence =================================================

KIV_RTTI_DEFINE(KivSequenceExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSequenceExprI)
KivSequenceExprI::EvalHook KivSequenceExprI::Evaluator = nullptr;

// The kind selects both the neighbour and the quantity asked for. Last and absent values are plain
// numbers, so a clone takes them over unchanged.
KivSequenceExprI::KivSequenceExprI(KivEnvI* env, KivInt kind, KivIntervalSequenceVarI* sequence,
                                   KivIntervalExprI* interval, KivInt lastValue, KivInt absentValue, const char* name)
    : KivIntExprI(env, name),
      kind_(kind),
      sequence_(sequence),
      interval_(interval),
      lastValue_(lastValue),
      absentValue_(absentValue) {}

KivSequenceExprI::~KivSequenceExprI() = default;

KivNum KivSequenceExprI::eval(KivAlgorithmI* algorithm) {
  // Follows the same route as the minimum and maximum of a cumul function. The lambda captures
  // nothing and only casts the evaluator's result to KivNum.
  return evalThroughHook(Evaluator, algorithm, this, "KivSequenceExprI::eval(const KivAlgorithm) const not implemented",
                         [](KivModelEvaluatorI* evaluator, KivSequenceExprI* self) {
                           return static_cast<KivNum>(evaluator->evaluate(self));
                         });
}

bool KivSequenceExprI::hasDecisionVar() { return true; }

KivExtractableI* KivSequenceExprI::makeClone(KivEnvI* env) const {
  return new (env)
      KivSequenceExprI(env, kind_, copyOf(env, sequence_), copyOf(env, interval_), lastValue_, absentValue_, getName());
}

void KivSequenceExprI::endIfUsingMarked() {
  // Both operands are needed, so the expression goes as soon as either does.
  if (anyGone({sequence_, interval_})) env_->destroyExtractable(this, 0);
}

void KivSequenceExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {sequence_, interval_});
}

void KivSequenceExprI::display(std::ostream& os) const {
  // Indexed by kind: 0 to 4 ask about the next interval, 5 to 9 about the previous one, each in
  // the order type, start, end, size, length. Kind 6, for example, is the start of the previous
  // interval.
  static const char* const words[] = {
      "KivTypeOfNext",     "KivStartOfNext",     "KivEndOfNext",     "KivSizeOfNext",     "KivLengthOfNext",
      "KivTypeOfPrevious", "KivStartOfPrevious", "KivEndOfPrevious", "KivSizeOfPrevious", "KivLengthOfPrevious"};
  // The range test guards the table access; adding a word means raising the 10 as well. A name, if
  // present, replaces the word.
  displayNameOr(os, this, kind_ >= 0 && kind_ < 10 ? words[kind_] : "?");
  os << "[";
  displayOperand(os, sequence_);
  os << ":";
  displayOperand(os, interval_);
  os << ":" << lastValue_ << ":" << absentValue_ << "]";
}
