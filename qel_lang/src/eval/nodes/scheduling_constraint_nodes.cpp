#include "scheduling_constraint_nodes.h"

#include <algorithm>
#include <array>

#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalSchedulingCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAdvSequenceExprI, KivEvalIntExprI)

// ---- operands ------------------------------------------------------------------------------------

KivEvalSchedulingOperands::KivEvalSchedulingOperands(KivEvalExprI* owner, std::vector<KivEvalExprI*> nodes)
    : owner_(owner), nodes_(std::move(nodes)) {}

std::vector<KivEvalIntervalExprI*> KivEvalSchedulingOperands::intervalsOf(KivExtractableCollectedMapI* map) const {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivExtractableCollectedMap handle");
  auto* evaluator = static_cast<KivQelModelEvaluatorI*>(owner_->getEvaluator());
  std::vector<KivEvalIntervalExprI*> nodes;
  KivExtractableCollectedMap::Iterator items(map, evaluator);
  KivAtScopeExit close([&items] { items.end(); });
  for (; items.getImpl()->ok(); items.getImpl()->next()) {
    KivExtractableI* item = items.getIntVar();
    evaluator->extractOne(item);
    auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator->getEvalExpr(item));
    if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: collected map item is not an interval");
    if (!node->hasDependent(owner_)) node->addDependent(owner_);
    node->refresh();
    nodes.push_back(node);
  }
  return nodes;
}

// ---- the constraint node -------------------------------------------------------------------------

KivEvalSchedulingCtI::KivEvalSchedulingCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalSchedulingCheck check, std::vector<KivEvalExprI*> operands)
    : KivEvalConstraintI(evaluator, source), check_(check), operands_(this, std::move(operands)) {
  for (KivEvalExprI* operand : operands_.getNodes())
    if (operand != nullptr) operand->addDependent(this);
}

void KivEvalSchedulingCtI::computeRange() {
  min_ = 0;
  max_ = 1;
  const KivEvalVerdict verdict = check_(source_, operands_);
  if (verdict == KivEvalVerdict::True) min_ = 1;
  if (verdict == KivEvalVerdict::False) max_ = 0;
}

void KivEvalSchedulingCtI::post() {
  if (check_(source_, operands_) == KivEvalVerdict::False) evaluator_->abortEvaluation();
}

void KivEvalSchedulingCtI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivEvalExprI* operand : operands_.getNodes())
    if (operand != nullptr) visitor->visitChild(this, operand);
}

void KivEvalSchedulingCtI::normalize(KivEvalNormalizer* normalizer) {
  for (KivEvalExprI* operand : operands_.getNodes())
    if (operand != nullptr) operand->normalize(normalizer);
}

// ---- the checks ------------------------------------------------------------------------------------

namespace {

using Verdict = KivEvalVerdict;
using Intervals = std::vector<KivEvalIntervalExprI*>;

Verdict verdictOf(bool holds) { return holds ? Verdict::True : Verdict::False; }

bool allBound(const Intervals& intervals) {
  return std::all_of(intervals.begin(), intervals.end(), [](KivEvalIntervalExprI* x) { return x->isBound(); });
}

// The slaves that are not absent start with the master's smallest start and end with its
// smallest end (synchronize), or together cover exactly from the master's start to its end (span).
bool checkBound(bool span, KivEvalIntervalExprI* m, const Intervals& slaves) {
  if (!span) {
    return std::all_of(slaves.begin(), slaves.end(), [m](KivEvalIntervalExprI* s) {
      return s->isAbsent() || (s->getStartMin() == m->getStartMin() && s->getEndMin() == m->getEndMin());
    });
  }
  KivInt smin = KivEvalIntervalMax;
  KivInt emax = -KivEvalIntervalMax;
  for (KivEvalIntervalExprI* s : slaves) {
    if (s->isAbsent()) continue;
    smin = std::min(smin, s->getStartMin());
    emax = std::max(emax, s->getEndMin());
  }
  return smin == m->getStartMin() && emax == m->getEndMin();
}

// Span and synchronize: operand 0 the master, the slaves read from the source's array.
template <class Constraint, bool Span>
Verdict masterAndSlaves(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalExprI* m = operands.interval(0);
  const bool masterBound = m->isBound();
  const Intervals slaves = operands.intervalsOf(static_cast<Constraint*>(source)->getSlaves());
  const bool none =
      !Span || std::all_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isAbsent(); });
  if (m->isPresent()) {
    if (Span && none) return Verdict::False;
    if (masterBound && allBound(slaves)) return verdictOf(checkBound(Span, m, slaves));
    for (KivEvalIntervalExprI* s : slaves)
      if (!s->isAbsent() && (m->getStartMin() >= s->getEndMax() || m->getEndMax() < s->getStartMin()))
        return Verdict::False;
    return Verdict::Unknown;
  }
  if (m->isAbsent()) {
    if (none) return Verdict::True;
    if (std::any_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); }))
      return Verdict::False;
  }
  return Verdict::Unknown;
}

// The start windows and the end windows of master and slave meet.
bool fits(KivEvalIntervalExprI* m, KivEvalIntervalExprI* s) {
  return m->getStartMin() <= s->getEndMax() && s->getStartMin() <= m->getEndMax() &&
         s->getStartMin() <= m->getStartMax() && m->getEndMin() <= s->getEndMax() &&
         m->getStartMin() <= s->getStartMax() && s->getEndMin() <= m->getEndMax();
}

}  // namespace

KivEvalVerdict KivEvalSpanCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  return masterAndSlaves<KivAdvSpanI, true>(source, operands);
}

KivEvalVerdict KivEvalSynchronizeCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  return masterAndSlaves<KivAdvSynchronizeI, false>(source, operands);
}

// Operand 0 the master, operand 1 the cardinality.
KivEvalVerdict KivEvalAlternativeCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalExprI* m = operands.interval(0);
  KivEvalIntExprI* c = operands.scalar(1);
  m->refresh();
  if (c->isBound() && c->getIntMin() < 1) return m->isPresent() ? Verdict::False : Verdict::Unknown;
  const Intervals slaves = operands.intervalsOf(static_cast<KivAdvAlternativeI*>(source)->getSlaves());
  if (m->isPresent()) {
    KivInt present = 0;
    auto possible = static_cast<KivInt>(slaves.size());
    KivInt equal = 0;
    for (KivEvalIntervalExprI* s : slaves) {
      if (s->isPresent()) {
        ++present;
        if (present > c->getIntMax() || !fits(m, s)) return Verdict::False;
        if (!s->isBound()) continue;
        if (s->getStartMin() == m->getStartMin() && s->getEndMin() == m->getEndMin()) {
          ++equal;
          continue;
        }
        return Verdict::False;
      }
      if (!s->isAbsent() && fits(m, s)) continue;
      if (--possible < c->getIntMin()) return Verdict::False;
    }
    return c->isBound() && equal == c->getIntMin() ? Verdict::True : Verdict::Unknown;
  }
  if (m->isAbsent()) {
    if (std::all_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isAbsent(); }))
      return Verdict::True;
    if (std::any_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); }))
      return Verdict::False;
    return Verdict::Unknown;
  }
  const auto present =
      std::count_if(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); });
  return present > c->getIntMax() ? Verdict::False : Verdict::Unknown;
}

// The map form compares the intervals in key order, the key order standing for the order in time;
// the sequence form needs the sequence's order.
KivEvalVerdict KivEvalNoOverlapCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvNoOverlapI*>(source);
  if (ct->getIntervals() == nullptr) return KivEvalSequenceOrderCheck(source, operands);
  const Intervals intervals = operands.intervalsOf(ct->getIntervals());
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (intervals[i]->isAbsent()) continue;
    for (std::size_t j = i + 1; j < intervals.size(); ++j) {
      if (intervals[j]->isAbsent()) continue;
      if (intervals[j]->getStartMax() < intervals[i]->getEndMin()) return Verdict::False;
      if (intervals[i]->getEndMax() > intervals[j]->getStartMin()) return Verdict::Unknown;
    }
  }
  return Verdict::True;
}

// Operand 0 the interval. Decided on a present and bound interval when the function is a step
// function given as data; an absent interval satisfies it.
KivEvalVerdict KivEvalForbidTimesCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvForbidTimesI*>(source);
  KivEvalIntervalExprI* interval = operands.interval(0);
  interval->refresh();
  if (interval->isAbsent()) return Verdict::True;
  if (!interval->isBound()) return Verdict::Unknown;
  auto* data = dynamic_cast<KivAdvPiecewiseFunctionI*>(ct->getFunction());
  KivSegmentedFunctionI* f = data != nullptr ? data->getSegmentedFunction() : nullptr;
  if (f == nullptr) throw KivWrongUsage("Piecewise function should be ground in this context!");
  const auto start = static_cast<KivNum>(interval->getStartMin());
  const auto end = static_cast<KivNum>(interval->getEndMin());
  switch (ct->getType()) {
    case KivForbidStart:
      return verdictOf(!(f->getValue(start) == 0.0));
    case KivForbidEnd:
      return verdictOf(!(f->getValue(end - 1.0) == 0.0));
    case KivForbidExtent:
      return verdictOf(f->getMin(start, end) > 0.0);
    default:
      throw KivWrongUsage("ASSERT FAILED: ");
  }
}

// Without an index array: every present interval of the second array matches a distinct present
// interval of the first with the same start and end, and no present interval of the first is left.
// With an index array the matching test can only refuse: the pairing itself is not read here.
KivEvalVerdict KivEvalIntervalMapCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvIntervalMapConstraintI*>(source);
  const Intervals first = operands.intervalsOf(ct->getMap1());
  const Intervals second = operands.intervalsOf(ct->getMap2());
  if (!allBound(first) || !allBound(second)) return Verdict::Unknown;
  std::vector<bool> taken(first.size(), false);
  for (KivEvalIntervalExprI* b : second) {
    if (!b->isPresent()) continue;
    bool matched = false;
    for (std::size_t i = 0; i < first.size() && !matched; ++i) {
      KivEvalIntervalExprI* a = first[i];
      if (taken[i] || !a->isPresent() || a->getStartMin() != b->getStartMin() || a->getEndMin() != b->getEndMin())
        continue;
      taken[i] = true;
      matched = true;
    }
    if (!matched) return Verdict::False;
  }
  for (std::size_t i = 0; i < first.size(); ++i)
    if (first[i]->isPresent() && !taken[i]) return Verdict::False;
  return ct->getIndexMap() == nullptr ? Verdict::True : Verdict::Unknown;
}

KivEvalVerdict KivEvalSequenceOrderCheck(KivExtractableI*, const KivEvalSchedulingOperands& operands) {
  for (KivEvalExprI* node : operands.getNodes()) {
    auto* sequence = dynamic_cast<KivEvalIntervalSequenceExprI*>(node);
    if (sequence != nullptr && !sequence->isBound()) return Verdict::Unknown;
  }
  // A known order is read from a solution, which the sequence nodes do not read yet.
  return Verdict::Unknown;
}

// ---- the neighbour of an interval in a sequence ---------------------------------------------------

KivEvalAdvSequenceExprI::KivEvalAdvSequenceExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                 KivEvalIntervalSequenceExprI* sequence, KivEvalIntervalExprI* interval,
                                                 KivEvalIntExprI* last, KivEvalIntExprI* absent)
    : KivEvalIntExprI(evaluator, source), sequence_(sequence), interval_(interval), last_(last), absent_(absent) {
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr) operand->addDependent(this);
}

std::array<KivEvalExprI*, 4> KivEvalAdvSequenceExprI::operands() const {
  return {sequence_, interval_, last_, absent_};
}

void KivEvalAdvSequenceExprI::computeRange() {
  const std::int32_t kind = static_cast<KivAdvSequenceExprI*>(source_)->getKind();
  min_ = -KivEvalIntervalMax;
  max_ = KivEvalIntervalMax;
  if (kind == KivTypeOfNext || kind == KivTypeOfPrevious) {
    min_ = 0;
    max_ = KivEvalIntMax;
  } else if (kind == KivSizeOfNext || kind == KivLengthOfNext || kind == KivSizeOfPrevious ||
             kind == KivLengthOfPrevious) {
    min_ = 0;
  }
  // The order of the sequence is read from a solution only.
  if (!sequence_->isBound()) return;
  interval_->refresh();
  if (interval_->isAbsent() && absent_ != nullptr) {
    min_ = absent_->getIntMin();
    max_ = absent_->getIntMax();
  }
}

void KivEvalAdvSequenceExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr) visitor->visitChild(this, operand);
}

void KivEvalAdvSequenceExprI::normalize(KivEvalNormalizer* normalizer) {
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr) operand->normalize(normalizer);
}
