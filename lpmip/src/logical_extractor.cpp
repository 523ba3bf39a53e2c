// The logical extractor: logical constraints and the auxiliary constraints of the binding.
#include "kiv/logical_extractor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "kiv/change.h"
#include "kiv/comparison.h"
#include "kiv/expr_parser.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/operators.h"
#include "kiv/piecewise_linear.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "lp_expr_hold.h"
#include "sorvo/sorvo.h"

// Translates logical constraints, general constraints, indicators and expression definitions into
// what the solver can store. The constructor enters one callback pair per type index, and each
// callback gets the extractor back as an untyped pointer. Logical constraints become generated
// ranges and leave their slot alone, while the others write the solver's handle to the slot, which
// the matching removal later uses to delete it. Indicators and definitions share the solver's one
// expression parser: parse, merge repeated columns, read the constant, then hand over the terms
// before anything else parses. Each removal gives back the row uses, columns or parsed expressions
// of its operands.
KIV_RTTI_DEFINE(KivLogicalExtractor, KivLPExtractor)

namespace {

// Bounds at or beyond this magnitude count as absent, so a comparison against it also covers IEEE
// infinity.
constexpr double logicalExtractorBig = KivSorvoI::Infinity;
// Passed as the open side of the ranges and variables generated here; being infinite, it always
// passes the tests against logicalExtractorBig.
constexpr double logicalExtractorInf = std::numeric_limits<double>::infinity();
const char* const logicalExtractorNanMessage = "Numeric entry is not a double precison number (NAN)";

// The cast is unchecked: it relies on registerCallbacks having registered this very object as the
// callbacks' context.
KivLogicalExtractor* logicalExtractorSelf(void* extractor) { return static_cast<KivLogicalExtractor*>(extractor); }

// A range lb <= expr <= ub on the expression's environment, made as a generated object of the
// extraction in progress.
void extractGeneratedRange(KivLogicalExtractor* e, KivNum lb, KivNumExprI* expr, KivNum ub, const char* name) {
  KivExprHold hold(expr);
  KivEnvI* env = e->getEnv();
  e->getManager()->extractGenerated(new (env) KivRangeI(env, lb, expr, ub, name));
}

// The row use of an operand given back (removed when none is left).
void releaseRowUse(KivLPExtractorManager* manager, KivExtractableI* operand) {
  // A missing operand or one with a negative id has no row entry to look up, so there is nothing
  // to give back.
  if (operand == nullptr || operand->getId() < 0) return;
  KivLPExtractorManager::Entry* entry = manager->getRowEntry(operand->getId());
  if (entry != nullptr && --entry->count() <= 0) manager->remove(operand);
}

// ---- logical constraints ------------------------------------------------------------------------------

// Sum of the members >= 1.
KivBool extractOr(void* extractor, KivExtractableI* object, int**) {
  auto* disjunction = static_cast<KivOrI*>(object);
  KivEnvI* env = logicalExtractorSelf(extractor)->getEnv();
  // Starting from a zero term gives the loop a sum to extend. Members a, b and c give 1 <= a + b +
  // c; an empty disjunction leaves 1 <= 0, which no solution satisfies.
  KivNumExprArg sum(new (env) KivNumLinTermI(env, 0.0));
  for (const KivExtractableList::Node* node = disjunction->getMembers().getFirst(); node != nullptr; node = node->next)
    sum = sum + KivNumExprArg(static_cast<KivNumExprI*>(node->member));
  extractGeneratedRange(logicalExtractorSelf(extractor), 1.0, sum.getImpl(), logicalExtractorInf,
                        disjunction->getName());
  return 1;
}

// Gives back one use per list node, so a member listed twice gives back two. The generated range
// itself is not touched here.
KivBool removeOr(void* extractor, KivExtractableI* object, int*) {
  auto* disjunction = static_cast<KivOrI*>(object);
  for (const KivExtractableList::Node* node = disjunction->getMembers().getFirst(); node != nullptr; node = node->next)
    releaseRowUse(logicalExtractorSelf(extractor)->getManager(), node->member);
  return 1;
}

// if - then <= 0.
KivBool extractIfThen(void* extractor, KivExtractableI* object, int**) {
  auto* implication = static_cast<KivIfThenI*>(object);
  // Over 0-1 operands only left = 1 with right = 0 breaks the row, since 1 - 0 > 0; the other
  // three combinations give 0 or -1.
  KivNumExprArg difference = KivNumExprArg(implication->getLeft()) - KivNumExprArg(implication->getRight());
  extractGeneratedRange(logicalExtractorSelf(extractor), -logicalExtractorInf, difference.getImpl(), 0.0,
                        implication->getName());
  return 1;
}

KivBool removeIfThen(void* extractor, KivExtractableI* object, int*) {
  auto* implication = static_cast<KivIfThenI*>(object);
  releaseRowUse(logicalExtractorSelf(extractor)->getManager(), implication->getLeft());
  releaseRowUse(logicalExtractorSelf(extractor)->getManager(), implication->getRight());
  return 1;
}

// operand == 0.
KivBool extractNot(void* extractor, KivExtractableI* object, int**) {
  auto* negation = static_cast<KivNotI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  // The negated constraint is used as a 0-1 expression, so pinning it to the range 0..0 states
  // that it does not hold.
  const char* name = e->getManager()->makeName(negation->getName(), ".not");
  extractGeneratedRange(e, 0.0, negation->getNegated(), 0.0, name);
  return 1;
}

KivBool removeNot(void* extractor, KivExtractableI* object, int*) {
  releaseRowUse(logicalExtractorSelf(extractor)->getManager(), static_cast<KivNotI*>(object)->getNegated());
  return 1;
}

// not (left == right); the equality lives as long as the extraction through a KivNoExtractI.
KivBool extractDiff(void* extractor, KivExtractableI* object, int**) {
  auto* difference = static_cast<KivDiffI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivEnvI* env = e->getEnv();
  // The disequality is rewritten as left - right, so that the equality to be negated is a range
  // with both bounds at 0.
  KivNumExprArg gap = KivNumExprArg(difference->getLeft()) - KivNumExprArg(difference->getRight());
  KivRangeI* equality;
  {
    KivExprHold hold(gap.getImpl());
    equality =
        new (env) KivRangeI(env, 0.0, gap.getImpl(), 0.0, e->getManager()->makeName(difference->getName(), ".diff"));
  }
  // Until the KivNoExtractI below takes the equality over, the guard ends it if extracting the
  // negation throws. It is released only once that extraction has succeeded.
  KivEndOnFailure guard(equality);
  e->getManager()->extractGenerated(new (env) KivNotI(env, equality, difference->getName()));
  guard.release();
  e->getManager()->extractGenerated(new (env) KivNoExtractI(env, equality));
  return 1;
}

// Registered for KivNoExtractI, which only has to be accepted: it puts nothing in the solver and
// leaves its slot unwritten.
KivBool acceptObject(void*, KivExtractableI*, int**) { return 1; }
// Registered for KivDiffI and KivNoExtractI, whose extraction takes no row use or column directly.
// The operand of the generated negation is given back by removeNot.
KivBool logicalExtractorAcceptRemoval(void*, KivExtractableI*, int*) { return 1; }
// Registered for destruction and renaming, which this extractor acknowledges without updating the
// solver.
KivBool logicalExtractorAcceptChange(void*, KivChange*, KivGeneratedRecord*) { return 1; }

// ---- general constraints ----------------------------------------------------------------------------

KivBool extractAbs(void* extractor, KivExtractableI* object, int** slot) {
  auto* abs = static_cast<KivAbsConI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  // The solver takes columns, not expressions, so the argument is first given a column; removeAbs
  // releases that same use.
  int* argument = e->getManager()->acquireColumn(abs->getArgument());
  if (abs->getReference() == nullptr || argument == nullptr) return 0;
  *slot = e->getSolver()->addAbs(abs, abs->getReference(), argument, abs->getName());
  return 1;
}

// Releases the argument's column whether or not a slot exists; a null slot means there is no
// general constraint to delete.
KivBool removeAbs(void* extractor, KivExtractableI* object, int* slot) {
  auto* abs = static_cast<KivAbsConI*>(object);
  logicalExtractorSelf(extractor)->getManager()->releaseColumn(abs->getArgument());
  if (slot != nullptr) logicalExtractorSelf(extractor)->getSolver()->deleteGeneralConstraint(*slot, 9);
  return 1;
}

// Collects one column per argument, in argument order, and passes the constant as a separate
// operand. A repeated argument is acquired once per position, which removeExtremum matches by
// releasing once per position. An argument without a column, or a missing reference column, makes
// the extraction report 0.
template <bool IsMax>
KivBool extractExtremum(void* extractor, KivExtractableI* object, int** slot) {
  auto* extremum = static_cast<KivExtremumConI*>(static_cast<KivConstraintI*>(object));
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivSorvoBuffer<int*> columns;
  const KivExtractableArray& arguments = extremum->getArguments();
  for (KivInt i = 0; i < arguments.getSize(); ++i) {
    int* column = e->getManager()->acquireColumn(static_cast<KivNumExprI*>(arguments.getPointer(i)));
    if (column == nullptr) return 0;
    columns.append(column);
  }
  if (extremum->getReference() == nullptr) return 0;
  KivSorvoI* solver = e->getSolver();
  *slot =
      IsMax ? solver->addMax(extremum, extremum->getReference(), columns, extremum->getConstant(), extremum->getName())
            : solver->addMin(extremum, extremum->getReference(), columns, extremum->getConstant(), extremum->getName());
  return 1;
}

// Kind tells the solver which sort of general constraint the slot's index belongs to.
// registerCallbacks pairs 7 with the minimum and 8 with the maximum, and this must stay in step
// with the add call chosen in extractExtremum.
template <int Kind>
KivBool removeExtremum(void* extractor, KivExtractableI* object, int* slot) {
  auto* extremum = static_cast<KivExtremumConI*>(static_cast<KivConstraintI*>(object));
  const KivExtractableArray& arguments = extremum->getArguments();
  for (KivInt i = 0; i < arguments.getSize(); ++i)
    logicalExtractorSelf(extractor)->getManager()->releaseColumn(static_cast<KivNumExprI*>(arguments.getPointer(i)));
  if (slot != nullptr) logicalExtractorSelf(extractor)->getSolver()->deleteGeneralConstraint(*slot, Kind);
  return 1;
}

// Breakpoints and slopes of a function given in either form, with its anchor point.
void slopesOf(KivEnvI* env, KivExprPiecewiseLinearI* pwl, KivNumArray& breaks, KivNumArray& slopes, KivNum& x,
              KivNum& y) {
  KivNumArray points = pwl->getPoints();
  KivNumArray values = pwl->getValues();
  // In this form the arrays already are breakpoints and slopes, so the function's own arrays are
  // handed out. The caller must not end them, whereas the arrays built below belong to the caller.
  if (pwl->getForm() == KivExprPiecewiseLinearI::SlopesForm) {
    breaks = points;
    slopes = values;
    x = pwl->getFirst();
    y = pwl->getLast();
    return;
  }
  KivInt n = points.getSize();
  breaks = KivNumArray(KivEnv(env), n);
  // n breakpoints separate n + 1 pieces. Points 0, 2, 2, 5 with values 0, 4, 7, 1, first slope -1
  // and last slope 3 give slopes -1, 2, 3, -2, 3: the middle 3 is the jump from 4 to 7 at the
  // repeated point 2.
  slopes = KivNumArray(KivEnv(env), n + 1);
  for (KivInt i = 0; i < n; ++i) breaks[i] = points[i];
  slopes[0] = pwl->getFirst();
  for (KivInt i = 1; i < n; ++i) {
    KivNum dx = points[i] - points[i - 1];
    KivNum dy = values[i] - values[i - 1];
    slopes[i] = dx == 0.0 ? dy : dy / dx;  // a repeated abscissa carries the jump
  }
  // Without points, n is 0 and this overwrites slopes[0], so the last slope is the one that
  // remains.
  slopes[n] = pwl->getLast();
  // The first point anchors the function, because slopes alone fix it only up to a vertical shift;
  // without points the anchor is the origin.
  x = n > 0 ? points[0] : 0.0;
  y = n > 0 ? values[0] : 0.0;
}

KivBool extractPiecewise(void* extractor, KivExtractableI* object, int** slot) {
  auto* con = static_cast<KivPWLconI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivExprPiecewiseLinearI* pwl = con->getPiecewiseLinear();
  int* argument = e->getManager()->acquireColumn(pwl->getExpr());
  if (argument == nullptr || con->getReference() == nullptr) return 0;
  KivNumArray breaks;
  KivNumArray slopes;
  KivNum x = 0.0;
  KivNum y = 0.0;
  // Must agree with slopesOf: only arrays converted from the point form were allocated for this
  // call.
  bool owned = pwl->getForm() != KivExprPiecewiseLinearI::SlopesForm;
  slopesOf(e->getEnv(), pwl, breaks, slopes, x, y);
  // Ends the converted arrays on every way out, including the return from the catch block below.
  // The members are references, so it acts on the arrays slopesOf filled in.
  struct Arrays {
    KivNumArray& breaks;
    KivNumArray& slopes;
    bool owned;
    ~Arrays() {
      if (!owned) return;
      breaks.end();
      slopes.end();
    }
  } arrays{breaks, slopes, owned};
  // A KivException from the solver is turned into a result of 0 instead of leaving the callback.
  try {
    *slot =
        e->getSolver()->addPiecewiseLinear(con, con->getReference(), breaks, slopes, x, y, argument, con->getName());
  } catch (const KivException&) {
    return 0;
  }
  return 1;
}

KivBool removePiecewise(void* extractor, KivExtractableI* object, int* slot) {
  auto* con = static_cast<KivPWLconI*>(object);
  // Gives back the column that extractPiecewise acquired for the function's inner expression.
  logicalExtractorSelf(extractor)->getManager()->releaseColumn(con->getPiecewiseLinear()->getExpr());
  if (slot != nullptr) logicalExtractorSelf(extractor)->getSolver()->deleteGeneralConstraint(*slot, 9);
  return 1;
}

// ---- indicators ---------------------------------------------------------------------------------------

template <char Sense>
KivBool extractComparisonIndicator(void* extractor, KivExtractableI* object, int** slot) {
  auto* indicator = static_cast<KivComparisonIndicatorI*>(static_cast<KivConstraintI*>(object));
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivExprParser* parser = e->getParser();
  KivBinaryNumConstraintI* comparison = indicator->getComparison();
  // Afterwards the parser holds both sides as terms plus a constant c, compared with 0, so c
  // crosses over as -c. Terms x - y with c = -2 and sense 'L' become x - y <= 2.
  KivParseComparisonSides(parser, comparison);
  KivNum c = parser->getConstant();
  parser->mergeRepeatedColumns();
  *slot = e->addParsedIndicator(indicator, indicator->getReference(), -c, Sense);
  return 1;
}

KivBool removeComparisonIndicator(void* extractor, KivExtractableI* object, int* slot) {
  auto* indicator = static_cast<KivComparisonIndicatorI*>(static_cast<KivConstraintI*>(object));
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  if (slot != nullptr) e->getSolver()->deleteGeneralConstraint(*slot, 6);
  KivBinaryNumConstraintI* comparison = indicator->getComparison();
  // Each side is given back in exactly one way: with its bit set (1 for left, 2 for right) it goes
  // through the parser's release, otherwise it is released as a single column. The null passed for
  // an unset side keeps it from being released twice.
  KivInt flags = comparison->getConversionFlags();
  KivLinTermHold left((flags & 1) != 0 ? comparison->getLeft() : nullptr);
  KivLinTermHold right((flags & 2) != 0 ? comparison->getRight() : nullptr);
  KivExprParser* parser = e->getParser();
  parser->reset();
  KivBool result = parser->releaseExprs(left.get(), right.get());
  if ((flags & 1) == 0) e->getManager()->releaseColumn(comparison->getLeft());
  if ((flags & 2) == 0) e->getManager()->releaseColumn(comparison->getRight());
  return result;
}

KivBool extractRangeIndicator(void* extractor, KivExtractableI* object, int** slot) {
  auto* indicator = static_cast<KivRangeIndicatorI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivLPExtractorManager* manager = e->getManager();
  KivNumExprI* expr = indicator->getExpr();
  KivExprHold hold(expr);
  KivNum lb = indicator->getLB();
  KivNum ub = indicator->getUB();
  char sense;
  KivNum rhs;
  // An open lower side is tested first, then an open upper side, then equal bounds, so only two
  // different finite bounds reach the split. For example 2..2 takes 'E', while 1..4 is split.
  if (lb <= -logicalExtractorBig) {
    sense = 'L';
    rhs = ub;
  } else if (ub >= logicalExtractorBig) {
    sense = 'G';
    rhs = lb;
  } else if (lb == ub) {
    sense = 'E';
    rhs = lb;
  } else {
    // lb <= e <= ub: two 0-1 variables, each forcing one side, and both forced by the indicator.
    KivEnvI* env = e->getEnv();
    const char* varName = indicator->getIndicatorVar() != nullptr ? indicator->getIndicatorVar()->getName() : nullptr;
    // The variables are extracted before the indicators that use them, because their column slots
    // are read right afterwards.
    auto* first = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(varName, "1"));
    manager->extractGenerated(first);
    auto* second = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(varName, "2"));
    manager->extractGenerated(second);
    int* r1 = manager->getColumnSlot(first);
    int* r2 = manager->getColumnSlot(second);
    // This indicator and the next have one open side each, and the last has equal bounds. When
    // they are extracted as range indicators themselves, none of them splits again.
    manager->extractGenerated(KivRangeIndicatorI::Create(r1, first, lb, expr, logicalExtractorInf,
                                                         manager->makeName(indicator->getName(), "1")));
    manager->extractGenerated(KivRangeIndicatorI::Create(r2, second, -logicalExtractorInf, expr, ub,
                                                         manager->makeName(indicator->getName(), "2")));
    // Both variables are at most 1, so a sum of 2 is reached only with both at 1; the original
    // indicator thereby switches on both sides together.
    KivNumExprArg both = KivNumExprArg(first) + KivNumExprArg(second);
    KivExprHold bothHold(both.getImpl());
    manager->extractGenerated(KivRangeIndicatorI::Create(indicator->getReference(), indicator->getIndicatorVar(), 2.0,
                                                         both.getImpl(), 2.0, indicator->getName()));
    *slot = nullptr;
    return 1;
  }
  KivExprParser* parser = e->getParser();
  parser->parse(expr, nullptr);
  // With data checking on, a linear expression that repeats a column is refused, and the uses
  // taken by the parse are given back first. With checking off, or with a quadratic part, the
  // repeats are merged below.
  if (parser->getQuadraticCount() == 0 && e->getSolver()->getDataCheck() != 0 && parser->hasRepeatedColumns() != 0) {
    parser->releaseExpr(expr);
    return 0;
  }
  parser->mergeRepeatedColumns();
  KivNum c = parser->getConstant();
  *slot = e->addParsedIndicator(indicator, indicator->getReference(), rhs - c, sense);
  return 1;
}

// A null slot marks an extraction that was split: the generated pieces have slots of their own and
// no parsed uses are left to release. Otherwise the expression's uses are released first, and the
// solver's constraint is deleted only if that succeeded.
KivBool removeRangeIndicator(void* extractor, KivExtractableI* object, int* slot) {
  if (slot == nullptr) return 1;
  auto* indicator = static_cast<KivRangeIndicatorI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  e->getParser()->reset();
  KivBool result = e->getParser()->releaseExprs(indicator->getExpr(), nullptr);
  if (result != 0) e->getSolver()->deleteGeneralConstraint(*slot, 6);
  return result;
}

// ---- converse of a range indicator --------------------------------------------------------------------

// Whether the parsed terms take integer values only (integer columns with integer coefficients, no
// quadratic part); the gcd of their coefficients goes to step (1 without terms).
bool integerTerms(const KivSorvoI* solver, const KivExprParser* parser, KivNum& step) {
  if (parser->getQuadraticCount() > 0) return false;
  std::int64_t gcd = 0;
  for (KivInt i = 0; i < parser->getLinearCount(); ++i) {
    // Signs do not matter for the step: coefficients 6 and -4 give 2. Zero coefficients are
    // skipped, since they neither add a value nor affect the divisor.
    KivNum a = std::fabs(parser->getLinearCoef(i));
    if (a == 0.0) continue;
    char type = solver->getColumnType(*parser->getLinearColumn(i));
    // The size limit keeps the coefficient within the range where doubles hold every integer, and
    // makes the cast to 64 bits valid. A NaN fails the last test, because it differs from its own
    // rounding.
    if ((type != 'I' && type != 'B' && type != 'N') || a >= 0x1p53 || a != std::nearbyint(a)) return false;
    gcd = std::gcd(gcd, static_cast<std::int64_t>(a));
  }
  // The step is used as a divisor in extractRangeConverse, so it must not stay 0 when no term
  // contributed.
  step = gcd == 0 ? 1.0 : static_cast<KivNum>(gcd);
  return true;
}

// b = 0 forces expr < lb or expr > ub. Over integer terms t (multiples of step) with constant c,
// expr < lb is t <= the largest multiple of step below lb - c; over other terms, expr < lb is
// expr <= lb - the feasibility tolerance (and alike above ub). One side is one indicator active at
// b = 0; otherwise each side gets a 0-1 variable of its own forcing it, and b or one of them is 1 (a
// range without finite bounds always holds: b is 1).
KivBool extractRangeConverse(void* extractor, KivExtractableI* object, int** slot) {
  auto* converse = static_cast<KivRangeConverseI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  auto* var = static_cast<KivNumExprI*>(converse->getIndicatorVar());
  if (var == nullptr) return 0;
  KivSorvoI* solver = e->getSolver();
  KivNumExprI* expr = converse->getExpr();
  KivExprHold hold(expr);
  KivExprParser* parser = e->getParser();
  parser->parse(expr, nullptr);
  // Merging comes before integerTerms so that the divisor is taken over the final coefficient of
  // each column, not over its parts.
  parser->mergeRepeatedColumns();
  KivNum c = parser->getConstant();
  KivNum lb = converse->getLB();
  KivNum ub = converse->getUB();
  KivNum step = 1.0;
  bool integer = integerTerms(solver, parser, step);
  KivNum tolerance = solver->getNumParam(SVO_PARAM_FEASIBILITYTOL);
  bool below = lb > -logicalExtractorBig;
  bool above = ub < logicalExtractorBig;
  // Absorbs rounding in the quotients. If (lb - c) / step should be 3 but comes out a hair above,
  // a plain ceil would give 4, and low would then admit a value inside the range.
  constexpr KivNum Rounding = 1e-9;
  // For 2x + 4y + 1 in 4..9 with integer x and y, c is 1 and step is 2. low = 2 * (ceil(1.5) - 1)
  // = 2, so the expression is at most 3; high = 2 * (floor(4) + 1) = 10, so it is at least 11. An
  // open side yields a value that the branches below do not use.
  KivNum low = integer ? step * (std::ceil((lb - c) / step - Rounding) - 1.0) : lb - c - tolerance;
  KivNum high = integer ? step * (std::floor((ub - c) / step + Rounding) + 1.0) : ub - c + tolerance;
  // Exactly one finite side: the terms still in the parser go straight into one indicator. low and
  // high already exclude the constant, so c is not subtracted again.
  if (below != above) {
    *slot = e->addParsedIndicator(converse, converse->getReference(), below ? low : high, below ? 'L' : 'G', true);
    return 1;
  }
  // The split does not use the parsed terms: the generated indicators take expr itself, so the
  // uses of this parse are given back now. That is also why removal does nothing for a null slot.
  parser->releaseExpr(expr);
  *slot = nullptr;
  KivEnvI* env = e->getEnv();
  KivLPExtractorManager* manager = e->getManager();
  KivNumExprArg either(new (env) KivNumLinTermI(env, 0.0));
  either = either + KivNumExprArg(var);
  if (below && above) {
    // The generated indicator receives the whole expression and its extraction subtracts the
    // constant, so c is added back to low here and to high below.
    auto* under = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(var->getName(), ".below"));
    manager->extractGenerated(under);
    manager->extractGenerated(KivRangeIndicatorI::Create(manager->getColumnSlot(under), under, -logicalExtractorInf,
                                                         expr, low + c,
                                                         manager->makeName(converse->getName(), ".below")));
    auto* over = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(var->getName(), ".above"));
    manager->extractGenerated(over);
    manager->extractGenerated(KivRangeIndicatorI::Create(manager->getColumnSlot(over), over, high + c, expr,
                                                         logicalExtractorInf,
                                                         manager->makeName(converse->getName(), ".above")));
    either = either + KivNumExprArg(under) + KivNumExprArg(over);
  }
  // With two finite sides this is b + under + over >= 1, so b = 0 needs one side to be forced.
  // With none it is b >= 1.
  extractGeneratedRange(e, 1.0, either.getImpl(), logicalExtractorInf, converse->getName());
  return 1;
}

// ---- expression definition --------------------------------------------------------------------------

// expr - result = -constant, as one row written through the change cache.
KivBool extractExprCon(void* extractor, KivExtractableI* object, int** slot) {
  auto* definition = static_cast<KivExprConI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  KivNumExprI* expr = definition->getExpr();
  KivExprHold hold(expr);
  KivExprParser* parser = e->getParser();
  parser->parse(expr, nullptr);
  // A single linear row cannot carry a quadratic part, so such a definition is refused.
  if (parser->getQuadraticCount() > 0) return 0;
  // The result column joins the terms before merging, so it is combined with any occurrence inside
  // the expression. For 2x + 3 and result r, the row is 2x - r = -3.
  parser->appendLinear(-1.0, definition->getReference());
  parser->mergeRepeatedColumns();
  KivNum c = parser->getConstant();
  KivSorvoI* solver = e->getSolver();
  int* row = solver->addRangeRow(definition, -c, -c, definition->getName());
  for (KivInt i = 0; i < parser->getLinearCount(); ++i) {
    KivNum coef = parser->getLinearCoef(i);
    // Merging can cancel a column to 0, which needs no entry in the row. A NaN is not equal to 0,
    // so it still reaches the check below.
    if (coef == 0.0) continue;
    if (solver->getDataCheck() != 0 && std::isnan(coef))
      throw KivSorvo::Exception(logicalExtractorNanMessage, SVOERR_NAN);
    solver->addCoefficient(row, *parser->getLinearColumn(i), coef);
  }
  *slot = row;
  return 1;
}

// Releases only the uses taken by parsing the expression; the result column was appended directly
// and needs no release here. The row is deleted whatever the release returns.
KivBool removeExprCon(void* extractor, KivExtractableI* object, int* slot) {
  auto* definition = static_cast<KivExprConI*>(object);
  KivLogicalExtractor* e = logicalExtractorSelf(extractor);
  e->getParser()->reset();
  KivBool result = e->getParser()->releaseExprs(definition->getExpr(), nullptr);
  if (slot != nullptr) e->getSolver()->deleteRow(*slot);
  return result;
}

// ---- changes ------------------------------------------------------------------------------------------

KivBool logicalExtractorRemoveFromAllChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivLPExtractorManager* manager = logicalExtractorSelf(extractor)->getManager();
  KivExtractableArray array = change->getChangedExtractableArray();
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    KivExtractableI* object = array.getPointer(i);
    if (object == nullptr) continue;
    KivLPExtractorManager::Entry* entry = manager->getRowEntry(object->getId());
    // An object without a row entry, or one extracted by another extractor, is passed over. For
    // the rest one use is dropped per occurrence in the array, and the object is removed with its
    // last use.
    if (entry == nullptr || manager->getRowExtractor(*entry) != extractor) continue;
    if (--entry->count() <= 0) manager->remove(object);
  }
  return 1;
}

}  // namespace

// The callbacks are registered before the extensions are constructed, so the extractor passed to
// them already has its own callbacks in place.
KivLogicalExtractor::KivLogicalExtractor(KivEnvI* env, KivExtensionArrays* extensions)
    : env_(env), extensions_(extensions) {
  registerCallbacks();
  extensions_.construct(env, this);
}

KivLogicalExtractor::~KivLogicalExtractor() { extensions_.destroy(); }

// Pairs each type's extraction with the removal that undoes it; changing what one side acquires
// means changing the other. The range converse shares removeRangeIndicator, since both leave
// either one indicator in the slot or a null slot after a split. The template arguments fix the
// comparison sense and the general constraint kind for each type.
void KivLogicalExtractor::registerCallbacks() {
  setExtractCallbacks(KivRangeIndicatorI::GetTypeIndex(), this, &extractRangeIndicator, &removeRangeIndicator);
  setExtractCallbacks(KivRangeConverseI::GetTypeIndex(), this, &extractRangeConverse, &removeRangeIndicator);
  setExtractCallbacks(KivNumEqIndicatorI::GetTypeIndex(), this, &extractComparisonIndicator<'E'>,
                      &removeComparisonIndicator);
  setExtractCallbacks(KivNumGeIndicatorI::GetTypeIndex(), this, &extractComparisonIndicator<'G'>,
                      &removeComparisonIndicator);
  setExtractCallbacks(KivNumLeIndicatorI::GetTypeIndex(), this, &extractComparisonIndicator<'L'>,
                      &removeComparisonIndicator);
  setExtractCallbacks(KivOrI::GetTypeIndex(), this, &extractOr, &removeOr);
  setExtractCallbacks(KivIfThenI::GetTypeIndex(), this, &extractIfThen, &removeIfThen);
  setExtractCallbacks(KivNotI::GetTypeIndex(), this, &extractNot, &removeNot);
  setExtractCallbacks(KivDiffI::GetTypeIndex(), this, &extractDiff, &logicalExtractorAcceptRemoval);
  setExtractCallbacks(KivNoExtractI::GetTypeIndex(), this, &acceptObject, &logicalExtractorAcceptRemoval);
  setExtractCallbacks(KivPWLconI::GetTypeIndex(), this, &extractPiecewise, &removePiecewise);
  setExtractCallbacks(KivMinConI::GetTypeIndex(), this, &extractExtremum<false>, &removeExtremum<7>);
  setExtractCallbacks(KivMaxConI::GetTypeIndex(), this, &extractExtremum<true>, &removeExtremum<8>);
  setExtractCallbacks(KivAbsConI::GetTypeIndex(), this, &extractAbs, &removeAbs);
  setExtractCallbacks(KivExprConI::GetTypeIndex(), this, &extractExprCon, &removeExprCon);
  setChangeCallback(KivRemoveFromAllChange::GetTypeIndex(), this, &logicalExtractorRemoveFromAllChange);
  setChangeCallback(KivDestroyExtractable::GetTypeIndex(), this, &logicalExtractorAcceptChange);
  setChangeCallback(KivDestroyExtractableArray::GetTypeIndex(), this, &logicalExtractorAcceptChange);
  setChangeCallback(KivSetNameChange::GetTypeIndex(), this, &logicalExtractorAcceptChange);
}

void KivLogicalExtractor::addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  extensions_.add(env, this, factory, destroyer);
}

// The parser belongs to the solver, so solver_ must be set before a callback parses, and a nested
// parse replaces the terms held there.
KivExprParser* KivLogicalExtractor::getParser() const { return solver_->getExprParser(); }

// Expects the parser to hold the merged terms, and rhs to have their constant already taken off.
// With complemented set, the indicator is active at 0 instead of 1. The linear terms are copied to
// local buffers first, because the extractions for a quadratic part may use the same parser.
int* KivLogicalExtractor::addParsedIndicator(KivAuxConstraintI* owner, int* indicator, KivNum rhs, char sense,
                                             bool complemented) {
  KivExprParser* parser = getParser();
  KivSorvoBuffer<int*> columns;
  KivSorvoBuffer<KivNum> values;
  for (KivInt i = 0; i < parser->getLinearCount(); ++i) {
    columns.append(parser->getLinearColumn(i));
    values.append(parser->getLinearCoef(i));
  }
  if (parser->getQuadraticCount() > 0) {
    // q = the quadratic part, q a new free variable entering the indicator with coefficient 1.
    KivSorvoIndexSet* columnSet = solver_->getColumnSet();
    // For x * x + 2x <= 5 the indicator becomes q + 2x <= 5, and the range generated below ties q
    // - x * x to 0. That range holds whether or not the indicator is active.
    KivNumExprArg quad(new (env_) KivNumLinTermI(env_, 0.0));
    for (KivInt i = 0; i < parser->getQuadraticCount(); ++i) {
      // The parser names the factors by column, so the column set is asked for the variables from
      // which the product is rebuilt.
      auto* x = static_cast<KivNumExprI*>(columnSet->getExtractable(*parser->getQuadraticColumn1(i)));
      auto* y = static_cast<KivNumExprI*>(columnSet->getExtractable(*parser->getQuadraticColumn2(i)));
      quad = quad + parser->getQuadraticCoef(i) * KivNumExprArg(x) * KivNumExprArg(y);
    }
    KivExprHold hold(quad.getImpl());
    auto* q = new (env_)
        KivNumVarI(env_, -logicalExtractorInf, logicalExtractorInf, 2, manager_->makeName(owner->getName(), ".q"));
    columns.append(manager_->acquireColumn(q));
    values.append(1.0);
    manager_->extractGenerated(q);
    KivNumExprArg gap = KivNumExprArg(q) - quad;
    extractGeneratedRange(this, 0.0, gap.getImpl(), 0.0, nullptr);
  }
  return solver_->addIndicator(owner, indicator, rhs, sense, columns, values, owner->getName(), complemented);
}
