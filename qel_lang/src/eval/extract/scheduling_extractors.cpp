// The scheduling table of the evaluator: the inner extractors of interval and sequence variables,
// of the start, end, length and size of intervals, of their overlap lengths, of presence, of
// precedences, of the scheduling constraints, of the neighbour values of sequences and of cumul
// functions, their readers and their elements in arrays; those of state, piecewise and step
// functions are in scheduling_function_extractors.cpp.
#include <type_traits>
#include <utility>
#include <vector>

#include "../nodes/cumul_composite_nodes.h"
#include "../nodes/cumul_nodes.h"
#include "../nodes/interval_map_nodes.h"
#include "../nodes/interval_nodes.h"
#include "../nodes/scheduling_constraint_nodes.h"
#include "extractor_entries.h"

#include "kiv/collected_map.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/eval/model_evaluator.h"
#include "scheduling_function_extractors.h"
#include "sub_map_extractors.h"

// Defined outside the unnamed namespace, so other sources can link to it. The interval is
// mandatory: a null one is refused before the evaluator is asked for anything.
KivEvalIntervalExprI* KivEvalIntervalOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* interval) {
  if (interval == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  evaluator->extractOne(interval);
  // The dynamic cast gives null both for a missing node and for a node of another kind, so the one
  // test below covers the two cases.
  auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator->getEvalExpr(interval));
  if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  return node;
}

namespace {

// An integer operand given as an expression or, without one, as a number (a constant node).
KivEvalIntExprI* intOperand(KivQelModelEvaluatorI* evaluator, KivNumExprI* expression, KivInt number) {
  // The number counts only when there is no expression. An absent value given as 5 becomes a
  // constant node holding 5, so the node built on top reads a node in both cases.
  if (expression == nullptr) return evaluator->makeIntConst(number);
  evaluator->extractOne(expression);
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(expression));
  // An expression with a float node is refused, not rounded; the cast below relies on this.
  if (node == nullptr || !node->isInt()) throw KivWrongUsage("ASSERT FAILED: ");
  return static_cast<KivEvalIntExprI*>(node);
}

KivEvalExprI* extractIntervalVar(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // A leaf of the node graph: nothing has to be extracted before it.
  return evaluator->makeNode<KivEvalIntervalVarI>(evaluator, extractable);
}

KivEvalExprI* extractSequenceVar(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Only the sequence variable itself is handed over; its intervals are not extracted at this
  // point.
  return evaluator->makeNode<KivEvalIntervalSequenceVarI>(evaluator, extractable);
}

KivEvalExprI* extractIntervalTime(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* time = static_cast<KivIntervalVarExprI*>(extractable);
  KivEvalIntervalExprI* interval = KivEvalIntervalOperand(evaluator, time->getInterval());
  // What the expression is worth when the interval is absent, again given as an expression or as a
  // number, so the node is always given an operand for that case.
  KivEvalIntExprI* absent = intOperand(evaluator, time->getAbsentExpr(), time->getAbsentValue());
  // The kind travels into the node, which lets one node class serve the different readings of an
  // interval.
  return evaluator->makeNode<KivEvalIntervalVarIntExprI>(evaluator, extractable, time->getKind(), interval, absent);
}

KivEvalExprI* extractExecute(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntervalExprI* interval =
      KivEvalIntervalOperand(evaluator, static_cast<KivExecuteI*>(extractable)->getInterval());
  return evaluator->makeNode<KivEvalExecuteI>(evaluator, extractable, interval, KivInt{1});
}

KivEvalExprI* extractPrecedence(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* precedence = static_cast<KivPrecedenceI*>(extractable);
  // Both intervals are mandatory, and they are extracted first to second, ahead of the delay.
  KivEvalIntervalExprI* a = KivEvalIntervalOperand(evaluator, precedence->getFirst());
  KivEvalIntervalExprI* b = KivEvalIntervalOperand(evaluator, precedence->getSecond());
  // Three cases end in one integer node: a number delay of 10 gives the constant 10, a delay
  // expression gives its own node, and a precedence with neither gives the constant 0.
  KivEvalIntExprI* delay = precedence->hasNumberDelay() ? evaluator->makeIntConst(precedence->getDelayValue())
                                                        : intOperand(evaluator, precedence->getDelayExpr(), 0);
  return evaluator->makeNode<KivEvalPrecedenceI>(evaluator, extractable, a, b, delay, precedence->getType());
}

// The counterpart of KivEvalIntervalOperand for sequences, with the same rule: a null sequence, a
// missing node and a node that is not a sequence all throw.
KivEvalIntervalSequenceExprI* sequenceOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* sequence) {
  if (sequence == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  evaluator->extractOne(sequence);
  auto* node = dynamic_cast<KivEvalIntervalSequenceExprI*>(evaluator->getEvalExpr(sequence));
  if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  return node;
}

// The node of an optional operand of either kind, null when it is not given.
template <class Node, Node* (*Operand)(KivQelModelEvaluatorI*, KivExtractableI*)>
KivEvalExprI* optional(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  // The result has the base node type so that optional operands of different kinds fit in one
  // operand vector. A caller that needs an integer node casts it back.
  return operand != nullptr ? Operand(evaluator, operand) : nullptr;
}

KivEvalIntervalExprI* intervalOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* interval) {
  return KivEvalIntervalOperand(evaluator, interval);
}
KivEvalIntExprI* integerOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // The cast is unchecked, so callers must pass a numeric expression. The 0 does not come into
  // play, because this helper is reached through OptionalInteger, which has already sorted out
  // null.
  return intOperand(evaluator, static_cast<KivNumExprI*>(expression), 0);
}
// Unlike the other operand helpers, this one makes no demand on the kind of the node and does not
// throw when there is none.
KivEvalExprI* anyOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* expression) {
  evaluator->extractOne(expression);
  return evaluator->getEvalExpr(expression);
}

// The three instances share one function type and differ in the check applied to an operand that
// is given. An operand that is not given yields null without touching the evaluator.
constexpr auto OptionalInterval = &optional<KivEvalIntervalExprI, &intervalOf>;
constexpr auto OptionalInteger = &optional<KivEvalIntExprI, &integerOf>;
constexpr auto OptionalAny = &optional<KivEvalExprI, &anyOf>;

// The operand nodes of each constraint class, in the order of its fields.
using Operands = std::vector<KivEvalExprI*> (*)(KivQelModelEvaluatorI*, KivExtractableI*);

// Serves the span and the synchronize constraint, which both offer getMaster. The master is the
// single operand; any other data of the constraint has to be read from the source object.
template <class Constraint>
std::vector<KivEvalExprI*> masterOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  return {KivEvalIntervalOperand(evaluator, static_cast<Constraint*>(source)->getMaster())};
}

// A missing cardinality is 1.
std::vector<KivEvalExprI*> alternativeOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  auto* ct = static_cast<KivAdvAlternativeI*>(source);
  // Extracted ahead of the master although it stands second in the vector: the positions follow
  // the fields, not the order of extraction.
  KivEvalIntExprI* cardinality = intOperand(evaluator, ct->getCardinality(), 1);
  return {KivEvalIntervalOperand(evaluator, ct->getMaster()), cardinality};
}

std::vector<KivEvalExprI*> noOverlapOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  auto* ct = static_cast<KivAdvNoOverlapI*>(source);
  // A constraint given over intervals has no operand nodes at all. Otherwise the vector has three
  // slots whatever is missing: without distances or a direct flag the slot holds null, so the
  // positions keep their meaning.
  if (ct->getIntervals() != nullptr) return {};
  return {sequenceOperand(evaluator, ct->getSequence()), OptionalAny(evaluator, ct->getDistances()),
          OptionalInteger(evaluator, ct->getDirect())};
}

std::vector<KivEvalExprI*> forbidTimesOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  // The interval is mandatory and is the only operand.
  return {KivEvalIntervalOperand(evaluator, static_cast<KivAdvForbidTimesI*>(source)->getInterval())};
}

// The getters are template arguments, so that the before and the next constraint share this body
// although their accessors have different names.
template <class Order, KivIntervalExprI* (Order::*First)() const, KivIntervalExprI* (Order::*Second)() const>
std::vector<KivEvalExprI*> orderOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  auto* ct = static_cast<Order*>(source);
  // The sequence is mandatory and each interval optional. A missing interval leaves null in its
  // slot instead of shortening the vector. The elements of a braced list are evaluated left to
  // right, so the sequence is extracted first.
  return {sequenceOperand(evaluator, ct->getSequence()), OptionalInterval(evaluator, (ct->*First)()),
          OptionalInterval(evaluator, (ct->*Second)())};
}

using Before = KivAdvSequenceBeforeConstraintI;
using Next = KivAdvSequenceNextConstraintI;

std::vector<KivEvalExprI*> sameSequenceOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  auto* ct = static_cast<KivAdvSameSequenceI*>(source);
  // Both sequences are mandatory; the first that is null or has no sequence node throws.
  return {sequenceOperand(evaluator, ct->getSequence1()), sequenceOperand(evaluator, ct->getSequence2())};
}

std::vector<KivEvalExprI*> intervalMapOperands(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  // One slot in every case, holding null when the constraint has no value.
  return {OptionalInteger(evaluator, static_cast<KivAdvIntervalMapConstraintI*>(source)->getValue())};
}

// The operand function and the check are template arguments, so each pairing becomes a plain
// function whose address fits a row of the table. A new constraint class of this sort needs an
// operand function, a check and a row.
template <Operands OperandsOf, KivEvalSchedulingCheck Check>
KivEvalExprI* extractConstraint(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The operand function runs while the arguments are evaluated, so the operand nodes exist before
  // the constraint's own node is made.
  return evaluator->makeNode<KivEvalSchedulingCtI>(evaluator, extractable, Check, OperandsOf(evaluator, extractable));
}

KivEvalExprI* extractSequenceExpr(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivAdvSequenceExprI*>(extractable);
  KivEvalIntervalSequenceExprI* sequence = sequenceOperand(evaluator, e->getSequence());
  KivEvalIntervalExprI* interval = KivEvalIntervalOperand(evaluator, e->getInterval());
  // The two optional values are treated differently: a missing last value becomes the constant 0,
  // whereas a missing absent value stays null and leaves that case to the node.
  KivEvalIntExprI* last = intOperand(evaluator, e->getLastValue(), 0);
  auto* absent = static_cast<KivEvalIntExprI*>(OptionalInteger(evaluator, e->getAbsentValue()));
  return evaluator->makeNode<KivEvalAdvSequenceExprI>(evaluator, extractable, sequence, interval, last, absent);
}

// ---- cumul functions ------------------------------------------------------------------------------

KivEvalCumulFunctionExprI* cumulOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* function) {
  if (function == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  evaluator->extractOne(function);
  auto* node = dynamic_cast<KivEvalCumulFunctionExprI*>(evaluator->getEvalExpr(function));
  // Reached for a missing node as well as for a node of another kind, so extractors that may
  // return no node must have that case handled before their function is used as an operand.
  if (node == nullptr) throw KivWrongUsage("ASSERT FAILED: not a cumul function");
  return node;
}

KivEvalIntExprI* integerOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* expression) {
  // The cast leaves null as null, so the result is null exactly when no expression was given; an
  // expression without an integer node throws.
  return static_cast<KivEvalIntExprI*>(OptionalInteger(evaluator, expression));
}

KivEvalExprI* extractCumulAtom(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivIntervalVarI* interval = static_cast<KivCumulAtomI*>(extractable)->getInterval();
  // An atom without an interval is accepted and gets a node with a null interval, which is why the
  // operand helper, which throws on null, is not called for it.
  return evaluator->makeNode<KivEvalCumulAtomI>(
      evaluator, extractable, interval != nullptr ? KivEvalIntervalOperand(evaluator, interval) : nullptr);
}

KivEvalExprI* extractCumulConstAtom(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* atom = static_cast<KivAdvCumulConstAtomI*>(extractable);
  // These operands are extracted as arguments of one call, whose order of evaluation C++ leaves
  // open; none of them may depend on another having been extracted first. Each can be null.
  return evaluator->makeNode<KivEvalAdvCumulConstAtomI>(
      evaluator, extractable, integerOperand(evaluator, atom->getHeight().getImpl()),
      integerOperand(evaluator, atom->getStart()), integerOperand(evaluator, atom->getEnd()));
}

KivEvalExprI* extractCumulVarAtom(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* atom = static_cast<KivAdvCumulVarAtomI*>(extractable);
  // The height, the smallest one of a range: the atom refuses getHeight for a range.
  return evaluator->makeNode<KivEvalAdvCumulVarAtomI>(
      evaluator, extractable, integerOperand(evaluator, atom->getMinHeight()),
      KivEvalIntervalOperand(evaluator, atom->getInterval()), integerOperand(evaluator, atom->getMaxHeight()));
}

// Whether an expression is made of plain atoms only (sums and negations of them).
class PlainAtomsTest : public KivCumulFunctionExprI::AtomVisitor {
public:
  // A visit can only clear the flag and nothing sets it again, so a test object answers for one
  // expression. The chain extractor makes a fresh one each time.
  void visit(KivConditionalCumulFunctionExprI*, KivInt) override { plain_ = false; }
  void visit(KivCumulFunctionExprSubMapExprI*, KivInt) override { plain_ = false; }
  void visit(KivAggregateCumulExprI*, KivInt) override { plain_ = false; }
  void visit(KivAdvCumulAtomI*, KivInt) override { plain_ = false; }
  // The one kind that leaves the flag alone, because the flat node is built from atoms of this
  // kind.
  void visit(KivCumulAtomI*, KivInt) override {}
  bool holds(KivCumulFunctionExprI* expression) {
    KivInt factor = 1;
    expression->visitAtoms(*this, factor);
    return plain_;
  }

private:
  // True at the start, so an expression in which no atom is visited counts as plain.
  bool plain_ = true;
};

// Null is not a zero atom; it is tested first because isZero needs an object.
bool isZeroAtom(KivCumulFunctionExprI* function) { return function != nullptr && function->isZero(); }

// Needs an object, not null. The classes named here are the ones that the expand step of
// chainTerms can take apart, so the two must be changed together.
bool isChainLink(KivCumulFunctionExprI* function) {
  return function->isType(KivAddCumulFunctionsI::GetTypeInfo()) ||
         function->isType(KivNegateCumulFunctionI::GetTypeInfo());
}

// The nodes of the terms of an explicit chain of sums and negations (the chain's top is being
// extracted) with their signs, in the order of the expression. The chain is walked with a stack of
// its own, so that a chain of any length costs no stack depth; a sum or negation inside it that
// has a node already is a term, other sums and negations are walked through. Zero atoms, and sums
// of a zero body over a comprehension, add nothing.
std::vector<KivEvalCumulTerm> chainTerms(KivQelModelEvaluatorI* evaluator, KivCumulFunctionExprI* top) {
  std::vector<KivEvalCumulTerm> terms;
  std::vector<std::pair<KivCumulFunctionExprI*, KivInt>> open;
  // The sign handed down is the product of the negations passed so far. For a - (b + c), written
  // as a sum of a and a negation, the terms come out as a with +1, b with -1 and c with -1.
  auto expand = [&open](KivCumulFunctionExprI* link, KivInt sign) {
    if (auto* sum = dynamic_cast<KivAddCumulFunctionsI*>(link)) {
      // The right side is pushed first so that the left one is popped first, which keeps the terms
      // in the order of the expression.
      open.emplace_back(sum->getRight(), sign);
      open.emplace_back(sum->getLeft(), sign);
    } else {
      // The cast holds because expand is given only sums and negations: the top comes from their
      // extractors, and the other links have passed isChainLink.
      open.emplace_back(static_cast<KivNegateCumulFunctionI*>(link)->getOperand(), -sign);
    }
  };
  // The top is expanded without asking whether it is extracted, since it is the expression under
  // construction; treating it as a term would ask for its own node.
  expand(top, 1);
  while (!open.empty()) {
    auto [term, sign] = open.back();
    open.pop_back();
    if (term == nullptr || term->isZero()) continue;
    // A link that has a node already keeps it and enters as one term under the current sign, so
    // work done for a shared part of the expression is reused. A link without one is taken apart
    // and gets no node here.
    if (isChainLink(term) && !evaluator->isExtracted(term)) {
      expand(term, sign);
      continue;
    }
    auto* aggregate = dynamic_cast<KivAggregateCumulExprI*>(term);
    // extractCumulAggregate makes no node for such an aggregate, and cumulOperand throws when
    // there is none, so it has to be dropped before the next step.
    if (aggregate != nullptr && isZeroAtom(aggregate->getBody())) continue;
    // Only here is a term extracted. Recursion therefore deepens with the nesting of other kinds
    // of function, such as conditionals, and not with the length of the chain.
    terms.push_back({cumulOperand(evaluator, term), sign});
  }
  return terms;
}

// A chain of sums and negations, from its top: made of plain atoms only, one flat node over the
// atoms and their signs; otherwise one sum node over the nodes of its terms. A single term under
// the sign +1 stands for the chain; no term (only zero atoms) gives no node.
KivEvalExprI* extractCumulChain(KivQelModelEvaluatorI* evaluator, KivCumulFunctionExprI* chain) {
  // Both conditions are needed for the flat node: one conditional, aggregate, sub-map or advanced
  // atom in the chain sends it down the general path below.
  if (chain->isGround() && PlainAtomsTest().holds(chain)) {
    std::vector<KivEvalCumulAtomTerm> terms;
    // The visitor fills the vector it was given, so the walk has to finish before the terms are
    // moved into the node.
    KivEvalExtractGroundCumulFunctionVisitor(evaluator, terms).walk(chain);
    return evaluator->makeNode<KivEvalGroundCumulFunctionExprI>(evaluator, chain, std::move(terms));
  }
  std::vector<KivEvalCumulTerm> terms = chainTerms(evaluator, chain);
  if (terms.empty()) return nullptr;
  // For a + 0 the chain shares the node of a. For -(a + 0) the single term has the sign -1, and
  // returning the node of a would lose that sign, so a sum node with one term is made instead.
  if (terms.size() == 1 && terms.front().sign == 1) return terms.front().node;
  return evaluator->makeNode<KivEvalAddCumulFunctionsI>(evaluator, chain, std::move(terms));
}

KivEvalExprI* extractCumulSum(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return extractCumulChain(evaluator, static_cast<KivAddCumulFunctionsI*>(extractable));
}

// No node for the negation of a zero atom; the negation of a sum or of a negation is a chain.
KivEvalExprI* extractCumulNegation(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* negation = static_cast<KivNegateCumulFunctionI*>(extractable);
  KivCumulFunctionExprI* operand = negation->getOperand();
  if (isZeroAtom(operand)) return nullptr;
  // The negation itself is passed, not its operand, so that the walk starts with the outer minus
  // and every sign below it is turned.
  if (isChainLink(operand)) return extractCumulChain(evaluator, negation);
  // Left for the negation of a function that is neither zero nor a sum or negation, for example a
  // conditional one.
  return evaluator->makeNode<KivEvalNegateCumulFunctionI>(evaluator, extractable, cumulOperand(evaluator, operand));
}

// sum(i in I) body: the body extracted in the scope of the comprehension's generators; no node
// when the body is a zero atom.
KivEvalExprI* extractCumulAggregate(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* aggregate = static_cast<KivAggregateCumulExprI*>(extractable);
  // The comprehension needs its node first, because the bracket that puts the generators in scope
  // is opened on that node.
  evaluator->extractOne(aggregate->getComprehension());
  KivEvalExprI* comprehension = evaluator->getEvalExpr(aggregate->getComprehension());
  // Also guards the static casts to the comprehension classes further down.
  if (comprehension == nullptr || !comprehension->isType(KivEvalExtendedComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  // Comes after the check of the comprehension, so a comprehension that cannot be extracted fails
  // even when the body is zero.
  if (isZeroAtom(aggregate->getBody())) return nullptr;
  KivEvalCumulFunctionExprI* body = nullptr;
  {
    // The bracket must be open while the body is extracted, and it closes at the end of this
    // block, before the aggregate node is made. The body pointer is declared outside the block to
    // outlive it.
    KivEvalGeneratorBracket bracket(evaluator, static_cast<KivEvalComprehensionI*>(comprehension));
    body = cumulOperand(evaluator, aggregate->getBody());
  }
  return evaluator->makeNode<KivEvalAggregateCumulExprI>(
      evaluator, extractable, static_cast<KivEvalExtendedComprehensionI*>(comprehension), body);
}

KivEvalExprI* extractCumulConditional(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivConditionalCumulFunctionExprI*>(extractable);
  // Both branches are mandatory and are extracted whatever the condition is; choosing between them
  // is left to the node.
  return evaluator->makeNode<KivEvalConditionalCumulFunctionExprI>(
      evaluator, extractable, integerOperand(evaluator, e->getCondition()), cumulOperand(evaluator, e->getThen()),
      cumulOperand(evaluator, e->getElse()));
}

KivEvalExprI* extractCumulHeight(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivAdvCumulHeightExprI*>(extractable);
  // The interval and the function are mandatory. Without an absent value the node gets null,
  // unlike the interval expressions above, where a number takes its place.
  return evaluator->makeNode<KivEvalAdvCumulHeightExprI>(
      evaluator, extractable, KivEvalIntervalOperand(evaluator, e->getInterval()),
      cumulOperand(evaluator, e->getFunction()), integerOperand(evaluator, e->getAbsentValue()));
}

// Each end of the window is an expression or a number (a constant node).
KivEvalExprI* extractCumulMinMax(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivCumulMinMaxExprI*>(extractable);
  KivEvalCumulFunctionExprI* function = cumulOperand(evaluator, e->getFunction());
  // The ends are resolved independently: a window from the number 0 to an expression gives a
  // constant node and the expression's node.
  KivEvalIntExprI* start = intOperand(evaluator, e->getStartExpr(), e->getStartValue());
  KivEvalIntExprI* end = intOperand(evaluator, e->getEndExpr(), e->getEndValue());
  return evaluator->makeNode<KivEvalCumulMinMaxExprI>(evaluator, extractable, function, start, end);
}

// The even kinds read a cumul function, the odd kinds a state function.
KivEvalExprI* extractSegmentValue(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivSegmentFunctionValueExprI*>(extractable);
  // The lowest bit of the kind decides: kind 2 continues here and kind 3 goes to the state
  // function reader. The test has to come first, because cumulOperand throws for a function that
  // is not a cumul function.
  if ((e->getKind() & 1) != 0) return KivExtractStateFunctionReading(evaluator, extractable);
  return evaluator->makeNode<KivEvalCumulFunctionValueExprI>(
      evaluator, extractable, cumulOperand(evaluator, e->getFunction()), integerOperand(evaluator, e->getArgument()));
}

KivEvalExprI* extractAlwaysInWindow(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* ct = static_cast<KivAlwaysInIntervalI*>(extractable);
  // The window form and the interval form below share this node class. Here start and end are
  // filled and the interval, the last argument, is null. A missing level or end of the window is
  // also passed as null.
  return evaluator->makeNode<KivEvalExprAlwaysInI>(
      evaluator, extractable, cumulOperand(evaluator, ct->getFunction()), integerOperand(evaluator, ct->getLevel1()),
      integerOperand(evaluator, ct->getLevel2()), integerOperand(evaluator, ct->getStart()),
      integerOperand(evaluator, ct->getEnd()), nullptr);
}

KivEvalExprI* extractAlwaysInInterval(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* ct = static_cast<KivAlwaysInIntervalVarI*>(extractable);
  // The reverse of the window form: start and end are null and the interval is mandatory, so the
  // node can tell the two forms apart by which operands are null.
  return evaluator->makeNode<KivEvalExprAlwaysInI>(evaluator, extractable, cumulOperand(evaluator, ct->getFunction()),
                                                   integerOperand(evaluator, ct->getLevel1()),
                                                   integerOperand(evaluator, ct->getLevel2()), nullptr, nullptr,
                                                   KivEvalIntervalOperand(evaluator, ct->getInterval()));
}

// Collected maps of modelling objects; the array of a comprehension has its comprehension
// extracted first.
template <class Node>
KivEvalExprI* extractObjectMap(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Decided at compile time: in the other instances the cast and the extraction are not compiled
  // in, so an object of another map class is never cast to this one.
  if constexpr (std::is_same_v<Node, KivEvalRealExtractableCollectedMapI>)
    evaluator->extractOne(static_cast<KivRealExtractableCollectedMapI*>(extractable)->getComprehension());
  // The node is given just the map; the collected objects are not extracted here.
  return evaluator->makeNode<Node>(evaluator, extractable);
}

// Each extractor receives a bare KivExtractableI and casts it to its class without a check, so a
// row must pair a type index with the function written for that class. Two of the collected map
// classes share one node class.
constinit const KivExtractorEntry schedulingExtractorsEntries[] = {
    {&KivAppendedExtractableCollectedMapI::GetTypeIndex, &extractObjectMap<KivEvalExtractableCollectedMapI>},
    {&KivRealExtractableCollectedMapI::GetTypeIndex, &extractObjectMap<KivEvalRealExtractableCollectedMapI>},
    {&KivMapAsExtractableCollectedMapI::GetTypeIndex, &extractObjectMap<KivEvalExtractableCollectedMapI>},
    {&KivIntervalVarI::GetTypeIndex, &extractIntervalVar},
    {&KivIntervalSequenceVarI::GetTypeIndex, &extractSequenceVar},
    {&KivIntervalVarExprI::GetTypeIndex, &extractIntervalTime},
    {&KivExecuteI::GetTypeIndex, &extractExecute},
    {&KivPrecedenceI::GetTypeIndex, &extractPrecedence},
    {&KivAdvSequenceExprI::GetTypeIndex, &extractSequenceExpr},
    {&KivAdvSpanI::GetTypeIndex, &extractConstraint<masterOperands<KivAdvSpanI>, &KivEvalSpanCheck>},
    {&KivAdvSynchronizeI::GetTypeIndex,
     &extractConstraint<masterOperands<KivAdvSynchronizeI>, &KivEvalSynchronizeCheck>},
    {&KivAdvAlternativeI::GetTypeIndex, &extractConstraint<alternativeOperands, &KivEvalAlternativeCheck>},
    {&KivAdvNoOverlapI::GetTypeIndex, &extractConstraint<noOverlapOperands, &KivEvalNoOverlapCheck>},
    {&KivAdvForbidTimesI::GetTypeIndex, &extractConstraint<forbidTimesOperands, &KivEvalForbidTimesCheck>},
    {&KivAdvSequenceBeforeConstraintI::GetTypeIndex,
     &extractConstraint<orderOperands<Before, &Before::getPred, &Before::getSucc>, &KivEvalSequenceBeforeCheck>},
    {&KivAdvSequenceNextConstraintI::GetTypeIndex,
     &extractConstraint<orderOperands<Next, &Next::getPrev, &Next::getNext>, &KivEvalSequenceNextCheck>},
    {&KivAdvSameSequenceI::GetTypeIndex, &extractConstraint<sameSequenceOperands, &KivEvalSameSequenceCheck>},
    {&KivAdvIntervalMapConstraintI::GetTypeIndex, &extractConstraint<intervalMapOperands, &KivEvalIntervalMapCheck>},
    {&KivCumulAtomI::GetTypeIndex, &extractCumulAtom},
    {&KivAdvCumulConstAtomI::GetTypeIndex, &extractCumulConstAtom},
    {&KivAdvCumulVarAtomI::GetTypeIndex, &extractCumulVarAtom},
    {&KivAddCumulFunctionsI::GetTypeIndex, &extractCumulSum},
    {&KivNegateCumulFunctionI::GetTypeIndex, &extractCumulNegation},
    {&KivAggregateCumulExprI::GetTypeIndex, &extractCumulAggregate},
    {&KivConditionalCumulFunctionExprI::GetTypeIndex, &extractCumulConditional},
    {&KivAdvCumulHeightExprI::GetTypeIndex, &extractCumulHeight},
    {&KivCumulMinMaxExprI::GetTypeIndex, &extractCumulMinMax},
    {&KivSegmentFunctionValueExprI::GetTypeIndex, &extractSegmentValue},
    {&KivAlwaysInIntervalI::GetTypeIndex, &extractAlwaysInWindow},
    {&KivAlwaysInIntervalVarI::GetTypeIndex, &extractAlwaysInInterval},
};

}  // namespace

// The scheduling extractors are spread over three tables, and this is the one place that brings
// them together. The reader of state functions that extractSegmentValue calls is linked directly,
// not looked up in a table.
void KivModelEvaluatorSchedulingExtractor::registerAll() {
  KivRegisterExtractorEntries(this, schedulingExtractorsEntries);
  KivRegisterSchedulingSubMapExtractors(this);
  KivRegisterSchedulingFunctionExtractors(this);
}
