// Print routines of numeric, integer and logical expressions and of the constraints built from
// them: variables, decision expressions, linear and quadratic sums, arithmetic nodes and
// functions, comparisons and ranges, logic and conditionals, aggregates, generators, foralls and
// piecewise-linear expressions.
#include "expression_printer.h"

#include <ostream>

#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/any_expr.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/data_collection.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/map_item_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/piecewise_linear.h"
#include "kiv/quad_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/sos.h"
#include "kiv/symbol_comparison.h"
#include "kiv/variables.h"
#include "kivqel/exception.h"
#include "kivqel/printer.h"

namespace {

using Printer = KivQelPrinterI;
using Object = KivRttiEnvObjectI;

// Operator ids of the operator table.
enum : std::int32_t {
  // These ids are handed to the printer's operator calls and to KivQelGetPrinterOperator, so they
  // must stay in step with the operator table. Each value is set explicitly, and the order of the
  // lines carries no meaning.
  OpProd = 1,
  OpPower = 0,
  OpTimes = 2,
  OpDivide = 3,
  OpDiv = 4,
  OpModulo = 5,
  OpPiecewise = 12,
  OpSum = 7,
  OpMax = 8,
  OpMin = 9,
  OpPlus = 14,
  OpEq = 21,
  OpNeq = 22,
  OpLe = 23,
  OpGe = 24,
  OpLt = 25,
  OpGt = 26,
  OpAnd = 27,
  OpAndList = 28,
  OpOr = 29,
  OpOrList = 30,
  OpImplies = 32,
  OpForall = 33,
  OpLowest = 35,
};

// The cast is unchecked. A routine must therefore be registered only under classes that derive
// from the T it names here.
template <class T>
const T& expressionPrinterAs(const Object* object) {
  return *static_cast<const T*>(object);
}

// ---- variables and named values ------------------------------------------------------------------

void printVar(Printer* p, const Object* object) {
  const auto& var = expressionPrinterAs<KivNumVarI>(object);
  // A fixed variable is written as its value, even when it has a name: bounds 3 and 3 give 3. The
  // comparison is exact, so bounds that differ by any amount lead to the name or the anonymous
  // form.
  if (var.getLB() == var.getUB()) {
    p->printNumber(var.getLB());
  } else if (!p->printNamed(&var)) {
    p->printAnonymous(&var);
  }
}

// Has two modes, chosen by the printer's getByName: zero expands the item into its defining
// expression, any other value writes a reference made of the name and its subscripts.
template <class DExpr>
void printDecisionExpr(Printer* p, const Object* object) {
  const auto& item = expressionPrinterAs<DExpr>(object);
  if (p->getByName() == 0) {
    p->dispatch(item.getExpr());
    return;
  }
  const char* name = item.getName();
  std::ostream& os = p->out();
  // A missing or empty name becomes a question mark, and the subscripts still follow it.
  os << (name != nullptr && *name != '\0' ? name : "?");
  const KivQelObjectArray& subscripts = item.getSubscripts();
  // The array handle may be empty, so its implementation is tested before the size is read; an
  // empty handle counts as no subscripts.
  const KivInt count = subscripts.getImpl() != nullptr ? subscripts.getSize() : 0;
  // Each subscript gets its own pair of brackets, so an item called cost with subscripts 1 and 2
  // reads cost[1][2].
  for (KivInt i = 0; i < count; ++i) {
    os << '[';
    p->printValue(subscripts.get(i));
    os << ']';
  }
}

// Follows the same switch as the decision expressions: with getByName at zero the generic
// expression is written, otherwise the map's name.
template <class Map>
void printExprMapLight(Printer* p, const Object* object) {
  const auto& map = expressionPrinterAs<Map>(object);
  if (p->getByName() == 0) {
    p->dispatch(map.getGenericExpr());
    return;
  }
  const char* name = map.getName();
  // An empty name counts as no name here and leads to the anonymous form.
  if (name != nullptr && *name != '\0') {
    KivQelPrintName(p->out(), name);
  } else {
    p->printAnonymous(&map);
  }
}

// Used for the integer, number, symbol and tuple index variables. It needs nothing beyond the
// KivExtractableI base, so one routine serves them all without a template.
void printNamedOrAnonymous(Printer* p, const Object* object) {
  const auto* extractable = static_cast<const KivExtractableI*>(object);
  if (!p->printNamed(extractable)) p->printAnonymous(extractable);
}

// ---- arithmetic --------------------------------------------------------------------------------

// One term of a linear sum: the expression alone for a coefficient of 1, else coefficient "*"
// expression.
void printTerm(Printer* p, const Object* expr, KivNum coefficient) {
  // Only an exact 1 is dropped. A coefficient of -1 is still written out as a factor.
  if (coefficient == 1.0) {
    p->dispatch(expr);
  } else {
    // In this call the null operand marks the side on which the number stands. Here that is the
    // left, so the coefficient comes first and the unused right number is 0.0.
    p->printBinaryWithNumbers(OpTimes, nullptr, expr, coefficient, 0.0);
  }
}

// Writes the variable cells first, then the expression parts, then the constant. With 2 for x, 0
// for y, 1 for z, a constant of 5 and a limit above 2, it writes 2*x, skips y, writes z without a
// factor and adds the constant: 2*x+z+5.
template <class LinTerm>
void printLinearSum(Printer* p, const LinTerm& sum, KivNum constant) {
  const KivTermCell* cell = sum.getFirstTerm();
  const KivLinTermPart* part = sum.getFirstPart();
  // A sum without cells or parts is just its constant. It returns before openOperator, so it has
  // no operator context to close.
  if (cell == nullptr && part == nullptr) {
    p->printNumber(constant);
    return;
  }
  std::ostream& os = p->out();
  // The limit is one budget for cells and parts together: the second loop goes on with the count
  // that the first one reached.
  const KivInt limit = p->getTermLimit();
  // The returned value has to go back to closeOperator at the end, so no path between the two
  // calls may leave the function.
  const std::int32_t saved = p->openOperator(OpPlus);
  KivInt count = 0;
  for (; cell != nullptr && count < limit; cell = cell->next) {
    // A zero coefficient is passed over before the count is touched, so it neither uses up the
    // limit nor leaves a stray plus sign.
    if (cell->coefficient == 0.0) continue;
    // The separator depends on the terms already written, not on the position in the list, so a
    // skipped first cell does not produce a leading plus. The plus also stands before a negative
    // coefficient.
    if (count > 0) os << '+';
    printTerm(p, cell->variable, cell->coefficient);
    ++count;
  }
  for (; part != nullptr && count < limit; part = part->next) {
    if (count > 0) os << '+';
    // A part carries no coefficient here; its expression is dispatched as it stands.
    p->dispatch(part->expr);
    ++count;
  }
  if (count == limit) os << " ... ";
  // A zero constant is left out as long as something else was written.
  if (constant != 0.0) {
    if (count > 0) os << '+';
    p->printNumber(constant);
  } else if (count == 0) {
    // With nothing but zero coefficients and a zero constant, nothing has been written so far. The
    // 0 keeps such a sum, 0*x for example, from vanishing from the text.
    p->printNumber(0.0);
  }
  p->closeOperator(saved);
}

void printNumLinTerm(Printer* p, const Object* object) {
  const auto& sum = expressionPrinterAs<KivNumLinTermI>(object);
  printLinearSum(p, sum, sum.getConstant());
}

// The integer constant is converted to KivNum so that both sum classes can share printLinearSum.
void printIntLinTerm(Printer* p, const Object* object) {
  const auto& sum = expressionPrinterAs<KivIntLinTermI>(object);
  printLinearSum(p, sum, static_cast<KivNum>(sum.getIntConstant()));
}

// Unlike a linear sum, this one writes every coefficient, even 1 or 0, and applies no term limit.
// Cells of 1 for x and y and 2 for z and z give 1*x*y + 2*z*z.
template <class Quad>
void printQuadExpr(Printer* p, const Object* object) {
  std::ostream& os = p->out();
  bool first = true;
  for (const KivQuadTermCell* cell = expressionPrinterAs<Quad>(object).getCells().getFirst(); cell != nullptr;
       cell = cell->next) {
    if (!first) os << " + ";
    first = false;
    p->printNumber(cell->coefficient);
    os << '*';
    p->dispatch(cell->first);
    os << '*';
    p->dispatch(cell->second);
  }
}

// left op right of a two-operand node.
template <class Node, std::int32_t Op>
void printBinaryNode(Printer* p, const Object* object) {
  // The operands are passed in the order left, right, which matters for the division, modulo,
  // power and ordering nodes that use this template.
  const auto& node = expressionPrinterAs<Node>(object);
  p->printBinaryOperator(Op, node.getLeft(), node.getRight());
}

// operand op constant.
template <class Node, std::int32_t Op>
void printOperandConstant(Printer* p, const Object* object) {
  const auto& node = expressionPrinterAs<Node>(object);
  // The null and the 0.0 fill the slots that are not used: the expression stands on the left, and
  // the constant takes the place of the missing right operand.
  p->printBinaryWithNumbers(Op, node.getExpr(), nullptr, 0.0, static_cast<KivNum>(node.getValue()));
}

// constant op operand.
template <class Node, std::int32_t Op>
void printConstantOperand(Printer* p, const Object* object) {
  const auto& node = expressionPrinterAs<Node>(object);
  // The mirror image of printOperandConstant. The constant must stay on the left because division,
  // modulo and power are not symmetric: 7 divided by x is not x divided by 7.
  p->printBinaryWithNumbers(Op, nullptr, node.getExpr(), static_cast<KivNum>(node.getValue()), 0.0);
}

void printPowerCst(Printer* p, const Object* object) {
  const auto& node = expressionPrinterAs<KivNumPowerCstI>(object);
  // An exponent of exactly 0.5 is written as a square root call. The value has an exact binary
  // form, so the equality test is reliable for it; other exponents go through the general power
  // form.
  if (node.getExponent() == 0.5) {
    p->printFunctionForm("sqrt", node.getExpr());
  } else {
    printOperandConstant<KivNumPowerCstI, OpPower>(p, object);
  }
}

// Declares the name without a general definition. Each node class printed by printFunction needs
// its own specialization, and a class that lacks one fails at link time rather than printing a
// wrong name.
template <class Node>
struct FunctionName {
  static const char* name;
};

// The function's text is chosen by the node's type at compile time, so a new one-argument function
// needs only a name entry and a table row.
template <class Node>
void printFunction(Printer* p, const Object* object) {
  p->printFunctionForm(FunctionName<Node>::name, expressionPrinterAs<Node>(object).getExpr());
}

// The call form over the elements of an operand array.
template <class Node>
void printArrayCall(Printer* p, const char* name, const Object* object) {
  const auto& node = expressionPrinterAs<Node>(object);
  std::ostream& os = p->out();
  os << name << '(';
  // An array without elements still yields the name and an empty pair of parentheses.
  for (KivInt i = 0; i < node.getSize(); ++i) {
    if (i > 0) os << ',';
    p->dispatch(node.getElement(i));
  }
  os << ')';
}

// Fixes the call name for printArrayCall, because a table routine receives only the printer and
// the object and has no room for a third argument.
template <class Node>
void printMinArray(Printer* p, const Object* object) {
  printArrayCall<Node>(p, "minl", object);
}

template <class Node>
void printMaxArray(Printer* p, const Object* object) {
  printArrayCall<Node>(p, "maxl", object);
}

// The call form "min" / "max" of two operands, or of an operand and a constant.
template <class Node>
void printExtremum(Printer* p, const char* name, const Object* object) {
  const auto& node = expressionPrinterAs<Node>(object);
  std::ostream& os = p->out();
  os << name << '(';
  // The choice is made at compile time from the accessors the node class offers. A class with
  // getLeft is printed with two operands; the others must offer getExpr and getValue. The branch
  // not taken is discarded, so it need not compile for that class.
  if constexpr (requires { node.getLeft(); }) {
    p->dispatch(node.getLeft());
    os << ',';
    p->dispatch(node.getRight());
  } else {
    // For the constant variants the expression comes first and the number second: a minimum of x
    // and 4 reads minl(x,4).
    p->dispatch(node.getExpr());
    os << ',';
    p->printNumber(static_cast<KivNum>(node.getValue()));
  }
  os << ')';
}

// Writes the same call name as printMinArray, so the two-operand, constant and array forms of a
// minimum all read alike.
template <class Node>
void printMin(Printer* p, const Object* object) {
  printExtremum<Node>(p, "minl", object);
}

template <class Node>
void printMax(Printer* p, const Object* object) {
  printExtremum<Node>(p, "maxl", object);
}

// e*e written as e^2.
template <class Node>
void printSquare(Printer* p, const Object* object) {
  // The exponent is supplied here as a constant, since the node itself holds only the operand. The
  // operator is the same as for the general power nodes, so both follow the same rules for
  // parentheses.
  p->printBinaryWithNumbers(OpPower, expressionPrinterAs<Node>(object).getExpr(), nullptr, 0.0, 2.0);
}

void printArrayElement(Printer* p, const Object*) { p->out() << "KivNumExprArrayElementI !!"; }

// ---- comparisons, ranges and constant constraints ------------------------------------------------

void printDiff(Printer* p, const Object* object) {
  const auto& diff = expressionPrinterAs<KivDiffI>(object);
  p->printBinaryOperator(OpNeq, diff.getLeft(), diff.getRight());
}

template <class Node>
void printSymbolComparison(Printer* p, const Object* object, std::int32_t op) {
  const auto& node = expressionPrinterAs<Node>(object);
  p->printBinaryWithTexts(op, node.getLeft(), node.getRight(), nullptr, nullptr);
}

// Turns the operator into a template argument, so that one body can serve four comparisons
// although a table routine takes only the printer and the object.
template <class Node, std::int32_t Op>
void printSymbolCompare(Printer* p, const Object* object) {
  printSymbolComparison<Node>(p, object, Op);
}

// Stands for an absent bound in printRange: a side whose bound is infinite in its own direction is
// left out.
constexpr KivNum Infinity = std::numeric_limits<KivNum>::infinity();

// The bounds decide the form. Bounds 1 and 5 give 1 <= x <= 5, an infinite upper bound leaves 1 <=
// x, an infinite lower one leaves x <= 5, and 3 with 3 gives x == 3. If both are infinite, only
// the expression is written.
void printRange(Printer* p, const Object* object) {
  const auto& range = expressionPrinterAs<KivRangeI>(object);
  std::ostream& os = p->out();
  const KivNum lb = range.getLB();
  const KivNum ub = range.getUB();
  const std::int32_t saved = p->openOperator(OpLe);
  // Equal bounds are excluded here because the equality after the expression already covers them;
  // otherwise 3 and 3 would read 3 <= x == 3.
  if (lb != ub && lb > -Infinity) {
    p->printNumber(lb);
    os << " <= ";
  }
  p->dispatch(range.getExpr());
  // Tested before the upper bound's own case, so an equality is not followed by a second
  // comparison.
  if (lb == ub) {
    os << " == ";
    p->printNumber(ub);
  } else if (ub < Infinity) {
    os << " <= ";
    p->printNumber(ub);
  }
  p->closeOperator(saved);
}

// Both bounds are expressions whose values are not looked at, so neither side can be left out and
// no equality form is chosen, in contrast to printRange.
void printRangeWithExprBounds(Printer* p, const Object* object) {
  const auto& range = expressionPrinterAs<KivRangeWithExprBoundsI>(object);
  std::ostream& os = p->out();
  const std::int32_t saved = p->openOperator(OpLe);
  p->dispatch(range.getLowerExpr());
  os << " <= ";
  p->dispatch(range.getExpr());
  os << " <= ";
  p->dispatch(range.getUpperExpr());
  p->closeOperator(saved);
}

void printConstConstraint(Printer* p, const Object* object) {
  // Any nonzero truth value counts as true.
  p->out() << (expressionPrinterAs<KivConstConstraintI>(object).getTruthValue() != 0 ? "true" : "false");
}

// ---- logic and conditionals ----------------------------------------------------------------------

template <std::int32_t Op>
void printLogicalList(Printer* p, const Object* object) {
  const auto& list = expressionPrinterAs<KivLogicalListConstraintI>(object);
  std::ostream& os = p->out();
  // The operator is opened once around the whole list, not once for each pair, so a list of three
  // members is written flat with two separators.
  const std::int32_t saved = p->openOperator(Op);
  bool first = true;
  for (const KivExtractableList::Node* node = list.getMembers().getFirst(); node != nullptr; node = node->next) {
    // The separator's text comes from the operator table under the same id that was opened above,
    // which keeps the two consistent. A list with one member gets no separator, and an empty list
    // writes none either.
    if (!first) os << KivQelGetPrinterOperator(Op).text;
    first = false;
    p->dispatch(node->member);
  }
  p->closeOperator(saved);
}

void printNot(Printer* p, const Object* object) {
  // The negation is written in call form, with the exclamation mark in the place of a function
  // name.
  p->printFunctionForm("!", expressionPrinterAs<KivNotI>(object).getNegated());
}

// Written as a statement and not as an operator: it opens no operator context, and only the
// condition gets parentheses from this routine.
void printConditionalConstraint(Printer* p, const Object* object) {
  const auto& c = expressionPrinterAs<KivConditionalConstraintI>(object);
  std::ostream& os = p->out();
  os << "if ( ";
  p->dispatch(c.getCondition());
  os << " ) ";
  p->dispatch(c.getThen());
  // The else branch is optional. Without one the text ends after the then part, and the semicolon
  // is left out as well.
  if (c.getElse() != nullptr) {
    os << "; else ";
    p->dispatch(c.getElse());
  }
}

// Serves the conditional classes for integers, numbers, symbols and the four kinds of sets. Unlike
// the conditional constraint, it writes the else part without a null test, so each of these nodes
// is taken to have one.
template <class Node>
void printConditionalExpr(Printer* p, const Object* object) {
  const auto& c = expressionPrinterAs<Node>(object);
  std::ostream& os = p->out();
  // All three parts and their separators are written between the opening and the closing call, so
  // the conditional is treated as one operand of whatever surrounds it.
  const std::int32_t saved = p->openOperator(OpLowest);
  p->dispatch(c.getCondition());
  os << '?';
  p->dispatch(c.getThen());
  os << ':';
  p->dispatch(c.getElse());
  p->closeOperator(saved);
}

// ---- aggregates, generators and foralls ---------------------------------------------------------

// The operator of an aggregate kind 0 to 5; -1 (the operator table's assertion) for others.
std::int32_t aggregateOperator(std::int32_t kind) {
  // The position in this array is the aggregate kind, so the order must match the numbering of the
  // node classes: kind 0 gives the sum, kind 2 the minimum and kind 5 the conjunction.
  constexpr std::int32_t ops[] = {OpSum, OpProd, OpMin, OpMax, OpOr, OpAnd};
  // Both ends are checked before the array is read, so a negative or too large kind never indexes
  // outside it.
  return kind >= 0 && kind < 6 ? ops[kind] : -1;
}

template <class Node>
void printAggregate(Printer* p, const Object* object) {
  const auto& node = expressionPrinterAs<Node>(object);
  // An unknown kind becomes -1, and the lookup that follows hands it to the operator table before
  // any text has been written.
  const std::int32_t op = aggregateOperator(node.getOperator());
  (void)KivQelGetPrinterOperator(op);
  p->printPrefixOperator(op, node.getComprehension(), node.getBody());
}

// Has the same shape as an aggregate, but the operator is fixed, so no kind has to be translated.
void printForAll(Printer* p, const Object* object) {
  const auto& forall = expressionPrinterAs<KivForAllI>(object);
  p->printPrefixOperator(OpForall, forall.getComprehension(), forall.getBody());
}

void printForAllRange(Printer* p, const Object* object) {
  // The range holds no text of its own here: the printer is asked for the constraint that belongs
  // to it, and that constraint is printed in its place. If none is found, a fixed remark is
  // written instead.
  const KivConstraintI* instance = p->findForAllInstance(&expressionPrinterAs<KivForAllRangeI>(object));
  if (instance != nullptr) {
    p->dispatch(instance);
  } else {
    p->out() << " (unnamed constraint) ";
  }
}

// The generators are written in their stored order, each by its own routine. No brackets are added
// here, so a caller that wants them must write them, as the piecewise aggregate does.
void printComprehension(Printer* p, const Object* object) {
  const auto& comprehension = expressionPrinterAs<KivComprehensionI>(object);
  for (KivInt i = 0; i < comprehension.getGeneratorCount(); ++i) {
    if (i > 0) p->out() << ", ";
    p->dispatch(comprehension.getGenerator(i));
  }
}

// The index variable, " in ", the collection, then ": " and the filters with the lowest context.
void printGeneratorParts(Printer* p, const KivGeneratorI& generator, const Object* collection) {
  std::ostream& os = p->out();
  p->dispatch(generator.getIndex());
  os << " in ";
  p->dispatch(collection);
  const KivFilterList& filters = generator.getFilters();
  // Leaves before the context is changed, so nothing has to be restored on this path, and no colon
  // is written.
  if (filters.isEmpty()) return;
  os << ": ";
  const std::int32_t saved = p->getContext();
  // Filters stand on their own after the colon, so the operator around the generator should not
  // influence their parentheses. The context is set directly here, and the saved value must be put
  // back before returning, or later output would be printed with the lowest context.
  p->setContext(OpLowest);
  bool first = true;
  for (const KivExtractableList::Node* node = filters.getFirst(); node != nullptr; node = node->next) {
    // Several filters are joined by commas, so an index i over a set S with two filters reads as i
    // in S, a colon, the first filter, a comma and the second.
    if (!first) os << ", ";
    first = false;
    p->dispatch(node->member);
  }
  p->setContext(saved);
}

// Generators over a data collection.
void printDataGenerator(Printer* p, const Object* object) {
  // The const is dropped for the getDiscreteDataCollection call; printGeneratorParts takes the
  // generator as const again.
  auto& generator = const_cast<KivGeneratorI&>(expressionPrinterAs<KivGeneratorI>(object));
  printGeneratorParts(p, generator, generator.getDiscreteDataCollection());
}

// Generators over a collection expression.
template <class Node>
void printExprGenerator(Printer* p, const Object* object) {
  const auto& generator = expressionPrinterAs<Node>(object);
  printGeneratorParts(p, generator, generator.getCollection());
}

// ---- piecewise-linear expressions ----------------------------------------------------------------

void printPiecewiseLinear(Printer* p, const Object* object) {
  const auto& pwl = expressionPrinterAs<KivExprPiecewiseLinearI>(object);
  std::ostream& os = p->out();
  // In parentheses under an operator that binds tighter (the operand of a product, say), so that
  // the operator applies to the function's value and not to its operand.
  const std::int32_t saved = p->openOperator(OpPiecewise);
  // Applies while the braces and the anchor are written; the context is changed once more before
  // the operand is printed.
  p->setContext(OpLowest);
  // The name fits the slopes form only. In the points form the same array holds the function's
  // values at the breakpoints, which is why slopes are computed from differences further down.
  const KivNumArray slopes = pwl.getValues();
  const KivNumArray breakpoints = pwl.getPoints();
  // In this form the array of slopes is one longer than that of the breakpoints. Slopes 1, 2, 3
  // with breakpoints 10 and 20 and the anchor 0,0 give piecewise { 1 -> 10; 2 -> 20; 3 }(0,0)
  // before the operand.
  if (pwl.getForm() == KivExprPiecewiseLinearI::SlopesForm) {
    const KivInt n = breakpoints.getSize();
    os << "piecewise { ";
    for (KivInt i = 0; i < n; ++i) {
      p->printNumber(slopes[i]);
      os << " -> ";
      p->printNumber(breakpoints[i]);
      os << "; ";
    }
    // The last slope has no breakpoint after it, so it is written outside the loop. With no
    // breakpoints at all, index 0 is read and the single slope is the whole body.
    p->printNumber(slopes[n]);
    os << " }(";
    // In this form getFirst and getLast are the two coordinates of the anchor; in the points form
    // they are the slopes before the first and after the last point.
    p->printNumber(pwl.getFirst());
    os << ',';
    p->printNumber(pwl.getLast());
    os << ") ";
  } else {
    // The points form: the slopes between the points, anchored at the first point.
    const KivInt n = breakpoints.getSize();
    // Points (0,0), (10,20) and (20,30) with outer slopes 1 and 0 give piecewise { 1 -> 0; 2 ->
    // 10; 1 -> 20; 0 }(0,0). The inner slopes are 20/10 = 2 and 10/10 = 1.
    os << "piecewise { ";
    p->printNumber(pwl.getFirst());
    // Each step needs a point and its successor, so the loop ends one short of the last point. It
    // runs zero times for one point or none.
    for (KivInt i = 0; i + 1 < n; ++i) {
      os << " -> ";
      p->printNumber(breakpoints[i]);
      os << "; ";
      // The slope of the segment that starts at the breakpoint just written: the change in value
      // divided by the change in position.
      p->printNumber((slopes[i + 1] - slopes[i]) / (breakpoints[i + 1] - breakpoints[i]));
    }
    // The last breakpoint is written here, followed by the outer slope to its right. The test also
    // keeps the indices n - 1 and 0 from being read when there are no points.
    if (n > 0) {
      os << " -> ";
      p->printNumber(breakpoints[n - 1]);
      os << "; ";
      p->printNumber(pwl.getLast());
      os << " }(";
      // The first point, already known to lie on the function, serves as the anchor, so no further
      // data is needed to fix its height.
      p->printNumber(breakpoints[0]);
      os << ',';
      p->printNumber(slopes[0]);
      os << ") ";
    } else {
      // Without points only the first slope has been written, and the anchor is put at the origin.
      os << " }(0,0) ";
    }
  }
  // The operand binds as the piecewise operator does, so that an operand sum keeps its
  // parentheses (written with the lowest context it would read as the function of its first term).
  p->setContext(OpPiecewise);
  p->dispatch(pwl.getExpr());
  p->closeOperator(saved);
}

// The counterpart of the slopes form in which one slope and breakpoint pair is described by a
// comprehension and not listed. The slopes, the breakpoint and the anchor are expressions, so they
// are dispatched and not printed as numbers.
void printAggregateSlopesPwl(Printer* p, const Object* object) {
  const auto& pwl = expressionPrinterAs<KivAggregateSlopesPwlExprI>(object);
  std::ostream& os = p->out();
  const std::int32_t saved = p->openOperator(OpPiecewise);
  os << "piecewise (";
  p->dispatch(pwl.getComprehension());
  os << ") { ";
  p->dispatch(pwl.getSlope());
  os << " -> ";
  p->dispatch(pwl.getBreakpoint());
  os << "; ";
  // The final slope stands outside the repeated pair, as the extra last slope does in
  // printPiecewiseLinear.
  p->dispatch(pwl.getFinalSlope());
  os << " }(";
  p->dispatch(pwl.getAnchorX());
  os << ',';
  p->dispatch(pwl.getAnchorY());
  os << ") ";
  // The argument is written before the operator is closed, so it is still printed as part of the
  // piecewise expression.
  p->dispatch(pwl.getArgument());
  p->closeOperator(saved);
}

void printAdvPiecewiseLinear(Printer* p, const Object* object) {
  const auto& pwl = expressionPrinterAs<KivAdvExprPiecewiseLinearI>(object);
  // The function is viewed through its KivExtractableI base to reach its name, after a null test
  // so that a missing function counts as unnamed.
  const auto* function = static_cast<const KivExtractableI*>(pwl.getFunction());
  const char* name = function != nullptr ? function->getName() : nullptr;
  // Without a usable name only a question mark is written, and the argument is left out. The
  // return comes before the context is touched.
  if (name == nullptr || *name == '\0') {
    p->out() << '?';
    return;
  }
  p->out() << name << '(';
  const std::int32_t saved = p->getContext();
  // The parentheses of the call already enclose the argument, so it is printed with the lowest
  // context and a sum needs no second pair: a function named cost applied to x+y reads cost(x+y).
  // The caller's context is put back afterwards.
  p->setContext(OpLowest);
  p->dispatch(pwl.getArgument());
  p->setContext(saved);
  p->out() << ')';
}

}  // namespace

// Defines the name for one node class. These specializations must stand before the registration
// function, because its table instantiates printFunction and with it the use of each name; a
// specialization after that point would come too late.
#define KIV_FUNCTION_NAME(Node, Text) \
  template <>                         \
  const char* FunctionName<Node>::name = Text;
// A class listed here also needs a printFunction row in the table below, since the name alone does
// not register anything.
KIV_FUNCTION_NAME(KivNumAbsI, "abs")
KIV_FUNCTION_NAME(KivIntAbsI, "abs")
KIV_FUNCTION_NAME(KivNumCeilI, "ceil")
KIV_FUNCTION_NAME(KivNumFloorI, "floor")
KIV_FUNCTION_NAME(KivNumFractI, "frac")
KIV_FUNCTION_NAME(KivNumRoundI, "round")
KIV_FUNCTION_NAME(KivNumToIntI, "ftoi")
KIV_FUNCTION_NAME(KivNumTruncI, "trunc")
KIV_FUNCTION_NAME(KivSgnI, "sgn")
KIV_FUNCTION_NAME(KivLogI, "ln")
KIV_FUNCTION_NAME(KivExponentI, "exp")
KIV_FUNCTION_NAME(KivDistToIntI, "distToInt")
#undef KIV_FUNCTION_NAME

void KivQelRegisterExpressionPrinters(KivQelPrinterI& printer) {
  // Pairs a type index with its routine. Being local, the type stays out of the way of the
  // same-named one in the other print routines.
  struct Entry {
    KivInt type;
    KivQelPrinterI::Routine routine;
  };
  // In a templated row the class is named twice, in the type index and in the routine, and both
  // must agree: the routines cast without a check, so a mismatch would compile and then read the
  // object as the wrong class.
  const Entry entries[] = {
      {KivNumVarI::GetTypeIndex(), printVar},
      {KivIntDExprI::GetTypeIndex(), printDecisionExpr<KivIntDExprI>},
      {KivNumDExprI::GetTypeIndex(), printDecisionExpr<KivNumDExprI>},
      {KivIntExprMapLightI::GetTypeIndex(), printExprMapLight<KivIntExprMapLightI>},
      {KivNumExprMapLightI::GetTypeIndex(), printExprMapLight<KivNumExprMapLightI>},
      {KivIntIndexI::GetTypeIndex(), printNamedOrAnonymous},
      {KivNumIndexI::GetTypeIndex(), printNamedOrAnonymous},
      {KivSymbolIndexI::GetTypeIndex(), printNamedOrAnonymous},
      {KivTupleIndexI::GetTypeIndex(), printNamedOrAnonymous},
      // arithmetic
      {KivIntLinTermI::GetTypeIndex(), printIntLinTerm},
      {KivNumLinTermI::GetTypeIndex(), printNumLinTerm},
      {KivIntQuadExprI::GetTypeIndex(), printQuadExpr<KivIntQuadExprI>},
      {KivNumQuadExprI::GetTypeIndex(), printQuadExpr<KivNumQuadExprI>},
      {KivIntTimesI::GetTypeIndex(), printBinaryNode<KivIntTimesI, OpTimes>},
      {KivNumTimesI::GetTypeIndex(), printBinaryNode<KivNumTimesI, OpTimes>},
      {KivIntTimesCstI::GetTypeIndex(), printOperandConstant<KivIntTimesCstI, OpTimes>},
      {KivNumTimesCstI::GetTypeIndex(), printOperandConstant<KivNumTimesCstI, OpTimes>},
      {KivIntDivI::GetTypeIndex(), printBinaryNode<KivIntDivI, OpDiv>},
      {KivIntDivCstI::GetTypeIndex(), printOperandConstant<KivIntDivCstI, OpDiv>},
      {KivIntRecDivCstI::GetTypeIndex(), printConstantOperand<KivIntRecDivCstI, OpDiv>},
      {KivIntModuloI::GetTypeIndex(), printBinaryNode<KivIntModuloI, OpModulo>},
      {KivNumDivI::GetTypeIndex(), printBinaryNode<KivNumDivI, OpDivide>},
      {KivNumDivCstI::GetTypeIndex(), printOperandConstant<KivNumDivCstI, OpDivide>},
      {KivNumRecDivCstI::GetTypeIndex(), printConstantOperand<KivNumRecDivCstI, OpDivide>},
      {KivNumPowerI::GetTypeIndex(), printBinaryNode<KivNumPowerI, OpPower>},
      {KivNumPowerCstI::GetTypeIndex(), printPowerCst},
      {KivIntModuloCstI::GetTypeIndex(), printOperandConstant<KivIntModuloCstI, OpModulo>},
      {KivIntRecModuloCstI::GetTypeIndex(), printConstantOperand<KivIntRecModuloCstI, OpModulo>},
      {KivNumRecPowerCstI::GetTypeIndex(), printConstantOperand<KivNumRecPowerCstI, OpPower>},
      {KivNumSquareI::GetTypeIndex(), printSquare<KivNumSquareI>},
      {KivIntSquareI::GetTypeIndex(), printSquare<KivIntSquareI>},
      {KivNumAbsI::GetTypeIndex(), printFunction<KivNumAbsI>},
      {KivIntAbsI::GetTypeIndex(), printFunction<KivIntAbsI>},
      {KivNumCeilI::GetTypeIndex(), printFunction<KivNumCeilI>},
      {KivNumFloorI::GetTypeIndex(), printFunction<KivNumFloorI>},
      {KivNumFractI::GetTypeIndex(), printFunction<KivNumFractI>},
      {KivNumRoundI::GetTypeIndex(), printFunction<KivNumRoundI>},
      {KivNumToIntI::GetTypeIndex(), printFunction<KivNumToIntI>},
      {KivNumTruncI::GetTypeIndex(), printFunction<KivNumTruncI>},
      {KivSgnI::GetTypeIndex(), printFunction<KivSgnI>},
      {KivLogI::GetTypeIndex(), printFunction<KivLogI>},
      {KivExponentI::GetTypeIndex(), printFunction<KivExponentI>},
      {KivDistToIntI::GetTypeIndex(), printFunction<KivDistToIntI>},
      {KivIntMinArrayI::GetTypeIndex(), printMinArray<KivIntMinArrayI>},
      {KivNumMinArrayI::GetTypeIndex(), printMinArray<KivNumMinArrayI>},
      {KivIntMaxArrayI::GetTypeIndex(), printMaxArray<KivIntMaxArrayI>},
      {KivNumMaxArrayI::GetTypeIndex(), printMaxArray<KivNumMaxArrayI>},
      {KivNumMinI::GetTypeIndex(), printMin<KivNumMinI>},
      {KivIntMinI::GetTypeIndex(), printMin<KivIntMinI>},
      {KivNumMaxI::GetTypeIndex(), printMax<KivNumMaxI>},
      {KivIntMaxI::GetTypeIndex(), printMax<KivIntMaxI>},
      {KivNumMinCstI::GetTypeIndex(), printMin<KivNumMinCstI>},
      {KivIntMinCstI::GetTypeIndex(), printMin<KivIntMinCstI>},
      {KivNumMaxCstI::GetTypeIndex(), printMax<KivNumMaxCstI>},
      {KivIntMaxCstI::GetTypeIndex(), printMax<KivIntMaxCstI>},
      {KivNumExprArrayElementI::GetTypeIndex(), printArrayElement},
      // comparisons, ranges and constant constraints
      {KivNumEqI::GetTypeIndex(), printBinaryNode<KivNumEqI, OpEq>},
      {KivAnyEqI::GetTypeIndex(), printBinaryNode<KivAnyEqI, OpEq>},
      {KivAnyNeqI::GetTypeIndex(), printBinaryNode<KivAnyNeqI, OpNeq>},
      {KivDiffI::GetTypeIndex(), printDiff},
      {KivNumLeI::GetTypeIndex(), printBinaryNode<KivNumLeI, OpLe>},
      {KivNumGeI::GetTypeIndex(), printBinaryNode<KivNumGeI, OpGe>},
      {KivNumLTI::GetTypeIndex(), printBinaryNode<KivNumLTI, OpLt>},
      {KivNumGTI::GetTypeIndex(), printBinaryNode<KivNumGTI, OpGt>},
      {KivSymbolLeI::GetTypeIndex(), printSymbolCompare<KivSymbolLeI, OpLe>},
      {KivSymbolGeI::GetTypeIndex(), printSymbolCompare<KivSymbolGeI, OpGe>},
      {KivSymbolLTI::GetTypeIndex(), printSymbolCompare<KivSymbolLTI, OpLt>},
      {KivSymbolGTI::GetTypeIndex(), printSymbolCompare<KivSymbolGTI, OpGt>},
      {KivRangeI::GetTypeIndex(), printRange},
      {KivRangeWithExprBoundsI::GetTypeIndex(), printRangeWithExprBounds},
      {KivConstConstraintI::GetTypeIndex(), printConstConstraint},
      // logic and conditionals
      {KivAndI::GetTypeIndex(), printLogicalList<OpAndList>},
      {KivOrI::GetTypeIndex(), printLogicalList<OpOrList>},
      {KivNotI::GetTypeIndex(), printNot},
      {KivIfThenI::GetTypeIndex(), printBinaryNode<KivIfThenI, OpImplies>},
      {KivConditionalConstraintI::GetTypeIndex(), printConditionalConstraint},
      {KivConditionalIntExprI::GetTypeIndex(), printConditionalExpr<KivConditionalIntExprI>},
      {KivConditionalNumExprI::GetTypeIndex(), printConditionalExpr<KivConditionalNumExprI>},
      {KivConditionalSymbolExprI::GetTypeIndex(), printConditionalExpr<KivConditionalSymbolExprI>},
      {KivConditionalIntSetExprI::GetTypeIndex(), printConditionalExpr<KivConditionalIntSetExprI>},
      {KivConditionalNumSetExprI::GetTypeIndex(), printConditionalExpr<KivConditionalNumSetExprI>},
      {KivConditionalSymbolSetExprI::GetTypeIndex(), printConditionalExpr<KivConditionalSymbolSetExprI>},
      {KivConditionalTupleSetExprI::GetTypeIndex(), printConditionalExpr<KivConditionalTupleSetExprI>},
      // aggregates, generators and foralls
      {KivAggregateConstraintI::GetTypeIndex(), printAggregate<KivAggregateConstraintI>},
      {KivIntAggregateExprI::GetTypeIndex(), printAggregate<KivIntAggregateExprI>},
      {KivNumAggregateExprI::GetTypeIndex(), printAggregate<KivNumAggregateExprI>},
      {KivForAllI::GetTypeIndex(), printForAll},
      {KivForAllRangeI::GetTypeIndex(), printForAllRange},
      {KivComprehensionI::GetTypeIndex(), printComprehension},
      {KivIntGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivNumGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivSymbolGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivTupleGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivIntCollectionGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivNumCollectionGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivSymbolCollectionGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivTupleSetGeneratorI::GetTypeIndex(), printDataGenerator},
      {KivIntCollectionExprGeneratorI::GetTypeIndex(), printExprGenerator<KivIntCollectionExprGeneratorI>},
      {KivNumCollectionExprGeneratorI::GetTypeIndex(), printExprGenerator<KivNumCollectionExprGeneratorI>},
      {KivSymbolCollectionExprGeneratorI::GetTypeIndex(), printExprGenerator<KivSymbolCollectionExprGeneratorI>},
      {KivTupleSetExprGeneratorI::GetTypeIndex(), printExprGenerator<KivTupleSetExprGeneratorI>},
      // piecewise-linear expressions
      {KivExprPiecewiseLinearI::GetTypeIndex(), printPiecewiseLinear},
      {KivAggregateSlopesPwlExprI::GetTypeIndex(), printAggregateSlopesPwl},
      {KivAdvExprPiecewiseLinearI::GetTypeIndex(), printAdvPiecewiseLinear},
  };
  // This loop is the single place where the routines reach the printer, so a routine without a row
  // above is not registered by this function.
  for (const Entry& entry : entries) printer.registerPrinter(entry.type, entry.routine);
}
