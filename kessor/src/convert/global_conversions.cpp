// Conversions of the global constraints, the counting and spread expressions that come with a
// posted constraint and a new variable, and the objectives.
#include <limits>

#include "convert/conversion_support.h"
#include "zovp/constraints/arith/abstraction.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/constraints/cardinality/count_different.h"
#include "zovp/constraints/cardinality/distribute.h"
#include "zovp/constraints/cardinality/global_min_distance.h"
#include "zovp/constraints/cardinality/sequence.h"
#include "zovp/constraints/element/inverse.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_spread.h"
#include "zovp/constraints/global/lex_order.h"
#include "zovp/constraints/global/pack.h"
#include "zovp/constraints/global/sub_circuit.h"
#include "zovp/constraints/table/table.h"
#include "zovp/constraints/table/tuple_set.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/solver/parameters.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"

using namespace ZovLaConversion;

namespace {

using Vars = ZovKSRIntVarArray;

// A new engine integer array of an integer-array operand's values (each use builds its own).
ZovKSRIntArray newIntArray(C& c, const O* a) {
  ZovLaAccess::Values<std::int64_t> v = ZovLaAccess::intArrayValues(*a);
  return ZovKSRIntArray(c.getManager(), v.count > 0 ? v.count : 0, v.values);
}

Vars vars(C& c, const O& o, std::int64_t k) { return c.getIntVarArray(arg(o, k)); }

void convertAllDiff(C& c, O& o) {
  c.setConstraintConversion(
      &o, ZovKSRMakeAllDiffWithLevel(vars(c, o, 0), c.getInferenceLevel(ZovParamAllDiffInferenceLevel)));
}

void convertAllMinDistance(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRMakeAllMinDistance(vars(c, o, 0), o.getPlainInt(0),
                                                         c.getInferenceLevel(ZovParamAllMinDistanceInferenceLevel)));
}

void convertAbstraction(C& c, O& o) {
  c.setConstraintConversion(
      &o, ZovKSRMakeEqAbstraction(vars(c, o, 0), vars(c, o, 1), newIntArray(c, arg(o, 2)), o.getPlainInt(0)));
}

void convertBoolAbstraction(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRMakeEqIntAbstraction(vars(c, o, 0), vars(c, o, 1), newIntArray(c, arg(o, 2))));
}

void convertSequence(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRMakeSequence(o.getPlainInt(0), o.getPlainInt(1), o.getPlainInt(2), vars(c, o, 0),
                                                   newIntArray(c, arg(o, 1)), vars(c, o, 2),
                                                   c.getInferenceLevel(ZovParamSequenceInferenceLevel)));
}

void convertInverse(C& c, O& o) { c.setConstraintConversion(&o, ZovKSRMakeInverse(vars(c, o, 0), vars(c, o, 1))); }
void convertLexicographic(C& c, O& o) { c.setConstraintConversion(&o, ZovLex(vars(c, o, 0), vars(c, o, 1))); }
void convertSubCircuit(C& c, O& o) { c.setConstraintConversion(&o, ZovSubCircuit(vars(c, o, 0))); }

void convertPack(C& c, O& o) {
  ZovKSRIntArray weights(static_cast<std::int64_t*>(c.getDirect(arg(o, 2))));
  Ct* made = o.getArgumentCount() >= 4 ? ZovPack(vars(c, o, 0), vars(c, o, 1), weights, c.getIntVar(arg(o, 3)))
                                       : ZovPack(vars(c, o, 0), vars(c, o, 1), weights);
  c.setConstraintConversion(&o, made);
}

void convertDistribute(C& c, O& o) {
  std::int32_t level = c.getInferenceLevel(ZovParamDistributeInferenceLevel);
  Ct* made = o.getArgumentCount() == 3
                 ? ZovKSRDistribute(vars(c, o, 0), newIntArray(c, arg(o, 1)), vars(c, o, 2), level)
                 : ZovKSRDistribute(vars(c, o, 0), vars(c, o, 1), level);
  c.setConstraintConversion(&o, made);
}

void convertEqualOrEscape(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSREqOrEscape(c.getIntVar(arg(o, 0)), c.getIntVar(arg(o, 1)), o.getPlainInt(0)));
}

// The table constraint; with no variables, or no tuples, the answer is known at once.
template <bool Allowed>
void convertAssignments(C& c, O& o) {
  const O* variables = arg(o, 0);
  const O* tuples = arg(o, 1);
  ZovManagerI* m = c.getManager();
  Ct* made;
  if (variables->getArgumentCount() == 0)
    made = m->getTrueConstraint();
  else if (tuples->getArgumentCount() == 0)
    made = Allowed ? m->getTrueConstraint()->getOpposite() : m->getTrueConstraint();
  else
    made = ZovTableConstraint(vars(c, o, 0), static_cast<const ZovTupleSet*>(c.getDirect(tuples)), Allowed);
  c.setConstraintConversion(&o, made);
}

void convertSpread(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRSpread(vars(c, o, 0), c.getFloatExpr(arg(o, 1)), c.getFloatExpr(arg(o, 2))));
}

// ---- counting expressions: a posted constraint and a new variable ---------------------------------

void convertCount(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  // The count ranges over the engine's integers; the distribute narrows it.
  ZovKSRIntVarI* count = ZovKSRIntVar(m, -ZovIntMax, ZovIntMax).getImpl();
  Vars cards(m, 1);
  cards[0] = count;
  ZovKSRIntArray value(m, 1, o.getPlainInt(0));
  c.addConstraint(ZovKSRDistribute(cards, value, vars(c, o, 0), c.getInferenceLevel(ZovParamCountInferenceLevel)));
  c.setIntExprConversion(&o, count);
}

void convertCountDifferent(C& c, O& o) {
  Vars items = vars(c, o, 0);
  ZovKSRIntVarI* count = ZovKSRIntVar(c.getManager(), 0, items.getSize()).getImpl();
  c.addConstraint(ZovKSRCountDifferent(count, items, c.getInferenceLevel(ZovParamCountDifferentInferenceLevel)));
  c.setIntExprConversion(&o, count);
}

void convertStandardDeviation(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  double infinity = std::numeric_limits<double>::infinity();
  ZovKSRFloatExpI* deviation = ZovKSRFloatVar(m, -infinity, infinity);
  ZovKSRFloatExpI* mean = ZovKSRFloatVar(m, ZovLaAccess::floatParameter(o, 0), ZovLaAccess::floatParameter(o, 1));
  c.addConstraint(ZovKSRSpread(vars(c, o, 0), mean, deviation));
  c.setFloatExprConversion(&o, deviation);
}

void convertBinarySPEqual(C& c, O& o) {
  ZovKSRIntArray weights(static_cast<std::int64_t*>(c.getDirect(arg(o, 0))));
  c.setConstraintConversion(&o, ZovKSRMakeBinarySP(weights, vars(c, o, 1), o.getPlainInt(0)));
}

// The user's extractor builds the engine constraint.
void convertCustomConstraint(C& c, O& o) {
  c.setConstraintConversion(&o, ZovLaAccess::extractCustomConstraint(o, c.getSolver()));
}

// ---- objectives ----------------------------------------------------------------------------------

void convertObjective(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  O* first = arg(o, 0);
  bool isArray = first->getOpCode() == ZovLaOp_ObjectArray;
  std::int64_t n = isArray ? first->getArgumentCount() : 1;
  auto** ints = static_cast<ZovKSRIntExpI**>(ZovManagerAlloc(sizeof(void*) * (n > 0 ? n : 1), m));
  auto** floats = static_cast<ZovKSRFloatExpI**>(ZovManagerAlloc(sizeof(void*) * (n > 0 ? n : 1), m));
  for (std::int64_t i = 0; i < n; ++i) {
    O* criterion = isArray ? arg(*first, i) : first;
    ints[i] = isIntegerTyped(criterion) ? c.getIntExpr(criterion) : nullptr;
    floats[i] = isIntegerTyped(criterion) ? nullptr : c.getFloatExpr(criterion);
  }
  int s = o.getSubKind();
  static constexpr std::uint32_t Kinds[] = {ZovKSRObjective::Simple, ZovKSRObjective::StaticLex,
                                            ZovKSRObjective::DynamicLex};
  std::uint32_t kind = s / 2 < 3 ? Kinds[s / 2] : ZovKSRObjective::Simple;
  std::int32_t sense = s % 2 == 1 ? 1 : -1;
  c.setObjectConversion(&o, ZovLaType_Objective, m->make<ZovKSRObjective>(m, kind, sense, n, ints, floats));
}

constexpr ZovLaCallConversionEntry Entries[] = {
    {56, &convertCount},
    {80, &convertStandardDeviation},
    {85, &convertAssignments<true>},
    {86, &convertAssignments<false>},
    {87, &convertInverse},
    {88, &convertAllDiff},
    {89, &convertCountDifferent},
    {90, &convertSubCircuit},
    {96, &convertAllMinDistance},
    {97, &convertDistribute},
    {98, &convertDistribute},
    {99, &convertPack},
    {100, &convertLexicographic},
    {102, &convertSequence},
    {103, &convertAbstraction},
    {104, &convertBoolAbstraction},
    {105, &convertSpread},
    {106, &convertEqualOrEscape},
    {111, &convertBinarySPEqual},
    {115, &convertObjective},
    {116, &convertObjective},
    {117, &convertObjective},
    {118, &convertObjective},
    {119, &convertObjective},
    {120, &convertObjective},
    {121, &convertObjective},
    {122, &convertObjective},
    {283, &convertCustomConstraint},
    {284, &convertObjective},
    {285, &convertObjective},
    {286, &convertCount},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::globalEntries() {
  return EntryList{Entries, static_cast<std::int64_t>(sizeof(Entries) / sizeof(Entries[0]))};
}
