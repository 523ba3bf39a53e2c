/*
 * Decides scheduling constraints from the current bounds of their intervals, and computes the
 * value an expression takes from the neighbour of an interval in a sequence. One constraint node
 * class serves all the checks: it holds a check function and the operands, and runs the function
 * both to compute its range and when it is posted. A check reads its operands by slot, looks up
 * intervals of arrays or of a sequence's order through the operands object, and answers True,
 * False or Unknown.
 */
#include "scheduling_constraint_nodes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "collection_nodes.h"
#include "interval_map_nodes.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/transition_distance.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalSchedulingCtI, KivEvalConstraintI)
KIV_RTTI_DEFINE(KivEvalAdvSequenceExprI, KivEvalIntExprI)

// ---- operands ------------------------------------------------------------------------------------

KivEvalSchedulingOperands::KivEvalSchedulingOperands(KivEvalExprI* owner, std::vector<KivEvalExprI*> nodes)
    : owner_(owner), nodes_(std::move(nodes)) {}

std::vector<KivEvalIntervalExprI*> KivEvalSchedulingOperands::intervalsOf(KivExtractableCollectedMapI* map) const {
  return KivEvalMakeIntervalArray(owner_->getEvaluator(), map, owner_);
}

// Serves intervals that become known only during a check, such as those in a sequence's order. The
// constructor of the constraint node registers the owner with the operand slots alone, so it is
// registered here; the hasDependent() test keeps repeated checks from adding it twice. The refresh
// lets the caller read current bounds.
KivEvalIntervalExprI* KivEvalSchedulingOperands::intervalNode(KivExtractableI* interval) const {
  auto* evaluator = static_cast<KivQelModelEvaluatorI*>(owner_->getEvaluator());
  auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator->getOrExtractEvalExpr(interval));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, interval);
  if (!node->hasDependent(owner_)) node->addDependent(owner_);
  node->refresh();
  return node;
}

// ---- the constraint node -------------------------------------------------------------------------

KivEvalSchedulingCtI::KivEvalSchedulingCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                           KivEvalSchedulingCheck check, std::vector<KivEvalExprI*> operands)
    : KivEvalConstraintI(evaluator, source), check_(check), operands_(this, std::move(operands)) {
  // A slot may be null for an operand that was not given. It keeps its place in the list, since
  // the checks address operands by index, so every loop over the slots has to skip nulls.
  for (KivEvalExprI* operand : operands_.getNodes())
    if (operand != nullptr) operand->addDependent(this);
}

// Starts from the undecided range 0..1 and closes one side at most: True gives 1..1, False gives
// 0..0, and Unknown leaves 0..1.
void KivEvalSchedulingCtI::computeRange() {
  min_ = 0;
  max_ = 1;
  const KivEvalVerdict verdict = check_(source_, operands_);
  if (verdict == KivEvalVerdict::True) min_ = 1;
  if (verdict == KivEvalVerdict::False) max_ = 0;
}

// Runs the check afresh instead of reading min_ and max_. Only a definite False stops the
// evaluation; Unknown lets it go on.
void KivEvalSchedulingCtI::post() {
  if (check_(source_, operands_) == KivEvalVerdict::False) evaluator_->abortEvaluation();
}

// Covers the operand slots in order. Intervals that a check finds through intervalsOf() or
// intervalNode() are not added to this list.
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

using schedulingConstraintVerdict = KivEvalVerdict;
using Intervals = std::vector<KivEvalIntervalExprI*>;

schedulingConstraintVerdict verdictOf(bool holds) {
  return holds ? schedulingConstraintVerdict::True : schedulingConstraintVerdict::False;
}

bool allBound(const Intervals& intervals) {
  return std::all_of(intervals.begin(), intervals.end(), [](KivEvalIntervalExprI* x) { return x->isBound(); });
}

// The slaves that are not absent start with the master's smallest start and end with its
// smallest end (synchronize), or together cover exactly from the master's start to its end (span).
bool checkBound(bool span, KivEvalIntervalExprI* m, const Intervals& slaves) {
  // Called only once the master and all slaves are bound, so the smallest start and end stand for
  // the decided ones.
  if (!span) {
    return std::all_of(slaves.begin(), slaves.end(), [m](KivEvalIntervalExprI* s) {
      return s->isAbsent() || (s->getStartMin() == m->getStartMin() && s->getEndMin() == m->getEndMin());
    });
  }
  // Both start at the far end of the range, so the first slave that is not absent replaces them.
  // With slaves 2..5 and 4..9 and an absent one, smin becomes 2 and emax 9, which holds only for a
  // master 2..9.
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
schedulingConstraintVerdict masterAndSlaves(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalExprI* m = operands.interval(0);
  const bool masterBound = m->isBound();
  const Intervals slaves = operands.intervalsOf(static_cast<Constraint*>(source)->getSlaves());
  // For span this says that every slave is absent, which is also so for an empty array. For
  // synchronize it is simply true, so that an absent master satisfies the constraint whatever its
  // slaves do.
  const bool none =
      !Span || std::all_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isAbsent(); });
  if (m->isPresent()) {
    // A present master of a span needs at least one slave to cover it. Leaving here also keeps
    // checkBound() from comparing the master with the untouched starting values of smin and emax.
    if (Span && none) return schedulingConstraintVerdict::False;
    if (masterBound && allBound(slaves)) return verdictOf(checkBound(Span, m, slaves));
    // Tries to refuse before everything is bound, when the windows of master and slave lie apart.
    // A master ending at 8 at the latest and a slave starting at 9 at the earliest give 8 < 9,
    // hence False.
    for (KivEvalIntervalExprI* s : slaves)
      if (!s->isAbsent() && (m->getStartMin() >= s->getEndMax() || m->getEndMax() < s->getStartMin()))
        return schedulingConstraintVerdict::False;
    return schedulingConstraintVerdict::Unknown;
  }
  // An absent master is satisfied when none holds and refused by one slave known to be present.
  // For span, a slave whose presence is still open leaves the answer Unknown, as does a master of
  // undecided presence.
  if (m->isAbsent()) {
    if (none) return schedulingConstraintVerdict::True;
    if (std::any_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); }))
      return schedulingConstraintVerdict::False;
  }
  return schedulingConstraintVerdict::Unknown;
}

// The start windows and the end windows of master and slave meet.
bool fits(KivEvalIntervalExprI* m, KivEvalIntervalExprI* s) {
  // A necessary test only: it shows that equal starts and equal ends are still possible, not that
  // they are reached. A master starting in 0..4 and a slave starting in 5..8 fail because 5
  // exceeds 4, whatever their ends are.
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
  // A cardinality settled below 1 selects no slave, which a present master cannot accept. This is
  // answered before the slave array is read at all.
  if (c->isBound() && c->getIntMin() < 1)
    return m->isPresent() ? schedulingConstraintVerdict::False : schedulingConstraintVerdict::Unknown;
  const Intervals slaves = operands.intervalsOf(static_cast<KivAdvAlternativeI*>(source)->getSlaves());
  if (m->isPresent()) {
    // Three counts run through the loop: slaves known to be present, slaves that can still be
    // selected, and bound slaves that coincide with the master. The second starts at the array's
    // size and only goes down.
    KivInt present = 0;
    auto possible = static_cast<KivInt>(slaves.size());
    KivInt equal = 0;
    for (KivEvalIntervalExprI* s : slaves) {
      if (s->isPresent()) {
        ++present;
        // One present slave above the largest cardinality is enough to refuse: with a cardinality
        // of 1..2, the third present slave gives 3 > 2. A present slave that cannot line up with
        // the master refuses at once too.
        if (present > c->getIntMax() || !fits(m, s)) return schedulingConstraintVerdict::False;
        // A present slave with open times counts towards present but not towards equal, so it can
        // hold the final answer at Unknown.
        if (!s->isBound()) continue;
        if (s->getStartMin() == m->getStartMin() && s->getEndMin() == m->getEndMin()) {
          ++equal;
          continue;
        }
        return schedulingConstraintVerdict::False;
      }
      if (!s->isAbsent() && fits(m, s)) continue;
      // Reached by slaves that are absent, or undecided with windows that do not fit. With three
      // slaves and a smallest cardinality of 2, the first such slave leaves 2 possible and the
      // second leaves 1, which is False.
      if (--possible < c->getIntMin()) return schedulingConstraintVerdict::False;
    }
    // True needs a settled cardinality matched by coinciding slaves. With cardinality 2, one
    // coinciding slave and one present slave with open times give equal = 1, hence Unknown.
    return c->isBound() && equal == c->getIntMin() ? schedulingConstraintVerdict::True
                                                   : schedulingConstraintVerdict::Unknown;
  }
  if (m->isAbsent()) {
    if (std::all_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isAbsent(); }))
      return schedulingConstraintVerdict::True;
    if (std::any_of(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); }))
      return schedulingConstraintVerdict::False;
    return schedulingConstraintVerdict::Unknown;
  }
  // While the master's presence is open, the slaves can only refuse, by being too many; nothing
  // here can confirm the constraint.
  const auto present =
      std::count_if(slaves.begin(), slaves.end(), [](KivEvalIntervalExprI* s) { return s->isPresent(); });
  return present > c->getIntMax() ? schedulingConstraintVerdict::False : schedulingConstraintVerdict::Unknown;
}

namespace {

// The transition distances of a sequence from a set of (from, to, distance) rows of integers: over
// the positions of the sequence's types when it has types, else over the values themselves (the
// matrix as large as the larger number of distinct from and to values).
KivTransitionDistance transitionDistance(KivEvalIntervalSequenceExprI* sequence, KivTupleSetI* rows, KivEnvI* env) {
  KivTupleSchemaI* schema = rows->getSchema();
  // The rows are read as three plain integers, so a schema whose columns do not each hold one flat
  // value is refused, and the loop below refuses columns that are not integers.
  if (schema->getColumnCount() != schema->getFlatSize())
    throw KivWrongUsage("KivEvalAdvNoOverlapI::computeTransitionDistanceSubstitution: wrong set arity!");
  for (KivInt k = 0; k < schema->getColumnCount(); ++k)
    if (!schema->isIntColumn(k))
      throw KivWrongUsage(
          "KivEvalAdvNoOverlapI::computeTransitionDistanceSubstitution: the transition-distance set should be an "
          "int-tuple-set!");
  const KivInt size = rows->getSize();
  std::vector<std::array<KivInt, 3>> cells;
  cells.reserve(static_cast<std::size_t>(size));
  if (size > 0) {
    // One tuple object is moved from row to row by setIndex(), so its values are copied into cells
    // before the next move. An empty set creates no tuple and leaves cells empty.
    std::unique_ptr<KivTupleI> tuple(rows->makeTuple(0));
    for (KivInt position = 0; position < size; ++position) {
      KivTuple(tuple.get()).setIndex(position);
      cells.push_back({tuple->getIntValue(0), tuple->getIntValue(1), tuple->getIntValue(2)});
    }
  }
  const std::vector<KivInt>& types = sequence->getTypeList();
  // Turns a type into its index in the sequence's type list. A type the sequence does not have
  // yields -1, and that index goes to setValueChecked() as it is.
  auto position = [&types](KivInt type) {
    auto at = std::find(types.begin(), types.end(), type);
    return at == types.end() ? KivInt{-1} : static_cast<KivInt>(at - types.begin());
  };
  KivInt n = static_cast<KivInt>(types.size());
  // Without types the rows alone determine the size. Rows (0,1,5), (1,0,3) and (0,2,4) have from
  // values {0,1} and to values {0,1,2}, so n is 3 and the values 0 to 2 serve directly as indices.
  if (types.empty()) {
    std::set<KivInt> from, to;
    for (const auto& cell : cells) {
      from.insert(cell[0]);
      to.insert(cell[1]);
    }
    n = static_cast<KivInt>(std::max(from.size(), to.size()));
  }
  // Reached with zero when the sequence has no types and the set has no rows. A sequence with
  // types passes even with an empty set.
  if (n <= 0) throw KivWrongUsage("ASSERT FAILED: KivTransitionDistance: zero or negative size.");
  if (env == nullptr) throw KivWrongUsage("ASSERT FAILED: KivEnv: empty handle.");
  KivTransitionDistance distance(KivEnv(env), n);
  // Ended unless handed to the caller.
  struct Owner {
    KivTransitionDistance* distance;
    ~Owner() {
      if (distance != nullptr) distance->end();
    }
  } owner{&distance};
  // An exception while the cells are filled runs the destructor of owner, which ends the matrix.
  for (const auto& cell : cells) {
    if (types.empty())
      distance.setValueChecked(cell[0], cell[1], cell[2]);
    else
      distance.setValueChecked(position(cell[0]), position(cell[1]), cell[2]);
  }
  // Cancels that clean-up. Without this line the destructor would end the matrix that the returned
  // handle refers to, and the caller would compute with a released object.
  owner.distance = nullptr;
  return distance;
}

// Operands: the sequence, the transition set (optional), the direct-successors option (optional).
// The present intervals in the sequence's order, each followed by the transition distance between
// their types: only consecutive ones are compared when the distances satisfy the triangle
// inequality (or there are none, or the option asks for it), every later one otherwise.
KivEvalVerdict noOverlapOfSequence(const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalSequenceExprI* sequence = operands.sequence(0);
  if (!sequence->isBound()) return schedulingConstraintVerdict::Unknown;
  auto* matrix = static_cast<KivEvalTupleSetExprI*>(operands.getNodes().at(1));
  if (matrix != nullptr && !matrix->isCollectionBound()) return schedulingConstraintVerdict::Unknown;
  const std::vector<KivIntervalVarI*> order = sequence->getIntervals();
  if (order.empty()) return schedulingConstraintVerdict::True;
  KivTransitionDistance distance;
  // The function leaves at several points, and each of them has to end the matrix. The
  // implementation pointer is null when there is no transition set or when building the matrix
  // threw, and then there is nothing to end.
  KivAtScopeExit release([&distance] {
    if (distance.getImpl() != nullptr) distance.end();
  });
  bool directOnly = true;
  if (matrix != nullptr) {
    distance = transitionDistance(sequence, matrix->getSubstitutionAsTupleSet(), sequence->getEvaluator()->getEnv());
    // With the triangle inequality, a gap kept between neighbours implies the gap to later
    // intervals. If A to B and B to C cost 1 but A to C costs 5, the neighbours can be right while
    // C starts too early after A, so every later pair is compared.
    directOnly = distance.getImpl()->satisfiesTriangleInequality();
  }
  KivEvalIntExprI* direct = operands.scalar(2);
  // The option can only narrow the comparison to direct successors. Being zero or not given, it
  // leaves the choice made from the distances.
  if (direct != nullptr && direct->getIntMin() > 0) directOnly = true;
  std::vector<KivEvalIntervalExprI*> nodes(order.size(), nullptr);
  // Nodes are looked up when first needed and kept by position, as an interval may take part in
  // many pairs. An early answer leaves the rest of the order without lookup or dependency.
  auto nodeAt = [&](std::size_t i) {
    if (nodes[i] == nullptr) nodes[i] = operands.intervalNode(order[i]);
    return nodes[i];
  };
  for (std::size_t g = 0; g + 1 < order.size(); ++g) {
    const std::size_t last = directOnly ? g + 1 : order.size() - 1;
    for (std::size_t i = g + 1; i <= last; ++i) {
      const KivInt d = matrix == nullptr ? 0
                                         : distance.getValueChecked(sequence->getTypePosition(order[g]),
                                                                    sequence->getTypePosition(order[i]));
      KivEvalIntervalExprI* a = nodeAt(g);
      KivEvalIntervalExprI* b = nodeAt(i);
      // With a ending at 10 at the earliest and d = 3, b has to start at 13 or later; a latest
      // start of 12 is False. With a ending at 12 at the latest, an earliest start of 14 is below
      // 15 and the pair stays open. The first open pair ends the whole check with Unknown, so
      // later pairs are not searched for a violation.
      if (b->getStartMax() < a->getEndMin() + d) return schedulingConstraintVerdict::False;
      if (b->getStartMin() < a->getEndMax() + d) return schedulingConstraintVerdict::Unknown;
    }
  }
  return schedulingConstraintVerdict::True;
}

}  // namespace

// The map form compares the intervals in key order, the key order standing for the order in time;
// the sequence form needs the sequence's order.
KivEvalVerdict KivEvalNoOverlapCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvNoOverlapI*>(source);
  if (ct->getIntervals() == nullptr) return noOverlapOfSequence(operands);
  const Intervals intervals = operands.intervalsOf(ct->getIntervals());
  // Every interval is compared with all later ones that are not absent, without distances. If one
  // ends in 5..7 and a later one starts in 6..9, then 9 < 5 is false but 7 > 6 holds, so the
  // answer is Unknown and the search stops there.
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    if (intervals[i]->isAbsent()) continue;
    for (std::size_t j = i + 1; j < intervals.size(); ++j) {
      if (intervals[j]->isAbsent()) continue;
      if (intervals[j]->getStartMax() < intervals[i]->getEndMin()) return schedulingConstraintVerdict::False;
      if (intervals[i]->getEndMax() > intervals[j]->getStartMin()) return schedulingConstraintVerdict::Unknown;
    }
  }
  return schedulingConstraintVerdict::True;
}

// Operand 0 the interval. Decided on a present and bound interval when the function is a step
// function given as data; an absent interval satisfies it.
KivEvalVerdict KivEvalForbidTimesCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvForbidTimesI*>(source);
  KivEvalIntervalExprI* interval = operands.interval(0);
  interval->refresh();
  // Absence is tested before the bounds and before the function is looked at, so a function that
  // is not ground raises its error only for a bound interval that is not absent.
  if (interval->isAbsent()) return schedulingConstraintVerdict::True;
  if (!interval->isBound()) return schedulingConstraintVerdict::Unknown;
  // The cast gives null for a function that is not given as data, which leads to the same error as
  // data without a segmented function.
  auto* data = dynamic_cast<KivAdvPiecewiseFunctionI*>(ct->getFunction());
  KivSegmentedFunctionI* f = data != nullptr ? data->getSegmentedFunction() : nullptr;
  if (f == nullptr) throw KivWrongUsage("Piecewise function should be ground in this context!");
  const auto start = static_cast<KivNum>(interval->getStartMin());
  const auto end = static_cast<KivNum>(interval->getEndMin());
  switch (ct->getType()) {
    case KivForbidStart:
      return verdictOf(!(f->getValue(start) == 0.0));
    case KivForbidEnd:
      // The end is exclusive, so the last unit occupied is the one before it: an interval ending
      // at 8 is tested at 7.
      return verdictOf(!(f->getValue(end - 1.0) == 0.0));
    case KivForbidExtent:
      // The smallest value over the interval decides, so a single zero inside it is enough. An
      // interval 3..6 over a function that is 0 at 4 is refused although its start may be allowed.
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
  if (!allBound(first) || !allBound(second)) return schedulingConstraintVerdict::Unknown;
  // Marks the intervals of the first array already used, so that equal intervals are counted and
  // not just found. Two present intervals 0..5 in the second array against one in the first leave
  // the second of them unmatched, which is False. Taking the first free match loses nothing,
  // because candidates with the same start and end are interchangeable.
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
    if (!matched) return schedulingConstraintVerdict::False;
  }
  // The loop above covers the second array only; this one refuses a present interval of the first
  // that no partner has claimed.
  for (std::size_t i = 0; i < first.size(); ++i)
    if (first[i]->isPresent() && !taken[i]) return schedulingConstraintVerdict::False;
  return ct->getIndexMap() == nullptr ? schedulingConstraintVerdict::True : schedulingConstraintVerdict::Unknown;
}

namespace {

// The interval variable of a bound interval operand, null for an operand not given or not bound.
KivIntervalVarI* boundVariable(KivEvalIntervalExprI* interval) {
  return interval != nullptr && interval->isBound() ? interval->getSubstitution() : nullptr;
}

// The positions, in the mapping array, of the intervals of an order, kept when the interval at
// the same position of the other mapping array is present. The search of each interval resumes
// from a cursor that moves on when the interval is found right there.
std::vector<std::size_t> mappedPositions(const KivEvalSchedulingOperands& operands,
                                         const std::vector<KivIntervalVarI*>& order,
                                         const std::vector<KivExtractableI*>& mapping,
                                         const std::vector<KivExtractableI*>& other, bool keepAll) {
  // With the mapping A, B, C and the order A, C, B, A is found at 0 and moves the cursor to 1, C
  // is found at 2 and leaves it there, and B is found at 1, giving 0, 2, 1. Everything before the
  // cursor has already been found, so starting there skips no interval still to come, provided
  // that each occurs once in the order.
  std::vector<std::size_t> positions;
  std::size_t cursor = 0;
  for (KivIntervalVarI* interval : order) {
    std::size_t k = cursor;
    while (k < mapping.size() && mapping[k] != interval) ++k;
    if (k == mapping.size())
      throw KivWrongUsage("ASSERT FAILED: KivEvalAdvSameSequenceI::computeRange: intervalVar not in mapping array");
    if (k == cursor) ++cursor;
    // With keepAll the other array is not consulted and the result has one position for each
    // interval of the order. Otherwise a position beyond the end of the other array is dropped
    // like one whose partner is not present.
    if (keepAll || (k < other.size() && operands.intervalNode(other[k])->isPresent())) positions.push_back(k);
  }
  return positions;
}

// The interval variables of an array in key order, or the sequence's own intervals without one.
std::vector<KivExtractableI*> mappingArray(const KivEvalSchedulingOperands& operands, KivExtractableCollectedMapI* map,
                                           KivEvalIntervalSequenceExprI* sequence) {
  std::vector<KivExtractableI*> items;
  if (map != nullptr) {
    for (KivEvalIntervalExprI* node : operands.intervalsOf(map)) items.push_back(node->getSubstitution());
    return items;
  }
  // The variable supplies the positions only; the order in time comes from getIntervals(). A
  // sequence without a variable gives an empty list, in which mappedPositions() finds no interval.
  KivIntervalSequenceVarI* variable = sequence->getSubstitution();
  for (KivInt i = 0, n = variable != nullptr ? variable->getSize() : 0; i < n; ++i)
    items.push_back(variable->getInterval(i));
  return items;
}

}  // namespace

KivEvalVerdict KivEvalSequenceBeforeCheck(KivExtractableI*, const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalSequenceExprI* sequence = operands.sequence(0);
  // The order and both intervals have to be settled before the question is put to the sequence,
  // since it is asked about the variables behind the operands.
  if (!sequence->isBound() || !operands.interval(1)->isBound() || !operands.interval(2)->isBound())
    return schedulingConstraintVerdict::Unknown;
  return verdictOf(
      sequence->isBefore(operands.interval(1)->getSubstitution(), operands.interval(2)->getSubstitution()));
}

KivEvalVerdict KivEvalSequenceNextCheck(KivExtractableI*, const KivEvalSchedulingOperands& operands) {
  KivEvalIntervalSequenceExprI* sequence = operands.sequence(0);
  if (!sequence->isBound()) return schedulingConstraintVerdict::Unknown;
  KivIntervalVarI* prev = boundVariable(operands.interval(1));
  KivIntervalVarI* next = boundVariable(operands.interval(2));
  // Two intervals have to be direct neighbours. With only prev available it has to end the
  // sequence, and with only next available it has to begin it; with neither there is no question
  // to answer, which is an error.
  if (prev != nullptr && next != nullptr) return verdictOf(sequence->isPrevious(prev, next));
  if (prev != nullptr) return verdictOf(sequence->isLast(prev));
  if (next != nullptr) return verdictOf(sequence->isFirst(next));
  throw KivWrongUsage("KivEvalAdvSequenceNextConstraintI::computeRange next == 0");
}

KivEvalVerdict KivEvalSameSequenceCheck(KivExtractableI* source, const KivEvalSchedulingOperands& operands) {
  auto* ct = static_cast<KivAdvSameSequenceI*>(source);
  KivEvalIntervalSequenceExprI* first = operands.sequence(0);
  KivEvalIntervalSequenceExprI* second = operands.sequence(1);
  if (!first->isBound() || !second->isBound()) return schedulingConstraintVerdict::Unknown;
  const std::vector<KivIntervalVarI*>& o1 = first->getIntervals();
  const std::vector<KivIntervalVarI*>& o2 = second->getIntervals();
  const bool same = ct->getSame() != 0;
  // Different lengths raise an error instead of giving False. The equality also keeps o2[j] below
  // in range, because the positions kept with keepAll are as many as the intervals of the first
  // order.
  if (same && o1.size() != o2.size()) throw KivWrongUsage("sameSequence: sizes mismatch!");
  const std::vector<KivExtractableI*> a1 = mappingArray(operands, ct->getMap1(), first);
  const std::vector<KivExtractableI*> a2 = mappingArray(operands, ct->getMap2(), second);
  if (same) {
    // Each interval of the first order is translated through its position into its partner, which
    // has to stand at the same place in the second order. With arrays A, B and X, Y, the order B,
    // A gives positions 1, 0 and so demands Y, X.
    const std::vector<std::size_t> p1 = mappedPositions(operands, o1, a1, a2, true);
    for (std::size_t j = 0; j < p1.size(); ++j)
      if (p1[j] >= a2.size() || a2[p1[j]] != o2[j]) return schedulingConstraintVerdict::False;
    return schedulingConstraintVerdict::True;
  }
  // Compares only the relative order of the pairs present on both sides. If A, B, C map to X, Y, Z
  // and Y is not present, the first order A, B, C gives 0, 2; the second order X, Z gives 0, 2 and
  // holds, while Z, X gives 2, 0 and does not.
  return verdictOf(mappedPositions(operands, o1, a1, a2, false) == mappedPositions(operands, o2, a2, a1, false));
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
  // The range set up here is what remains at each early return below, when the sequence or the
  // interval is not yet decided. Types, sizes and lengths are kept from going below 0, while
  // starts and ends may be negative.
  min_ = -KivEvalIntervalMax;
  max_ = KivEvalIntervalMax;
  if (kind == KivTypeOfNext || kind == KivTypeOfPrevious) {
    min_ = 0;
    max_ = KivEvalIntMax;
  } else if (kind == KivSizeOfNext || kind == KivLengthOfNext || kind == KivSizeOfPrevious ||
             kind == KivLengthOfPrevious) {
    min_ = 0;
  }
  // The order of the sequence is read from the schedule of a solution only.
  if (!sequence_->isBound()) return;
  interval_->refresh();
  // An absent interval has no neighbour, so the value comes from the operand given for that case;
  // without one the wide range stays.
  if (interval_->isAbsent()) {
    if (absent_ != nullptr) {
      absent_->isBound();
      min_ = absent_->getIntMin();
      max_ = absent_->getIntMax();
    }
    return;
  }
  if (!interval_->isBound()) return;
  const std::vector<KivIntervalVarI*>& order = sequence_->getIntervals();
  if (order.empty()) return;
  // An interval operand may be a link that stands for a variable chosen by keys, and then the
  // substitution is what appears in the order. Otherwise the node's own source is the variable to
  // search for.
  KivIntervalVarI* target = interval_->hasSubstitution() ? interval_->getSubstitution()
                                                         : static_cast<KivIntervalVarI*>(interval_->getSource());
  auto at = std::find(order.begin(), order.end(), target);
  if (at == order.end()) throw KivWrongUsage("KivSequenceExpr: the interval is not in the sequence");
  // Relies on the numbering of the kinds: those about the next interval come first, up to
  // KivLengthOfNext, and those about the previous one follow.
  const bool next = kind <= KivLengthOfNext;
  // The same operand serves both ends of the sequence. In the order A, B, C it gives the value for
  // what follows C and also for what precedes A. It is read without a null test, so it has to be
  // given.
  if (next ? at + 1 == order.end() : at == order.begin()) {
    last_->isBound();
    min_ = last_->getIntMin();
    max_ = last_->getIntMax();
    return;
  }
  KivIntervalVarI* neighbour = next ? *(at + 1) : *(at - 1);
  // The neighbour is known only from the order and may have no node yet, so it is extracted on
  // demand and refreshed before its bounds are read.
  auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator_->getOrExtractEvalExpr(neighbour));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, neighbour);
  node->refresh();
  // Shifts the kinds about the previous interval onto those about the next one, so one set of
  // cases serves both. This holds only while KivTypeOfNext is 0 and both groups list their kinds
  // in the same order.
  switch (next ? kind : kind - KivTypeOfPrevious) {
    case KivTypeOfNext:
      // The type is a single value given by the sequence, while the other kinds copy a smallest
      // and a largest bound from the neighbour's node.
      min_ = max_ = sequence_->getType(neighbour);
      break;
    case KivStartOfNext:
      min_ = node->getStartMin();
      max_ = node->getStartMax();
      break;
    case KivEndOfNext:
      min_ = node->getEndMin();
      max_ = node->getEndMax();
      break;
    case KivSizeOfNext:
      min_ = node->getSizeMin();
      max_ = node->getSizeMax();
      break;
    default:
      min_ = node->getLengthMin();
      max_ = node->getLengthMax();
      break;
  }
}

void KivEvalAdvSequenceExprI::accept(KivEvalExprVisitor* visitor) {
  visitor->visit(this);
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr) visitor->visitChild(this, operand);
}

// Only the four operand slots are normalized; the neighbour's node is looked up again by each
// computeRange() that needs it and is not kept here.
void KivEvalAdvSequenceExprI::normalize(KivEvalNormalizer* normalizer) {
  for (KivEvalExprI* operand : operands())
    if (operand != nullptr) operand->normalize(normalizer);
}
