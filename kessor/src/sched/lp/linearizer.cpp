/*
 * Builds a graph of terms that stands for a scheduling model, works out which bounds of each term
 * matter, and writes a linear relaxation into a linearizer context. Makers allocate nodes on the
 * manager and thread them on one list; comparisons and ranges also go on the constraint list, and
 * a table maps model indexes to nodes between beginModel and endModel. The objective must be set
 * before endModel, because analyze returns at once without one. With markingOption the monotone
 * bits computed in constructors are used and all constraints are linearized; without it, analyze
 * spreads features upward, then needs downward, and selects constraints. linearizeObjective comes
 * last and walks the objective, then the retained constraints.
 */
#include "zovp/sched/lp/linearizer.h"

#include <cmath>
#include <limits>

#include "zovp/constraints/float/float_power.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/overlap_length.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_expr.h"
#include "zovp/vars/int_var.h"

using L = ZovsLinearizerI;
using Term = ZovsLinearizerI::TermI;

namespace {

constexpr double LinInf = std::numeric_limits<double>::infinity();

// The operand's bits 1 and 2, exchanged or not.
std::uint64_t linMonotone(const Term* x, bool swap) {
  std::uint64_t f = x->flags & (L::NonDecreasing | L::NonIncreasing);
  if (!swap) return f;
  // A decreasing function of x turns growth into decline, so NonDecreasing alone becomes
  // NonIncreasing alone. An operand with both bits keeps both, and one with neither keeps neither.
  return ((f & L::NonDecreasing) ? L::NonIncreasing : 0) | ((f & L::NonIncreasing) ? L::NonDecreasing : 0);
}

// These bits tell what a term depends on, not which way it moves, so a parent takes them unchanged
// whatever the sign of its coefficient.
std::uint64_t linCarried(const Term* x) {
  return x->flags & (L::InvolvesLength | L::InvolvesPresence | L::InvolvesNonTemporal);
}

// Feature bits 0x400 and 0x800 of an operand, exchanged or not.
std::uint64_t linDirection(const Term* x, bool swap) {
  std::uint64_t f = x->flags & (L::MayDecrease | L::MayIncrease);
  if (!swap) return f;
  return ((f & L::MayDecrease) ? L::MayIncrease : 0) | ((f & L::MayIncrease) ? L::MayDecrease : 0);
}

// Copy (or swap) an operand's direction and take its feature bits.
void linTake(Term* node, Term* x, bool swap) {
  // The visit must come before the operand's flags are read: it computes them and also lets
  // comparisons on x write bits back into x. The result is added with OR, so a node with two
  // operands can call this once for each.
  L::visitFeatures(x);
  node->flags |= linDirection(x, swap) | (x->flags & L::FeatureBits);
}

// Second pass: the needs given to an operand, then its visit.
void linGive(Term* x, bool lower, bool upper) {
  // Needs accumulate and are not cleared here, so a term shared by several parents ends with the
  // union of what they ask.
  if (lower) x->flags |= L::LowerSecond;
  if (upper) x->flags |= L::UpperSecond;
}

// The node methods use this to descend; it takes the same steps as L::secondPass. The caller gives
// x its needs first, because a visited term is not propagated again.
void linVisitSecond(Term* x) {
  if (x->has(L::Visiting | L::Visited)) return;
  x->flags |= L::Visiting;
  x->propagateRequirements();
  // Comparisons that have x as a side hand needs across to the other side. They are called
  // directly and get no mark of their own, so analyze can still take them up as constraints later.
  for (L::Cell* c = x->dependents; c; c = c->next) c->node->propagateRequirements();
  x->flags |= L::Visited;
}

// The first pass on an operand, lower or upper.
void linRequire(Term* x, bool lower) {
  if (lower)
    x->requireLower();
  else
    x->requireUpper();
}

// Even functions (|x|, x^2, even powers): features by the operand's sign.
void linEvenFeatures(Term* node, Term* x) {
  L::visitFeatures(x);
  double lo = x->getMin();
  double hi = x->getMax();
  // An even function rises with x where x is positive and falls where x is negative. An operand in
  // [-5, -1] therefore passes its direction on exchanged, and one in [-5, 3] leaves both
  // directions possible.
  if (lo >= 0)
    node->flags |= linDirection(x, false);
  else if (hi <= 0)
    node->flags |= linDirection(x, true);
  else
    node->flags |= L::MayDecrease | L::MayIncrease;
  node->flags |= x->flags & L::FeatureBits;
}

// On the negative part of the domain the requested side comes from the opposite side of x. With x
// in [-3, 5] a lower request asks both bounds of x, with x in [0, 5] just the lower one, and with
// x fixed at 0 nothing.
void linEvenRequire(Term* x, bool lower) {
  double lo = x->getMin();
  double hi = x->getMax();
  if (lo < 0) linRequire(x, !lower);
  if (hi > 0) linRequire(x, lower);
}

void linEvenPropagate(Term* node, Term* x) {
  double lo = x->getMin();
  double hi = x->getMax();
  bool lower = node->lowerNeeded();
  bool upper = node->upperNeeded();
  // The same rule as linEvenRequire for both needs at once. With x in [-3, -1] a need for the
  // node's lower bound becomes a need for the upper bound of x, since |x| is at least minus that
  // bound.
  linGive(x, (lower && hi > 0) || (upper && lo < 0), (lower && lo < 0) || (upper && hi > 0));
  linVisitSecond(x);
}

// Integer powers under one rounding for the whole product.
double linPow(double x, std::int64_t n, int mode) {
  // The rounding mode is processor state that the surrounding arithmetic also uses, so it is saved
  // here and put back before returning. For the result to bound the exact power, x must not be
  // negative: with a negative factor the partial products change sign and one rounding direction
  // no longer errs on one side. Callers pass the absolute value and negate the result themselves.
  // A count of zero or less gives 1.
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(mode);
  double r = 1;
  for (std::int64_t i = 0; i < n; ++i) r *= x;
  ZovSetFpuRoundingMode(saved);
  return r;
}

// Both values become 64-bit integers, and C++ integer division drops the fraction toward zero: -7
// by 2 gives -3, not -4. The truncated divisor must not be zero.
double linTruncDiv(double a, double d) {
  return static_cast<double>(static_cast<std::int64_t>(std::trunc(a)) / static_cast<std::int64_t>(std::trunc(d)));
}

}  // namespace

double ZovsPowDown(double x, std::int64_t n) { return linPow(x, n, 3); }
double ZovsPowUp(double x, std::int64_t n) { return linPow(x, n, 2); }

// ---- TermI defaults ----------------------------------------------------------------------------------

double Term::getMin() { return -LinInf; }
double Term::getMax() { return LinInf; }
// A term that says nothing about how it moves asks for both bounds, whichever side was requested.
// Node types with a known direction override this and pass a narrower request to their operands.
void Term::requireLower() { flags |= LowerFirst | UpperFirst; }
void Term::requireUpper() { flags |= LowerFirst | UpperFirst; }

void Term::getLinearized(ZovsLinearizerContextI* context, double& c, const void*& u) {
  // A column that holds its own address marks a term not linearized yet, which leaves null free as
  // a cached result. A term shared by several parents is thus written to the context once, and
  // later calls return the stored constant and column.
  if (column == &column) linearize(context, constant, column);
  c = constant;
  u = column;
}

// ---- the linearizer object ---------------------------------------------------------------------------

L::ZovsLinearizerI(ZovManagerI* manager, ZovKernelSolverI* solverLink, ZovAllocator* persistent)
    : solver(solverLink), manager_(manager), persistent_(persistent) {
  // Read once, before any node exists, because make stamps nodes by it and the objective queries
  // pick their flag family by it. Without a solver the option is off.
  markingOption = solver && solver->kernelSearchConfiguration(8) ? 1 : 0;
}

// Nodes belong to the manager's memory and are not deleted here. Each one is pushed at the head,
// so the list runs from the newest node to the oldest.
template <class T, class... Args>
T* L::make(Args&&... args) {
  T* node = manager_->make<T>(static_cast<Args&&>(args)...);
  node->next = nodes;
  nodes = node;
  // Added after construction because several constructors assign flags outright and would wipe a
  // bit set earlier.
  if (markingOption) node->flags |= FirstPass;
  return node;
}

L::Cell* L::cell(TermI* node, Cell* next) { return manager_->make<Cell>(Cell{node, next}); }

void L::beginModel(std::int64_t objectCount) {
  indexCount = objectCount;
  // The table lives on the persistent allocator and is returned in endModel, unlike the nodes. It
  // has to be cleared by hand, since getNode takes a null entry to mean that no term was stored.
  nodeOfIndex = persistent_->allocateArray<NodeI*>(static_cast<std::uint64_t>(objectCount));
  for (std::int64_t i = 0; i < objectCount; ++i) nodeOfIndex[i] = nullptr;
}

// Freeing needs the element count used for the allocation, so indexCount is reset after it. From
// then on getNode returns null and setNode does nothing. The analysis waits until here because it
// follows the links from terms to comparisons, which are complete once the model has been read.
void L::endModel() {
  if (nodeOfIndex) persistent_->freeArray(nodeOfIndex, static_cast<std::uint64_t>(indexCount));
  nodeOfIndex = nullptr;
  indexCount = 0;
  analyze();
}

void L::addConstraint(TermI* node) { constraints = cell(node, constraints); }

// Computes a node from its operands, then visits the comparisons that use it. Those can write bits
// back into the node, so a parent must read its flags after this call returns. A comparison leads
// back to its own sides, and the Visiting mark set before the descent is what ends that cycle.
void L::visitFeatures(TermI* node) {
  if (node->has(Visiting | Visited)) return;
  node->flags |= Visiting;
  node->computeFeatures();
  for (Cell* c = node->dependents; c; c = c->next) visitFeatures(c->node);
  node->flags |= Visited;
}

std::int64_t L::getRelaxationLevel() const {
  double on = 0;
  double level = 3;
  // Level 0 means that there is no solver, that the parameter could not be read, or that temporal
  // relaxation is off. Otherwise the level stays at 3 unless the next call writes another value.
  if (!solver || !solver->kernelParameterValue(ZovParamTemporalRelaxation, on) || on == 0) return 0;
  solver->kernelParameterValue(ZovParamTemporalRelaxationLevel, level);
  return static_cast<std::int64_t>(level);
}

// Top-down counterpart of visitFeatures: the node's needs must be in its flags before the call.
// Comparisons on the node are propagated but not marked.
void L::secondPass(TermI* node) {
  if (node->has(Visiting | Visited)) return;
  node->flags |= Visiting;
  node->propagateRequirements();
  for (Cell* c = node->dependents; c; c = c->next) c->node->propagateRequirements();
  node->flags |= Visited;
}

void L::analyze() {
  // With markingOption the constructors have already supplied the monotone bits and
  // linearizeObjective takes all constraints, so there is nothing to select. Without an objective
  // there is no starting point for the needs.
  if (markingOption || !objective) return;
  visitFeatures(objective);
  objectiveMonotone =
      (minimize == 1 && !objective->has(MayDecrease)) || (minimize == 0 && !objective->has(MayIncrease));
  // At this moment a Visited mark can come from the objective's walk alone, so it is turned into
  // the lasting FromObjective bit before other constraints are visited.
  for (NodeI* n = nodes; n; n = n->next)
    if (n->isTerm() && static_cast<TermI*>(n)->has(Visited)) static_cast<TermI*>(n)->flags |= FromObjective;
  bool remembered = false;
  for (Cell* c = constraints; c; c = c->next) {
    // Constraints the objective did not reach still need their feature bits, since the selection
    // below tests them.
    if (c->node->has(Visited)) continue;
    visitFeatures(c->node);
    if (c->node->has(FromObjective)) remembered = true;
  }
  if (remembered) objective->flags |= FeaturePresence;
  // The second pass relies on the same two marks; if they stayed set, secondPass would return at
  // the objective and no need would go down.
  for (NodeI* n = nodes; n; n = n->next)
    if (n->isTerm()) static_cast<TermI*>(n)->flags &= ~static_cast<std::uint64_t>(Visiting | Visited);
  // When minimizing, a relaxation has to hold the objective up, so its lower bound is the one that
  // counts; when maximizing, its upper bound.
  objective->flags |= minimize == 1 ? LowerSecond : UpperSecond;
  secondPass(objective);
  const std::uint64_t temporal = FeatureLength | FeaturePresence | FeatureTime;
  for (Cell* c = constraints; c; c = c->next) {
    if (c->node->has(Visited) || !c->node->has(temporal)) continue;
    // A constraint on time, length or presence matters whatever the objective asks, so it requests
    // both bounds from its sides.
    c->node->flags |= LowerSecond | UpperSecond;
    secondPass(c->node);
  }
  std::int64_t level = getRelaxationLevel();
  // Levels add up: below 2 nothing is selected, 2 takes constraints tied to the objective, 3 to 5
  // take temporal ones as well, and from 6 the whole constraint list is used as it is. At level 4,
  // a constraint that meets both tests enters in the first loop, and the Selected bit keeps the
  // second from adding it again.
  if (level >= 6) {
    selected = constraints;
    return;
  }
  if (level >= 3) {
    for (Cell* c = constraints; c; c = c->next)
      if (c->node->has(temporal) && !c->node->has(Selected)) {
        c->node->flags |= Selected;
        // A new cell is needed because the existing one is already linked in the constraint list
        // through its single next pointer.
        selected = cell(c->node, selected);
      }
  }
  if (level >= 2) {
    for (Cell* c = constraints; c; c = c->next)
      if (c->node->has(FromObjective) && !c->node->has(Selected)) {
        c->node->flags |= Selected;
        selected = cell(c->node, selected);
      }
  }
}

// ---- makers ------------------------------------------------------------------------------------------

Term* L::makeConst(double value) { return make<ConstExpI>(value); }
Term* L::makeUnbound() { return make<UnboundExpI>(); }

Term* L::makeIntExp(ZovKSRIntExpI* e, bool involvesLength) {
  TermI* node = make<IntExpI>(e);
  if (involvesLength) node->flags |= InvolvesLength;
  return node;
}

Term* L::makeFloatExp(ZovKSRFloatExpI* e) { return make<FloatExpI>(e); }
Term* L::makeConstraint(ZovKSRConstraintI* ct) { return make<ConstraintI>(ct); }

// The dependents lists are what let both passes walk from a term to the comparisons on it and
// across to the other side. Both sides are dereferenced, so neither may be null.
void L::registerComparison(TermI* node, TermI* a, TermI* b) {
  addConstraint(node);
  a->dependents = cell(node, a->dependents);
  b->dependents = cell(node, b->dependents);
}

Term* L::makeEq(ZovKSRConstraintI* ct, TermI* a, TermI* b) {
  TermI* node = make<EqI>(ct, a, b);
  registerComparison(node, a, b);
  return node;
}

Term* L::makeLe(ZovKSRConstraintI* ct, TermI* a, TermI* b) {
  TermI* node = make<LowerEqI>(ct, a, b);
  registerComparison(node, a, b);
  return node;
}

Term* L::makeLt(ZovKSRConstraintI* ct, TermI* a, TermI* b) {
  TermI* node = make<LowerThanI>(ct, a, b);
  registerComparison(node, a, b);
  return node;
}

Term* L::makeRange(ZovKSRConstraintI* ct, double lo, TermI* e, double hi) {
  TermI* node = make<RangeI>(ct, lo, e, hi);
  // The range goes on the constraint list but not on the dependents of e, so a walk over e does
  // not reach it; analyze finds it through the list.
  addConstraint(node);
  return node;
}

Term* L::makeExecute(ZovKSRConstraintI* presence, ZovsIntervalVarI* interval) {
  return make<ExecuteI>(presence, interval);
}

namespace {
bool linHasIntensity(const ZovsIntervalVarI* interval) {
  const ZovsCalendarExtI* calendar = interval->getCalendar();
  // The conversion's linearisation runs before the calendar computes its rates: the function decides.
  // An intensity of 0 and full rate only is kept as breaks: there too the size is the work, not the
  // length.
  return calendar && (calendar->getIntensity() || calendar->getBreaks());
}
}  // namespace

// Kinds 0 to 3 select start, end, length and size. An unknown kind gives null, which the makers
// that call orUnbound turn into a term without bounds.
Term* L::makeIntervalExp(int kind, ZovsIntervalVarI* interval, ZovKSRIntExpI* e, std::int64_t absentValue) {
  double v = static_cast<double>(absentValue);
  switch (kind) {
    case 0:
      return make<StartExpI>(interval, v);
    case 1:
      return make<EndExpI>(interval, v);
    case 2:
      return make<LengthExpI>(interval, v);
    case 3:
      // Once a calendar changes the rate of work or adds breaks, size and length differ, so the
      // size stays an opaque integer expression marked as involving length. Without such a
      // calendar the two are equal and the length node serves for both.
      if (linHasIntensity(interval)) return makeIntExp(e, true);
      return make<LengthExpI>(interval, v);
    default:
      return nullptr;
  }
}

Term* L::makeIntervalEval(int kind, ZovsIntervalFloatEvalRootExpI* e) {
  switch (kind) {
    case 0:
      return make<StartEvalI>(e);
    case 1:
      return make<EndEvalI>(e);
    case 2:
      return make<LengthEvalI>(e);
    case 3:
      // The same distinction between size and length as in makeIntervalExp, here for a function
      // evaluated on the interval.
      if (linHasIntensity(e->getInterval())) return makeFloatExp(e);
      return make<LengthEvalI>(e);
    default:
      return nullptr;
  }
}

Term* L::makeOverlapLength(ZovsOverlapLengthExpI* e) { return make<OverlapLengthExpI>(e); }

Term* L::makeIntAlternative(NodeI** intervals, const double* values, std::int64_t count, ZovKSRIntExpI* e) {
  return make<ZovsLinIntAlternativeI>(e, intervals, values, count);
}

Term* L::makeNumAlternative(NodeI** intervals, const double* values, std::int64_t count, ZovKSRFloatExpI* e) {
  return make<ZovsLinNumAlternativeI>(e, intervals, values, count);
}

Term* L::makeIntSum(TermI** operands, std::int64_t count, ZovKSRIntExpI* e, std::int64_t constant) {
  return make<ZovsLinIntSumI>(e, manager_, static_cast<double>(constant), count, operands);
}

Term* L::makeNumSum(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e, double constant) {
  return make<ZovsLinNumSumI>(e, manager_, constant, count, operands);
}

Term* L::makeIntLinTerm(TermI** operands, const double* coefficients, std::int64_t count, ZovKSRIntExpI* e,
                        std::int64_t constant) {
  return make<ZovsLinIntLinTermI>(e, manager_, static_cast<double>(constant), count, coefficients, operands);
}

Term* L::makeNumLinTerm(TermI** operands, const double* coefficients, std::int64_t count, ZovKSRFloatExpI* e,
                        double constant) {
  return make<ZovsLinNumLinTermI>(e, manager_, constant, count, coefficients, operands);
}

namespace {
// The array is manager memory and holds one product for each pair. The sum built from it copies
// the pointers again in linOperands.
template <class Maker>
Term** linProducts(ZovManagerI* manager, Term** a, Term** b, std::int64_t count, Maker&& maker) {
  auto** products = static_cast<Term**>(manager->alloc(static_cast<std::uint64_t>(count) * sizeof(Term*)));
  for (std::int64_t i = 0; i < count; ++i) products[i] = maker(a[i], b[i]);
  return products;
}
}  // namespace

// A pair made of the same node becomes a square, which has a tighter range than a product of two
// independent factors. For x in [-2, 3] the square gives [0, 9] while the product would give [-6,
// 9].
Term* L::makeIntDotProduct(TermI** a, TermI** b, std::int64_t count, ZovKSRIntExpI* e) {
  Term** p = linProducts(manager_, a, b, count,
                         [this](TermI* x, TermI* y) { return x == y ? makeSquare(x) : makeTimes(x, y); });
  return makeIntSum(p, count, e, 0);
}

Term* L::makeNumDotProduct(TermI** a, TermI** b, std::int64_t count, ZovKSRFloatExpI* e) {
  Term** p = linProducts(manager_, a, b, count,
                         [this](TermI* x, TermI* y) { return x == y ? makeSquare(x) : makeTimes(x, y); });
  return makeNumSum(p, count, e, 0);
}

Term* L::makeIntMinArray(TermI** operands, std::int64_t count, ZovKSRIntExpI* e) {
  return make<ZovsLinIntMinArrayI>(e, manager_, count, operands);
}
Term* L::makeIntMaxArray(TermI** operands, std::int64_t count, ZovKSRIntExpI* e) {
  return make<ZovsLinIntMaxArrayI>(e, manager_, count, operands);
}
Term* L::makeNumMinArray(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e) {
  return make<ZovsLinNumMinArrayI>(e, manager_, count, operands);
}
Term* L::makeNumMaxArray(TermI** operands, std::int64_t count, ZovKSRFloatExpI* e) {
  return make<ZovsLinNumMaxArrayI>(e, manager_, count, operands);
}
Term* L::makeIntPlus(TermI* a, TermI* b, ZovKSRIntExpI* e) { return make<ZovsLinIntPlusI>(e, a, b); }
Term* L::makeNumPlus(TermI* a, TermI* b, ZovKSRFloatExpI* e) { return make<ZovsLinNumPlusI>(e, a, b); }
Term* L::makeIntMinus(TermI* a, TermI* b, ZovKSRIntExpI* e) { return make<ZovsLinIntMinusI>(e, a, b); }
Term* L::makeNumMinus(TermI* a, TermI* b, ZovKSRFloatExpI* e) { return make<ZovsLinNumMinusI>(e, a, b); }
Term* L::makeIntPlusCst(TermI* x, double c, ZovKSRIntExpI* e) { return make<ZovsLinIntPlusCstI>(e, x, c); }
Term* L::makeNumPlusCst(TermI* x, double c, ZovKSRFloatExpI* e) { return make<ZovsLinNumPlusCstI>(e, x, c); }
Term* L::makeIntOpp(double c, TermI* x, ZovKSRIntExpI* e) { return make<ZovsLinIntOppI>(e, c, x); }
Term* L::makeNumOpp(double c, TermI* x, ZovKSRFloatExpI* e) { return make<ZovsLinNumOppI>(e, c, x); }

Term* L::makeMin(TermI* a, TermI* b) {
  // Replacing the first operand in its own statement fixes the order in which placeholder nodes
  // are created, as C++ leaves the evaluation order of call arguments open.
  a = orUnbound(a);
  return make<MinI>(a, orUnbound(b));
}
Term* L::makeMax(TermI* a, TermI* b) {
  a = orUnbound(a);
  return make<MaxI>(a, orUnbound(b));
}
Term* L::makeMinCst(TermI* x, double c) { return make<MinCstI>(orUnbound(x), c); }
Term* L::makeMaxCst(TermI* x, double c) { return make<MaxCstI>(orUnbound(x), c); }
Term* L::makeAbs(TermI* x) { return make<AbsI>(orUnbound(x)); }
Term* L::makeSquare(TermI* x) { return make<SquareI>(orUnbound(x)); }
Term* L::makeExp(TermI* x) { return make<ExpI>(orUnbound(x)); }
Term* L::makeLog(TermI* x) { return make<LogI>(orUnbound(x)); }
Term* L::makeTimes(TermI* a, TermI* b) {
  a = orUnbound(a);
  return make<TimesI>(a, orUnbound(b));
}

Term* L::makeTimesCst(TermI* x, double c) {
  // Folding a zero factor into a constant keeps 0 times infinity, which is NaN, out of the bounds
  // of an unbounded operand.
  if (c == 0) return makeConst(0);
  return make<TimesCstI>(orUnbound(x), c);
}

Term* L::makeDivCst(TermI* x, double c) { return make<TimesCstI>(orUnbound(x), 1 / c); }

Term* L::makeDiv(TermI* x, TermI* y) {
  x = orUnbound(x);
  // The quotient x / y is written as x times 1 / y. When the range of y reaches 0, the reciprocal
  // has infinite bounds and the product works from those.
  return make<TimesI>(x, makeRecDivCst(1, y));
}

Term* L::makeRecDivCst(double k, TermI* x) { return make<RecDivCstI>(k, orUnbound(x)); }

Term* L::makeIntDivCst(TermI* x, double d) {
  // The operand itself is returned without a new node, so a null x stays null here.
  if (d == 1) return x;
  if (d > 0) return make<IntDivCstI>(orUnbound(x), d);
  // Truncation is symmetric around zero, so dividing by -d equals negating the division by d: 7 by
  // -3 is -(7 by 3) = -2. This keeps the divisor stored in IntDivCstI positive, and its bounds and
  // requests count on that to keep their order. Callers must rule out d == 0 first, as
  // linearizeIntDivision does.
  return makeTimesCst(make<IntDivCstI>(orUnbound(x), -d), -1);
}

Term* L::makePowerInt(TermI* x, std::int64_t n) {
  if (n == -1) return makeRecDivCst(1, x);
  if (n == 0) return makeConst(1);
  // Multiplying by 1 still makes a node, so a null operand becomes an unbound term instead of
  // being returned as null.
  if (n == 1) return makeTimesCst(x, 1);
  if (n == 2) return makeSquare(x);
  // Negative powers are reciprocals of positive ones: x^-3 becomes 1 / (x^3). After this line n is
  // at least 3, the case left to PowerIntCstI.
  if (n < -1) return makeRecDivCst(1, makePowerInt(x, -n));
  return make<PowerIntCstI>(x, n);
}

Term* L::makePower(TermI* x, double e) {
  // Inside these limits a double represents each integer exactly, so the cast loses nothing. An
  // exponent of 3 goes to makePowerInt, while 0.5 becomes exp(0.5 * log x).
  if (std::floor(e) == e && e >= -9007199254740991.0 && e <= 9007199254740991.0)
    return makePowerInt(x, static_cast<std::int64_t>(e));
  return makeExp(makeTimesCst(makeLog(x), e));
}

L::IntervalVarI* ZovsMakeIntervalVar(ZovManagerI* manager, ZovsIntervalVarI* interval) {
  // Made directly on the manager rather than through make, so it is not on the list of nodes and
  // the passes over that list do not meet it.
  auto* node = manager->make<L::IntervalVarI>();
  node->datum = interval;
  return node;
}

// ---- objective -----------------------------------------------------------------------------------------

void L::setObjective(int direction, TermI* node) {
  // Direction 1 minimizes and other values maximize. The request is sent down at once and consults
  // the bounds of the operands on its way, so the whole expression must be built before this call.
  objective = node;
  minimize = direction == 1 ? 1 : 0;
  if (direction == 1)
    node->requireLower();
  else
    node->requireUpper();
  // In the other mode analyze sets this value from the feature bits, which do not exist yet at
  // this point.
  if (markingOption)
    objectiveMonotone = (minimize && node->has(NonDecreasing)) || (!minimize && node->has(NonIncreasing)) ? 1 : 0;
}

bool L::objectiveInvolvesLength() const {
  // Two flag families answer the same question: one is filled by constructors as nodes are made,
  // the other by the feature pass. The constructor bits apply under markingOption, where analyze
  // does not run.
  return objective && objective->has(markingOption ? InvolvesLength : FeatureLength);
}
bool L::objectiveInvolvesNonTemporal() const {
  return objective && objective->has(markingOption ? InvolvesNonTemporal : FeatureNonTemporal);
}
bool L::objectiveInvolvesPresence() const {
  return objective && objective->has(markingOption ? InvolvesPresence : FeaturePresence);
}

void L::linearizeObjective(ZovsLinearizerContextI* context, double& constant, const void*& column,
                           bool skipConstraints) {
  constant = 0;
  column = nullptr;
  if (objective) {
    // Columns belong to the context they were written to, so cached results are dropped before
    // linearizing into this one.
    for (NodeI* n = nodes; n; n = n->next)
      if (n->isTerm()) static_cast<TermI*>(n)->resetLinearization();
    objective->getLinearized(context, constant, column);
  }
  if (markingOption) {
    if (skipConstraints) return;
    // No selection was made in this mode, so the full constraint list is taken.
    selected = constraints;
  }
  double c = 0;
  const void* u = nullptr;
  // The constants and columns returned here are discarded; what counts is what the constraints
  // write into the context while they are linearized.
  for (Cell* cellp = selected; cellp; cellp = cellp->next) cellp->node->getLinearized(context, c, u);
}

// ---- node constructors -----------------------------------------------------------------------------------

L::UnboundExpI::UnboundExpI() : lower(-LinInf), upper(LinInf) {
  // Both monotone bits are set so that this term does not stop a parent from having either; that
  // it depends on something outside the schedule shows in InvolvesNonTemporal.
  flags = NonDecreasing | NonIncreasing | InvolvesNonTemporal;
}

L::IntervalVarEvalI::IntervalVarEvalI(ZovsIntervalFloatEvalRootExpI* e) : expr(e) {
  if (e->isNonDecreasing()) flags |= NonDecreasing;
  if (e->isNonIncreasing()) flags |= NonIncreasing;
}

L::AlternativeExprI::AlternativeExprI(NodeI** xs, const double* vs, std::int64_t n)
    : count(n), intervals(xs), values(vs) {
  flags = NonDecreasing | NonIncreasing | InvolvesPresence;
}

L::TimesCstI::TimesCstI(TermI* x, double k) : operand(x), factor(k) {
  // A zero factor makes the term constant, and a constant is both non-decreasing and
  // non-increasing.
  flags = k == 0 ? (NonDecreasing | NonIncreasing) : linMonotone(x, k < 0);
  flags |= linCarried(x);
}

L::IntDivCstI::IntDivCstI(TermI* x, double d) : operand(x), divisor(d) {
  // Truncating division by a positive number keeps the order of its operands, so the monotone bits
  // are copied and not exchanged.
  flags = linMonotone(x, false) | linCarried(x);
}

L::PlusCstI::PlusCstI(TermI* x, double c) : operand(x), constant2(c) { flags = linMonotone(x, false) | linCarried(x); }

// The term is c - x, so it falls when x rises.
L::OppI::OppI(double c, TermI* x) : constant2(c), operand(x) { flags = linMonotone(x, true) | linCarried(x); }

L::PlusI::PlusI(TermI* x, TermI* y) : a(x), b(y) {
  flags = (x->flags & y->flags & (NonDecreasing | NonIncreasing)) | linCarried(x) | linCarried(y);
}

L::MinusI::MinusI(TermI* x, TermI* y) : a(x), b(y) {
  // Subtracting turns y around: x - y is non-decreasing when x is non-decreasing and y is
  // non-increasing.
  if (x->has(NonDecreasing) && y->has(NonIncreasing)) flags |= NonDecreasing;
  if (x->has(NonIncreasing) && y->has(NonDecreasing)) flags |= NonIncreasing;
  flags |= linCarried(x) | linCarried(y);
}

namespace {
// Copies the operands, replacing a null one by an unlisted unbound node, and reports an operand
// given twice (scratch mark 0x200000 on the operands, cleared with 0x100000 before returning).
Term** linOperands(ZovManagerI* manager, std::int64_t n, Term** xs, int& repeated) {
  // At least one slot is requested, so an empty operand list still gets a real array.
  auto** ops = static_cast<Term**>(manager->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(Term*)));
  for (std::int64_t i = 0; i < n; ++i) ops[i] = xs[i] ? xs[i] : manager->make<L::UnboundExpI>();
  repeated = 0;
  // A repeated operand is found by the mark its first occurrence left: with x, y, x the third
  // entry sees the bit already set. This counts on the marks being clear on entry, which holds
  // while the model is being built and no pass has run.
  for (std::int64_t i = 0; i < n; ++i) {
    if (ops[i]->has(L::Visited)) repeated = 1;
    ops[i]->flags |= L::Visited;
  }
  // Clearing waits for a second loop, since a mark removed earlier could not reveal a later
  // duplicate.
  for (std::int64_t i = 0; i < n; ++i) ops[i]->flags &= ~static_cast<std::uint64_t>(L::Visiting | L::Visited);
  return ops;
}
}  // namespace

L::SumI::SumI(ZovManagerI* manager, double k0, std::int64_t n, TermI** xs) : constant2(k0), count(n) {
  operands = linOperands(manager, n, xs, repeated);
  // Starting from both bits and intersecting means one operand without a direction removes it from
  // the sum. An empty sum keeps both, as it is just the constant.
  std::uint64_t both = NonDecreasing | NonIncreasing;
  std::uint64_t carried = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    both &= operands[i]->flags;
    carried |= linCarried(operands[i]);
  }
  flags = both | carried;
}

L::LinTermI::LinTermI(ZovManagerI* manager, double k0, std::int64_t n, const double* ks, TermI** xs)
    : constant2(k0), count(n) {
  operands = linOperands(manager, n, xs, repeated);
  coefficients = static_cast<double*>(manager->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(double)));
  bool up = true;
  bool down = true;
  std::uint64_t carried = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    coefficients[i] = ks[i];
    const TermI* x = operands[i];
    // A negative coefficient exchanges the roles of the two bits. In 2x - 3y, with x
    // non-decreasing and y non-increasing, both parts push the sum up, so the result is
    // non-decreasing.
    if (ks[i] >= 0) {
      up = up && x->has(NonDecreasing);
      down = down && x->has(NonIncreasing);
    } else {
      up = up && x->has(NonIncreasing);
      down = down && x->has(NonDecreasing);
    }
    carried |= linCarried(x);
  }
  flags = (up ? NonDecreasing : 0) | (down ? NonIncreasing : 0) | carried;
}

// ---- bounds ------------------------------------------------------------------------------------------------

double L::IntExpI::getMin() { return static_cast<double>(expr->getMin()); }
double L::IntExpI::getMax() { return static_cast<double>(expr->getMax()); }
double L::FloatExpI::getMin() { return expr->getMin(); }
double L::FloatExpI::getMax() { return expr->getMax(); }

double L::ConstraintI::getMin() { return static_cast<double>(constraint->getBooleanVar()->getMin()); }
double L::ConstraintI::getMax() { return static_cast<double>(constraint->getBooleanVar()->getMax()); }

double L::ExecuteI::getMin() { return interval->isPresent() ? 1 : 0; }
double L::ExecuteI::getMax() { return interval->isAbsent() ? 0 : 1; }

namespace {
void linAttributeRange(const ZovsIntervalVarI* x, int attribute, double& lo, double& hi) {
  switch (attribute) {
    case 0:
      lo = static_cast<double>(x->getStartMin());
      hi = static_cast<double>(x->getStartMax());
      break;
    case 1:
      lo = static_cast<double>(x->getEndMin());
      hi = static_cast<double>(x->getEndMax());
      break;
    default:
      lo = static_cast<double>(x->getLengthMin());
      hi = static_cast<double>(x->getLengthMax());
      break;
  }
}
}  // namespace

double L::StartExpI::getMin() {
  // Once the interval is absent, its start, end or length no longer counts and the value is
  // exactly absentValue.
  if (interval->isAbsent()) return absentValue;
  double lo, hi;
  linAttributeRange(interval, attribute(), lo, hi);
  // While presence is open the range must cover both outcomes. A start in [10, 20] with an absent
  // value of 0 gives [0, 20]; when presence is decided it shrinks to [10, 20].
  return interval->isPresent() ? lo : std::min(lo, absentValue);
}

double L::StartExpI::getMax() {
  if (interval->isAbsent()) return absentValue;
  double lo, hi;
  linAttributeRange(interval, attribute(), lo, hi);
  return interval->isPresent() ? hi : std::max(hi, absentValue);
}

double L::IntervalVarEvalI::getMin() { return expr->getMin(); }
double L::IntervalVarEvalI::getMax() { return expr->getMax(); }
double L::OverlapLengthExpI::getMin() { return static_cast<double>(expr->getMin()); }
double L::OverlapLengthExpI::getMax() { return static_cast<double>(expr->getMax()); }

// The mirrored nodes take their bounds from the solver's own expression rather than from their
// operands, so an unbound placeholder among the operands does not widen them.
template <class Base>
double L::IntMirrorI<Base>::getMin() {
  return static_cast<double>(engine->getMin());
}
template <class Base>
double L::IntMirrorI<Base>::getMax() {
  return static_cast<double>(engine->getMax());
}
template <class Base>
double L::NumMirrorI<Base>::getMin() {
  return engine->getMin();
}
template <class Base>
double L::NumMirrorI<Base>::getMax() {
  return engine->getMax();
}

// The template bodies are in this source, so each combination of mirror and base that is used has
// to be instantiated here to link. A new base needs its own pair of lines.
template class L::IntMirrorI<L::SumI>;
template class L::NumMirrorI<L::SumI>;
template class L::IntMirrorI<L::LinTermI>;
template class L::NumMirrorI<L::LinTermI>;
template class L::IntMirrorI<L::MinArrayI>;
template class L::NumMirrorI<L::MinArrayI>;
template class L::IntMirrorI<L::MaxArrayI>;
template class L::NumMirrorI<L::MaxArrayI>;
template class L::IntMirrorI<L::PlusI>;
template class L::NumMirrorI<L::PlusI>;
template class L::IntMirrorI<L::MinusI>;
template class L::NumMirrorI<L::MinusI>;
template class L::IntMirrorI<L::PlusCstI>;
template class L::NumMirrorI<L::PlusCstI>;
template class L::IntMirrorI<L::OppI>;
template class L::NumMirrorI<L::OppI>;
template class L::IntMirrorI<L::AlternativeExprI>;
template class L::NumMirrorI<L::AlternativeExprI>;

// A negative factor exchanges the bounds: an operand in [1, 4] times -2 gives [-8, -2].
double L::TimesCstI::getMin() { return factor >= 0 ? operand->getMin() * factor : operand->getMax() * factor; }
double L::TimesCstI::getMax() { return factor >= 0 ? operand->getMax() * factor : operand->getMin() * factor; }
double L::IntDivCstI::getMin() { return linTruncDiv(operand->getMin(), divisor); }
double L::IntDivCstI::getMax() { return linTruncDiv(operand->getMax(), divisor); }
double L::MinCstI::getMin() { return std::min(operand->getMin(), constant2); }
double L::MinCstI::getMax() { return std::min(operand->getMax(), constant2); }
double L::MaxCstI::getMin() { return std::max(operand->getMin(), constant2); }
double L::MaxCstI::getMax() { return std::max(operand->getMax(), constant2); }
double L::MinI::getMin() { return std::min(a->getMin(), b->getMin()); }
double L::MinI::getMax() { return std::min(a->getMax(), b->getMax()); }
double L::MaxI::getMin() { return std::max(a->getMin(), b->getMin()); }
double L::MaxI::getMax() { return std::max(a->getMax(), b->getMax()); }

double L::TimesI::getMin() {
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  // The extremes of a product over two ranges lie at their corners. For a in [-2, 3] and b in [-1,
  // 4] the corners are 2, -8, -3 and 12, so the result is [-8, 12].
  return std::min(std::min(al * bl, al * bh), std::min(ah * bl, ah * bh));
}
double L::TimesI::getMax() {
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  return std::max(std::max(al * bl, al * bh), std::max(ah * bl, ah * bh));
}

double L::AbsI::getMin() {
  double lo = operand->getMin(), hi = operand->getMax();
  if (lo >= 0) return lo;
  if (hi <= 0) return -hi;
  return 0;
}
double L::AbsI::getMax() {
  double lo = operand->getMin(), hi = operand->getMax();
  // The larger magnitude is at the negative end when hi stays below -lo: [-5, 3] gives 5, while
  // [-3, 5] falls through to hi.
  if (lo < 0 && (hi <= 0 || hi < -lo)) return -lo;
  return hi;
}

double L::SquareI::getMin() {
  double lo = operand->getMin(), hi = operand->getMax();
  if (lo >= 0) return lo * lo;
  if (hi <= 0) return hi * hi;
  return 0;
}
double L::SquareI::getMax() {
  double lo = operand->getMin(), hi = operand->getMax();
  if (lo >= 0) return hi * hi;
  if (hi <= 0) return lo * lo;
  double m = std::max(hi, -lo);
  return m * m;
}

double L::PowerIntCstI::getMin() {
  double lo = operand->getMin(), hi = operand->getMax();
  // Bounds round outward so that they still enclose the exact power. A negative base is raised as
  // its absolute value and negated, so the magnitude is rounded up to get a lower bound: from -2
  // cubed comes -(2^3) = -8.
  if (odd) return lo > 0 ? ZovsPowDown(lo, exponent) : -ZovsPowUp(-lo, exponent);
  if (lo > 0) return ZovsPowDown(lo, exponent);
  if (hi < 0) return ZovsPowDown(-hi, exponent);
  return 0;
}
double L::PowerIntCstI::getMax() {
  double lo = operand->getMin(), hi = operand->getMax();
  if (odd) return hi > 0 ? ZovsPowUp(hi, exponent) : -ZovsPowDown(-hi, exponent);
  // The even power peaks at the end farthest from 0; for x in [-5, 3] and exponent 4 that is 5^4 =
  // 625.
  if (lo <= 0 && (hi < 0 || hi < -lo)) return ZovsPowUp(-lo, exponent);
  return ZovsPowUp(hi, exponent);
}

double L::ExpI::getMin() { return ZovRoundedExp(operand->getMin()); }
double L::ExpI::getMax() { return ZovRoundedExp(operand->getMax()); }
double L::LogI::getMin() { return ZovSafeLog(operand->getMin()); }
double L::LogI::getMax() { return ZovSafeLog(operand->getMax()); }

double L::RecDivCstI::getMin() {
  double lo = operand->getMin(), hi = operand->getMax(), k = numerator;
  // The quotient is monotone when x stays strictly on one side of 0. For k = 6 and x in [2, 3] the
  // bounds are 6/3 = 2 and 6/2 = 3; for k = -6 they are -3 and -2. A range that touches or crosses
  // 0 leaves the quotient unbounded, except for k = 0.
  bool oneSign = lo > 0 || hi < 0;
  if (k > 0 && oneSign) return k / hi;
  if (k < 0 && oneSign) return k / lo;
  if (k == 0) return 0;
  return -LinInf;
}
double L::RecDivCstI::getMax() {
  double lo = operand->getMin(), hi = operand->getMax(), k = numerator;
  bool oneSign = lo > 0 || hi < 0;
  if (k > 0 && oneSign) return k / lo;
  if (k < 0 && oneSign) return k / hi;
  if (k == 0) return 0;
  return LinInf;
}

// ---- first pass ----------------------------------------------------------------------------------------------

void L::TimesCstI::requireLower() {
  // A negative factor turns a request for the lower bound into one for the operand's upper bound,
  // and a zero factor asks for nothing because the operand has no influence.
  if (factor != 0) linRequire(operand, factor > 0);
}
void L::TimesCstI::requireUpper() {
  if (factor != 0) linRequire(operand, factor < 0);
}
void L::IntDivCstI::requireLower() { operand->requireLower(); }
void L::IntDivCstI::requireUpper() { operand->requireUpper(); }
void L::PlusCstI::requireLower() { operand->requireLower(); }
void L::PlusCstI::requireUpper() { operand->requireUpper(); }
void L::ExpI::requireLower() { operand->requireLower(); }
void L::ExpI::requireUpper() { operand->requireUpper(); }
void L::OppI::requireLower() { operand->requireUpper(); }
void L::OppI::requireUpper() { operand->requireLower(); }
void L::PlusI::requireLower() {
  a->requireLower();
  b->requireLower();
}
void L::PlusI::requireUpper() {
  a->requireUpper();
  b->requireUpper();
}
void L::MinusI::requireLower() {
  a->requireLower();
  b->requireUpper();
}
void L::MinusI::requireUpper() {
  a->requireUpper();
  b->requireLower();
}
void L::SumI::requireLower() {
  for (std::int64_t i = 0; i < count; ++i) operands[i]->requireLower();
}
void L::SumI::requireUpper() {
  for (std::int64_t i = 0; i < count; ++i) operands[i]->requireUpper();
}
void L::LinTermI::requireLower() {
  // Operands with a zero coefficient add nothing to the sum, so they receive no request from here.
  for (std::int64_t i = 0; i < count; ++i)
    if (coefficients[i] != 0) linRequire(operands[i], coefficients[i] > 0);
}
void L::LinTermI::requireUpper() {
  for (std::int64_t i = 0; i < count; ++i)
    if (coefficients[i] != 0) linRequire(operands[i], coefficients[i] < 0);
}
void L::AbsI::requireLower() { linEvenRequire(operand, true); }
void L::AbsI::requireUpper() { linEvenRequire(operand, false); }
void L::PowerIntCstI::requireLower() {
  if (odd)
    operand->requireLower();
  else
    linEvenRequire(operand, true);
}
void L::PowerIntCstI::requireUpper() {
  if (odd)
    operand->requireUpper();
  else
    linEvenRequire(operand, false);
}

namespace {
void linRecDivRequire(L::RecDivCstI* node, bool lower) {
  double k = node->numerator;
  if (k == 0) return;
  double lo = node->operand->getMin(), hi = node->operand->getMax();
  // k > 0: the quotient falls as x rises (on each side of 0).
  bool side = (k > 0) != lower;
  linRequire(node->operand, side);
  // With 0 inside the range, the quotient depends on both ends of x, so the other side is
  // requested too.
  if (lo < 0 && 0 < hi) linRequire(node->operand, !side);
}

void linTimesRequire(L::TimesI* node, bool lower) {
  double al = node->a->getMin(), ah = node->a->getMax(), bl = node->b->getMin(), bh = node->b->getMax();
  // Each factor is requested according to the signs the other can take. For a in [2, 5] and b in
  // [-1, 3], a lower request asks the lower bound of b, but both bounds of a because b can have
  // either sign.
  if (al < 0) linRequire(node->b, !lower);
  if (ah > 0) linRequire(node->b, lower);
  if (bl < 0) linRequire(node->a, !lower);
  if (bh > 0) linRequire(node->a, lower);
}
}  // namespace

void L::RecDivCstI::requireLower() { linRecDivRequire(this, true); }
void L::RecDivCstI::requireUpper() { linRecDivRequire(this, false); }
void L::TimesI::requireLower() { linTimesRequire(this, true); }
void L::TimesI::requireUpper() { linTimesRequire(this, false); }

// ---- feature pass --------------------------------------------------------------------------------------------

void L::IntervalVarEvalI::computeFeatures() {
  // A direction is left possible unless the expression rules it out, so a function known to be
  // neither monotone way gets both bits.
  if (!expr->isNonDecreasing()) flags |= MayDecrease;
  if (!expr->isNonIncreasing()) flags |= MayIncrease;
  flags |= attribute() == 2 ? FeatureLength : FeatureTime;
}

void L::PlusCstI::computeFeatures() { linTake(this, operand, false); }
void L::IntDivCstI::computeFeatures() { linTake(this, operand, false); }
void L::ExpI::computeFeatures() { linTake(this, operand, false); }
void L::OppI::computeFeatures() { linTake(this, operand, true); }

void L::TimesCstI::computeFeatures() {
  // With a zero factor the operand is not even visited, so this term does not tie it to the
  // objective.
  if (factor != 0) linTake(this, operand, factor < 0);
}

void L::PlusI::computeFeatures() {
  linTake(this, a, false);
  linTake(this, b, false);
}

void L::MinusI::computeFeatures() {
  linTake(this, a, false);
  linTake(this, b, true);
}

void L::SumI::computeFeatures() {
  // All operands are visited before any flags are read, because visiting a later operand can add
  // bits to an earlier one through a comparison that joins them.
  for (std::int64_t i = 0; i < count; ++i) visitFeatures(operands[i]);
  for (std::int64_t i = 0; i < count; ++i) flags |= operands[i]->flags & (MayDecrease | MayIncrease | FeatureBits);
}

void L::LinTermI::computeFeatures() {
  for (std::int64_t i = 0; i < count; ++i)
    if (coefficients[i] != 0) visitFeatures(operands[i]);
  for (std::int64_t i = 0; i < count; ++i)
    if (coefficients[i] != 0)
      flags |= linDirection(operands[i], !(coefficients[i] > 0)) | (operands[i]->flags & FeatureBits);
}

void L::AbsI::computeFeatures() { linEvenFeatures(this, operand); }

void L::PowerIntCstI::computeFeatures() {
  if (odd)
    linTake(this, operand, false);
  else
    linEvenFeatures(this, operand);
}

void L::RecDivCstI::computeFeatures() {
  if (numerator == 0) return;
  visitFeatures(operand);
  double lo = operand->getMin(), hi = operand->getMax();
  // On one side of 0 a positive numerator makes the quotient fall as x rises, so the direction is
  // exchanged; a negative numerator keeps it.
  if (lo >= 0 || hi <= 0) flags |= linDirection(operand, numerator > 0);
  if (lo < 0 && 0 < hi) flags |= MayDecrease | MayIncrease;
  flags |= operand->flags & FeatureBits;
}

void L::TimesI::computeFeatures() {
  visitFeatures(a);
  visitFeatures(b);
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  // The product follows b while a is not negative and moves against b while a is not positive. A
  // factor that can take both signs makes both directions possible, which is added further down.
  if (al >= 0)
    flags |= linDirection(b, false);
  else if (ah <= 0)
    flags |= linDirection(b, true);
  if (bl >= 0)
    flags |= linDirection(a, false);
  else if (bh <= 0)
    flags |= linDirection(a, true);
  if ((al < 0 && 0 < ah) || (bl < 0 && 0 < bh)) flags |= MayDecrease | MayIncrease;
  flags |= (a->flags | b->flags) & FeatureBits;
}

void L::EqI::computeFeatures() {
  visitFeatures(a);
  visitFeatures(b);
  flags |= MayDecrease | MayIncrease;
  std::uint64_t dir = (a->flags | b->flags) & (MayDecrease | MayIncrease);
  std::uint64_t features = (a->flags | b->flags) & FeatureBits;
  // Equal sides move together, so whatever one may do the other may do as well. The bits are
  // written into the operands themselves, and that is how features cross from one expression to
  // another.
  a->flags |= dir | features;
  b->flags |= dir | features;
  flags |= features;
}

void L::LowerEqI::computeFeatures() {
  visitFeatures(a);
  visitFeatures(b);
  flags |= MayDecrease | MayIncrease;
  // For a <= b the influence depends on the direction: a falling b pushes a down, and a rising a
  // pushes b up. The opposite moves merely widen the gap and are not passed on.
  if (b->has(MayDecrease)) a->flags |= MayDecrease;
  if (a->has(MayIncrease)) b->flags |= MayIncrease;
  std::uint64_t features = (a->flags | b->flags) & FeatureBits;
  a->flags |= features;
  b->flags |= features;
  flags |= features;
}

void L::RangeI::computeFeatures() {
  flags |= MayDecrease | MayIncrease;
  flags |= expr->flags & (FeatureLength | FeaturePresence | FeatureNonTemporal);
}

// ---- second pass -----------------------------------------------------------------------------------------------

namespace {
void linPassOn(Term* node, Term* x, bool swap) {
  bool lower = node->lowerNeeded();
  bool upper = node->upperNeeded();
  // When the node moves against its operand, as in c - x, the lower bound of the node rests on the
  // upper bound of x, so the two needs change places.
  if (swap)
    linGive(x, upper, lower);
  else
    linGive(x, lower, upper);
}
}  // namespace

void L::PlusCstI::propagateRequirements() {
  linPassOn(this, operand, false);
  linVisitSecond(operand);
}
void L::IntDivCstI::propagateRequirements() {
  linPassOn(this, operand, false);
  linVisitSecond(operand);
}
void L::ExpI::propagateRequirements() {
  linPassOn(this, operand, false);
  linVisitSecond(operand);
}
void L::OppI::propagateRequirements() {
  linPassOn(this, operand, true);
  linVisitSecond(operand);
}
void L::TimesCstI::propagateRequirements() {
  if (factor == 0) return;
  linPassOn(this, operand, factor < 0);
  linVisitSecond(operand);
}
void L::PlusI::propagateRequirements() {
  linPassOn(this, a, false);
  linPassOn(this, b, false);
  linVisitSecond(a);
  linVisitSecond(b);
}
void L::MinusI::propagateRequirements() {
  // Both needs are handed out before either visit. If a and b are the same node, it must have
  // received both by the time it is visited, since the second visit would return immediately.
  linPassOn(this, a, false);
  linPassOn(this, b, true);
  linVisitSecond(a);
  linVisitSecond(b);
}
void L::SumI::propagateRequirements() {
  // As in the feature pass the work is split into two loops: an operand can reach another while it
  // is being visited, and the other must already have its needs then.
  for (std::int64_t i = 0; i < count; ++i) linPassOn(this, operands[i], false);
  for (std::int64_t i = 0; i < count; ++i) linVisitSecond(operands[i]);
}
void L::LinTermI::propagateRequirements() {
  for (std::int64_t i = 0; i < count; ++i) linPassOn(this, operands[i], !(coefficients[i] > 0));
  for (std::int64_t i = 0; i < count; ++i) linVisitSecond(operands[i]);
}
void L::AbsI::propagateRequirements() { linEvenPropagate(this, operand); }
void L::PowerIntCstI::propagateRequirements() {
  if (odd) {
    linPassOn(this, operand, false);
    linVisitSecond(operand);
  } else {
    linEvenPropagate(this, operand);
  }
}

void L::RecDivCstI::propagateRequirements() {
  double k = numerator;
  if (k == 0) return;
  double lo = operand->getMin(), hi = operand->getMax();
  // When x can take both signs, a single need of the quotient turns into both needs of x: k = 6
  // with x in [-1, 2] is such a case.
  bool straddles = lo < 0 && 0 < hi;
  bool lower = lowerNeeded();
  bool upper = upperNeeded();
  // A need of the quotient becomes the opposite need of x for k > 0, the same need for k < 0.
  bool giveUpper = (lower && (k > 0 || straddles)) || (upper && (k < 0 || straddles));
  bool giveLower = (lower && (k < 0 || straddles)) || (upper && (k > 0 || straddles));
  linGive(operand, giveLower, giveUpper);
  linVisitSecond(operand);
}

void L::TimesI::propagateRequirements() {
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  bool lower = lowerNeeded();
  bool upper = upperNeeded();
  // The sign of the other factor decides which need goes where. If a lies in [2, 5], a lower need
  // asks for just the lower bound of b; if a lies in [-1, 5], it asks for both.
  linGive(b, (lower && ah > 0) || (upper && al < 0), (lower && al < 0) || (upper && ah > 0));
  linGive(a, (lower && bh > 0) || (upper && bl < 0), (lower && bl < 0) || (upper && bh > 0));
  linVisitSecond(a);
  linVisitSecond(b);
}

void L::EqI::propagateRequirements() {
  // Own needs are present when analyze took the equality as a constraint in its own right; then
  // both bounds of both sides count. Without them it merely relays, and each side gets the needs
  // of the other, since an equality carries a bound either way.
  if (lowerNeeded() || upperNeeded()) {
    linGive(a, true, true);
    linGive(b, true, true);
  } else {
    bool al = a->lowerNeeded(), au = a->upperNeeded(), bl = b->lowerNeeded(), bu = b->upperNeeded();
    linGive(b, al, au);
    linGive(a, bl, bu);
  }
  linVisitSecond(a);
  linVisitSecond(b);
}

void L::LowerEqI::propagateRequirements() {
  if (lowerNeeded() || upperNeeded()) {
    linGive(a, true, true);
    linGive(b, true, true);
  } else {
    // An inequality carries bounds one way: the upper bound of a can come from that of b, and the
    // lower bound of b from that of a. The two other needs do not cross.
    bool au = a->upperNeeded(), bl = b->lowerNeeded();
    linGive(b, false, au);
    linGive(a, bl, false);
  }
  linVisitSecond(a);
  linVisitSecond(b);
}

// ---- the catalog's entry points --------------------------------------------------------------------------------

Term* L::getNode(std::int64_t index) {
  if (!nodeOfIndex || index < 0 || index >= indexCount) return nullptr;
  NodeI* n = nodeOfIndex[index];
  // The table also accepts nodes that are not terms; they read as null here, like an empty slot or
  // an index out of range.
  return n && n->isTerm() ? static_cast<TermI*>(n) : nullptr;
}

Term* L::getConstantNode(std::int64_t index, double value) {
  TermI* node = getNode(index);
  // A node already stored at this index wins and the value is ignored; otherwise the new constant
  // is stored, so later calls share it.
  if (node) return node;
  node = makeConst(value);
  setNode(index, node);
  return node;
}

void L::setNode(std::int64_t index, NodeI* node) {
  if (nodeOfIndex && index >= 0 && index < indexCount) nodeOfIndex[index] = node;
}

L::FloatArrayI* L::makeFloatArray(const double* values, std::int64_t count) {
  auto* a = manager_->make<FloatArrayI>();
  a->count = count;
  // The values are copied into manager memory, so the caller's buffer need not outlive this call;
  // an empty array still gets one slot.
  a->values = static_cast<double*>(manager_->alloc(static_cast<std::uint64_t>(count > 0 ? count : 1) * sizeof(double)));
  for (std::int64_t i = 0; i < count; ++i) a->values[i] = values[i];
  return a;
}

L::FloatArrayI* L::makeFloatArrayFromInts(const std::int64_t* values, std::int64_t count) {
  auto* a = manager_->make<FloatArrayI>();
  a->count = count;
  a->values = static_cast<double*>(manager_->alloc(static_cast<std::uint64_t>(count > 0 ? count : 1) * sizeof(double)));
  // Integers beyond 2^53 in magnitude may be rounded here, as a double cannot hold them all.
  for (std::int64_t i = 0; i < count; ++i) a->values[i] = static_cast<double>(values[i]);
  return a;
}

L::NodeArrayI* L::makeNodeArray(NodeI* const* elements, std::int64_t count) {
  auto* a = manager_->make<NodeArrayI>();
  a->count = count;
  a->elements =
      static_cast<NodeI**>(manager_->alloc(static_cast<std::uint64_t>(count > 0 ? count : 1) * sizeof(NodeI*)));
  // Just the pointers are copied; the array shares its nodes with the rest of the graph.
  for (std::int64_t i = 0; i < count; ++i) a->elements[i] = elements[i];
  return a;
}

Term* L::linearizeDivision(const Argument& x, const Argument& y) {
  // A constant on either side allows a simpler node than a general quotient: 6 / y is a reciprocal
  // with numerator 6, and x / 4 is x times 0.25.
  if (x.constant) return makeRecDivCst(x.value, y.node);
  if (y.constant) return makeDivCst(x.node, y.value);
  return makeDiv(x.node, y.node);
}

Term* L::linearizeIntDivision(const Argument& x, const Argument& y, ZovKSRIntExpI* e) {
  // Other combinations, such as a variable or zero divisor, keep the solver's expression as an
  // opaque term, with its bounds but no link to the arguments.
  if (!x.constant && y.constant && y.value != 0) return makeIntDivCst(x.node, y.value);
  return makeIntExp(e);
}

Term* L::linearizeMax(const Argument& x, const Argument& y) {
  if (x.constant) return makeMaxCst(y.node, x.value);
  if (y.constant) return makeMaxCst(x.node, y.value);
  return makeMax(x.node, y.node);
}

Term* L::linearizeMin(const Argument& x, const Argument& y) {
  if (x.constant) return makeMinCst(y.node, x.value);
  if (y.constant) return makeMinCst(x.node, y.value);
  return makeMin(x.node, y.node);
}

Term* L::linearizeFloatMinus(const Argument& x, const Argument& y, ZovKSRFloatExpI* e) {
  // A constant on the left gives c - y, which reverses direction; one on the right becomes an
  // addition, so x - 3 is x plus -3.
  if (x.constant) return makeNumOpp(x.value, y.node, e);
  if (y.constant) return makeNumPlusCst(x.node, -y.value, e);
  return makeNumMinus(x.node, y.node, e);
}

Term* L::linearizeIntMinus(const Argument& x, const Argument& y, ZovKSRIntExpI* e) {
  if (x.constant) return makeIntOpp(x.value, y.node, e);
  if (y.constant) return makeIntPlusCst(x.node, -y.value, e);
  return makeIntMinus(x.node, y.node, e);
}

Term* L::linearizeFloatPlus(const Argument& x, const Argument& y, ZovKSRFloatExpI* e) {
  if (x.constant) return makeNumPlusCst(y.node, x.value, e);
  if (y.constant) return makeNumPlusCst(x.node, y.value, e);
  return makeNumPlus(x.node, y.node, e);
}

Term* L::linearizeIntPlus(const Argument& x, const Argument& y, ZovKSRIntExpI* e) {
  if (x.constant) return makeIntPlusCst(y.node, x.value, e);
  if (y.constant) return makeIntPlusCst(x.node, y.value, e);
  return makeIntPlus(x.node, y.node, e);
}

Term* L::linearizeTimes(const Argument& x, const Argument& y) {
  if (x.constant) return makeTimesCst(y.node, x.value);
  if (y.constant) return makeTimesCst(x.node, y.value);
  return makeTimes(x.node, y.node);
}

Term* L::linearizePower(const Argument& x, const Argument& y) {
  // A constant base turns the power into a single scaled exponent: 2^y is exp(y * log 2), and y =
  // 3 gives 8 up to rounding.
  if (x.constant) return makeExp(makeTimesCst(y.node, ZovSafeLog(x.value)));
  if (y.constant) {
    double k = y.value;
    if (std::floor(k) == k && k >= -9007199254740991.0 && k <= 9007199254740991.0)
      return makePowerInt(x.node, static_cast<std::int64_t>(k));
    return makePower(x.node, k);
  }
  // With neither side constant the power is exp(y * log x), which brings in the general product
  // node.
  return makeExp(makeTimes(y.node, makeLog(x.node)));
}

Term* L::markEndBeforeEndDelay(const Argument* delay) {
  // Parents copy this bit in their constructors, so just those built after this call carry it. The
  // null result means that the delay constraint has no term of its own.
  if (delay && !delay->constant && delay->node) delay->node->flags |= InvolvesPresence;
  return nullptr;
}

Term* L::setObjectiveFromCall(int kind, TermI* node) {
  // Kinds 1, 3 and 5 minimize and the rest maximize. The null result tells that setting an
  // objective yields no term.
  setObjective(kind == 1 || kind == 3 || kind == 5 ? 1 : 0, node);
  return nullptr;
}
