/*
 * Turns the difference of two expression trees into a constant, linear terms and quadratic terms,
 * with a column pointer for each variable. A callback pair is looked up by node type: parsing
 * appends to the parser's shared lists, releasing gives back the columns acquired on the way. A
 * node that its callback declines becomes a constant if it can be evaluated, or else one column of
 * its own. Operands are appended one after the other, so list lengths taken before and after
 * delimit them for scaling, multiplying and undoing. Repeated columns stay until the merging and
 * normalizing methods are called.
 */
#include "kiv/expr_parser.h"

#include "kiv/adv_model_evaluator.h"
#include "kiv/arith_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/model_evaluator.h"
#include "kiv/numeric_functions.h"
#include "kiv/quad_expr.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"

#include <utility>
#include <vector>

#include "stack_reserve.h"

KIV_RTTI_DEFINE(KivExprParser, KivLPExtractor)

namespace {

// Callbacks carry their extractor as an untyped pointer; registerCallbacks passes `this` there,
// which is what the cast relies on.
KivExprParser* parserOf(void* extractor) { return static_cast<KivExprParser*>(extractor); }

// ---- parse callbacks -----------------------------------------------------------------------------

KivBool parseLinear(void* extractor, KivExtractableI* e, int**) {
  KivExprParser* parser = parserOf(extractor);
  auto* term = static_cast<KivNumLinTermI*>(e);
  term->normalize();
  // The constant is added to, not overwritten, because this term can be one piece of a larger
  // expression whose earlier pieces are already in the parser.
  parser->setConstant(parser->getConstant() + term->getConstant());
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next) {
    // A zero cell acquires no column; releaseTerm skips the same cells, so that acquisitions and
    // releases pair up.
    if (cell->coefficient != 0.0) parser->appendLinear(cell->coefficient, parser->getColumn(cell->variable));
  }
  // Parts are whole subexpressions: they go back through addExpr, which may append linear terms,
  // quadratic terms or a column of their own.
  for (KivLinTermPart* part = term->getFirstPart(); part != nullptr; part = part->next) parser->addExpr(part->expr);
  return 1;
}

// Differs from parseLinear in the node type and in taking the cells as they stand, without a
// normalize() call.
KivBool parseIntLinear(void* extractor, KivExtractableI* e, int**) {
  KivExprParser* parser = parserOf(extractor);
  auto* term = static_cast<KivIntLinTermI*>(e);
  parser->setConstant(parser->getConstant() + term->getConstant());
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient != 0.0) parser->appendLinear(cell->coefficient, parser->getColumn(cell->variable));
  }
  for (KivLinTermPart* part = term->getFirstPart(); part != nullptr; part = part->next) parser->addExpr(part->expr);
  return 1;
}

// Shared by the float and integer quadratic nodes. A nonzero cell acquires two columns, even when
// both are the same variable, and releaseQuadCells gives back the same two.
KivBool parseQuadCells(KivExprParser* parser, const KivQuadTermList& cells) {
  for (KivQuadTermCell* cell = cells.getFirst(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0.0) continue;
    int* a = parser->getColumn(cell->first);
    int* b = parser->getColumn(cell->second);
    parser->appendQuadratic(cell->coefficient, a, b);
  }
  return 1;
}

KivBool parseNumQuad(void* extractor, KivExtractableI* e, int**) {
  auto* quad = static_cast<KivNumQuadExprI*>(e);
  quad->normalize();
  return parseQuadCells(parserOf(extractor), quad->getCells());
}

KivBool parseIntQuad(void* extractor, KivExtractableI* e, int**) {
  auto* quad = static_cast<KivIntQuadExprI*>(e);
  quad->normalize();
  return parseQuadCells(parserOf(extractor), quad->getCells());
}

// Exact expansion of (b + sum a_k x_k)(c + sum d_l y_l) up to degree 2.
KivBool parseProduct(KivExprParser* parser, KivNumExprI* e1, KivNumExprI* e2) {
  // Both operands are parsed onto the end of the same lists, so e1 owns [l0, l1) and [q0, q1), and
  // e2 owns [l1, l2) and [q1, q2). The constant is zeroed before each operand to read b and c
  // apart from k0, the constant gathered so far. For (2 + 3x)(4 + 5y) this gives b = 2 and c = 4,
  // then the constant 8 + k0, the quadratic term 15xy and the linear terms 12x and 10y.
  KivInt l0 = parser->getLinearCount();
  KivInt q0 = parser->getQuadraticCount();
  KivNum k0 = parser->getConstant();
  parser->setConstant(0.0);
  parser->addExpr(e1);
  KivInt l1 = parser->getLinearCount();
  KivInt q1 = parser->getQuadraticCount();
  KivNum b = parser->getConstant();
  parser->setConstant(0.0);
  parser->addExpr(e2);
  KivInt l2 = parser->getLinearCount();
  KivInt q2 = parser->getQuadraticCount();
  KivNum c = parser->getConstant();
  if (l1 == l0 && q1 == q0) {
    // A data factor times an expression (the usual term of a sum): e2's terms times b, dropped
    // when b is zero.
    parser->setConstant(c * b + k0);
    // Dropping the terms does not release their columns: the release callback walks both operands
    // whatever b was.
    if (b == 0.0)
      parser->truncate(l1, q1);
    else if (b != 1.0) {
      parser->scaleLinear(b, l1, l2 - l1);
      parser->scaleQuadratic(b, q1, q2 - q1);
    }
    return 1;
  }
  // True when one side has a quadratic term and the other has any term at all. A quadratic e1
  // times a pure constant passes, as its terms are merely scaled by c.
  bool degreeThree = (q2 > q1 && (l1 > l0 || q1 > q0)) || (q2 == q1 && q1 > q0 && l2 > l1);
  if (degreeThree) {
    // Back to the state before the product, column uses included.
    parser->releaseExprs(e1, e2);
    // Returning 0 makes addOwnExpr go on as if nothing had been parsed, so the lists and the
    // constant must be what they were on entry.
    parser->truncate(l0, q0);
    parser->setConstant(k0);
    return 0;
  }
  parser->setConstant(c * b + k0);
  // The cross products need the coefficients as parsed, so this runs before the scalings below.
  // The new terms land after q2, outside the ranges that are scaled or removed.
  for (KivInt k = l0; k < l1; ++k) {
    for (KivInt l = l1; l < l2; ++l) {
      parser->appendQuadratic(parser->getLinearCoef(k) * parser->getLinearCoef(l), parser->getLinearColumn(k),
                              parser->getLinearColumn(l));
    }
  }
  // e2's terms times b and e1's terms times c; a zero factor removes the terms.
  parser->scaleLinear(b, l1, l2 - l1);
  parser->scaleQuadratic(b, q1, q2 - q1);
  parser->scaleLinear(c, l0, l1 - l0);
  parser->scaleQuadratic(c, q0, q1 - q0);
  parser->removeZeroBlocks(l0, l1, l2, c == 0.0, b == 0.0, q0, q1, q2);
  return 1;
}

KivBool parseNumTimes(void* extractor, KivExtractableI* e, int**) {
  auto* product = static_cast<KivNumTimesI*>(e);
  return parseProduct(parserOf(extractor), product->getLeft(), product->getRight());
}

KivBool parseIntTimes(void* extractor, KivExtractableI* e, int**) {
  auto* product = static_cast<KivIntTimesI*>(e);
  return parseProduct(parserOf(extractor), product->getLeft(), product->getRight());
}

// The square of the operand of a one-operand square node (float or integer).
template <class Square>
KivBool parseSquare(void* extractor, KivExtractableI* e, int**) {
  return parserOf(extractor)->addSquare(static_cast<Square*>(e)->getExpr());
}

// A constant exponent of 2 is a square and 1 the operand itself; other exponents are declined.
KivBool parsePowerCst(void* extractor, KivExtractableI* e, int**) {
  KivExprParser* parser = parserOf(extractor);
  auto* power = static_cast<KivNumPowerCstI*>(e);
  // The comparison is exact: 2.0 expands to a square, while 2.5 or 3.0 returns 0 and leaves the
  // node to the fallbacks of addOwnExpr.
  if (power->getExponent() == 2.0) return parser->addSquare(power->getExpr());
  if (power->getExponent() == 1.0) return parser->addExpr(power->getExpr());
  return 0;
}

// ---- scalings: an expression times or divided by a constant ------------------------------------------

// The operand of a scaling node and its factor; false when the node declines (a zero divisor under
// the data check, a divisor of unknown or zero value).
using Scaling = bool (*)(KivExprParser* parser, KivExtractableI* e, KivNumExprI*& operand, KivNum& factor);

// Serves the float and the integer product with a constant; the value is converted to KivNum so
// that factors have one type.
template <class Node>
bool timesConstant(KivExprParser*, KivExtractableI* e, KivNumExprI*& operand, KivNum& factor) {
  auto* scaled = static_cast<Node*>(e);
  operand = scaled->getExpr();
  factor = static_cast<KivNum>(scaled->getValue());
  return true;
}

// A divisor of 4 gives the factor 0.25, so a division is handled as a scaling from here on.
bool dividedByConstant(KivExprParser* parser, KivExtractableI* e, KivNumExprI*& operand, KivNum& factor) {
  auto* division = static_cast<KivNumDivCstI*>(e);
  if (parser->getSolver()->getDataCheck() != 0 && division->getValue() == 0.0) return false;
  operand = division->getExpr();
  factor = 1.0 / division->getValue();
  return true;
}

// The divisor is an expression too, but it is evaluated to a number and not parsed into terms.
bool dividedByConstantExpr(KivExprParser* parser, KivExtractableI* e, KivNumExprI*& operand, KivNum& factor) {
  auto* division = static_cast<KivNumDivI*>(e);
  KivNum divisor = 0.0;
  if (parser->evalConstant(division->getRight(), divisor) == 0 || divisor == 0.0) return false;
  operand = division->getLeft();
  factor = 1.0 / divisor;
  return true;
}

// Scale is a template argument so that each scaling has a callback with an address of its own, by
// which scalingOf recognises it. When Scale declines, nothing has been appended yet and 0 can be
// returned directly.
template <Scaling Scale>
KivBool parseScaling(void* extractor, KivExtractableI* e, int**) {
  KivExprParser* parser = parserOf(extractor);
  KivNumExprI* operand = nullptr;
  KivNum factor = 0.0;
  if (!Scale(parser, e, operand, factor)) return 0;
  parser->addScaledExpr(operand, factor);
  return 1;
}

// Ties a parse callback to the function that reads operand and factor, so that addScaledExpr can
// step through such a node without calling the callback.
struct ScalingKind {
  KivInt (*typeIndex)();
  Scaling scale;
  KivLPExtractFunction parse;
};

// registerCallbacks picks the parse callbacks from here by position, 0 to 3, so reordering the
// rows means changing the indices there as well.
const ScalingKind ScalingKinds[] = {
    {&KivNumTimesCstI::GetTypeIndex, &timesConstant<KivNumTimesCstI>, &parseScaling<&timesConstant<KivNumTimesCstI>>},
    {&KivIntTimesCstI::GetTypeIndex, &timesConstant<KivIntTimesCstI>, &parseScaling<&timesConstant<KivIntTimesCstI>>},
    {&KivNumDivCstI::GetTypeIndex, &dividedByConstant, &parseScaling<&dividedByConstant>},
    {&KivNumDivI::GetTypeIndex, &dividedByConstantExpr, &parseScaling<&dividedByConstantExpr>},
};

// The operand and factor of a scaling node that the parser's own callback takes (not one an
// extension replaced); false for any other node and for a scaling that declines.
bool scalingOf(KivExprParser* parser, KivNumExprI* e, KivNumExprI*& operand, KivNum& factor) {
  // The registered entry decides, not the node's class: a node whose callback was replaced goes to
  // addOwnExpr, which calls the replacement.
  const KivLPEntry& entry = parser->lookup(e);
  if (entry.extractor != parser) return false;
  for (const ScalingKind& kind : ScalingKinds)
    if (entry.extract == kind.parse) return kind.scale(parser, e, operand, factor);
  return false;
}

// ---- release callbacks -------------------------------------------------------------------------------

template <class Term>
KivBool releaseTerm(KivExprParser* parser, Term* term) {
  // Mirrors the two linear parse callbacks. A part that cannot be released turns the result to 0,
  // yet the loop carries on so that the remaining parts are still released.
  KivBool result = 1;
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next)
    if (cell->coefficient != 0.0) parser->releaseExpr(cell->variable);
  for (KivLinTermPart* part = term->getFirstPart(); part != nullptr; part = part->next)
    if (parser->releaseExpr(part->expr) == 0) result = 0;
  return result;
}

KivBool releaseLinear(void* extractor, KivExtractableI* e, int*) {
  return releaseTerm(parserOf(extractor), static_cast<KivNumLinTermI*>(e));
}

KivBool releaseIntLinear(void* extractor, KivExtractableI* e, int*) {
  return releaseTerm(parserOf(extractor), static_cast<KivIntLinTermI*>(e));
}

KivBool releaseQuadCells(KivExprParser* parser, const KivQuadTermList& cells) {
  for (KivQuadTermCell* cell = cells.getFirst(); cell != nullptr; cell = cell->next) {
    // Must skip what parseQuadCells skipped, or a column would be released that was not acquired
    // for this cell.
    if (cell->coefficient == 0.0) continue;
    parser->releaseExpr(cell->first);
    parser->releaseExpr(cell->second);
  }
  return 1;
}

KivBool releaseNumQuad(void* extractor, KivExtractableI* e, int*) {
  return releaseQuadCells(parserOf(extractor), static_cast<KivNumQuadExprI*>(e)->getCells());
}

KivBool releaseIntQuad(void* extractor, KivExtractableI* e, int*) {
  return releaseQuadCells(parserOf(extractor), static_cast<KivIntQuadExprI*>(e)->getCells());
}

// Both operands are released, including one whose terms parseProduct dropped because the other
// factor was zero.
KivBool releaseNumTimes(void* extractor, KivExtractableI* e, int*) {
  auto* product = static_cast<KivNumTimesI*>(e);
  return parserOf(extractor)->releaseExprs(product->getLeft(), product->getRight());
}

KivBool releaseIntTimes(void* extractor, KivExtractableI* e, int*) {
  auto* product = static_cast<KivIntTimesI*>(e);
  return parserOf(extractor)->releaseExprs(product->getLeft(), product->getRight());
}

// The factor plays no part: scaling changes coefficients, not which columns the operand acquired.
KivBool releaseNumTimesCst(void* extractor, KivExtractableI* e, int*) {
  return parserOf(extractor)->releaseExpr(static_cast<KivNumTimesCstI*>(e)->getExpr());
}

KivBool releaseIntTimesCst(void* extractor, KivExtractableI* e, int*) {
  return parserOf(extractor)->releaseExpr(static_cast<KivIntTimesCstI*>(e)->getExpr());
}

template <class Square>
KivBool releaseSquare(void* extractor, KivExtractableI* e, int*) {
  return parserOf(extractor)->releaseExpr(static_cast<Square*>(e)->getExpr());
}

// A power that was declined became a column of its own: 0 sends the release to that column.
KivBool releasePowerCst(void* extractor, KivExtractableI* e, int*) {
  auto* power = static_cast<KivNumPowerCstI*>(e);
  if (power->getExponent() != 2.0 && power->getExponent() != 1.0) return 0;
  return parserOf(extractor)->releaseExpr(power->getExpr());
}

KivBool releaseDivCst(void* extractor, KivExtractableI* e, int*) {
  return parserOf(extractor)->releaseExpr(static_cast<KivNumDivCstI*>(e)->getExpr());
}

// The divisor was only evaluated and acquired no column, so the left operand is all there is to
// release.
KivBool releaseDiv(void* extractor, KivExtractableI* e, int*) {
  return parserOf(extractor)->releaseExpr(static_cast<KivNumDivI*>(e)->getLeft());
}

}  // namespace

// ---- the parser ----------------------------------------------------------------------------------------

KivExprParser::KivExprParser(KivLPExtractorManager* manager, KivExtensionArrays* extensions) : extensions_(extensions) {
  // The parser's callbacks are registered before the extensions are constructed, so that an
  // extension which replaces one is not overwritten.
  attach(manager);
  registerCallbacks();
  extensions_.construct(manager->getEnv(), this);
}

KivExprParser::~KivExprParser() { extensions_.destroy(); }

// The two callbacks of a pair must agree on the columns they take and give back. A node type
// without a parse callback ends up in the constant or own-column fallback of addOwnExpr.
void KivExprParser::registerCallbacks() {
  setExtractCallbacks(KivNumLinTermI::GetTypeIndex(), this, &parseLinear, &releaseLinear);
  setExtractCallbacks(KivIntLinTermI::GetTypeIndex(), this, &parseIntLinear, &releaseIntLinear);
  setExtractCallbacks(KivNumQuadExprI::GetTypeIndex(), this, &parseNumQuad, &releaseNumQuad);
  setExtractCallbacks(KivIntQuadExprI::GetTypeIndex(), this, &parseIntQuad, &releaseIntQuad);
  setExtractCallbacks(KivNumSquareI::GetTypeIndex(), this, &parseSquare<KivNumSquareI>, &releaseSquare<KivNumSquareI>);
  setExtractCallbacks(KivIntSquareI::GetTypeIndex(), this, &parseSquare<KivIntSquareI>, &releaseSquare<KivIntSquareI>);
  setExtractCallbacks(KivNumTimesI::GetTypeIndex(), this, &parseNumTimes, &releaseNumTimes);
  setExtractCallbacks(KivIntTimesI::GetTypeIndex(), this, &parseIntTimes, &releaseIntTimes);
  setExtractCallbacks(KivNumTimesCstI::GetTypeIndex(), this, ScalingKinds[0].parse, &releaseNumTimesCst);
  setExtractCallbacks(KivIntTimesCstI::GetTypeIndex(), this, ScalingKinds[1].parse, &releaseIntTimesCst);
  setExtractCallbacks(KivNumPowerCstI::GetTypeIndex(), this, &parsePowerCst, &releasePowerCst);
  setExtractCallbacks(KivNumDivI::GetTypeIndex(), this, ScalingKinds[3].parse, &releaseDiv);
  setExtractCallbacks(KivNumDivCstI::GetTypeIndex(), this, ScalingKinds[2].parse, &releaseDivCst);
}

void KivExprParser::addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  extensions_.add(env, this, factory, destroyer);
}

// Starts an empty result without releasing any column: uses taken by an earlier parse have to be
// given back through releaseExpr.
void KivExprParser::reset() {
  constant_ = 0.0;
  linearCoefs_.clear();
  linearColumns_.clear();
  quadCoefs_.clear();
  quadColumns1_.clear();
  quadColumns2_.clear();
}

void KivExprParser::releaseBuffers() {
  reset();
  marks_.reserve(0);
  linearCoefs_.reserve(0);
  linearColumns_.reserve(0);
  quadCoefs_.reserve(0);
  quadColumns1_.reserve(0);
  quadColumns2_.reserve(0);
}

// Cuts the parallel lists to matching lengths, so that one index keeps naming one term across
// them. Column uses of the removed terms are untouched; a caller that undoes a parse releases them
// itself.
void KivExprParser::truncate(KivInt linear, KivInt quadratic) {
  linearCoefs_.truncate(linear);
  linearColumns_.truncate(linear);
  quadCoefs_.truncate(quadratic);
  quadColumns1_.truncate(quadratic);
  quadColumns2_.truncate(quadratic);
}

void KivExprParser::castEvaluator() {
  if (isCast()) return;
  KivAlgorithmI* evaluator = solver_->getModelEvaluator();
  // Inside a parse the casts are kept as long as the solver returns the same evaluator. At depth
  // zero they are not reused, since castEvaluator_ may stem from an earlier parse.
  if (parseDepth_ > 0 && evaluator == castEvaluator_) return;
  castEvaluator_ = evaluator;
  languageEvaluator_ = languageCast_(evaluator);
  advancedEvaluator_ = advancedCast_(evaluator);
}

// Builds expr1 - expr2; a null expression counts as nothing. parse(3x + 5, 2x + 1) leaves the
// constant 5 - 1 = 4 and the terms 3x and -2x, not yet merged.
KivBool KivExprParser::parse(KivNumExprI* expr1, KivNumExprI* expr2) {
  // The outermost parse casts the model evaluator afresh; the nested ones reuse its casts.
  if (parseDepth_ == 0) {
    castEvaluator_ = nullptr;
    languageEvaluator_ = nullptr;
    advancedEvaluator_ = nullptr;
    // A new generation makes the notes of earlier parses stale in one step, without clearing the
    // table.
    ++plainGeneration_;
  }
  // Counts the depth down on every way out, including an exception from a callback. A depth left
  // too high would make later parses pass for nested ones and keep old casts.
  struct Depth {
    KivInt& depth;
    explicit Depth(KivInt& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(parseDepth_);
  reset();
  if (expr1 != nullptr) addExpr(expr1);
  if (expr2 != nullptr) {
    // expr2 starts from a zero constant, and the terms from l0 and q0 on are its own, so the
    // change of sign cannot reach expr1's part.
    KivNum k = constant_;
    KivInt l0 = getLinearCount();
    KivInt q0 = getQuadraticCount();
    constant_ = 0.0;
    addExpr(expr2);
    constant_ = k - constant_;
    scaleLinear(-1.0, l0, getLinearCount() - l0);
    scaleQuadratic(-1.0, q0, getQuadraticCount() - q0);
  }
  return 1;
}

// Makes the present notes stale and records the node epoch that later ones belong to, or 0 when
// there is no language evaluator.
void KivExprParser::renewPlainGeneration() {
  ++plainGeneration_;
  plainEpoch_ = languageEvaluator_ != nullptr ? languageEvaluator_->getNodeEpoch() : 0;
}

// An expression may sit in any of PlainWays places. A null node records that the evaluator called
// the expression plain; a non-null one lets substitute read the value from that node directly.
void KivExprParser::noteKnown(KivNumExprI* expr, const void* node) {
  // The expression's own entry, else the first one of an older generation, else the slot's.
  const std::size_t slot = plainSlot(expr);
  PlainEntry* target = nullptr;
  for (std::size_t k = 0; k < PlainWays; ++k) {
    PlainEntry& entry = plain_[plainWay(slot, k)];
    if (entry.expr == expr) {
      target = &entry;
      break;
    }
    if (target == nullptr && entry.generation != plainGeneration_) target = &entry;
  }
  // With all ways taken by current notes of other expressions, the slot's entry is overwritten;
  // the loss costs a repeated question, not a wrong answer.
  PlainEntry& entry = target != nullptr ? *target : plain_[slot];
  entry.expr = expr;
  entry.node = node;
  entry.generation = plainGeneration_;
}

// Returns the expression to take in place of expr, or null when expr is to be taken as it is. A
// KivException from the evaluator counts as no substitute, so parsing goes on with the expression
// itself. releaseExpr asks the same question again, and the columns balance when both answers
// agree.
KivNumExprI* KivExprParser::substitute(KivNumExprI* expr) {
  // A variable stands for itself: nothing to ask.
  if (expr->isDecisionVar()) return nullptr;
  const bool parsing = parseDepth_ > 0;
  KivModelEvaluatorI* evaluator = getLanguageEvaluator();
  if (evaluator == nullptr) return nullptr;
  // The body of a sum meets the same expressions at every combination: what the evaluator said
  // plain once in this parse is not asked about again, and a variable's or decision expression's
  // node found once is read directly.
  if (parsing) {
    if (const PlainEntry* known = currentKnown(expr)) {
      if (known->node == nullptr) return nullptr;
      bool answered = false;
      try {
        KivExtractableI* value = evaluator->getNodeValueObject(known->node, expr, answered);
        // An unanswered read falls through to the full question below, which may also renew the
        // note.
        if (answered) return standIn(value, expr);
      } catch (const KivException&) {
        return nullptr;
      }
    }
  }
  bool plain = false;
  KivNumExprI* value = nullptr;
  try {
    value = standIn(evaluator->getExtractedValueObject(expr, plain), expr);
  } catch (const KivException&) {
    return nullptr;
  }
  // Outside a parse nothing is noted or looked up, so a release made after the parse asks the
  // evaluator afresh.
  if (parsing) {
    if (plain)
      noteKnown(expr, nullptr);
    else if (const void* node = evaluator->getValueNode(expr))
      noteKnown(expr, node);
  }
  return value;
}

const KivExprParser::PlainEntry* KivExprParser::currentKnown(const KivNumExprI* expr) {
  return knownGeneration() != 0 ? findKnown(expr) : nullptr;
}

// False covers both an expression with a node and one without a note, so a caller can draw a
// conclusion from true alone.
bool KivExprParser::areKnownPlain(const KivNumExprI* expr1, const KivNumExprI* expr2) {
  const PlainEntry* known = currentKnown(expr1);
  if (known == nullptr || known->node != nullptr) return false;
  // currentKnown has just checked the generation for expr1, so the second look-up goes straight to
  // the table.
  known = findKnown(expr2);
  return known != nullptr && known->node == nullptr;
}

// Appends to the current lists; null adds nothing. The result is 1 on all paths, because an
// expression that cannot be expanded still ends up as a constant or a column.
KivBool KivExprParser::addExpr(KivNumExprI* expr) {
  if (expr == nullptr) return 1;
  if (KivNumExprI* value = substitute(expr)) {
    // A variable is taken as one column; another expression is parsed in place of the original
    // (as it stands: its own substitute is not asked for).
    if (value->isDecisionVar()) {
      appendLinear(1.0, getColumn(value));
      return 1;
    }
    return addOwnExpr(value);
  }
  return addOwnExpr(expr);
}

KivBool KivExprParser::addOwnExpr(KivNumExprI* expr) {
  // Parsing goes one nesting of calls deeper here (a substituted variable does not).
  KivCheckExtractionStack();
  // A callback that returns 0 must leave the lists and the constant as they were; otherwise the
  // fallbacks below would count part of the expression twice.
  KivLPEntry entry = lookup(expr);
  if (entry.extract != nullptr && entry.extract(entry.extractor, expr, nullptr) != 0) return 1;
  // An expression that depends on no decision variable and that the model evaluator can compute
  // is a constant.
  if (KivModelEvaluatorI* evaluator = getLanguageEvaluator()) {
    try {
      if (!expr->hasDecisionVar()) {
        // A throw from evaluate leaves constant_ unchanged, and the expression gets a column below
        // like one with variables.
        constant_ += evaluator->evaluate(expr);
        return 1;
      }
    } catch (const KivException&) {
    }
  }
  appendLinear(1.0, getColumn(expr));
  return 1;
}

void KivExprParser::addScaledExpr(KivNumExprI* expr, KivNum factor) {
  KivInt l0 = getLinearCount();
  KivInt q0 = getQuadraticCount();
  KivNum k0 = constant_;
  // The outer constant waits in k0 so that the factors reach the operand's constant alone. For
  // factor 2 and the expression 3 * (y + 1), factors becomes {2, 3}; y + 1 is appended, scaled by
  // 3 and then by 2 to 6y and 6, and k0 is added in the last step.
  constant_ = 0.0;
  // A chain of scalings below the expression is descended in a loop (each node asked for its
  // substitute as addExpr would); the factors are applied from the innermost outward, as nested
  // parses of the chain would apply them.
  std::vector<KivNum> factors{factor};
  for (KivNumExprI* e = expr; e != nullptr;) {
    KivCheckExtractionStack();
    KivNumExprI* own = e;
    if (KivNumExprI* value = substitute(e)) {
      if (value->isDecisionVar()) {
        appendLinear(1.0, getColumn(value));
        break;
      }
      own = value;
    }
    KivNumExprI* operand = nullptr;
    KivNum inner = 0.0;
    if (!scalingOf(this, own, operand, inner)) {
      addOwnExpr(own);
      break;
    }
    factors.push_back(inner);
    e = operand;
  }
  for (std::size_t i = factors.size(); i-- > 0;) {
    // A zero factor leaves terms with a zero coefficient in the lists; unlike in parseProduct,
    // nothing is removed here.
    scaleLinear(factors[i], l0, getLinearCount() - l0);
    scaleQuadratic(factors[i], q0, getQuadraticCount() - q0);
    constant_ = factors[i] * constant_ + (i == 0 ? k0 : 0.0);
  }
}

// Squares b + sum a_k x_k by appending all ordered pairs, so n linear terms give n * n products.
// (3 + 2x + 5y) squared becomes the constant 9, the linear terms 12x and 30y, and 4xx, 10xy, 10yx
// and 25yy; normalizeQuadratic can then add the two mixed ones up to 20xy.
KivBool KivExprParser::addSquare(KivNumExprI* expr) {
  KivInt l0 = getLinearCount();
  KivInt q0 = getQuadraticCount();
  KivNum k0 = constant_;
  constant_ = 0.0;
  addExpr(expr);
  KivInt l1 = getLinearCount();
  KivNum b = constant_;
  // The square of a quadratic operand would go beyond degree 2: its columns are given back and the
  // state from before the call is restored.
  if (getQuadraticCount() > q0) {
    releaseExpr(expr);
    truncate(l0, q0);
    constant_ = k0;
    return 0;
  }
  constant_ = b * b + k0;
  for (KivInt j = l0; j < l1; ++j)
    for (KivInt k = l0; k < l1; ++k)
      appendQuadratic(linearCoefs_[j] * linearCoefs_[k], linearColumns_[k], linearColumns_[j]);
  // Scaled after the pairs are formed, because those need the original coefficients.
  scaleLinear(2.0 * b, l0, l1 - l0);
  // With b zero the linear part vanishes. The quadratic bounds are all q0, so the products just
  // appended lie outside the blocks and stay.
  if (b == 0.0) removeZeroBlocks(l0, l1, l1, true, false, q0, q0, q0);
  return 1;
}

// Each call acquires the column once more, so a variable that occurs twice has to be released
// twice. The terms keep the pointer and read the index through it when it is needed.
int* KivExprParser::getColumn(KivNumExprI* expr) { return manager_->acquireColumn(expr); }

// The order gives xy and yx the same pair: with x in column 2 and y in column 7 both are stored as
// (7, 2), which lets normalizeQuadratic merge them.
void KivExprParser::appendQuadratic(KivNum coefficient, int* a, int* b) {
  // The column with the larger index first; b first when both are the same.
  int* first = *a > *b ? a : b;
  int* second = first == a ? b : a;
  quadCoefs_.append(coefficient);
  quadColumns1_.append(first);
  quadColumns2_.append(second);
}

// The first block is [l0, l1) with [q0, q1), the second [l1, l2) with [q1, q2); terms past them
// stay. For 3x * (4 + 5y), b is 0 and c is 4: the linear list holds 12x and 0y, the second block
// goes, and 12x and the product 15xy remain.
void KivExprParser::removeZeroBlocks(KivInt l0, KivInt l1, KivInt l2, bool dropFirst, bool dropSecond, KivInt q0,
                                     KivInt q1, KivInt q2) {
  // A block to drop that holds no term leaves the lists as they are (a data factor of a product
  // has no terms of its own).
  dropFirst = dropFirst && (l1 > l0 || q1 > q0);
  dropSecond = dropSecond && (l2 > l1 || q2 > q1);
  if (!dropFirst && !dropSecond) return;
  auto keep = [&](KivInt i, KivInt from, KivInt middle, KivInt to) {
    if (i >= from && i < middle) return !dropFirst;
    if (i >= middle && i < to) return !dropSecond;
    return true;
  };
  // The terms before the blocks stay where they are: only the tail from the first block moves.
  KivInt linear = l0;
  for (KivInt i = l0; i < getLinearCount(); ++i) {
    if (!keep(i, l0, l1, l2)) continue;
    // The write position does not pass the read position, so copying within the same list
    // overwrites no unread term.
    linearCoefs_[linear] = linearCoefs_[i];
    linearColumns_[linear] = linearColumns_[i];
    ++linear;
  }
  KivInt quadratic = q0;
  for (KivInt i = q0; i < getQuadraticCount(); ++i)
    if (keep(i, q0, q1, q2)) moveQuadratic(quadratic++, i);
  truncate(linear, quadratic);
}

void KivExprParser::moveQuadratic(KivInt to, KivInt from) {
  quadCoefs_[to] = quadCoefs_[from];
  quadColumns1_[to] = quadColumns1_[from];
  quadColumns2_[to] = quadColumns2_[from];
}

// Undoes what addExpr did to the columns; the terms in the lists are left to truncate or reset.
KivBool KivExprParser::releaseExpr(KivNumExprI* expr) {
  if (expr == nullptr) return 1;
  // What parsing acquired for a substitute is released for it again, as addExpr took it.
  if (KivNumExprI* value = substitute(expr)) {
    if (value->isDecisionVar()) return manager_->releaseColumn(value);
    return releaseOwnExpr(value);
  }
  return releaseOwnExpr(expr);
}

// When the remove callback is absent or returns 0, the expression's own column is released. With a
// negative id there is none to release, and that counts as success.
KivBool KivExprParser::releaseOwnExpr(KivNumExprI* expr) {
  KivLPEntry entry = lookup(expr);
  if (entry.remove != nullptr && entry.remove(entry.extractor, expr, nullptr) != 0) return 1;
  if (expr->getId() >= 0) return manager_->releaseColumn(expr);
  return 1;
}

// Stops at the first failure, so a 0 from expr1 leaves expr2 unreleased; null operands are passed
// over.
KivBool KivExprParser::releaseExprs(KivNumExprI* expr1, KivNumExprI* expr2) {
  if (expr1 != nullptr && releaseExpr(expr1) == 0) return 0;
  if (expr2 != nullptr && releaseExpr(expr2) == 0) return 0;
  return 1;
}

void KivExprParser::scaleLinear(KivNum factor, KivInt first, KivInt count) {
  for (KivInt i = first; i < first + count; ++i) linearCoefs_[i] *= factor;
}

void KivExprParser::scaleQuadratic(KivNum factor, KivInt first, KivInt count) {
  for (KivInt i = first; i < first + count; ++i) quadCoefs_[i] *= factor;
}

// Normalization and the data check must both be off for repeated columns to be let through.
KivBool KivExprParser::skipsRepeatedColumns() const {
  return solver_->getEnv()->isNormalizationOff() && solver_->getDataCheck() == 0 ? 1 : 0;
}

// Marks are indexed by column and must be zero between uses; whoever sets them clears them again.
// A buffer shorter than the solver's column count is lengthened with zeros.
KivSorvoBuffer<KivInt>& KivExprParser::marksFor(KivSorvoBuffer<KivInt>* marks) {
  KivSorvoBuffer<KivInt>& buffer = marks != nullptr ? *marks : marks_;
  buffer.lengthenZeroed(solver_->getNcols());
  return buffer;
}

namespace {

// Whether the columns of the first n terms rise strictly: none is repeated then, and no marks are
// needed to tell (a sum over the cells of a variable array meets them in the order of their columns).
bool columnsRise(const KivSorvoBuffer<int*>& columns, KivInt n) {
  // Columns 2, 5, 9 rise; 2, 5, 5 do not, and neither do 5, 2, where false merely sends the caller
  // on to the marks.
  for (KivInt i = 1; i < n; ++i)
    if (*columns[i - 1] >= *columns[i]) return false;
  return true;
}

}  // namespace

KivBool KivExprParser::hasRepeatedColumns(KivSorvoBuffer<KivInt>* marks) {
  KivInt n = getLinearCount();
  if (n < 2 || skipsRepeatedColumns() || columnsRise(linearColumns_, n)) return 0;
  KivSorvoBuffer<KivInt>& buffer = marksFor(marks);
  KivBool repeated = 0;
  KivInt i = 0;
  for (; i < n; ++i) {
    KivInt column = *linearColumns_[i];
    if (buffer[column] != 0) {
      repeated = 1;
      break;
    }
    buffer[column] = 1;
  }
  // Clears just the marks set above, so the cost follows the number of terms, not of columns. If
  // the loop broke off at i, that column's mark was set by an earlier term and is covered.
  for (KivInt k = 0; k < i; ++k) buffer[*linearColumns_[k]] = 0;
  return repeated;
}

void KivExprParser::mergeRepeatedColumns(KivSorvoBuffer<KivInt>* marks) {
  if (skipsRepeatedColumns()) return;
  addUpRepeatedColumns(marks);
}

// A mark holds the position of a column's first term plus one, so 0 can mean not seen. With
// columns 4, 7, 4 and coefficients 1, 2, 3, the third term finds mark 1, raises the first
// coefficient to 4 and gets a null column, which leaves coefficients 4 and 2. A sum of zero stays
// as a term.
void KivExprParser::addUpRepeatedColumns(KivSorvoBuffer<KivInt>* marks) {
  KivInt n = getLinearCount();
  if (n < 2 || columnsRise(linearColumns_, n)) return;
  KivSorvoBuffer<KivInt>& buffer = marksFor(marks);
  bool merged = false;
  for (KivInt i = 0; i < n; ++i) {
    KivInt column = *linearColumns_[i];
    KivInt mark = buffer[column];
    if (mark != 0) {
      linearCoefs_[mark - 1] += linearCoefs_[i];
      linearColumns_[i] = nullptr;
      merged = true;
    } else {
      buffer[column] = i + 1;
    }
  }
  KivInt next = 0;
  for (KivInt i = 0; i < n; ++i) {
    if (linearColumns_[i] == nullptr) continue;
    // A merged term shares the mark of its column's first term, so clearing the marks of the
    // surviving terms clears them all.
    buffer[*linearColumns_[i]] = 0;
    if (merged) {
      linearCoefs_[next] = linearCoefs_[i];
      linearColumns_[next] = linearColumns_[i];
    }
    ++next;
  }
  linearCoefs_.truncate(next);
  linearColumns_.truncate(next);
}

// Sorts the terms by their two columns, adds up equal pairs and returns the number of entries
// fillQuadraticMatrix will write: two for a mixed product, one for a square. For xx and xy that is
// 2 * 2 - 1 = 3. Products that cancel stay with a zero coefficient.
KivInt KivExprParser::normalizeQuadratic() {
  KivInt n = getQuadraticCount();
  if (n == 0) return 0;
  auto swapTerms = [this](KivInt a, KivInt b) {
    std::swap(quadCoefs_[a], quadCoefs_[b]);
    std::swap(quadColumns1_[a], quadColumns1_[b]);
    std::swap(quadColumns2_[a], quadColumns2_[b]);
  };
  // Shell sort of [from, to) by a key.
  auto shellSort = [&](KivInt from, KivInt to, auto key) {
    KivInt count = to - from;
    for (KivInt gap = count / 2; gap > 0; gap /= 2) {
      for (KivInt i = from + gap; i < to; ++i) {
        for (KivInt j = i; j >= from + gap && key(j - gap) > key(j); j -= gap) swapTerms(j - gap, j);
      }
    }
  };
  shellSort(0, n, [this](KivInt i) { return *quadColumns1_[i]; });
  for (KivInt start = 0; start < n;) {
    KivInt end = start + 1;
    while (end < n && *quadColumns1_[end] == *quadColumns1_[start]) ++end;
    // Shell sort is not stable, so the second column is sorted afterwards, within each stretch of
    // equal first columns.
    shellSort(start, end, [this](KivInt i) { return *quadColumns2_[i]; });
    start = end;
  }
  KivInt distinct = 0;
  KivInt squares = 0;
  for (KivInt i = 0; i < n; ++i) {
    if (distinct > 0 && *quadColumns1_[distinct - 1] == *quadColumns1_[i] &&
        *quadColumns2_[distinct - 1] == *quadColumns2_[i]) {
      quadCoefs_[distinct - 1] += quadCoefs_[i];
      continue;
    }
    moveQuadratic(distinct++, i);
  }
  truncate(getLinearCount(), distinct);
  for (KivInt i = 0; i < distinct; ++i)
    if (*quadColumns1_[i] == *quadColumns2_[i]) ++squares;
  return 2 * distinct - squares;
}

// Writes the symmetric matrix by columns: begin[j] is the start and count[j] the length of column
// j in index and value. All column indices must be below `columns`, and index and value need room
// for as many entries as normalizeQuadratic returned.
void KivExprParser::fillQuadraticMatrix(KivInt columns, long long* begin, int* count, int* index, double* value) {
  for (KivInt j = 0; j < columns; ++j) {
    begin[j] = 0;
    count[j] = 0;
  }
  KivInt n = getQuadraticCount();
  for (KivInt t = 0; t < n; ++t) {
    int i = *quadColumns1_[t];
    int j = *quadColumns2_[t];
    ++count[i];
    if (j != i) ++count[j];
  }
  for (KivInt j = 1; j < columns; ++j) begin[j] = begin[j - 1] + count[j - 1];
  // The counts are zeroed to serve as fill positions and end at their former values.
  for (KivInt j = 0; j < columns; ++j) count[j] = 0;
  for (KivInt t = 0; t < n; ++t) {
    double a = quadCoefs_[t];
    int i = *quadColumns1_[t];
    int j = *quadColumns2_[t];
    long long at = begin[i] + count[i];
    index[at] = j;
    // A mixed product is written at (i, j) and (j, i), a square once, so the square is doubled to
    // fit the form one half x'Qx. 3xx + 4xy gives 6 on the diagonal and 4 twice, and half of 6xx +
    // 8xy is the original.
    value[at] = j == i ? 2.0 * a : a;
    ++count[i];
    if (j != i) {
      long long other = begin[j] + count[j];
      index[other] = i;
      value[other] = a;
      ++count[j];
    }
  }
}

// Returns 1 with the number, or 0 with value left at zero when it is not known; null counts as the
// constant 0. Exceptions from the evaluation are caught, so a caller has just the result to test.
KivBool KivExprParser::evalConstant(KivNumExprI* expr, KivNum& value) {
  value = 0.0;
  if (expr == nullptr) return 1;
  KivAlgorithmI* evaluator = solver_->getModelEvaluator();
  if (evaluator != nullptr) {
    try {
      value = expr->eval(evaluator);
      return 1;
    } catch (...) {
      return 0;
    }
  }
  // Without an evaluator only an expression made of its constant is known.
  if (expr->getTypeInfo() == KivNumLinTermI::GetTypeInfo() && static_cast<KivNumLinTermI*>(expr)->isConstant()) {
    value = expr->getConstant();
    return 1;
  }
  if (expr->getTypeInfo() == KivIntLinTermI::GetTypeInfo() && static_cast<KivIntLinTermI*>(expr)->isConstant()) {
    value = expr->getConstant();
    return 1;
  }
  return 0;
}
