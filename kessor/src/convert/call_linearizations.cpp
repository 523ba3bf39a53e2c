// The linearisation of converted calls: per catalog record, the node of the linearizer that mirrors
// the call's engine object, built from the nodes of its operands; and the pass that visits a
// converted model bottom-up.
#include "zovp/convert/call_linearizations.h"

#include "convert/conversion_support.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/overlap_length.h"
#include "zovp/sched/scheduler.h"

namespace {

using ZovLaConversion::arg;
using ZovLaConversion::isConstant;
using LinC = ZovLaCPConverter;
using LinO = ZovLaObject;
using LinP = ZovLaLinearizer;
using LinEngine = ZovsLinearizerI;
using LinTerm = ZovsLinearizerI::TermI;

// Operands that receive a constant node before a record makes its own node: a bit mask of
// positions.
void linConstantNodes(LinP& p, const LinO& o, unsigned mask) {
  // Bit k selects operand k: mask 0x5 on a call with three operands reaches operands 0 and 2, and
  // mask 0x3 on a call with one operand reaches operand 0 alone. The limit of 32 keeps the shift
  // within the width of the mask. The returned nodes are dropped; the call matters for constants,
  // whose node is requested here, while for other operands it is a plain lookup.
  for (std::int64_t k = 0; k < o.getArgumentCount() && k < 32; ++k)
    if ((mask >> k) & 1u) p.node(arg(o, k));
}

ZovsIntervalVarI* linInterval(LinC& c, const LinO* interval) {
  return static_cast<ZovsIntervalVarI*>(c.getDirect(interval));
}

// ---- opaque nodes ----------------------------------------------------------------------------

template <unsigned Mask>
void linOpaqueConstraint(LinP& p, LinC& c, const LinO& o) {
  // An opaque node stands for the engine constraint as a whole: the operands are not handed to the
  // maker, so the relaxation gets no structure from them here. The same pattern serves the integer
  // and float versions below.
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  linConstantNodes(p, o, Mask);
  p.store(o, p.engine().makeConstraint(ct));
}

template <unsigned Mask>
void linOpaqueInt(LinP& p, LinC& c, const LinO& o) {
  ZovKSRIntExpI* e = c.getIntExpr(&o);
  linConstantNodes(p, o, Mask);
  p.store(o, p.engine().makeIntExp(e));
}

template <unsigned Mask>
void linOpaqueFloat(LinP& p, LinC& c, const LinO& o) {
  ZovKSRFloatExpI* e = c.getFloatExpr(&o);
  linConstantNodes(p, o, Mask);
  p.store(o, p.engine().makeFloatExp(e));
}

void linPack(LinP& p, LinC& c, const LinO& o) {
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  // The fourth operand of this call is optional, so the count is tested before it is read. It is
  // the one operand whose node is requested, and a fixed mask is not used for it.
  if (o.getArgumentCount() > 3) p.node(arg(o, 3));
  p.store(o, p.engine().makeConstraint(ct));
}

// The 0/1 variable of the engine constraint.
void linEqAsymDistance(LinP& p, LinC& c, const LinO& o) {
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  linConstantNodes(p, o, 0x7u);
  // Stored as an integer expression and not as a constraint node, so a call that uses this one
  // finds a term over the constraint's 0/1 variable.
  p.store(o, p.engine().makeIntExp(ct->getBooleanVar()));
}

// ---- comparisons ------------------------------------------------------------------------------

enum class LinCompare { Eq, Le, Lt };

// Swap lets three makers serve both directions: x >= 3 is built as 3 <= x, with a the node of x
// and b that of 3 before the exchange. In the table Less2 and Greater2 use Le, while Less1 and
// Greater1 use Lt. Replacing a strict comparison by Le can only loosen it, as every pair with x <
// y also satisfies x <= y.
template <LinCompare Kind, bool Swap>
void linComparison(LinP& p, LinC& c, const LinO& o) {
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  // An operand without a node is replaced by an unbound one, so the comparison is still mirrored
  // when a side could not be.
  LinTerm* a = p.nodeOrUnbound(arg(o, 0));
  LinTerm* b = p.nodeOrUnbound(arg(o, 1));
  if (Swap) std::swap(a, b);
  LinEngine& l = p.engine();
  switch (Kind) {
    case LinCompare::Eq:
      p.store(o, l.makeEq(ct, a, b));
      break;
    case LinCompare::Le:
      p.store(o, l.makeLe(ct, a, b));
      break;
    case LinCompare::Lt:
      p.store(o, l.makeLt(ct, a, b));
      break;
  }
}

void linRange(LinP& p, LinC& c, const LinO& o) {
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  LinTerm* x = p.nodeOrUnbound(arg(o, 0));
  // The two bounds are float parameters of the call, numbered apart from its operands: parameter 0
  // goes before the term and parameter 1 after it, and the term is operand 0.
  p.store(o, p.engine().makeRange(ct, ZovLaAccess::floatParameter(o, 0), x, ZovLaAccess::floatParameter(o, 1)));
}

// ---- arithmetic with constants -----------------------------------------------------------------

// The two operands as the call-level makers take them; when both are constants the second one
// also gets its node, since the maker then reads it.
void linOperands(LinP& p, const LinO& o, LinEngine::Argument& x, LinEngine::Argument& y) {
  x = p.argument(arg(o, 0));
  y = p.argument(arg(o, 1));
  // For x + 3 the first argument carries the node of x and the second the value 3, with whatever
  // node 3 already has. For 2 + 3 neither side is a variable term, so a constant node for 3 is
  // requested as well. Without this line y.node could be null, because argument only looks up the
  // node of a constant.
  if (x.constant && y.constant) y.node = p.node(arg(o, 1));
}

enum class LinBinary { IntPlus, FloatPlus, IntMinus, FloatMinus, Times, IntDiv, FloatDiv, Power, Max, Min };

// The sum, difference and integer division makers also take the engine expression of the call,
// which is why integer and float sums are separate kinds. The handler picks the accessor that
// matches the type, getIntExpr or getFloatExpr, so a table row must pair its record with the kind
// of the same type.
template <LinBinary Kind>
void linBinary(LinP& p, LinC& c, const LinO& o) {
  LinEngine::Argument x;
  LinEngine::Argument y;
  LinEngine& l = p.engine();
  switch (Kind) {
    case LinBinary::IntPlus: {
      ZovKSRIntExpI* e = c.getIntExpr(&o);
      linOperands(p, o, x, y);
      p.store(o, l.linearizeIntPlus(x, y, e));
      break;
    }
    case LinBinary::FloatPlus: {
      ZovKSRFloatExpI* e = c.getFloatExpr(&o);
      linOperands(p, o, x, y);
      p.store(o, l.linearizeFloatPlus(x, y, e));
      break;
    }
    case LinBinary::IntMinus: {
      ZovKSRIntExpI* e = c.getIntExpr(&o);
      linOperands(p, o, x, y);
      p.store(o, l.linearizeIntMinus(x, y, e));
      break;
    }
    case LinBinary::FloatMinus: {
      ZovKSRFloatExpI* e = c.getFloatExpr(&o);
      linOperands(p, o, x, y);
      p.store(o, l.linearizeFloatMinus(x, y, e));
      break;
    }
    case LinBinary::IntDiv: {
      ZovKSRIntExpI* e = c.getIntExpr(&o);
      linOperands(p, o, x, y);
      p.store(o, l.linearizeIntDivision(x, y, e));
      break;
    }
    // From here on the makers work from the two arguments alone and need no engine expression.
    // That is why one kind can serve an integer and a float record, as Times does for Times1 and
    // Times2, or Max for max1 and max3.
    case LinBinary::Times:
      linOperands(p, o, x, y);
      p.store(o, l.linearizeTimes(x, y));
      break;
    case LinBinary::FloatDiv:
      linOperands(p, o, x, y);
      p.store(o, l.linearizeDivision(x, y));
      break;
    case LinBinary::Power:
      linOperands(p, o, x, y);
      p.store(o, l.linearizePower(x, y));
      break;
    case LinBinary::Max:
      linOperands(p, o, x, y);
      p.store(o, l.linearizeMax(x, y));
      break;
    case LinBinary::Min:
      linOperands(p, o, x, y);
      p.store(o, l.linearizeMin(x, y));
      break;
  }
}

// ---- unary functions ----------------------------------------------------------------------------

enum class LinUnary { IntOpp, NumOpp, Abs, Square, Exp, Log };

template <LinUnary Kind>
void linUnary(LinP& p, LinC& c, const LinO& o) {
  LinEngine& l = p.engine();
  switch (Kind) {
    case LinUnary::IntOpp: {
      ZovKSRIntExpI* e = c.getIntExpr(&o);
      // The two negations take the engine expression and accept an unbound node in place of a
      // missing operand node. They are split by type for the same reason as the sums.
      p.store(o, l.makeIntOpp(0, p.nodeOrUnbound(arg(o, 0)), e));
      break;
    }
    case LinUnary::NumOpp: {
      ZovKSRFloatExpI* e = c.getFloatExpr(&o);
      p.store(o, l.makeNumOpp(0, p.nodeOrUnbound(arg(o, 0)), e));
      break;
    }
    case LinUnary::Abs:
      // This kind and the three after it pass on what node returns, with no unbound node put in
      // for an operand that has none.
      p.store(o, l.makeAbs(p.node(arg(o, 0))));
      break;
    case LinUnary::Square:
      p.store(o, l.makeSquare(p.node(arg(o, 0))));
      break;
    case LinUnary::Exp:
      p.store(o, l.makeExp(p.node(arg(o, 0))));
      break;
    case LinUnary::Log:
      p.store(o, l.makeLog(p.node(arg(o, 0))));
      break;
  }
}

// ---- aggregates ---------------------------------------------------------------------------------

template <bool Integral>
void linSum(LinP& p, LinC& c, const LinO& o) {
  std::int64_t n = 0;
  if (Integral) {
    ZovKSRIntExpI* e = c.getIntExpr(&o);
    // The count is an output of terms, so the call has its own statement before the maker. Written
    // inside the maker's argument list, the count could be read before terms had set it, since the
    // order in which arguments are evaluated is not fixed. The other array handlers follow the
    // same order.
    LinTerm** xs = p.terms(arg(o, 0), n);
    p.store(o, p.engine().makeIntSum(xs, n, e, 0));
  } else {
    ZovKSRFloatExpI* e = c.getFloatExpr(&o);
    LinTerm** xs = p.terms(arg(o, 0), n);
    p.store(o, p.engine().makeNumSum(xs, n, e, 0));
  }
}

// Coefficients of operand 0, terms of operand 1; an opaque node when the coefficients have no array.
template <bool Integral>
void linLinTerm(LinP& p, LinC& c, const LinO& o) {
  std::int64_t n = 0;
  // Integer coefficients are found here too, because linIntArray stores its values in the same
  // table of float arrays.
  ZovsLinearizerI::FloatArrayI* ks = p.floatArray(arg(o, 0));
  if (Integral) {
    ZovKSRIntExpI* e = c.getIntExpr(&o);
    LinTerm** xs = p.terms(arg(o, 1), n);
    // The maker is told to read n coefficients, so a shorter array must not reach it. With 3 terms
    // and 2 coefficients the call becomes an opaque node; with 3 terms and 4 coefficients the
    // first 3 are used and the last is ignored.
    if (!ks || ks->count < n) {
      p.store(o, p.engine().makeIntExp(e));
      return;
    }
    p.store(o, p.engine().makeIntLinTerm(xs, ks->values, n, e, 0));
  } else {
    ZovKSRFloatExpI* e = c.getFloatExpr(&o);
    LinTerm** xs = p.terms(arg(o, 1), n);
    if (!ks || ks->count < n) {
      p.store(o, p.engine().makeFloatExp(e));
      return;
    }
    p.store(o, p.engine().makeNumLinTerm(xs, ks->values, n, e, 0));
  }
}

template <bool Integral>
void linScalProd(LinP& p, LinC& c, const LinO& o) {
  std::int64_t n = 0;
  std::int64_t m = 0;
  if (Integral) {
    ZovKSRIntExpI* e = c.getIntExpr(&o);
    LinTerm** xs = p.terms(arg(o, 0), n);
    LinTerm** ys = p.terms(arg(o, 1), m);
    // The shorter array sets the length: 5 terms against 3 give a product over the first 3 pairs.
    // An operand without a stored array counts 0, so the product is then built over no pairs.
    p.store(o, p.engine().makeIntDotProduct(xs, ys, n < m ? n : m, e));
  } else {
    ZovKSRFloatExpI* e = c.getFloatExpr(&o);
    LinTerm** xs = p.terms(arg(o, 0), n);
    LinTerm** ys = p.terms(arg(o, 1), m);
    p.store(o, p.engine().makeNumDotProduct(xs, ys, n < m ? n : m, e));
  }
}

enum class LinArray { IntMax, IntMin, NumMax, NumMin };

template <LinArray Kind>
void linArrayExtremum(LinP& p, LinC& c, const LinO& o) {
  std::int64_t n = 0;
  LinEngine& l = p.engine();
  // The integer and float variants differ in the accessor for the engine expression and in the
  // maker; within each type, Kind then selects maximum or minimum. An operand without a stored
  // array leaves n at 0.
  if (Kind == LinArray::IntMax || Kind == LinArray::IntMin) {
    ZovKSRIntExpI* e = c.getIntExpr(&o);
    LinTerm** xs = p.terms(arg(o, 0), n);
    p.store(o, Kind == LinArray::IntMax ? l.makeIntMaxArray(xs, n, e) : l.makeIntMinArray(xs, n, e));
  } else {
    ZovKSRFloatExpI* e = c.getFloatExpr(&o);
    LinTerm** xs = p.terms(arg(o, 0), n);
    p.store(o, Kind == LinArray::NumMax ? l.makeNumMaxArray(xs, n, e) : l.makeNumMinArray(xs, n, e));
  }
}

// ---- intervals ------------------------------------------------------------------------------------

void linIntervalVar(LinP& p, LinC& c, const LinO& o) {
  // The interval's node is stored under the interval's own index. Interval arrays read it back
  // through anyNode, which does not require a term.
  p.store(o, ZovsMakeIntervalVar(p.engine().getManager(), linInterval(c, &o)));
}

// Kind 0 start, 1 end, 2 length, 3 size.
template <int Kind>
void linIntervalExp(LinP& p, LinC& c, const LinO& o) {
  ZovKSRIntExpI* e = c.getIntExpr(&o);
  // The node returned here is not used. The maker takes the engine interval itself, obtained
  // through the converter, together with the value the expression has when the interval is absent.
  p.node(arg(o, 0));
  p.store(o, p.engine().makeIntervalExp(Kind, linInterval(c, arg(o, 0)), e,
                                        static_cast<const ZovLaIntervalExpr&>(o).getAbsentValue()));
}

template <int Kind>
void linIntervalEval(LinP& p, LinC& c, const LinO& o) {
  ZovKSRFloatExpI* e = c.getFloatExpr(&o);
  linConstantNodes(p, o, 0x3u);
  // The structured node needs the concrete engine class. If the conversion produced some other
  // float expression, the cast gives null and the call is mirrored as an opaque expression.
  auto* eval = dynamic_cast<ZovsIntervalFloatEvalRootExpI*>(e);
  p.store(o, eval ? p.engine().makeIntervalEval(Kind, eval) : p.engine().makeFloatExp(e));
}

template <unsigned Mask>
void linOverlapLength(LinP& p, LinC& c, const LinO& o) {
  ZovKSRIntExpI* e = c.getIntExpr(&o);
  linConstantNodes(p, o, Mask);
  // The same fallback as for the evaluations: an engine expression that is not an overlap length
  // still gets a node, but an opaque one.
  auto* overlap = dynamic_cast<ZovsOverlapLengthExpI*>(e);
  p.store(o, overlap ? p.engine().makeOverlapLength(overlap) : p.engine().makeIntExp(e));
}

void linPresence(LinP& p, LinC& c, const LinO& o) {
  ZovKSRConstraintI* ct = c.getConstraint(&o);
  p.node(arg(o, 0));
  p.store(o, p.engine().makeExecute(ct, linInterval(c, arg(o, 0))));
}

// The intervals' nodes of operand 1 and the values of operand 2.
template <bool Integral>
void linAlternativeExpr(LinP& p, LinC& c, const LinO& o) {
  ZovsLinearizerI::NodeArrayI* intervals = p.nodeArray(arg(o, 1));
  ZovsLinearizerI::FloatArrayI* values = p.floatArray(arg(o, 2));
  // Intervals and values are paired by position, so the shorter array decides: 4 intervals with 3
  // values give 3 pairs. If either array is missing, n is 0 and the makers below are replaced by
  // an opaque node. An array that is present but empty still goes to the alternative maker, with n
  // equal to 0.
  const std::int64_t n =
      intervals && values ? (intervals->count < values->count ? intervals->count : values->count) : 0;
  ZovsLinearizerI::NodeI** xs = intervals ? intervals->elements : nullptr;
  const double* vs = values ? values->values : nullptr;
  if (Integral) {
    ZovKSRIntExpI* e = c.getIntExpr(&o);
    p.node(arg(o, 0));
    p.store(o, intervals && values ? p.engine().makeIntAlternative(xs, vs, n, e) : p.engine().makeIntExp(e));
  } else {
    ZovKSRFloatExpI* e = c.getFloatExpr(&o);
    p.node(arg(o, 0));
    p.store(o, intervals && values ? p.engine().makeNumAlternative(xs, vs, n, e) : p.engine().makeFloatExp(e));
  }
}

// A delay that is not a constant is marked for the relaxation; the call has no node.
void linPrecedence(LinP& p, LinC&, const LinO& o) {
  // A precedence with two operands has no delay and one with a constant delay needs no mark, so
  // both leave without touching the engine.
  if (o.getArgumentCount() < 3 || isConstant(arg(o, 2))) return;
  // The argument is a local variable whose address is passed on, so the pointer is valid only
  // during the call below.
  LinEngine::Argument delay = p.argument(arg(o, 2));
  p.engine().markEndBeforeEndDelay(&delay);
}

// ---- objectives ----------------------------------------------------------------------------------

// Sense 1 minimises.
template <int Sense>
void linObjective(LinP& p, LinC&, const LinO& o) {
  // The table passes 1 for minimize1 and 0 for maximize1. An expression without a node still sets
  // the objective, over an unbound term.
  p.engine().setObjective(Sense, p.nodeOrUnbound(arg(o, 0)));
}

// The first criterion of the array is the objective; odd codes minimise.
template <int Code>
void linLexObjective(LinP& p, LinC&, const LinO& o) {
  ZovsLinearizerI::NodeArrayI* criteria = p.nodeArray(arg(o, 0));
  // Without a stored array, or with an empty one, the objective keeps the state it had before this
  // call.
  if (!criteria || criteria->count == 0) return;
  ZovsLinearizerI::NodeI* first = criteria->elements[0];
  // The objective must be a term, so a first criterion that is null or another sort of node is
  // replaced by an unbound term. Later criteria are not read here.
  LinTerm* node = first && first->isTerm() ? static_cast<LinTerm*>(first) : p.engine().makeUnbound();
  p.engine().setObjectiveFromCall(Code, node);
}

// ---- arrays and constants ---------------------------------------------------------------------------

template <bool Intervals>
void linNodeArray(LinP& p, LinC&, const LinO& o) {
  const std::int64_t n = o.getArgumentCount();
  std::vector<ZovsLinearizerI::NodeI*> elements(static_cast<std::size_t>(n));
  // An operand without a node leaves a null in its place instead of being left out, so that
  // element i still belongs to operand i. Coefficients and values are matched with it by that
  // position. Interval arrays go through anyNode because their elements need not be terms; terms
  // replaces the nulls later, when an array of terms is read.
  for (std::int64_t i = 0; i < n; ++i)
    elements[static_cast<std::size_t>(i)] = Intervals ? p.anyNode(arg(o, i)) : p.node(arg(o, i));
  p.storeNodeArray(o, p.engine().makeNodeArray(elements.data(), n));
}

void linFloatArray(LinP& p, LinC&, const LinO& o) {
  ZovLaAccess::Values<double> v = ZovLaAccess::floatArrayValues(o);
  // A count below zero is passed on as 0, so the call then stores an empty array and not a missing
  // one. linLinTerm treats the two differently: a missing array makes its node opaque, while an
  // empty one does so only if there are terms to weight.
  p.storeFloatArray(o, p.engine().makeFloatArray(v.values, v.count > 0 ? v.count : 0));
}

void linIntArray(LinP& p, LinC&, const LinO& o) {
  ZovLaAccess::Values<std::int64_t> v = ZovLaAccess::intArrayValues(o);
  // Integers go into the float array table, which gives the handlers one source for coefficients
  // and values whatever the declared type of the array.
  p.storeFloatArray(o, p.engine().makeFloatArrayFromInts(v.values, v.count > 0 ? v.count : 0));
}

template <int Value>
void linTruth(LinP& p, LinC&, const LinO& o) {
  p.store(o, p.engine().makeConst(Value));
}

struct LinEntry {
  std::int32_t position;
  ZovLaCallLinearization linearize;
};

// The digits in a name are the operand positions and the value has the matching bits: LinOp02 is
// 0x5, that is bits 0 and 2. LinNone requests no operand nodes at all.
constexpr unsigned LinOp0 = 0x1u, LinOp01 = 0x3u, LinOp012 = 0x7u, LinOp1 = 0x2u, LinOp02 = 0x5u, LinOp12 = 0x6u,
                   LinNone = 0u;

// Pairs a catalog position with its handler; the template arguments carry what differs between
// records, such as the operand mask, the direction of a comparison or the interval kind. The order
// of the rows does not matter as long as a position appears once, since a later row would replace
// an earlier one. A record that is not listed has a null handler in the lookup table.
constexpr LinEntry LinEntries[] = {
    // opaque constraints
    {ZovLaCatalogPos_And1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos_Or1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos_IfThen1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos_Diff1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos_equalOrEscape1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos__maxDistance1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos__minDistance1, &linOpaqueConstraint<LinOp01>},
    {ZovLaCatalogPos_Not1, &linOpaqueConstraint<LinOp0>},
    {ZovLaCatalogPos_allowedAssignments1, &linOpaqueConstraint<LinOp0>},
    {ZovLaCatalogPos_forbiddenAssignments1, &linOpaqueConstraint<LinOp0>},
    {ZovLaCatalogPos_member1, &linOpaqueConstraint<LinOp0>},
    {ZovLaCatalogPos_notMember1, &linOpaqueConstraint<LinOp0>},
    {ZovLaCatalogPos_allowedAssignments2, &linOpaqueConstraint<LinOp1>},
    {ZovLaCatalogPos_forbiddenAssignments2, &linOpaqueConstraint<LinOp1>},
    {ZovLaCatalogPos__tableElement1, &linOpaqueConstraint<LinOp02>},
    {ZovLaCatalogPos_spread1, &linOpaqueConstraint<LinOp12>},
    {ZovLaCatalogPos_pack1, &linPack},
    {ZovLaCatalogPos_inverse1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_alldiff1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_allMinDistance1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_abstraction1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_boolAbstraction1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_distribute1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_distribute2, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_lexicographic1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_sequence1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos__subCircuit1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_strong1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_exoticObject1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos_customConstraint1, &linOpaqueConstraint<LinNone>},
    {ZovLaCatalogPos__eqAsymDistance1, &linEqAsymDistance},
    // comparisons
    {ZovLaCatalogPos_Equal1, &linComparison<LinCompare::Eq, true>},
    {ZovLaCatalogPos_Equal2, &linComparison<LinCompare::Eq, true>},
    {ZovLaCatalogPos_LessOrEqual1, &linComparison<LinCompare::Le, false>},
    {ZovLaCatalogPos_LessOrEqual2, &linComparison<LinCompare::Le, false>},
    {ZovLaCatalogPos_Less2, &linComparison<LinCompare::Le, false>},
    {ZovLaCatalogPos_GreaterOrEqual1, &linComparison<LinCompare::Le, true>},
    {ZovLaCatalogPos_GreaterOrEqual2, &linComparison<LinCompare::Le, true>},
    {ZovLaCatalogPos_Greater2, &linComparison<LinCompare::Le, true>},
    {ZovLaCatalogPos_Less1, &linComparison<LinCompare::Lt, false>},
    {ZovLaCatalogPos_Greater1, &linComparison<LinCompare::Lt, true>},
    {ZovLaCatalogPos_range1, &linRange},
    {ZovLaCatalogPos_range2, &linRange},
    // arithmetic
    {ZovLaCatalogPos_Plus1, &linBinary<LinBinary::IntPlus>},
    {ZovLaCatalogPos_Plus2, &linBinary<LinBinary::FloatPlus>},
    {ZovLaCatalogPos_Minus1, &linBinary<LinBinary::IntMinus>},
    {ZovLaCatalogPos_Minus2, &linBinary<LinBinary::FloatMinus>},
    {ZovLaCatalogPos_Times1, &linBinary<LinBinary::Times>},
    {ZovLaCatalogPos_Times2, &linBinary<LinBinary::Times>},
    {ZovLaCatalogPos_IntDiv1, &linBinary<LinBinary::IntDiv>},
    {ZovLaCatalogPos_FloatDiv1, &linBinary<LinBinary::FloatDiv>},
    {ZovLaCatalogPos_Power1, &linBinary<LinBinary::Power>},
    {ZovLaCatalogPos_max1, &linBinary<LinBinary::Max>},
    {ZovLaCatalogPos_max3, &linBinary<LinBinary::Max>},
    {ZovLaCatalogPos_min1, &linBinary<LinBinary::Min>},
    {ZovLaCatalogPos_min3, &linBinary<LinBinary::Min>},
    {ZovLaCatalogPos_UnaryMinus1, &linUnary<LinUnary::IntOpp>},
    {ZovLaCatalogPos_UnaryMinus2, &linUnary<LinUnary::NumOpp>},
    {ZovLaCatalogPos_abs1, &linUnary<LinUnary::Abs>},
    {ZovLaCatalogPos_abs2, &linUnary<LinUnary::Abs>},
    {ZovLaCatalogPos_square1, &linUnary<LinUnary::Square>},
    {ZovLaCatalogPos_square2, &linUnary<LinUnary::Square>},
    {ZovLaCatalogPos_exponent1, &linUnary<LinUnary::Exp>},
    {ZovLaCatalogPos_log1, &linUnary<LinUnary::Log>},
    // aggregates
    {ZovLaCatalogPos_sum1, &linSum<true>},
    {ZovLaCatalogPos_sum2, &linSum<false>},
    {ZovLaCatalogPos_scalProd1, &linLinTerm<true>},
    {ZovLaCatalogPos_scalProd4, &linLinTerm<false>},
    {ZovLaCatalogPos_scalProd3, &linScalProd<true>},
    {ZovLaCatalogPos_scalProd6, &linScalProd<false>},
    {ZovLaCatalogPos_max2, &linArrayExtremum<LinArray::IntMax>},
    {ZovLaCatalogPos_min2, &linArrayExtremum<LinArray::IntMin>},
    {ZovLaCatalogPos_max4, &linArrayExtremum<LinArray::NumMax>},
    {ZovLaCatalogPos_min4, &linArrayExtremum<LinArray::NumMin>},
    // opaque expressions
    {ZovLaCatalogPos_element1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos_element2, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__ceil1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__floor1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__round1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__trunc1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__floatToInt1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__sgn1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__startModulo1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__endModulo1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__lengthModulo1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__sizeModulo1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__max1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos__min1, &linOpaqueInt<LinOp0>},
    {ZovLaCatalogPos_Mod1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos__distance1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos__asymDistance1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_startOfNext1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_endOfNext1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_sizeOfNext1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_lengthOfNext1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_startOfPrev1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_endOfPrev1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_sizeOfPrev1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_lengthOfPrev1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_typeOfNext1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_typeOfPrev1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_heightAtStart1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos_heightAtEnd1, &linOpaqueInt<LinOp01>},
    {ZovLaCatalogPos__conditional1, &linOpaqueInt<LinOp012>},
    {ZovLaCatalogPos_count1, &linOpaqueInt<LinNone>},
    {ZovLaCatalogPos_countDifferent1, &linOpaqueInt<LinNone>},
    {ZovLaCatalogPos_intVar1, &linOpaqueInt<LinNone>},
    {ZovLaCatalogPos__intVar1, &linOpaqueInt<LinNone>},
    {ZovLaCatalogPos__distToInt1, &linOpaqueFloat<LinOp0>},
    {ZovLaCatalogPos__fract1, &linOpaqueFloat<LinOp0>},
    {ZovLaCatalogPos_element3, &linOpaqueFloat<LinOp0>},
    {ZovLaCatalogPos_slopePiecewiseLinear1, &linOpaqueFloat<LinOp0>},
    {ZovLaCatalogPos_coordinatePiecewiseLinear1, &linOpaqueFloat<LinOp0>},
    {ZovLaCatalogPos__conditional2, &linOpaqueFloat<LinOp012>},
    {ZovLaCatalogPos__piecewiseLinear1, &linOpaqueFloat<LinOp01>},
    {ZovLaCatalogPos_floatVar1, &linOpaqueFloat<LinNone>},
    {ZovLaCatalogPos__floatVar1, &linOpaqueFloat<LinNone>},
    {ZovLaCatalogPos_standardDeviation1, &linOpaqueFloat<LinNone>},
    // intervals
    {ZovLaCatalogPos_startOf1, &linIntervalExp<0>},
    {ZovLaCatalogPos_endOf1, &linIntervalExp<1>},
    {ZovLaCatalogPos_lengthOf1, &linIntervalExp<2>},
    {ZovLaCatalogPos_sizeOf1, &linIntervalExp<3>},
    {ZovLaCatalogPos_startEval1, &linIntervalEval<0>},
    {ZovLaCatalogPos_endEval1, &linIntervalEval<1>},
    {ZovLaCatalogPos_lengthEval1, &linIntervalEval<2>},
    {ZovLaCatalogPos_sizeEval1, &linIntervalEval<3>},
    {ZovLaCatalogPos_overlapLength1, &linOverlapLength<LinOp01>},
    {ZovLaCatalogPos_overlapLength2, &linOverlapLength<LinOp0>},
    {ZovLaCatalogPos_presenceOf1, &linPresence},
    {ZovLaCatalogPos__alternativeExpr1, &linAlternativeExpr<true>},
    {ZovLaCatalogPos__alternativeExpr2, &linAlternativeExpr<false>},
    {ZovLaCatalogPos_intervalVar1, &linIntervalVar},
    // arrays and constants
    {ZovLaCatalogPos_intExprArray1, &linNodeArray<false>},
    {ZovLaCatalogPos_floatExprArray1, &linNodeArray<false>},
    {ZovLaCatalogPos_intervalVarArray1, &linNodeArray<true>},
    {ZovLaCatalogPos_floatArray1, &linFloatArray},
    {ZovLaCatalogPos_intArray1, &linIntArray},
    {ZovLaCatalogPos_true1, &linTruth<1>},
    {ZovLaCatalogPos_false1, &linTruth<0>},
    // precedences
    {ZovLaCatalogPos_startBeforeStart1, &linPrecedence},
    {ZovLaCatalogPos_startBeforeEnd1, &linPrecedence},
    {ZovLaCatalogPos_endBeforeStart1, &linPrecedence},
    {ZovLaCatalogPos_endBeforeEnd1, &linPrecedence},
    {ZovLaCatalogPos_startAtStart1, &linPrecedence},
    {ZovLaCatalogPos_startAtEnd1, &linPrecedence},
    {ZovLaCatalogPos_endAtStart1, &linPrecedence},
    {ZovLaCatalogPos_endAtEnd1, &linPrecedence},
    // objectives
    {ZovLaCatalogPos_minimize1, &linObjective<1>},
    {ZovLaCatalogPos_maximize1, &linObjective<0>},
    {ZovLaCatalogPos_minimize2, &linLexObjective<1>},
    {ZovLaCatalogPos__minimize1, &linLexObjective<1>},
    {ZovLaCatalogPos_maximize2, &linLexObjective<0>},
    {ZovLaCatalogPos__maximize1, &linLexObjective<0>},
    {ZovLaCatalogPos_minimizeStaticLex1, &linLexObjective<3>},
    {ZovLaCatalogPos_maximizeStaticLex1, &linLexObjective<2>},
    {ZovLaCatalogPos__minimizeDynamicLex1, &linLexObjective<5>},
    {ZovLaCatalogPos__maximizeDynamicLex1, &linLexObjective<4>},
};

// Spreads the rows over an array indexed by position, so that a lookup costs one access instead of
// a search. Positions without a row keep their null.
struct LinTable {
  ZovLaCallLinearization byPosition[ZovLaCatalogSize] = {};
  LinTable() {
    for (const LinEntry& e : LinEntries) byPosition[e.position] = e.linearize;
  }
};

}  // namespace

ZovLaCallLinearization ZovLaGetCallLinearization(std::int64_t position) {
  // Built on the first call and constant from then on. Null is returned both for a position
  // outside the catalog and for a record without a row, so callers cannot tell the two apart.
  static const LinTable table;
  if (position < 0 || position >= ZovLaCatalogSize) return nullptr;
  return table.byPosition[position];
}

// ---- the pass ------------------------------------------------------------------------------------

ZovLaLinearizer::ZovLaLinearizer(ZovsLinearizerI& engine, std::int64_t objectCount)
    : engine_(engine),
      nodeArrays_(static_cast<std::size_t>(objectCount > 0 ? objectCount : 0), nullptr),
      floatArrays_(static_cast<std::size_t>(objectCount > 0 ? objectCount : 0), nullptr) {}

ZovLaLinearizer::Term* ZovLaLinearizer::node(const ZovLaObject* operand) {
  if (!operand) return nullptr;
  // A constant gets its node on demand from its index and value, so it needs no handler of its
  // own. Any other operand must have been visited before: the lookup gives what its handler
  // stored, or null if it stored none.
  if (isConstant(operand)) return engine_.getConstantNode(operand->getIndex(), ZovLaConversion::constantValue(operand));
  return engine_.getNode(operand->getIndex());
}

ZovLaLinearizer::Term* ZovLaLinearizer::nodeOrUnbound(const ZovLaObject* operand) {
  Term* n = node(operand);
  // Used where a maker needs a term for each operand. A null operand also ends here, because node
  // returns null for it.
  return n ? n : engine_.makeUnbound();
}

ZovsLinearizerI::NodeI* ZovLaLinearizer::anyNode(const ZovLaObject* operand) {
  if (!operand) return nullptr;
  if (isConstant(operand)) return node(operand);
  const std::int64_t i = operand->getIndex();
  // Reads the engine's index table directly, so that nodes which are not terms can be returned as
  // well. A missing table and an index outside it both give null.
  if (!engine_.nodeOfIndex || i < 0 || i >= engine_.indexCount) return nullptr;
  return engine_.nodeOfIndex[i];
}

// Keeps a constant as a plain value so that the makers can treat x + 3 differently from x + y.
ZovsLinearizerI::Argument ZovLaLinearizer::argument(const ZovLaObject* operand) {
  ZovsLinearizerI::Argument a;
  if (operand && isConstant(operand)) {
    a.constant = true;
    a.value = ZovLaConversion::constantValue(operand);
    // A lookup and not a request: a constant used as an argument gets no node for that reason
    // alone, and this field may stay null. linOperands fills it in the one case where it is
    // needed.
    a.node = engine_.getNode(operand->getIndex());
  } else {
    a.node = nodeOrUnbound(operand);
  }
  return a;
}

// Nodes are filed under the index of the call in the model, the same key node uses for an operand.
// This is how a handler's result reaches the calls that use it.
void ZovLaLinearizer::store(const ZovLaObject& call, ZovsLinearizerI::NodeI* node) {
  engine_.setNode(call.getIndex(), node);
}

void ZovLaLinearizer::storeNodeArray(const ZovLaObject& call, ZovsLinearizerI::NodeArrayI* array) {
  // The conversion to an unsigned type lets one comparison cover both ends: an index of -1 becomes
  // a very large number and fails the test, so nothing is written. The other three array accessors
  // rely on the same effect.
  const auto i = static_cast<std::size_t>(call.getIndex());
  if (i < nodeArrays_.size()) nodeArrays_[i] = array;
}

void ZovLaLinearizer::storeFloatArray(const ZovLaObject& call, ZovsLinearizerI::FloatArrayI* array) {
  const auto i = static_cast<std::size_t>(call.getIndex());
  if (i < floatArrays_.size()) floatArrays_[i] = array;
}

// Null means that no handler stored a node array for this operand, for instance because the object
// is not an array or was not converted. The handlers above test for it or go through terms, which
// turns it into a count of 0.
ZovsLinearizerI::NodeArrayI* ZovLaLinearizer::nodeArray(const ZovLaObject* operand) const {
  if (!operand) return nullptr;
  const auto i = static_cast<std::size_t>(operand->getIndex());
  return i < nodeArrays_.size() ? nodeArrays_[i] : nullptr;
}

ZovsLinearizerI::FloatArrayI* ZovLaLinearizer::floatArray(const ZovLaObject* operand) const {
  if (!operand) return nullptr;
  const auto i = static_cast<std::size_t>(operand->getIndex());
  return i < floatArrays_.size() ? floatArrays_[i] : nullptr;
}

ZovLaLinearizer::Term** ZovLaLinearizer::terms(const ZovLaObject* operand, std::int64_t& count) {
  // Set before anything can return, so a missing array gives a null pointer together with a count
  // of 0 and the callers need no separate test.
  count = 0;
  ZovsLinearizerI::NodeArrayI* array = nodeArray(operand);
  if (!array) return nullptr;
  count = array->count;
  ZovManagerI* m = engine_.getManager();
  // An empty array still requests room for one pointer, so the allocation size is never 0. The
  // memory comes from the manager, and nothing in this pass gives it back.
  auto** xs = static_cast<Term**>(m->alloc(static_cast<std::uint64_t>(count > 0 ? count : 1) * sizeof(Term*)));
  for (std::int64_t i = 0; i < count; ++i) {
    ZovsLinearizerI::NodeI* n = array->elements[i];
    // Replacing an element that is missing or is not a term keeps the length and the positions, so
    // coefficient i still multiplies term i. With elements x, null, z the result is x, an unbound
    // term, z.
    xs[i] = n && n->isTerm() ? static_cast<Term*>(n) : engine_.makeUnbound();
  }
  return xs;
}

bool ZovLaHasSchedulingContent(const ZovLaCPConverter& converter) {
  const ZovsSchedulerI* s = converter.getScheduler();
  // A converter without a scheduler has no scheduling objects to count. Otherwise a single
  // interval, sequence, cumul function or state function is enough for a true result.
  if (!s) return false;
  return s->getNumberOfIntervals() > 0 || s->getRegistry(ZovsSchedulerI::Sequences).size() > 0 ||
         s->getRegistry(ZovsSchedulerI::CumulFunctions).size() > 0 ||
         s->getRegistry(ZovsSchedulerI::StateFunctions).size() > 0;
}

// Mirrors the converted model in three stages: the linearizer's earlier state is cleared, the
// objects are visited so that operands come before their users, and the model is closed. The order
// matters because a handler reads the nodes and arrays of its operands from the tables that
// earlier visits filled.
void ZovLaLinearizeModel(ZovLaCPConverter& converter, ZovsLinearizerI& linearizer, ZovLaModel& model) {
  // Bounds the object indices: the tables have n places and the loops ask for objects 0 to n - 1.
  // An index may have no object, hence the null tests.
  const std::int64_t n = ZovLaAccess::nextIndex(model);
  // A model converted again is mirrored afresh.
  linearizer.nodes = nullptr;
  linearizer.constraints = nullptr;
  linearizer.selected = nullptr;
  linearizer.objective = nullptr;
  // Minimisation is the state of a model without an objective; the objective handlers run later,
  // during the visits, and replace it.
  linearizer.minimize = 1;
  linearizer.objectiveMonotone = 0;
  // Must come before the visits, which store nodes by index, and after the resets, so that the new
  // model does not start from old lists.
  linearizer.beginModel(n);
  ZovLaLinearizer pass(linearizer, n);
  // Each object waits for as many visits as it has operand entries (its place in its operands'
  // user lists), so that it comes after all of them.
  std::vector<std::int64_t> waiting(static_cast<std::size_t>(n), 0);
  // Counts operands from the other side, through the user lists. For sum([x, y]) the array is a
  // user of x and of y and waits for 2, while the sum waits for 1. Users with an index outside the
  // model are left out here and in the visiting loop; the two tests must agree, or a count would
  // miss zero.
  for (std::int64_t i = 0; i < n; ++i)
    if (const ZovLaObject* o = ZovLaAccess::objectAt(model, i))
      for (std::int64_t k = 0; k < o->getUserCount(); ++k)
        if (const ZovLaObject* u = o->getUser(k))
          if (u->getIndex() >= 0 && u->getIndex() < n) ++waiting[static_cast<std::size_t>(u->getIndex())];
  std::vector<ZovLaObject*> ready;
  // The starting objects are those that wait for nothing, such as variables and constants.
  for (std::int64_t i = 0; i < n; ++i)
    if (ZovLaObject* o = ZovLaAccess::objectAt(model, i))
      if (waiting[static_cast<std::size_t>(i)] == 0) ready.push_back(o);
  // Takes the object added last. With x at index 0 and y at index 1, y is visited first and lowers
  // the array's count from 2 to 1, then x lowers it to 0 and the array follows, then the sum. Any
  // order would do in which an object enters the list when its count reaches 0.
  while (!ready.empty()) {
    ZovLaObject* o = ready.back();
    ready.pop_back();
    // An object that is neither added nor used, or that has no conversion, gets no node. Calls
    // that use it then see a missing node and, where their handler asks for it, an unbound one.
    if ((o->isAdded() || o->getUserCount() > 0) && converter.getConversion(o))
      if (const ZovLaCatalogRecord* record = o->findCatalogRecord()) record->linearize(pass, converter, *o);
    // Runs whether or not the object was linearised. If a skipped object did not release its
    // users, their counts would never reach 0 and everything above them would be left out.
    for (std::int64_t k = 0; k < o->getUserCount(); ++k) {
      ZovLaObject* u = o->getUser(k);
      if (!u || u->getIndex() < 0 || u->getIndex() >= n) continue;
      // An object that is an operand twice, as x in x + x, has two entries in the user list if
      // both uses are recorded; each lowers the count by 1, just as each raised it, so the user
      // enters the list once.
      if (--waiting[static_cast<std::size_t>(u->getIndex())] == 0) ready.push_back(u);
    }
  }
  // Closes what beginModel opened, once the loop has emptied the list and no handler will store a
  // further node.
  linearizer.endModel();
}
