// Value snapshots: the current value of an expression fixed by data alone, asked of the model
// evaluator and returned as a language value holding a constant (an integer, a number, a text, a
// collection, a range or a tuple). The routine that evaluates a value is chosen by the class of the
// object it holds and by its declared type, and can be handed back to be applied to further values
// of the same kind.
#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/collected_map.h"
#include "kiv/copy_table.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/owned.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/eval/piecewise_function_value.h"
#include "kivqel/exception.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"

namespace {

constexpr const char* valueSnapshotsUnit = "src/factory";

// Throws instead of returning null, so the routines can call straight through the result.
KivAdvModelEvaluatorI* evaluatorOf(const KivQelMadrigoFactory& factory) {
  KivAdvModelEvaluatorI* evaluator = factory.getEvaluator();
  if (evaluator == nullptr) throw KivQelInternal("no evaluator for a snapshot", valueSnapshotsUnit, __LINE__);
  return evaluator;
}

template <class T>
T* heldObject(const KivQelValue& value) {
  // Both casts are unchecked. They hold because chooseSnapshotRoutine tested the object's class
  // before it picked the routine; a caller that applies a routine to further values skips that
  // test and must pass values of the same class.
  return static_cast<T*>(static_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(value)));
}

// The declared type a routine reads; a value without one is refused.
const KivQelType* typeOf(const KivQelValue& value) {
  if (value.getType() == nullptr) throw KivQelAssertFailed("include/kivqel/value", __LINE__);
  return value.getType();
}

void registerCounted(KivRttiEnvObjectI* object) { KivQelMadrigoFactory::registerCounted(object); }

KivQelValue& objectResult(KivQelValue& out, KivRttiEnvObjectI* object) {
  // The reset drops whatever out held before, so no older content mixes with the object set next.
  out = KivQelValue();
  out.setObject(object);
  return out;
}

// --- The routines -------------------------------------------------------------------------------

KivQelValue& intRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  // Here out is cleared before in is read, so the two must be different values. The number and
  // text routines below have the same rule, and evaluateValue meets it by passing a local.
  out = KivQelValue();
  out.setInt(evaluatorOf(factory)->evaluate(heldObject<KivIntExprI>(in)));
  return out;
}

KivQelValue& numRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  out = KivQelValue();
  out.setNum(evaluatorOf(factory)->evaluate(heldObject<KivNumExprI>(in)));
  return out;
}

KivQelValue& textRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  out = KivQelValue();
  const char* text = evaluatorOf(factory)->getSymbolTextOf(heldObject<KivSymbolExprI>(in));
  // The text handed on is the name of a symbol made in the factory's environment, not the string
  // the evaluator returned.
  out.setText(factory.getEnv()->makeSymbol(text)->getName());
  return out;
}

// The collection rule: the evaluated collection, counted; copying across, its copy in the model
// environment in the collection's own order instead.
KivDiscreteDataCollectionI* keptCollection(KivQelMadrigoFactory& factory, KivDiscreteDataCollectionI* value) {
  if (!factory.isCopyAcross()) {
    registerCounted(value);
    return value;
  }
  // When copying across, the evaluated collection is only a source: the owner holds it while the
  // copy is made, and the copy is what the caller gets. This branch does not call registerCounted
  // itself.
  KivOwned<KivDiscreteDataCollectionI> evaluated(value);
  return factory.copyCollectionAcross(value, getSortKind(value));
}

KivQelValue& collectionRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  (void)typeOf(in);
  // The declared type is only required to exist; the evaluation itself works from the object
  // alone.
  return objectResult(out,
                      keptCollection(factory, evaluatorOf(factory)->evaluateCollectionCopy(
                                                  static_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(in)))));
}

// The range rule: a range between the current bounds, counted.
template <class RangeExpr, class Range>
Range* evaluatedRange(KivQelMadrigoFactory& factory, RangeExpr* range) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(factory);
  KivEnvI* env = factory.getEnv();
  // Both bounds are evaluated now, so the result no longer depends on the expression: 1..n taken
  // while n is 4 stays 1..4 when n changes later. Nothing here checks that the lower bound is not
  // above the upper one.
  auto* value = new (env) Range(env, evaluator->evaluate(range->getLB()), evaluator->evaluate(range->getUB()));
  if (factory.isCopyAcross()) {
    // Copying across, the model environment keeps its own copy.
    KivOwned<Range> evaluated(value);
    KivEnvI* model = factory.getModelEnv();
    // A range already in the model environment is cloned in place; otherwise the clone is made in
    // the model environment. Either way value now points at the clone, no longer at the range held
    // by the owner above.
    value = static_cast<Range*>(value->getEnv() == model ? value->makeClone() : KivMakeQelClone(model, value));
  }
  // Registration comes after the copying, so it is the range handed out that is counted and not
  // the intermediate one.
  registerCounted(value);
  return value;
}

template <class RangeExpr, class Range>
KivQelValue& rangeRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  return objectResult(out, evaluatedRange<RangeExpr, Range>(factory, heldObject<RangeExpr>(in)));
}
// Each constant pairs a range expression class with the class of its evaluated range. The pairs
// must match, because heldObject casts to the first without a check.
constexpr auto intRangeRoutine = &rangeRoutine<KivIntRangeExprI, KivIntRangeI>;
constexpr auto numRangeRoutine = &rangeRoutine<KivNumRangeExprI, KivNumRangeI>;

// The tuple rule: the evaluated tuple (one environment: nothing to copy across).
KivQelValue& tupleRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in,
                          KivTupleSetI* context) {
  (void)typeOf(in);
  // Unlike collections and ranges, the tuple is not registered as counted here.
  KivTupleI* tuple = factory.evaluateTuple(heldObject<KivExtractableI>(in), context);
  return objectResult(out, tuple);
}

// Serves tuple patterns, whose snapshot is a buffer and not a tuple. It needs a
// KivQelModelEvaluatorI, and evaluateTupleBuffer throws when the factory's evaluator is of another
// class.
KivQelValue& tupleBufferRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in,
                                KivTupleSetI* context) {
  (void)typeOf(in);
  KivTupleBufferI* buffer = factory.evaluateTupleBuffer(heldObject<KivExtractableI>(in), context);
  return objectResult(out, buffer);
}

// The function rule: the modelling function the expression stands for; one built for the
// snapshot ends with the model.
KivQelValue& functionRoutine(KivQelValue& out, KivQelMadrigoFactory& factory, const KivQelValue& in, KivTupleSetI*) {
  bool made = false;
  KivAdvPiecewiseFunctionI* function =
      KivQelEvaluatePiecewiseFunction(evaluatorOf(factory), heldObject<KivAdvPiecewiseFunctionExprI>(in), made);
  // The made flag separates the two cases: a function that existed before the call is returned
  // without being tracked, as it was not built for this snapshot.
  if (made) factory.track(function);
  return objectResult(out, function);
}

}  // namespace

// The order of the tests is part of the result, since one object can satisfy several of them. Null
// means that the value serves as its own snapshot, while unsupported kinds throw. The held object
// must be a non-null extractable, which evaluateValue checks first.
KivQelMadrigoFactory::SnapshotRoutine KivQelMadrigoFactory::chooseSnapshotRoutine(const KivQelValue& in) const {
  auto* object = static_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(in));
  const KivQelType* type = in.getType();
  auto is = [&](KivTypeToken token) { return object->isType(token); };
  // The set view of an integer range gives a collection, whatever its declared type. The plain
  // ranges below give a range.
  if (is(KivIntRangeAsIntSetExprI::GetTypeInfo())) return &collectionRoutine;
  if (is(KivIntRangeExprI::GetTypeInfo())) return intRangeRoutine;
  if (is(KivNumRangeExprI::GetTypeInfo())) return numRangeRoutine;
  // The declared type has to be looked at before the class tests for numbers. An integer
  // expression declared as a set stands for a whole collection, and further down it would be
  // evaluated by intRoutine to a single integer.
  if (type != nullptr && type->isSet()) {
    const KivQelType* items = type->asSet()->getItemType();
    if (is(KivIntExprI::GetTypeInfo()) || is(KivNumExprI::GetTypeInfo())) return &collectionRoutine;
    if ((items->isString() || items->isTuple()) && is(KivAnyExprI::GetTypeInfo())) return &collectionRoutine;
    // Sets of other items are not evaluated: evaluateValue hands the input back.
    return nullptr;
  }
  // A variable goes by isIntegerValued and not by its class alone, so a KivNumVarI restricted to
  // integers yields an integer snapshot instead of a number.
  if (auto* variable = dynamic_cast<KivNumVarI*>(object))
    return variable->isIntegerValued() ? &intRoutine : &numRoutine;
  if (is(KivIntExprI::GetTypeInfo())) return &intRoutine;
  if (is(KivNumExprI::GetTypeInfo())) return &numRoutine;
  if (is(KivTuplePatternI::GetTypeInfo())) return &tupleBufferRoutine;
  // Tuple and symbol expressions count only with the matching declared type. Without it they fall
  // through to the tests below.
  if (is(KivTupleExprI::GetTypeInfo()) && type != nullptr && type->isTuple()) return &tupleRoutine;
  if (is(KivSymbolExprI::GetTypeInfo()) && type != nullptr && type->isString()) return &textRoutine;
  if (is(KivNumCollectedMapI::GetTypeInfo())) throw KivQelNotYet("evaluate collected array", valueSnapshotsUnit, 1878);
  // Whatever is still of this class at this point raises an error, so it cannot pass unnoticed as
  // its own snapshot.
  if (is(KivAnyExprI::GetTypeInfo())) throw KivQelInternal("unsupported snapshot", valueSnapshotsUnit, 1880);
  if (is(KivAdvPiecewiseFunctionExprI::GetTypeInfo())) return &functionRoutine;
  return nullptr;
}

KivQelValue& KivQelMadrigoFactory::evaluateValue(KivQelValue& out, const KivQelValue& in, KivTupleSetI* context,
                                                 SnapshotRoutine* routine) {
  // The null test comes before the cast, and the cast sorts out objects that are not extractables,
  // which chooseSnapshotRoutine could not handle.
  if (in.getKind() != KivQelValue::Object || in.getObject() == nullptr ||
      dynamic_cast<KivExtractableI*>(objectOf(in)) == nullptr) {
    // Plain values and objects of data are their own snapshot.
    out = in;
    return out;
  }
  SnapshotRoutine chosen = chooseSnapshotRoutine(in);
  if (chosen == nullptr) {
    out = in;
    return out;
  }
  // The routine is reported only when one was chosen. On the two early returns *routine keeps its
  // old content, so a caller should set it to null beforehand to tell the cases apart.
  if (routine != nullptr) *routine = chosen;
  // The routine writes to a local, so out keeps its former content when the evaluation throws.
  KivQelValue value;
  chosen(value, *this, in, context);
  out = value;
  // The type is read from in after out has been overwritten, so in and out must be distinct
  // values. The routines set no type themselves.
  out.setType(in.getType());
  out.setLocation(nullptr);
  return out;
}

void KivQelMadrigoFactory::releaseSnapshot(const KivQelValue& in, const KivQelValue& snapshot) {
  if (snapshot.getKind() != KivQelValue::Object || snapshot.getObject() == nullptr) return;
  // When evaluateValue returned its input unchanged, the object still belongs to that input and
  // must not be released.
  if (in.getKind() == KivQelValue::Object && in.getObject() == snapshot.getObject()) return;
  auto* object = static_cast<KivRttiEnvObjectI*>(objectOf(snapshot));
  // A data collection in an environment with a reference count manager may have other holders, so
  // only one reference is given back. Objects that fail either test are deleted outright.
  if (object->getEnv()->getSlot(KivEnvSlotRefCountManager) != nullptr && object->isDataCollection()) {
    KivQelReleaseCollectionRef(object);
  } else {
    delete object;
  }
}

// Follows the same rule as a range snapshot: the result is counted, and it is a clone in the model
// environment when copying across.
KivIntRangeI* KivQelMadrigoFactory::evaluateIntRange(KivIntRangeExprI* expression) {
  return evaluatedRange<KivIntRangeExprI, KivIntRangeI>(*this, expression);
}

KivNumRangeI* KivQelMadrigoFactory::evaluateNumRange(KivNumRangeExprI* expression) {
  return evaluatedRange<KivNumRangeExprI, KivNumRangeI>(*this, expression);
}

KivDiscreteDataCollectionI* KivQelMadrigoFactory::evaluateCollection(KivExtractableI* expression) {
  // Same result as collectionRoutine, but for a bare expression, so no declared type is asked for.
  return keptCollection(*this, evaluatorOf(*this)->evaluateCollectionCopy(expression));
}

KivTupleI* KivQelMadrigoFactory::evaluateTuple(KivExtractableI* expression, KivTupleSetI* context) {
  return evaluatorOf(*this)->evaluateTuple(expression, context);
}

namespace {

KivQelModelEvaluatorI* tupleEvaluatorOf(KivQelMadrigoFactory& factory) {
  auto* evaluator = dynamic_cast<KivQelModelEvaluatorI*>(evaluatorOf(factory));
  // A missing evaluator has already thrown in evaluatorOf, so null here means an evaluator of
  // another class.
  if (evaluator == nullptr) throw KivQelInternal("no tuple evaluation", valueSnapshotsUnit, __LINE__);
  return evaluator;
}

}  // namespace

KivTupleBufferI* KivQelMadrigoFactory::evaluateTupleBuffer(KivExtractableI* expression, KivTupleSetI* context) {
  return tupleEvaluatorOf(*this)->evaluateAsBuffer(expression, context);
}

KivTupleCellArrayI* KivQelMadrigoFactory::evaluateTupleCells(KivExtractableI* expression, KivTupleSetI* context) {
  return tupleEvaluatorOf(*this)->evaluateAsCells(expression, context);
}

namespace {

// Gives the evaluator's node only when it is bound to a collection. No evaluator, no extractable,
// no node and a node without such a binding all give null, and no error is raised as evaluatorOf
// would do.
KivEvalExprI* substitutionNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  if (evaluator == nullptr || extractable == nullptr) return nullptr;
  KivEvalExprI* node = evaluator->getEvalExpr(extractable);
  return node != nullptr && node->isCollectionBound() ? node : nullptr;
}

}  // namespace

// Null tells the caller that no collection is substituted for the extractable. This method and the
// two after it differ only in the item kind they ask the node for.
KivIntCollectionI* KivQelMadrigoFactory::getSubstitutedIntCollection(KivExtractableI* extractable) const {
  KivEvalExprI* node = substitutionNode(getEvaluator(), extractable);
  return node != nullptr ? node->getSubstitutionAsIntCollection() : nullptr;
}

KivNumCollectionI* KivQelMadrigoFactory::getSubstitutedNumCollection(KivExtractableI* extractable) const {
  KivEvalExprI* node = substitutionNode(getEvaluator(), extractable);
  return node != nullptr ? node->getSubstitutionAsNumCollection() : nullptr;
}

KivAnyCollectionI* KivQelMadrigoFactory::getSubstitutedAnyCollection(KivExtractableI* extractable) const {
  KivEvalExprI* node = substitutionNode(getEvaluator(), extractable);
  return node != nullptr ? node->getSubstitutionAsAnyCollection() : nullptr;
}
