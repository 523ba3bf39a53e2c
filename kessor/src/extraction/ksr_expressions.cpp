// Object extractors of variables, linear and quadratic expressions, arithmetic and mathematical
// functions, comparisons and ranges, logical constraints, the objective and the model walk.
#include <vector>

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/arith_expr.h"
#include "kiv/array.h"
#include "kiv/comparison.h"
#include "kiv/constraint.h"
#include "kiv/forall.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/model.h"
#include "kiv/numeric_functions.h"
#include "kiv/objective.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/piecewise_linear.h"
#include "kiv/quad_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/scope_guard.h"
#include "kiv/sos.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/extraction/cp_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"
#include "zovp/la/la_value_spans.h"
#include "zovp/solver/solver.h"

namespace {

using Extractor = KivLaExtractorI;

bool isConstant(const ZovLaObject* object, double value) {
  return object->getOpCode() == ZovLaOp_Constant && static_cast<const ZovLaConstant*>(object)->getValue() == value;
}

// ---- variables --------------------------------------------------------------------------------

ZovLaObject* extractNumVar(Extractor& x, KivExtractableI* e) {
  auto* var = static_cast<KivNumVarI*>(e);
  ZovLaModel* model = x.getModel();
  const KivInt type = var->getType();
  KivVarDomainI* domain = var->getDomain();
  if (var->isEnumerated() && type != KivVarTypeBool) {
    if (type == KivVarTypeFloat) throw KivWrongUsage("Enumerated float var not supported");
    if (type != KivVarTypeInt) return nullptr;
    KivArrayI* values = domain->getIntValues();
    const std::int64_t n = values ? values->getSize() : 0;
    if (n == 0) throw KivArrayError("Array of size 0 in call to KivMin");
    std::int64_t* buffer = x.getIntBuffer(n);
    std::int64_t min = values->get<KivInt>(0);
    std::int64_t max = min;
    for (std::int64_t i = 0; i < n; ++i) {
      buffer[i] = values->get<KivInt>(i);
      min = std::min(min, buffer[i]);
      max = std::max(max, buffer[i]);
    }
    return KivLaMade(model->addIntVar(min, max, n, buffer, e->getName()));
  }
  if (type == KivVarTypeInt || type == KivVarTypeBool)
    return KivLaMade(model->addIntVar(domain->getIntLB(), domain->getIntUB(), 0, nullptr, e->getName()));
  return KivLaMade(model->addFloatVar(var->getLB(), var->getUB(), e->getName()));
}

// ---- linear and quadratic expressions ---------------------------------------------------------

// The collected sum built into its smallest La form, which takes the expression's name when it has
// one (also when the form is the La object of one operand).
ZovLaObject* buildSum(Extractor& x, ZovLaLinearExpr& sum, KivExtractableI* e) {
  ZovLaObject* result = KivLaMade(sum.makeExpr(x.getModel()));
  if (const char* name = e->getName()) x.getModel()->setName(result, name);
  return result;
}

// The product of two La objects: an operand that is the constant 1 gives the product at once, and
// so does the constant 0 when the other operand always has a value.
ZovLaObject* product(Extractor& x, ZovLaObject* a, ZovLaObject* b, const char* name) {
  if (a->getOpCode() == ZovLaOp_Constant) {
    if (isConstant(a, 0) && !ZovLaMayHaveNoValue(b)) return a;
    if (isConstant(a, 1)) return b;
  } else if (b->getOpCode() == ZovLaOp_Constant) {
    if (isConstant(b, 0) && !ZovLaMayHaveNoValue(a)) return b;
    if (isConstant(b, 1)) return a;
  }
  return KivLaMade(ZovLaTimes::make(x.getModel(), a, b, name));
}

// The values of a variable (exact as long double ends) and whether a span lies within the
// engine's integers.
ZovLaValueSpan wholeProductSpanOf(const KivNumVarI* v) { return {v->getLB(), v->getUB()}; }
bool wholeProductInside(const ZovLaValueSpan& s) { return s.low >= -KivIntMax && s.high <= KivIntMax; }

// The span of v·factor, where the factor is `image` of v itself when it has one (v·(-v - 3)): over
// the values of v, listed or within its bounds, where the product of the spans would join the
// factors' ends that no one value of v gives; the product of the spans otherwise.
ZovLaValueSpan wholeProductSpanTimes(const KivNumVarI* v, const ZovLaValueSpan& factor,
                                     const std::optional<ZovLaAffine>& image) {
  if (image) {
    const KivArrayI* values = v->isEnumerated() ? v->getDomain()->getIntValues() : nullptr;
    std::vector<std::int64_t> listed;
    for (std::int64_t i = 0; values && i < values->getSize(); ++i) listed.push_back(values->get<KivInt>(i));
    const std::optional<ZovLaValueSpan> s =
        ZovLaSpanOfImageProduct(values ? listed.data() : nullptr, static_cast<std::int64_t>(listed.size()),
                                wholeProductSpanOf(v), {1, 0}, *image);
    if (s) return *s;
  }
  return ZovLaSpanProduct(wholeProductSpanOf(v), factor);
}

// v·(c1 y1 + ... + cn yn + k), the product the modelling layer expands into the quadratic cells
// c_i v·y_i of an expression over integers and the term k v (x·(x - L) into x·x - L x). The
// engine computes each cell's product and each term on its own: where one of them leaves its
// integers although the product as written stays inside them (near x = L), only the product kept
// whole has a value there.
struct WholeProduct {
  KivNumVarI* factor = nullptr;  // v
  KivNum constant = 0;           // k, the sum of v's coefficients among the terms
};

bool wholeProductIntegerTerm(const KivNumVarI* v, KivNum coefficient) {
  return v->isIntegerValued() && KivIsExactInteger(coefficient);
}

// The product kept whole that the cells (all holding one variable) and the terms make, where they
// are integers, where their expansion leaves the engine's integers and neither the product nor a
// term of its second factor does; none otherwise.
std::optional<WholeProduct> wholeProductOf(const KivTermCell* terms, const KivQuadTermList& cells) {
  const KivQuadTermCell* head = cells.getFirst();
  if (!head) return std::nullopt;
  for (KivNumVarI* v : {head->first, head->second}) {
    const ZovLaValueSpan sv = wholeProductSpanOf(v);
    WholeProduct p{v, 0};
    bool shared = true, leaves = false, termsInside = true;
    // The factor as a·v + k where every cell is v·v.
    std::optional<ZovLaAffine> image = ZovLaAffine{0, 0};
    // The factor's span, and the expansion's: its cells and terms summed one by one, which may
    // leave the range where none of them does (x·y - 3 x with y near L).
    ZovLaValueSpan factor, expansion;
    for (const KivQuadTermCell* cell = head; cell && shared; cell = cell->next) {
      if (cell->coefficient == 0) continue;
      KivNumVarI* other = cell->first == v ? cell->second : cell->first;
      if (image && other == v)
        image->a += cell->coefficient;
      else
        image.reset();
      shared = (cell->first == v || cell->second == v) && wholeProductIntegerTerm(v, 1) &&
               wholeProductIntegerTerm(other, cell->coefficient);
      const ZovLaValueSpan c{cell->coefficient, cell->coefficient};
      const ZovLaValueSpan t = ZovLaSpanProduct(c, wholeProductSpanOf(other));
      const ZovLaValueSpan vy = ZovLaSpanProduct(sv, wholeProductSpanOf(other));
      const ZovLaValueSpan cvy = ZovLaSpanProduct(c, vy);
      leaves = leaves || !wholeProductInside(vy) || !wholeProductInside(cvy);
      expansion = {expansion.low + cvy.low, expansion.high + cvy.high};
      termsInside = termsInside && wholeProductInside(t);
      factor = {factor.low + t.low, factor.high + t.high};
    }
    for (const KivTermCell* cell = terms; cell && shared; cell = cell->next) {
      if (cell->variable != v) continue;
      shared = KivIsExactInteger(cell->coefficient);
      p.constant += cell->coefficient;
      const ZovLaValueSpan kv = ZovLaSpanProduct({cell->coefficient, cell->coefficient}, sv);
      leaves = leaves || !wholeProductInside(kv);
      expansion = {expansion.low + kv.low, expansion.high + kv.high};
    }
    leaves = leaves || !wholeProductInside(expansion);
    factor = {factor.low + p.constant, factor.high + p.constant};
    if (image) image->b = p.constant;
    if (shared && leaves && termsInside && std::fabs(p.constant) <= static_cast<KivNum>(KivIntMax) &&
        wholeProductInside(factor) && wholeProductInside(wholeProductSpanTimes(v, factor, image)))
      return p;
  }
  return std::nullopt;
}

ZovLaObject* extractWholeProduct(Extractor& x, const WholeProduct& p, const KivQuadTermList& cells) {
  ZovLaLinearExpr factor;
  factor.setIntegerConstant(static_cast<std::int64_t>(p.constant));
  for (const KivQuadTermCell* cell = cells.getFirst(); cell; cell = cell->next)
    if (cell->coefficient != 0)
      factor.appendRawTerm(cell->coefficient, x.extractOperand(cell->first == p.factor ? cell->second : cell->first));
  return product(x, x.extractOperand(p.factor), KivLaMade(factor.makeExpr(x.getModel())), nullptr);
}

// Appends c·v, in parts of one sign that each stay within the engine's integers where c·v alone
// may leave them (2 x near 2^52 as x + x): the engine computes each term of a sum on its own, and
// one beyond its integers has no value there although the whole sum may well have one. At most
// 16 parts; past that the term stays whole.
void appendTermInParts(ZovLaLinearExpr& sum, KivNum c, const KivNumVarI* v, ZovLaObject* term) {
  const KivNum largest = std::max(std::fabs(v->getLB()), std::fabs(v->getUB()));
  const KivNum part = largest > 0 ? std::floor(static_cast<KivNum>(KivIntMax) / largest) : 0;
  if (!wholeProductIntegerTerm(v, c) || part < 1 || std::fabs(c) <= part || std::fabs(c) > 16 * part) {
    sum.appendRawTerm(c, term);
    return;
  }
  const KivNum step = c > 0 ? part : -part;
  KivNum rest = c;
  for (; std::fabs(rest) > part; rest -= step) sum.appendRawTerm(step, term);
  sum.appendRawTerm(rest, term);
}

// The La form of a linear expression, plus `shift` (an integer within the engine's range).
template <class Term>
ZovLaObject* linTermPlus(Extractor& x, Term* term, std::int64_t shift) {
  ZovLaLinearExpr sum;
  // An integer expression's constant is exact in 64 bits, also beyond 2^53 where a double is not.
  if constexpr (std::is_same_v<Term, KivIntLinTermI>)
    sum.setIntegerConstant(term->getIntConstant());
  else
    sum.setConstant(term->getConstant());
  if (shift != 0) sum.addConstant(static_cast<double>(shift));
  const auto* quad = term->getQuadPart();
  const std::optional<WholeProduct> whole =
      quad ? wholeProductOf(term->getFirstTerm(), quad->getCells()) : std::nullopt;
  for (KivTermCell* cell = term->getFirstTerm(); cell; cell = cell->next)
    if (!whole || cell->variable != whole->factor)
      appendTermInParts(sum, cell->coefficient, cell->variable, x.extractOperand(cell->variable));
  for (KivLinTermPart* part = term->getFirstPart(); part; part = part->next)
    sum.appendRawTerm(1.0, whole && part->expr == quad ? extractWholeProduct(x, *whole, quad->getCells())
                                                       : x.extractOperand(part->expr));
  // What folding numbers rounded away stays in terms of its own, last: each coefficient's error
  // times its variable, each quadratic cell's times its product, then the constant's, so that the
  // engine's outward sum holds the expression as written ((x - f) / 3 is 0.3333333333333333 x -
  // 0.3333333333333333 f, below a third of x - f; 1 - (0.1 - f) is f + 0.9, and the double 0.9
  // lies above 1 - 0.1).
  if constexpr (std::is_same_v<Term, KivNumLinTermI>) {
    for (const KivTermCell* error = term->getFirstCoefficientError(); error; error = error->next)
      sum.appendRawTerm(error->coefficient, x.extractOperand(error->variable));
    for (const KivQuadTermCell* error = term->getFirstQuadCoefficientError(); error; error = error->next)
      sum.appendRawTerm(error->coefficient,
                        product(x, x.extractOperand(error->first), x.extractOperand(error->second), nullptr));
    if (term->getConstantError() != 0.0) sum.appendRawTerm(1.0, x.makeConstant(term->getConstantError()));
  }
  return buildSum(x, sum, term);
}

template <class Term>
ZovLaObject* extractLinTerm(Extractor& x, KivExtractableI* e) {
  return linTermPlus(x, static_cast<Term*>(e), 0);
}

template <class Quad>
ZovLaObject* extractQuadExpr(Extractor& x, KivExtractableI* e) {
  auto* quad = static_cast<Quad*>(e);
  ZovLaLinearExpr sum;
  for (KivQuadTermCell* cell = quad->getCells().getFirst(); cell; cell = cell->next) {
    ZovLaObject* first = x.extractOperand(cell->first);
    ZovLaObject* second = x.extractOperand(cell->second);
    sum.appendRawTerm(cell->coefficient, product(x, first, second, nullptr));
  }
  return buildSum(x, sum, e);
}

// ---- arithmetic -------------------------------------------------------------------------------

template <class Node>
ZovLaObject* extractTimes(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  ZovLaObject* a = x.extractOperand(node->getLeft());
  ZovLaObject* b = x.extractOperand(node->getRight());
  return product(x, a, b, e->getName());
}

template <class Node>
ZovLaObject* extractTimesConstant(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  ZovLaObject* a = x.extractOperand(node->getExpr());
  return product(x, a, x.makeConstant(static_cast<double>(node->getValue())), e->getName());
}

// La(left) op La(right).
template <class Node, class La>
ZovLaObject* extractBinary(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  ZovLaObject* a = x.extractOperand(node->getLeft());
  ZovLaObject* b = x.extractOperand(node->getRight());
  return KivLaMade(La::make(x.getModel(), a, b, e->getName()));
}

// La(expression) op constant, or constant op La(expression) (the reciprocal forms).
template <class Node, class La, bool ConstantFirst = false>
ZovLaObject* extractWithConstant(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  ZovLaObject* a = x.extractOperand(node->getExpr());
  ZovLaObject* c = x.makeConstant(static_cast<double>(node->getValue()));
  if (ConstantFirst) std::swap(a, c);
  return KivLaMade(La::make(x.getModel(), a, c, e->getName()));
}

template <class Node, class La>
ZovLaObject* extractUnary(Extractor& x, KivExtractableI* e) {
  ZovLaObject* a = x.extractOperand(static_cast<Node*>(e)->getExpr());
  return KivLaMade(La::make(x.getModel(), a, e->getName()));
}

ZovLaObject* extractPiecewiseLinear(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivExprPiecewiseLinearI*>(e);
  // No operand stands for the constant 0.
  ZovLaObject* operand = node->getExpr() ? x.extractOperand(node->getExpr()) : x.makeConstant(0);
  ZovLaObject* first = x.getFloatArray(node->getPoints().getImpl());
  ZovLaObject* second = x.getFloatArray(node->getValues().getImpl());
  if (node->getForm() == KivExprPiecewiseLinearI::SlopesForm)
    return KivLaMade(ZovLaSlopePiecewiseLinear::make(x.getModel(), operand, first, second, node->getFirst(),
                                                     node->getLast(), e->getName()));
  return KivLaMade(ZovLaCoordinatePiecewiseLinear::make(x.getModel(), operand, node->getFirst(), first, second,
                                                        node->getLast(), e->getName()));
}

// f(x) over the segmented function the extractor finds for the node; any other function object
// cannot be extracted.
ZovLaObject* extractAdvPiecewiseLinear(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivAdvExprPiecewiseLinearI*>(e);
  auto* function = dynamic_cast<KivSegmentedFunctionI*>(static_cast<KivParameterI*>(x.getPiecewiseFunction(node)));
  if (!function) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* operand = node->getArgument() ? x.extractOperand(node->getArgument()) : x.makeConstant(0);
  ZovLaObject* segmented = KivLaMade(ZovLaSegmentedFunction::make(x.getModel(), function));
  return KivLaMade(ZovLaPiecewiseLinear::make(x.getModel(), operand, segmented, e->getName()));
}

// ---- comparisons, ranges, constant constraints ------------------------------------------------

// The shift c that a range lb <= e <= ub over an integer linear form e of variables takes into
// its form (lb + c <= e + c <= ub + c holds for the same values), where e's values, from the
// variables' bounds, or a finite bound leave the engine's integers: the modelling layer moves a
// constant of the expression into the bounds, so that (x + 1) + (-y + L - 1) != L is x - y != 0,
// and x - y has no value in the engine at x = -L, y = L although the sum as written stays inside;
// 4 x - L > 0 is 4 x >= L + 1, a bound beyond them. The shift is an integer within the range that
// keeps e + c and every finite bound inside it, centred on e's values where it can. None where
// both stay inside, where no shift keeps both inside, or where a finite bound is not an integer
// within the range that the layer did not compute exactly (one beyond it may have been rounded).
// The layer's exact integer of a bound counts, not its double: x + L + 2 == 0 is x == -2^53 - 1,
// whose double is rounded onto -2^53.
std::optional<std::int64_t> rangeShift(const KivRangeI* range) {
  const KivNumLinTermI* e = range->getExpr();
  // Parts first: without them the integer test reads the terms alone, with no walk of a deep tree.
  if (e->hasParts() || !e->isIntegerValued() || !KivIsExactInteger(e->getConstant())) return std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();
  const bool lower = range->getLB() != -inf, upper = range->getUB() != inf;
  const std::optional<KivInt> lb = range->getIntegerLB(), ub = range->getIntegerUB();
  constexpr __int128 Max = KivIntMax;
  // Only an exact bound within twice the range can be shifted inside it.
  auto shiftable = [](const std::optional<KivInt>& bound) { return bound && *bound >= -2 * Max && *bound <= 2 * Max; };
  if ((lower && !shiftable(lb)) || (upper && !shiftable(ub))) return std::nullopt;
  // Each term is below 2^106 in magnitude: a sum of up to 2^20 of them stays far inside 128 bits.
  __int128 low = static_cast<std::int64_t>(e->getConstant()), high = low;
  std::int64_t count = 0;
  for (const KivTermCell* cell = e->getFirstTerm(); cell; cell = cell->next) {
    const KivNumVarI* v = cell->variable;
    if (++count > (1 << 20) || !KivIsExactInteger(v->getLB()) || !KivIsExactInteger(v->getUB())) return std::nullopt;
    const auto k = static_cast<__int128>(static_cast<std::int64_t>(cell->coefficient));
    const __int128 a = k * static_cast<std::int64_t>(v->getLB()), b = k * static_cast<std::int64_t>(v->getUB());
    low += std::min(a, b);
    high += std::max(a, b);
  }
  auto inside = [](const std::optional<KivInt>& bound) { return !bound || (*bound >= -Max && *bound <= Max); };
  if (low >= -Max && high <= Max && inside(lb) && inside(ub)) return std::nullopt;
  __int128 from = std::max(-Max, -Max - low), to = std::min(Max, Max - high);
  for (const std::optional<KivInt>& bound : {lb, ub}) {
    if (!bound) continue;
    const auto b = static_cast<__int128>(*bound);
    from = std::max(from, -Max - b);
    to = std::min(to, Max - b);
  }
  if (from > to) return std::nullopt;
  return static_cast<std::int64_t>(std::clamp<__int128>(-(low + high) / 2, from, to));
}

ZovLaObject* extractRange(Extractor& x, KivExtractableI* e) {
  auto* range = static_cast<KivRangeI*>(e);
  ZovLaModel* model = x.getModel();
  // The engine rounds outward: the bounds of a member that the modelling layer rounded inward are
  // widened. Inside another constraint the range keeps its bounds (the negation of a range holds
  // over integers alone, and an equality widened would become one).
  const bool member = x.getCurrentMember() == e;
  double lb = member ? range->getOuterLB() : range->getLB();
  double ub = member ? range->getOuterUB() : range->getUB();
  const double inf = std::numeric_limits<double>::infinity();
  // A range over a constant whose bound lies beyond the engine's integers is decided here: a bound
  // there, even rounded, is on the same side of the constant ((L - 1) == -L moved -2 L + 1 into the
  // bound, which the engine cannot hold).
  const KivNumLinTermI* term = range->getExpr();
  const auto beyond = [](double bound) { return std::fabs(bound) > static_cast<double>(KivIntMax); };
  if (term->isConstant() && ((lb != -inf && beyond(lb)) || (ub != inf && beyond(ub)))) {
    const double v = term->getConstant();
    if (lb <= v && v <= ub) return KivLaMade(ZovLaTrue::make(model, e->getName()));
    return KivLaMade(ZovLaFalse::make(model, e->getName()));
  }
  const std::optional<std::int64_t> shift = rangeShift(range);
  ZovLaObject* expr = shift ? linTermPlus(x, range->getExpr(), *shift) : x.extractOperand(range->getExpr());
  if (shift) {
    // Exact: both bounds are known integers, and stay within the range.
    if (lb != -inf) lb = static_cast<double>(*range->getIntegerLB() + *shift);
    if (ub != inf) ub = static_cast<double>(*range->getIntegerUB() + *shift);
  }
  if (lb == ub) return KivLaMade(ZovLaEqual::make(model, expr, x.makeConstant(lb), e->getName()));
  if (lb > -inf && ub < inf) return KivLaMade(ZovLaRange::make(model, expr, lb, ub, e->getName()));
  if (lb > -inf) return KivLaMade(ZovLaGreaterOrEqual::make(model, expr, x.makeConstant(lb), e->getName()));
  return KivLaMade(ZovLaLessOrEqual::make(model, expr, x.makeConstant(ub), e->getName()));
}

ZovLaObject* extractConstConstraint(Extractor& x, KivExtractableI* e) {
  if (static_cast<KivConstConstraintI*>(e)->getTruthValue())
    return KivLaMade(ZovLaTrue::make(x.getModel(), e->getName()));
  return KivLaMade(ZovLaFalse::make(x.getModel(), e->getName()));
}

// ---- logical constraints ----------------------------------------------------------------------

ZovLaObject* makeTrue(Extractor& x) { return KivLaMade(ZovLaTrue::make(x.getModel())); }

bool isForAll(const KivExtractableI* member) { return member->isType(KivForAllI::GetTypeInfo()); }

// The members of a conjunction (disjunction) with nested conjunctions (disjunctions) flattened,
// in order.
template <class List>
void collectLeaves(const KivLogicalListConstraintI* list, ZovLaArray<KivExtractableI*>& leaves) {
  for (const KivExtractableList::Node* node = list->getMembers().getFirst(); node; node = node->next) {
    if (node->member->getTypeInfo() == List::GetTypeInfo())
      collectLeaves<List>(static_cast<const List*>(node->member), leaves);
    else
      leaves.push(node->member);
  }
}

// Splits a conjunction that is a top-level member of the model: each member becomes a member of
// the La model of its own.
ZovLaObject* splitTopLevelAnd(Extractor& x, KivAndI* conjunction) {
  KivAtScopeExit restore([&] { x.setCurrentMember(conjunction); });
  for (const KivExtractableList::Node* node = conjunction->getMembers().getFirst(); node; node = node->next) {
    x.setCurrentMember(node->member);
    ZovLaObject* member = x.extractMember(node->member);
    if (!Extractor::isModelMarker(member)) x.getModel()->addObject(member);
  }
  return makeTrue(x);
}

// The La objects of the flattened members of a conjunction or disjunction: a forall member is
// extracted but gives nothing (null) when `skipForAll`.
void extractLeaves(Extractor& x, const ZovLaArray<KivExtractableI*>& leaves, bool skipForAll, ZovLaPtrArray& objects) {
  for (KivExtractableI* leaf : leaves) {
    ZovLaObject* object = x.extractOperand(leaf);
    if (!(skipForAll && isForAll(leaf))) objects.push(object);
  }
}

// The first member that is not a forall, extracted; true without one.
ZovLaObject* firstNonForAll(Extractor& x, const ZovLaArray<KivExtractableI*>& leaves) {
  for (KivExtractableI* leaf : leaves)
    if (!isForAll(leaf)) return x.extractOperand(leaf);
  return makeTrue(x);
}

ZovLaObject* extractAnd(Extractor& x, KivExtractableI* e) {
  auto* conjunction = static_cast<KivAndI*>(e);
  if (x.getCurrentMember() == e) return splitTopLevelAnd(x, conjunction);
  ZovLaArray<KivExtractableI*> leaves(&x.getAllocator());
  collectLeaves<KivAndI>(conjunction, leaves);
  const std::int64_t n = leaves.size;
  if (n == 0) return makeTrue(x);
  if (n == 1) return firstNonForAll(x, leaves);
  if (n == 2) {
    ZovLaPtrArray objects(&x.getAllocator());
    extractLeaves(x, leaves, true, objects);
    if (objects.size == 2) return KivLaMade(ZovLaAnd::make(x.getModel(), objects[0], objects[1], e->getName()));
    return objects.size == 1 ? objects[0] : makeTrue(x);
  }
  ZovLaPtrArray objects(&x.getAllocator());
  extractLeaves(x, leaves, false, objects);
  return x.makeAndTree(objects.buffer, 0, n - 1);
}

ZovLaObject* extractOr(Extractor& x, KivExtractableI* e) {
  ZovLaArray<KivExtractableI*> leaves(&x.getAllocator());
  collectLeaves<KivOrI>(static_cast<KivOrI*>(e), leaves);
  const std::int64_t n = leaves.size;
  if (n == 0) return makeTrue(x);
  if (n == 1) return firstNonForAll(x, leaves);
  if (n == 2) {
    ZovLaPtrArray objects(&x.getAllocator());
    extractLeaves(x, leaves, true, objects);
    // A disjunction with a forall member has no La form.
    if (objects.size != 2) return nullptr;
    return KivLaMade(ZovLaOr::make(x.getModel(), objects[0], objects[1], e->getName()));
  }
  ZovLaPtrArray objects(&x.getAllocator());
  extractLeaves(x, leaves, false, objects);
  return x.makeOrTree(objects.buffer, 0, n - 1);
}

// A conditional constraint over a condition on decisions that their bounds decide: the chosen
// branch joined to the condition (or its negation), which holds throughout and keeps its variables
// and what it requires of its operands in the model. The branch not taken is extracted too, and,
// where it may have no value, kept as the other side of a disjunction that the condition rules out.
// Null where the bounds do not decide the condition.
ZovLaObject* extractDecidedByBounds(Extractor& x, KivConditionalConstraintI* conditional) {
  ZovLaObject* c = nullptr;
  try {
    c = x.extractOperand(conditional->getCondition());
  } catch (const KivAlgorithm::ExtractFailure&) {
    return nullptr;
  }
  const std::optional<bool> holds = ZovLaComparisonDecidedBySpans(c);
  if (!holds) return nullptr;
  ZovLaModel* model = x.getModel();
  ZovLaObject* taken = x.extractOperand(*holds ? conditional->getThen() : conditional->getElse());
  ZovLaObject* ruled = *holds ? nullptr : KivLaMade(ZovLaNot::make(model, c));
  ZovLaObject* chosen = KivLaMade(ZovLaAnd::make(model, *holds ? c : ruled, taken));
  ZovLaObject* left = nullptr;
  try {
    left = x.extractOperand(*holds ? conditional->getElse() : conditional->getThen());
  } catch (const KivAlgorithm::ExtractFailure&) {
    return chosen;
  }
  if (!ZovLaMayHaveNoValue(left)) {
    model->keepObject(left);
    return chosen;
  }
  ZovLaObject* other = *holds ? KivLaMade(ZovLaNot::make(model, c)) : c;
  return KivLaMade(ZovLaOr::make(model, chosen, KivLaMade(ZovLaAnd::make(model, other, left))));
}

ZovLaObject* extractConditional(Extractor& x, KivExtractableI* e) {
  auto* conditional = static_cast<KivConditionalConstraintI*>(e);
  KivNumExprI* condition = conditional->getCondition();
  // Only a condition known before the search chooses the constraint, or one that the bounds of
  // its decisions decide. A condition of a forall's instance over decisions at several indexes may
  // be seen as free of decisions and yet have no value: the bounds are tried for it too.
  std::optional<std::int64_t> known;
  if (!condition || !x.dependsOnVariables(condition)) {
    try {
      known = x.evalInt(condition);
    } catch (const KivAlgorithm::ExtractFailure&) {
      if (!condition) throw;
    } catch (const KivModelEvaluator::Unbound&) {
    }
  }
  if (known) return x.extractOperand(*known != 0 ? conditional->getThen() : conditional->getElse());
  if (ZovLaObject* decided = extractDecidedByBounds(x, conditional)) return decided;
  x.refuseConstruct(e, KivLaExtractorI::ConditionOnDecisions);
}

ZovLaObject* extractIndicator(Extractor& x, KivExtractableI* e) {
  ZovLaObject* constraint = x.extractOperand(static_cast<KivConstraintIndVarI*>(e)->getConstraint());
  ZovLaModel* model = x.getModel();
  ZovLaObject* var = KivLaMade(model->addIntVar(0, 1, 0, nullptr, e->getName()));
  model->addObject(KivLaMade(ZovLaEqual::make(model, var, constraint)));
  return var;
}

// ---- objective and model ----------------------------------------------------------------------

ZovLaObject* extractObjective(Extractor& x, KivExtractableI* e) {
  auto* objective = static_cast<KivObjectiveI*>(e);
  // One objective per solver: the same objective again is accepted, another one refused.
  if (x.getObjective() && x.getObjective() != objective)
    throw KivCP::MultipleObjException(-1, "KivCP can not handle more than one objective object", objective);
  if (x.getSolver()) KivCPRecordObjective(x.getSolver(), objective);
  x.setObjective(objective);
  const KivInt n = objective->getNumberOfCriteria();
  ZovLaPtrArray criteria(&x.getAllocator());
  for (KivInt i = 0; i < n; ++i) criteria.push(x.extractOperand(objective->getCriterion(i)));
  const int minimise = objective->getSense() == KivObjective::Minimize ? 1 : 0;
  ZovLaModel* model = x.getModel();
  if (objective->getCriteria() && n > 1) {
    const std::int32_t kind = objective->getCriteria()->getKind();
    const int form = kind == KivMultiCriterionExprI::StaticLex ? 1 : kind == KivMultiCriterionExprI::DynamicLex ? 2 : 0;
    ZovLaObject* array = KivLaMade(model->makeArray(n, criteria.buffer));
    return KivLaMade(ZovLaObjective::make(model, 2 * form + minimise, array, e->getName()));
  }
  return KivLaMade(ZovLaObjective::makeSimple(model, minimise, criteria[0], e->getName()));
}

ZovLaObject* extractModel(Extractor& x, KivExtractableI* e) {
  KivExtractableI* saved = x.getCurrentMember();
  std::int64_t failures = 0;
  // The objects the solver refuses, in the order met: the walk goes on, and one exception names
  // them all at the end.
  std::vector<KivExtractableI*> refused;
  {
    KivAtScopeExit restore([&] { x.setCurrentMember(saved); });
    for (KivModel::Iterator it(static_cast<KivModelI*>(e)); it.ok(); ++it) {
      if (x.isStopRequested()) break;
      KivExtractableI* member = it.getPointer();
      x.setCurrentMember(member);
      try {
        ZovLaObject* object = x.extractMember(member);
        if (!Extractor::isModelMarker(object)) x.getModel()->addObject(object);
      } catch (const KivAlgorithm::ExtractFailure&) {
        // The walk goes on: one ExtractFailure is raised at the end.
        ++failures;
      } catch (const KivAlgorithm::CannotExtractException& refusal) {
        const KivExtractableArray& list = refusal.getExtractables();
        for (KivInt i = 0; !list.isEmpty() && i < list.getSize(); ++i) refused.push_back(list[i].getImpl());
        if (list.isEmpty() || list.getSize() == 0) refused.push_back(member);
      }
    }
  }
  if (!refused.empty()) {
    KivExtractableArray list(KivEnv(x.getSolver()->getEnv()), 0);
    for (KivExtractableI* object : refused) list.add(KivExtractable(object));
    throw KivAlgorithm::CannotExtractException(x.getSolver(), list);
  }
  ZovMessageManager* diagnostics = x.getSolver()->getMessageManager();
  if (diagnostics && diagnostics->getNbErrors() > 0) diagnostics->raiseErrors();
  if (failures > 0) throw KivAlgorithm::ExtractFailure();
  return Extractor::getModelMarker();
}

template <class Node, class La>
void registerBinary(KivLaExtractorSet& set) {
  set.registerFunction<&extractBinary<Node, La>>(Node::GetTypeIndex());
}
template <class Node, class La>
void registerWithConstant(KivLaExtractorSet& set) {
  set.registerFunction<&extractWithConstant<Node, La>>(Node::GetTypeIndex());
}
template <class Node, class La>
void registerUnary(KivLaExtractorSet& set) {
  set.registerFunction<&extractUnary<Node, La>>(Node::GetTypeIndex());
}

}  // namespace

void KivRegisterExpressionExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractModel>(KivModelI::GetTypeIndex());
  set.registerFunction<&extractNumVar>(KivNumVarI::GetTypeIndex());
  set.registerFunction<&extractLinTerm<KivIntLinTermI>>(KivIntLinTermI::GetTypeIndex());
  set.registerFunction<&extractLinTerm<KivNumLinTermI>>(KivNumLinTermI::GetTypeIndex());
  set.registerFunction<&extractQuadExpr<KivIntQuadExprI>>(KivIntQuadExprI::GetTypeIndex());
  set.registerFunction<&extractQuadExpr<KivNumQuadExprI>>(KivNumQuadExprI::GetTypeIndex());

  set.registerFunction<&extractRange>(KivRangeI::GetTypeIndex());
  registerBinary<KivNumEqI, ZovLaEqual>(set);
  registerBinary<KivNumLeI, ZovLaLessOrEqual>(set);
  registerBinary<KivNumGeI, ZovLaGreaterOrEqual>(set);
  registerBinary<KivNumLTI, ZovLaLess>(set);
  registerBinary<KivNumGTI, ZovLaGreater>(set);
  registerBinary<KivDiffI, ZovLaDiff>(set);
  set.registerFunction<&extractConstConstraint>(KivConstConstraintI::GetTypeIndex());
  set.registerFunction<&extractIndicator>(KivConstraintIndVarI::GetTypeIndex());
  set.registerFunction<&extractConditional>(KivConditionalConstraintI::GetTypeIndex());
  set.registerFunction<&extractPiecewiseLinear>(KivExprPiecewiseLinearI::GetTypeIndex());
  set.registerFunction<&extractAdvPiecewiseLinear>(KivAdvExprPiecewiseLinearI::GetTypeIndex());

  set.registerFunction<&extractTimes<KivIntTimesI>>(KivIntTimesI::GetTypeIndex());
  set.registerFunction<&extractTimes<KivNumTimesI>>(KivNumTimesI::GetTypeIndex());
  set.registerFunction<&extractTimesConstant<KivIntTimesCstI>>(KivIntTimesCstI::GetTypeIndex());
  set.registerFunction<&extractTimesConstant<KivNumTimesCstI>>(KivNumTimesCstI::GetTypeIndex());
  registerBinary<KivIntDivI, ZovLaIntDiv>(set);
  registerBinary<KivNumDivI, ZovLaFloatDiv>(set);
  registerWithConstant<KivIntDivCstI, ZovLaIntDiv>(set);
  registerWithConstant<KivNumDivCstI, ZovLaFloatDiv>(set);
  set.registerFunction<&extractWithConstant<KivIntRecDivCstI, ZovLaIntDiv, true>>(KivIntRecDivCstI::GetTypeIndex());
  set.registerFunction<&extractWithConstant<KivNumRecDivCstI, ZovLaFloatDiv, true>>(KivNumRecDivCstI::GetTypeIndex());
  registerBinary<KivIntModuloI, ZovLaMod>(set);
  registerBinary<KivNumPowerI, ZovLaPower>(set);
  registerWithConstant<KivNumPowerCstI, ZovLaPower>(set);
  registerWithConstant<KivIntModuloCstI, ZovLaMod>(set);
  set.registerFunction<&extractWithConstant<KivIntRecModuloCstI, ZovLaMod, true>>(KivIntRecModuloCstI::GetTypeIndex());
  set.registerFunction<&extractWithConstant<KivNumRecPowerCstI, ZovLaPower, true>>(KivNumRecPowerCstI::GetTypeIndex());

  registerBinary<KivIntMinI, ZovLaBinaryMin>(set);
  registerBinary<KivNumMinI, ZovLaBinaryMin>(set);
  registerWithConstant<KivIntMinCstI, ZovLaBinaryMin>(set);
  registerWithConstant<KivNumMinCstI, ZovLaBinaryMin>(set);
  registerBinary<KivIntMaxI, ZovLaBinaryMax>(set);
  registerBinary<KivNumMaxI, ZovLaBinaryMax>(set);
  registerWithConstant<KivIntMaxCstI, ZovLaBinaryMax>(set);
  registerWithConstant<KivNumMaxCstI, ZovLaBinaryMax>(set);
  registerUnary<KivIntSquareI, ZovLaSquare>(set);
  registerUnary<KivNumSquareI, ZovLaSquare>(set);
  registerUnary<KivIntAbsI, ZovLaAbs>(set);
  registerUnary<KivNumAbsI, ZovLaAbs>(set);

  registerUnary<KivLogI, ZovLaLog>(set);
  registerUnary<KivExponentI, ZovLaExponent>(set);
  registerUnary<KivSgnI, ZovLaSgn>(set);
  registerUnary<KivNumToIntI, ZovLaFloatToInt>(set);
  registerUnary<KivNumCeilI, ZovLaCeil>(set);
  registerUnary<KivNumFloorI, ZovLaFloor>(set);
  registerUnary<KivNumTruncI, ZovLaTrunc>(set);
  registerUnary<KivNumFractI, ZovLaFract>(set);
  registerUnary<KivNumRoundI, ZovLaRound>(set);
  registerUnary<KivDistToIntI, ZovLaDistToInt>(set);

  registerUnary<KivNotI, ZovLaNot>(set);
  set.registerFunction<&extractAnd>(KivAndI::GetTypeIndex());
  set.registerFunction<&extractOr>(KivOrI::GetTypeIndex());
  registerBinary<KivIfThenI, ZovLaIfThen>(set);

  set.registerFunction<&extractObjective>(KivObjectiveI::GetTypeIndex());
}
