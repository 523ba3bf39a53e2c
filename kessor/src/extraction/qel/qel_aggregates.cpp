/*
 * Turns aggregates and foralls over index combinations into La objects. Each operator is driven as
 * begin, then apply once per combination, then end. The arithmetic operators fold constant bodies
 * into accumulator_, gather the others in terms_, and build one result from both in end; the
 * constraint operators gather bodies the same way and build an And or Or tree. The forall operator
 * builds no combined result: apply puts each instance straight into the model, with an optional
 * marker for labels, and KivLaQelExtractForall returns a constant true in place of the forall.
 * Failures surface as KivAlgorithm::ExtractFailure.
 */
#include "zovp/extraction/qel/qel_aggregates.h"

#include <limits>
#include <type_traits>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/array_handles.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/label_callback.h"
#include "kiv/logical_constraints.h"
#include "kiv/model_evaluator.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_value_spans.h"
#include "zovp/solver/solver.h"

namespace {

// Wraps each La factory call here, so that a null result becomes an out-of-memory exception at
// once and never reaches terms_ or result_.
template <class T>
T made(T object) {
  if (!object) ZovLaThrowNoMemory();
  return object;
}

// Gives null for anything but a constant, so callers can test and use the result in one step. The
// object itself must not be null.
const ZovLaConstant* asConstant(const ZovLaObject* object) {
  return object->getOpCode() == ZovLaOp_Constant ? static_cast<const ZovLaConstant*>(object) : nullptr;
}

// 64-bit integer arithmetic that wraps instead of overflowing.
long long wrappingAdd(long long a, long long b) {
  // Signed overflow is undefined in C++, unsigned arithmetic is modulo 2^64. The largest long long
  // plus 1 therefore gives the smallest one.
  return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}
long long wrappingTimes(long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) * static_cast<unsigned long long>(b));
}

}  // namespace

// ---- shared parts ---------------------------------------------------------------------------------

KivLaAggregateOperatorBase::KivLaAggregateOperatorBase(KivLaQelExtractorI* extractor)
    : KivEvalHomomorphismOperatorI(extractor->getSolver()), extractor_(extractor), terms_(&extractor->getAllocator()) {}

// The detour through void* matters: node does not point to a KivEvalExprI, so calling a member on
// it or casting it along a class hierarchy would misread a La object. Null means the body gave no
// object, and the whole aggregate then fails.
ZovLaObject* KivLaAggregateOperatorBase::valueOf(KivEvalExprI* node) {
  // The evaluator hands the solver's object for the body over in the node's place.
  void* object = node;
  if (!object) throw KivAlgorithm::ExtractFailure();
  return static_cast<ZovLaObject*>(object);
}

ZovLaModel* KivLaAggregateOperatorBase::getModel() const { return extractor_->getModel(); }

// ---- arithmetic -----------------------------------------------------------------------------------

template <class T>
void KivLaAggregateArithmeticalOperator<T>::begin() {
  accumulator_ = getNeutral();
}

// Splits the bodies in two: constants are combined at once and take no place in terms_, other
// objects wait there for end. For a sum over 2, x, 3 the accumulator becomes 5 and terms_ holds
// only x.
template <class T>
void KivLaAggregateArithmeticalOperator<T>::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  ZovLaObject* value = valueOf(node);
  if (const ZovLaConstant* constant = asConstant(value)) {
    // The integer variant converts each constant before combining, so fractions are dropped per
    // term and not from the total.
    if constexpr (std::is_same_v<T, double>)
      combine(constant->getValue());
    else
      combine(ZovLaTruncate(constant->getValue()));
    return;
  }
  this->terms_.push(value);
}

// Appends the folded constant as the last term, then lets the subclass build the result. Constants
// that cancel out, such as 2 and -2 in a sum, leave no term, so makeResult has to cope with an
// empty terms_. An integer accumulator goes through double here and is rounded if it needs more
// than 53 bits.
template <class T>
void KivLaAggregateArithmeticalOperator<T>::end() {
  // A NaN constant part differs from the neutral value and is kept.
  if (!(accumulator_ == getNeutral()))
    this->terms_.push(made(ZovLaConstant::make(this->getModel(), static_cast<double>(accumulator_))));
  makeResult();
}

template <class T>
ZovLaObject* KivLaAggregateArithmeticalOperator<T>::makeOperandArray() {
  return made(this->getModel()->makeArray(this->terms_.size, this->terms_.buffer));
}

template <class T>
void KivLaSumFold<T>::combine(T& accumulator, T value) {
  if constexpr (std::is_same_v<T, double>)
    accumulator += value;
  else
    accumulator = wrappingAdd(accumulator, value);
}
template <class T>
void KivLaProductFold<T>::combine(T& accumulator, T value) {
  if constexpr (std::is_same_v<T, double>)
    accumulator *= value;
  else
    accumulator = wrappingTimes(accumulator, value);
}
template <class T, class Maker, class Fold>
void KivLaAggregateListOperator<T, Maker, Fold>::makeResult() {
  this->result_ = made(Maker::make(this->getModel(), this->makeOperandArray()));
}

// makeProductTree needs at least one factor, so an empty product, or one whose constants multiply
// to 1, gets the constant 1 as its only term.
template <class T>
void KivLaAggregateProdOperator<T>::makeResult() {
  if (this->terms_.size == 0) this->terms_.push(made(ZovLaConstant::make(this->getModel(), 1.0)));
  this->result_ = makeProductTree(0, this->terms_.size - 1);
}
// Halves the inclusive range first..last, which keeps the nesting logarithmic: 8 factors give a
// depth of 3, not 7. For x, 3, y, 2 the terms are x, y, 6; mid is 1, and the result is (x*y)*6.
template <class T>
ZovLaObject* KivLaAggregateProdOperator<T>::makeProductTree(std::int64_t first, std::int64_t last) {
  // An empty range has no object to return, and the halving below would not end on it.
  if (first > last) throw KivWrongUsage("ASSERT FAILED: ");
  if (first == last) return this->terms_[first];
  const std::int64_t mid = first + (last - first) / 2;
  ZovLaObject* left = makeProductTree(first, mid);
  ZovLaObject* right = makeProductTree(mid + 1, last);
  // A factor 0 makes the product 0, a factor 1 leaves the other side.
  if (const ZovLaConstant* constant = asConstant(left)) {
    // The zero is tested before the one on each side, and the other side is dropped even if it
    // holds decisions. A folded constant 0 sits last in terms_, so it comes back as right and
    // replaces the product at each level above.
    if (constant->getValue() == 0) return left;
    if (constant->getValue() == 1) return right;
  }
  if (const ZovLaConstant* constant = asConstant(right)) {
    if (constant->getValue() == 0) return right;
    if (constant->getValue() == 1) return left;
  }
  return made(ZovLaTimes::make(this->getModel(), left, right));
}

// The folds are used inline by the operators of other units: their combining steps are emitted here.
template struct KivLaSumFold<long long>;
template struct KivLaSumFold<double>;
template struct KivLaProductFold<long long>;
template struct KivLaProductFold<double>;
template struct KivLaMinFold<long long>;
template struct KivLaMinFold<double>;
template struct KivLaMaxFold<long long>;
template struct KivLaMaxFold<double>;
// The member functions of these templates are defined in this file, so other units can link only
// against the value types listed here. A new type or a new list operator needs its own line.
template class KivLaAggregateArithmeticalOperator<long long>;
template class KivLaAggregateArithmeticalOperator<double>;
template class KivLaAggregateListOperator<long long, ZovLaSum, KivLaSumFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaSum, KivLaSumFold<double>>;
template class KivLaAggregateListOperator<long long, ZovLaMin, KivLaMinFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaMin, KivLaMinFold<double>>;
template class KivLaAggregateListOperator<long long, ZovLaMax, KivLaMaxFold<long long>>;
template class KivLaAggregateListOperator<double, ZovLaMax, KivLaMaxFold<double>>;
template class KivLaAggregateProdOperator<long long>;
template class KivLaAggregateProdOperator<double>;

// ---- constraints ----------------------------------------------------------------------------------

void KivLaAggregateConstraintOperator::apply(KivEvalExprI* node, KivExtractableI*, KivExtractableI*) {
  terms_.push(valueOf(node));
}

// The trees are built over the inclusive range 0 to size - 1, which would be 0 to -1 for no terms.
// The empty case therefore takes its own path.
void KivLaAggregateConstraintOperator::end() {
  if (terms_.size > 0)
    makeResult();
  else
    makeEmptyResult();
}

void KivLaAggregateAndOperator::makeResult() { result_ = extractor_->makeAndTree(terms_.buffer, 0, terms_.size - 1); }
// A conjunction over nothing holds.
void KivLaAggregateAndOperator::makeEmptyResult() { result_ = made(ZovLaTrue::make(getModel())); }
void KivLaAggregateOrOperator::makeResult() { result_ = extractor_->makeOrTree(terms_.buffer, 0, terms_.size - 1); }
// A disjunction over nothing cannot hold.
void KivLaAggregateOrOperator::makeEmptyResult() { result_ = made(ZovLaFalse::make(getModel())); }

// ---- foralls --------------------------------------------------------------------------------------

namespace {

// Looked up on the constraints, while the callback property below is looked up on the solver.
constexpr const char* aggregatesLabelProperty = "__QEL_label";
constexpr const char* aggregatesLabelCallbackProperty = "__ForAll_Callback";
// The solver parameter that gives every forall instance its marker when changed from 1.
constexpr double ConflictRefinerOnLabeledConstraintsDefault = 1;

// The cast gives null both for a missing evaluator and for one of another type; either way the
// exception is thrown, so callers need no test of their own.
KivAdvModelEvaluatorI* languageEvaluatorOf(KivLaQelExtractorI& x) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator());
  if (!evaluator) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  return evaluator;
}

// Compares the type itself, so an object of a derived type with its own type info does not match,
// unlike with isType.
bool isExactly(const KivExtractableI* object, KivTypeToken type) { return object->getTypeInfo() == type; }

// Whether the bounds of its decisions decide a condition at the current combination. The condition
// is extracted for the test alone; what nothing uses goes with the model's collection.
bool aggregatesDecidedByBounds(KivLaQelExtractorI& x, KivNumExprI* condition) {
  ZovLaObject* la = nullptr;
  try {
    la = static_cast<ZovLaObject*>(languageEvaluatorOf(x)->extractUnderSubstitution(x.getSolver(), condition));
  } catch (const KivAlgorithm::ExtractFailure&) {
    // A condition that can't be extracted counts as undecided. Other exceptions pass through to
    // the caller.
    return false;
  }
  // Only whether the bounds decide the comparison is reported, not which way. The caller extracts
  // the conditional whole in that case and needs no truth value.
  return la && ZovLaComparisonDecidedBySpans(la).has_value();
}

}  // namespace

KivLaExtractForallOperator::KivLaExtractForallOperator(KivLaQelExtractorI* extractor, KivForAllI* forall)
    : KivEvalHomomorphismOperatorI(extractor->getSolver()),
      extractor_(extractor),
      forall_(forall),
      markers_(KivEnv(extractor->getSolver()->getEnv()), 0) {
  KivCPI* solver = extractor->getSolver();
  if (solver->hasProperty(aggregatesLabelCallbackProperty)) {
    auto* callback = static_cast<KivLabelCallbackI*>(solver->getAnyProperty(aggregatesLabelCallbackProperty));
    if (!callback) {
      // The destructor does not run when a constructor throws, so the array is ended by hand here.
      markers_.end();
      throw KivWrongUsage("ASSERT FAILED: ");
    }
    if (callback->isType(KivAdvLabelCallbackI::GetTypeInfo()))
      labelCallback_ = static_cast<KivAdvLabelCallbackI*>(callback);
  }
}

KivLaExtractForallOperator::~KivLaExtractForallOperator() { markers_.end(); }

// The outermost context of the label callback takes precedence, so markers made under nested
// contexts share one owner. The fallback serves when there is no callback or no open context.
KivExtractableI* KivLaExtractForallOperator::ownerOf(KivExtractableI* fallback) const {
  if (labelCallback_ && labelCallback_->getOutermostContext()) return labelCallback_->getOutermostContext();
  return fallback;
}

bool KivLaExtractForallOperator::markersForAll() const {
  return extractor_->getSolver()->getParameterValue(ZovParamConflictRefinerOnLabeledConstraints) !=
         ConflictRefinerOnLabeledConstraintsDefault;
}

// The context pushed here is popped in end, so the two must stay paired for nested foralls to see
// the right outermost context.
void KivLaExtractForallOperator::begin() {
  if (!labelCallback_) return;
  labelCallback_->setEvaluator(languageEvaluatorOf(*extractor_));
  labelCallback_->pushContext(forall_);
}

// Strips inner foralls down to the real constraint and splits a conjunction, so that each member
// becomes an instance of its own. extractInstance also calls this for the chosen branch of a
// conditional, which is how a conjunction inside a branch gets split too.
void KivLaExtractForallOperator::apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) {
  KivExtractableI* owner = ownerOf(source);
  while (body->isType(KivForAllI::GetTypeInfo())) body = static_cast<KivForAllI*>(body)->getBody();
  auto* constraint = static_cast<KivConstraintI*>(body);
  if (isExactly(body, KivAndI::GetTypeInfo())) {
    // The conjunction has no La object of its own, so its label goes to the first marker its
    // members made. With 4 markers before and members adding numbers 4 and 5, marker 4 is
    // reported; if no member made one, nothing is.
    const KivInt before = markers_.getSize();
    const KivExtractableList& members = static_cast<KivAndI*>(body)->getMembers();
    for (const KivExtractableList::Node* m = members.getFirst(); m; m = m->next)
      extractMember(node, static_cast<KivConstraintI*>(m->member), owner);
    if (markers_.getSize() > before) reportLabel(body, markers_[before].getImpl());
    return;
  }
  extractInstance(node, constraint, owner);
}

// Flattens conjunctions within conjunctions to any depth. The value is only passed along: the
// instance is extracted anew from the constraint.
void KivLaExtractForallOperator::extractMember(KivEvalExprI* value, KivConstraintI* member, KivExtractableI* owner) {
  if (isExactly(member, KivAndI::GetTypeInfo())) {
    const KivExtractableList& members = static_cast<KivAndI*>(member)->getMembers();
    for (const KivExtractableList::Node* m = members.getFirst(); m; m = m->next)
      extractMember(value, static_cast<KivConstraintI*>(m->member), owner);
    return;
  }
  extractInstance(value, member, ownerOf(owner));
}

// Handles one constraint at the current combination. A conditional whose condition has a value is
// replaced by its chosen branch and goes back through apply; anything else is extracted and added
// to the model, then given a marker if one is wanted.
void KivLaExtractForallOperator::extractInstance(KivEvalExprI* value, KivConstraintI* c, KivExtractableI* owner) {
  KivAdvModelEvaluatorI* evaluator = languageEvaluatorOf(*extractor_);
  if (isExactly(c, KivConditionalConstraintI::GetTypeInfo())) {
    auto* conditional = static_cast<KivConditionalConstraintI*>(c);
    KivNumExprI* condition = conditional->getCondition();
    // Refused at the instance's line, or at the forall's when the instance has none.
    const KivExtractableI* at = extractor_->getSourceLocation(c).isKnown() || !owner ? c : owner;
    // A condition on decisions, or over the decisions of a map (which has no value for the
    // combination either), is left open unless the bounds of its decisions decide it at this
    // combination; the instance is then extracted whole, as a conditional constraint is anywhere
    // else (below).
    bool open = condition && extractor_->dependsOnVariables(condition);
    bool holds = false;
    if (!open) {
      try {
        holds = evaluator->getIntValueOf(condition) != 0;
      } catch (const KivModelEvaluator::Unbound&) {
        // No value for the condition at this combination is treated like a condition on decisions.
        open = true;
      }
    }
    if (open) {
      if (!aggregatesDecidedByBounds(*extractor_, condition))
        extractor_->refuseConstruct(at, KivLaExtractorI::ConditionOnDecisions);
    } else {
      KivConstraintI* chosen = holds ? conditional->getThen() : conditional->getElse();
      // With no branch on the decided side, the combination adds nothing to the model.
      if (!chosen || (!holds && isExactly(chosen, KivConstConstraintI::GetTypeInfo()))) return;
      const KivInt before = markers_.getSize();
      apply(value, chosen, owner);
      // As with a conjunction, the label of the conditional is attached to the first marker its
      // branch produced.
      if (markers_.getSize() > before) reportLabel(c, markers_[before].getImpl());
      return;
    }
  }
  if (labelCallback_) labelCallback_->clearCurrentIndexed();
  // The instance is extracted into the evaluator's table of the current combination, so that the
  // same modelling constraint gives a La constraint of its own at each combination.
  KivCPI* solver = extractor_->getSolver();
  // The operator reports the instance's label itself, with its marker.
  const bool reporting = extractor_->isLabelReporting();
  extractor_->setLabelReporting(false);
  // Puts the old setting back on every way out, including the exceptions below. It lives until the
  // function returns, so reporting is also off while the marker is extracted.
  struct Restore {
    KivLaQelExtractorI* extractor;
    bool reporting;
    ~Restore() { extractor->setLabelReporting(reporting); }
  } restore{extractor_, reporting};
  auto* la = static_cast<ZovLaObject*>(evaluator->extractUnderSubstitution(solver, c));
  if (!la) throw KivAlgorithm::ExtractFailure();
  // The instance must be added here, since the forall itself is only represented by a constant
  // true and does not refer to it.
  extractor_->getModel()->addObject(la);
  // An instance without a label gets a marker only when the solver parameter asks for one on each
  // instance.
  if (!markersForAll() && !c->hasProperty(aggregatesLabelProperty)) return;
  KivEnvI* env = solver->getEnv();
  // The marker carries its own index in markers_, so its number must be read before the add.
  // Instances without a marker use up no number: if only the first and third are labelled, they
  // get 0 and 1.
  auto* marker = new (env) KivForAllRangeI(env, owner, markers_.getSize(), nullptr);
  markers_.add(KivExtractable(marker));
  // Both links between la and the marker are set before extractOne runs on the marker.
  extractor_->setSourceObject(la, marker);
  extractor_->setPendingForall(la, marker);
  solver->extractOne(marker);
  reportLabel(c, marker);
}

// Does nothing without a callback or for a constraint without a label, so callers need not check.
// The current constraint and marker are set first, so that they are in place when label is called.
void KivLaExtractForallOperator::reportLabel(KivExtractableI* constraint, KivExtractableI* marker) {
  if (!labelCallback_ || !constraint->hasProperty(aggregatesLabelProperty)) return;
  const char* text = constraint->getStringPropertyValue(aggregatesLabelProperty);
  labelCallback_->setCurrent(constraint, marker);
  labelCallback_->label(text);
}

void KivLaExtractForallOperator::end() {
  // The markers, also those made before a failure, go to the forall table (which ends them with
  // the next extraction).
  if (markers_.getSize() > 0) extractor_->addForallExpansion(forall_, markers_);
  if (labelCallback_) labelCallback_->popContext(forall_);
}

// Runs the forall for its side effects on the model. The evaluation expression has to be extracted
// before the homomorphism is asked for, and a null from either step is a failure.
ZovLaObject* KivLaQelExtractForall(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* forall = static_cast<KivForAllI*>(e);
  if (!forall->hasNoNestedForall()) throw KivAlgorithm::ExtractFailure();
  KivAdvModelEvaluatorI* evaluator = languageEvaluatorOf(x);
  if (!evaluator->getOrExtractEvalExpr(forall)) throw KivAlgorithm::ExtractFailure();
  KivEvalHomomorphismI* homomorphism = evaluator->getConstraintHomomorphism(forall);
  if (!homomorphism) throw KivAlgorithm::ExtractFailure();
  KivLaExtractForallOperator op(&x, forall);
  const KivInt complete = KivEvalHomomorphismI::evaluate(homomorphism, &op, false);
  // An incomplete evaluation is refused as well, since the constant true below would otherwise
  // stand for a forall with some instances left out.
  if (complete == 0 || homomorphism->hasFailed()) throw KivAlgorithm::ExtractFailure();
  // Holds the place of the forall under its name wherever a La object for it is expected; the
  // constraints themselves are already in the model.
  return made(ZovLaTrue::make(x.getModel(), e->getName()));
}
