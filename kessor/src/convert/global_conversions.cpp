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
#include "zovp/kernel/parameter_ids.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"

using namespace ZovLaConversion;

namespace {

using Vars = ZovKSRIntVarArray;

// A new engine integer array of an integer-array operand's values (each use builds its own).
ZovKSRIntArray newIntArray(C& c, const O* a) {
  // A negative count becomes 0, so such an operand gives an empty engine array instead of a
  // negative size.
  ZovLaAccess::Values<std::int64_t> v = ZovLaAccess::intArrayValues(*a);
  return ZovKSRIntArray(c.getManager(), v.count > 0 ? v.count : 0, v.values);
}

// k counts the operands of the call; plain integers have a numbering of their own, so arg(o, 0)
// and o.getPlainInt(0) are unrelated values of the same call.
Vars vars(C& c, const O& o, std::int64_t k) { return c.getIntVarArray(arg(o, k)); }

void convertAllDiff(C& c, O& o) {
  // The inference level is read from the parameters at conversion time and fixed in the constraint
  // made here.
  c.setConstraintConversion(
      &o, ZovKSRMakeAllDiffWithLevel(vars(c, o, 0), c.getInferenceLevel(ZovParamAllDiffInferenceLevel)));
}

void convertAllMinDistance(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRMakeAllMinDistance(vars(c, o, 0), o.getPlainInt(0),
                                                         c.getInferenceLevel(ZovParamAllMinDistanceInferenceLevel)));
}

void convertAbstraction(C& c, O& o) {
  // Operands 0 and 1 are variable arrays and operand 2 an array of constants; the remaining plain
  // integer goes last. The boolean form below has the same three operands but no plain integer.
  c.setConstraintConversion(
      &o, ZovKSRMakeEqAbstraction(vars(c, o, 0), vars(c, o, 1), newIntArray(c, arg(o, 2)), o.getPlainInt(0)));
}

void convertBoolAbstraction(C& c, O& o) {
  c.setConstraintConversion(&o, ZovKSRMakeEqIntAbstraction(vars(c, o, 0), vars(c, o, 1), newIntArray(c, arg(o, 2))));
}

void convertSequence(C& c, O& o) {
  // The engine wants the three plain integers first, then the operands in their own order. The
  // middle operand holds constants, so it goes through newIntArray and not through vars.
  c.setConstraintConversion(&o, ZovKSRMakeSequence(o.getPlainInt(0), o.getPlainInt(1), o.getPlainInt(2), vars(c, o, 0),
                                                   newIntArray(c, arg(o, 1)), vars(c, o, 2),
                                                   c.getInferenceLevel(ZovParamSequenceInferenceLevel)));
}

void convertInverse(C& c, O& o) { c.setConstraintConversion(&o, ZovKSRMakeInverse(vars(c, o, 0), vars(c, o, 1))); }
void convertLexicographic(C& c, O& o) { c.setConstraintConversion(&o, ZovLex(vars(c, o, 0), vars(c, o, 1))); }
void convertSubCircuit(C& c, O& o) { c.setConstraintConversion(&o, ZovSubCircuit(vars(c, o, 0))); }

void convertPack(C& c, O& o) {
  // The weights are wrapped from the operand's stored conversion, without the new array that
  // newIntArray would build. The cast from a void pointer checks nothing, so the operand must be
  // one whose direct conversion is an engine integer array.
  ZovKSRIntArray weights(static_cast<std::int64_t*>(c.getDirect(arg(o, 2))));
  // The fourth operand is optional. When present it may be any operand that getIntVar can turn
  // into an engine variable.
  Ct* made = o.getArgumentCount() >= 4 ? ZovPack(vars(c, o, 0), vars(c, o, 1), weights, c.getIntVar(arg(o, 3)))
                                       : ZovPack(vars(c, o, 0), vars(c, o, 1), weights);
  c.setConstraintConversion(&o, made);
}

void convertDistribute(C& c, O& o) {
  std::int32_t level = c.getInferenceLevel(ZovParamDistributeInferenceLevel);
  // With three operands the middle one lists the values that the cardinalities refer to. With two
  // there is no value list, and operand 1 is then the variable array. Both catalog forms arrive
  // here, so the operand count alone tells them apart.
  Ct* made = o.getArgumentCount() == 3
                 ? ZovKSRDistribute(vars(c, o, 0), newIntArray(c, arg(o, 1)), vars(c, o, 2), level)
                 : ZovKSRDistribute(vars(c, o, 0), vars(c, o, 1), level);
  c.setConstraintConversion(&o, made);
}

void convertEqualOrEscape(C& c, O& o) {
  // Operands 0 and 1 are single expressions, not arrays, hence getIntVar in place of vars.
  c.setConstraintConversion(&o, ZovKSREqOrEscape(c.getIntVar(arg(o, 0)), c.getIntVar(arg(o, 1)), o.getPlainInt(0)));
}

// The table constraint; with no variables, or no tuples, the answer is known at once.
template <bool Allowed>
void convertAssignments(C& c, O& o) {
  const O* variables = arg(o, 0);
  const O* tuples = arg(o, 1);
  ZovManagerI* m = c.getManager();
  Ct* made;
  // The order of the two tests matters. With neither variables nor tuples the first one wins, and
  // the answer is true for the allowed and the forbidden form alike. With variables but no tuples,
  // nothing is allowed, so the allowed form becomes the opposite of the true constraint, while the
  // forbidden form excludes nothing and is true.
  if (variables->getArgumentCount() == 0)
    made = m->getTrueConstraint();
  else if (tuples->getArgumentCount() == 0)
    made = Allowed ? m->getTrueConstraint()->getOpposite() : m->getTrueConstraint();
  else
    made = ZovTableConstraint(vars(c, o, 0), static_cast<const ZovTupleSet*>(c.getDirect(tuples)), Allowed);
  // The tuple set is reached only when both arrays have elements, so getDirect is not called on an
  // empty one.
  c.setConstraintConversion(&o, made);
}

void convertSpread(C& c, O& o) {
  // Operand 1 is the mean and operand 2 the deviation, the same order in which
  // convertStandardDeviation passes them. Here both are given by the model and the constraint
  // itself is the result.
  c.setConstraintConversion(&o, ZovKSRSpread(vars(c, o, 0), c.getFloatExpr(arg(o, 1)), c.getFloatExpr(arg(o, 2))));
}

// ---- counting expressions: a posted constraint and a new variable ---------------------------------

void convertCount(C& c, O& o) {
  // Counting is written as a distribute over one value: cards has one entry, the new count
  // variable, and value has one entry, the value counted. For items fixed to 3, 5, 3 and the value
  // 3, the count becomes 2.
  ZovManagerI* m = c.getManager();
  // The count ranges over the engine's integers; the distribute narrows it.
  ZovKSRIntVarI* count = ZovKSRIntVar(m, -ZovIntMax, ZovIntMax).getImpl();
  // The size is 1 because distribute pairs cards[i] with value[i]; the two arrays must keep the
  // same length.
  Vars cards(m, 1);
  cards[0] = count;
  ZovKSRIntArray value(m, 1, o.getPlainInt(0));
  // The constraint is posted on its own, since the call's conversion is the variable and not the
  // constraint. Without this line the count would stay unrelated to the items. The level comes
  // from the count parameter, not from the distribute one.
  c.addConstraint(ZovKSRDistribute(cards, value, vars(c, o, 0), c.getInferenceLevel(ZovParamCountInferenceLevel)));
  c.setIntExprConversion(&o, count);
}

void convertCountDifferent(C& c, O& o) {
  Vars items = vars(c, o, 0);
  // The bounds 0 and the number of items hold for whatever values the items take. An empty array
  // gives a count fixed to 0.
  ZovKSRIntVarI* count = ZovKSRIntVar(c.getManager(), 0, items.getSize()).getImpl();
  // As for the count, the link between the variable and the items exists only through this posted
  // constraint.
  c.addConstraint(ZovKSRCountDifferent(count, items, c.getInferenceLevel(ZovParamCountDifferentInferenceLevel)));
  c.setIntExprConversion(&o, count);
}

void convertStandardDeviation(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  double infinity = std::numeric_limits<double>::infinity();
  // The deviation starts without bounds and gets its values from the posted spread. The mean, by
  // contrast, is a variable of this conversion alone, held between the two float parameters of the
  // call; the model sees no expression for it.
  ZovKSRFloatExpI* deviation = ZovKSRFloatVar(m, -infinity, infinity);
  ZovKSRFloatExpI* mean = ZovKSRFloatVar(m, ZovLaAccess::floatParameter(o, 0), ZovLaAccess::floatParameter(o, 1));
  // The mean goes before the deviation. Both are float expressions, so swapping them would still
  // compile.
  c.addConstraint(ZovKSRSpread(vars(c, o, 0), mean, deviation));
  c.setFloatExprConversion(&o, deviation);
}

void convertBinarySPEqual(C& c, O& o) {
  // The weights are operand 0 here, while pack has them as operand 2. They are wrapped from the
  // stored conversion in the same way.
  ZovKSRIntArray weights(static_cast<std::int64_t*>(c.getDirect(arg(o, 0))));
  c.setConstraintConversion(&o, ZovKSRMakeBinarySP(weights, vars(c, o, 1), o.getPlainInt(0)));
}

// The user's extractor builds the engine constraint.
void convertCustomConstraint(C& c, O& o) {
  // The extractor receives the solver and the La object itself, so it can read the call's
  // operands. Its result is recorded like that of a built-in constraint.
  c.setConstraintConversion(&o, ZovLaAccess::extractCustomConstraint(o, c.getSolver()));
}

// ---- objectives ----------------------------------------------------------------------------------

void convertObjective(C& c, O& o) {
  ZovManagerI* m = c.getManager();
  // The objective is either one criterion or an object array of them. Both cases are brought to n
  // criteria, so the rest of the method need not distinguish them except when it fetches a
  // criterion.
  O* first = arg(o, 0);
  bool isArray = first->getOpCode() == ZovLaOp_ObjectArray;
  std::int64_t n = isArray ? first->getArgumentCount() : 1;
  // At least one slot is asked for, so an empty criteria array does not lead to an allocation of
  // zero bytes. Both arrays come from the manager's allocator and are handed to the objective;
  // nothing here frees them.
  auto** ints = static_cast<ZovKSRIntExpI**>(ZovManagerAlloc(sizeof(void*) * (n > 0 ? n : 1), m));
  auto** floats = static_cast<ZovKSRFloatExpI**>(ZovManagerAlloc(sizeof(void*) * (n > 0 ? n : 1), m));
  for (std::int64_t i = 0; i < n; ++i) {
    // Position i means the same criterion in both arrays: the one that matches its type gets the
    // expression and the other gets null. Keep the null writes, as the memory is not cleared here.
    O* criterion = isArray ? arg(*first, i) : first;
    ints[i] = isIntegerTyped(criterion) ? c.getIntExpr(criterion) : nullptr;
    floats[i] = isIntegerTyped(criterion) ? nullptr : c.getFloatExpr(criterion);
  }
  // The sub-kind packs two choices: s / 2 picks the kind and s % 2 the sense. Sub-kind 3 gives
  // StaticLex (3 / 2 = 1) with sense 1, and sub-kind 4 gives DynamicLex with sense -1. From 6
  // upwards the kind falls back to Simple, so the order of Kinds must follow the sub-kinds.
  int s = o.getSubKind();
  static constexpr std::uint32_t Kinds[] = {ZovKSRObjective::Simple, ZovKSRObjective::StaticLex,
                                            ZovKSRObjective::DynamicLex};
  std::uint32_t kind = s / 2 < 3 ? Kinds[s / 2] : ZovKSRObjective::Simple;
  std::int32_t sense = s % 2 == 1 ? 1 : -1;
  const double relative = c.getParameterValue(ZovParamRelativeOptimalityTolerance, 0.0001);
  const double absolute = c.getParameterValue(ZovParamOptimalityTolerance, 1e-9);
  c.setObjectConversion(&o, ZovLaType_Objective,
                        m->make<ZovKSRObjective>(m, kind, sense, n, ints, floats, relative, absolute));
}

// Each row ties a catalog position to its converter. Several positions may share one: distribute
// tells its forms apart by the operand count, the objectives by sub-kind, and the assignments by
// the template argument.
constexpr ZovLaCallConversionEntry globalConversionsEntries[] = {
    {ZovLaCatalogPos_count1, &convertCount},
    {ZovLaCatalogPos_standardDeviation1, &convertStandardDeviation},
    {ZovLaCatalogPos_allowedAssignments2, &convertAssignments<true>},
    {ZovLaCatalogPos_forbiddenAssignments2, &convertAssignments<false>},
    {ZovLaCatalogPos_inverse1, &convertInverse},
    {ZovLaCatalogPos_alldiff1, &convertAllDiff},
    {ZovLaCatalogPos_countDifferent1, &convertCountDifferent},
    {ZovLaCatalogPos__subCircuit1, &convertSubCircuit},
    {ZovLaCatalogPos_allMinDistance1, &convertAllMinDistance},
    {ZovLaCatalogPos_distribute1, &convertDistribute},
    {ZovLaCatalogPos_distribute2, &convertDistribute},
    {ZovLaCatalogPos_pack1, &convertPack},
    {ZovLaCatalogPos_lexicographic1, &convertLexicographic},
    {ZovLaCatalogPos_sequence1, &convertSequence},
    {ZovLaCatalogPos_abstraction1, &convertAbstraction},
    {ZovLaCatalogPos_boolAbstraction1, &convertBoolAbstraction},
    {ZovLaCatalogPos_spread1, &convertSpread},
    {ZovLaCatalogPos_equalOrEscape1, &convertEqualOrEscape},
    {ZovLaCatalogPos__binarySPEqual1, &convertBinarySPEqual},
    {ZovLaCatalogPos_minimize1, &convertObjective},
    {ZovLaCatalogPos_maximize1, &convertObjective},
    {ZovLaCatalogPos_minimizeStaticLex1, &convertObjective},
    {ZovLaCatalogPos_maximizeStaticLex1, &convertObjective},
    {ZovLaCatalogPos__minimize1, &convertObjective},
    {ZovLaCatalogPos__maximize1, &convertObjective},
    {ZovLaCatalogPos__minimizeDynamicLex1, &convertObjective},
    {ZovLaCatalogPos__maximizeDynamicLex1, &convertObjective},
    {ZovLaCatalogPos_customConstraint1, &convertCustomConstraint},
    {ZovLaCatalogPos_minimize2, &convertObjective},
    {ZovLaCatalogPos_maximize2, &convertObjective},
    {ZovLaCatalogPos_count2, &convertCount},
};

}  // namespace

ZovLaConversion::EntryList ZovLaConversion::globalEntries() {
  // The table has static storage, so the pointer stays valid after the return. The length is
  // computed from the array, so a new row needs no other change here.
  return EntryList{globalConversionsEntries,
                   static_cast<std::int64_t>(sizeof(globalConversionsEntries) / sizeof(globalConversionsEntries[0]))};
}
