/*
 * Evaluates model expressions and constraints through nodes that are built on demand. A value
 * request extracts the expression through the registered extractors, normalises the new node
 * against the open iterations and reads it if it is bound. Binding an index updates the nodes that
 * depend on it, while constraints wait on a ring that is drained once the outermost step ends;
 * contradictions and overflows come back as a status. A change to a loaded model may only set a
 * flag, and node lookups then throw until solve extracts the model again or clearExtracted drops
 * the nodes.
 */
#include "kivqel/eval/model_evaluator.h"

#include <functional>

#include "eval_nodes.h"
#include "extract/extractor_entries.h"
#include "extract/var_finder.h"
#include "kiv/aggregate.h"
#include "kiv/checked_cast.h"
#include "kiv/collection_expr.h"
#include "kiv/comprehension.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map_item_expr.h"
#include "kiv/model.h"
#include "kiv/owned.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scope_guard.h"
#include "kiv/set_comprehension.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/variables.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/private/source_marks.h"
#include "nodes/constraint_nodes.h"
#include "nodes/interval_nodes.h"
#include "nodes/piecewise_function_nodes.h"
#include "nodes/tuple_pattern_nodes.h"
#include "nodes/tuple_pattern_sets.h"

// ---- the evaluator ------------------------------------------------------------------------------

namespace {

// Any other expression or constraint: computed through its own evaluation.
KivEvalExprI* buildComputed(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The order of the tests decides the node. A KivIntExprI that is not integer-valued falls
  // through to the numeric test and can get a float node. An object that passes none of the tests
  // gives null, which extractImpl reports as a failed extraction.
  if (extractable->isType(KivConstraintI::GetTypeInfo()))
    return evaluator->makeNode<KivEvalComputedConstraint>(evaluator, extractable);
  if (extractable->isType(KivIntExprI::GetTypeInfo()) && static_cast<KivIntExprI*>(extractable)->isIntegerValued())
    return evaluator->makeNode<KivEvalComputedInt>(evaluator, extractable);
  if (extractable->isType(KivNumExprI::GetTypeInfo()))
    return evaluator->makeNode<KivEvalComputedFloat>(evaluator, extractable);
  return nullptr;
}

}  // namespace

KivQelModelEvaluatorI::KivQelModelEvaluatorI(KivEnvI* env) : KivAdvModelEvaluatorI(env) { installExtractors(); }

// The order of registration is the order of precedence: extractImpl stops at the first extractor
// with a handler for the type, so an extractor appended by the hook cannot replace a handler of
// the common one. The hook is read once, during construction, so setting it later does not affect
// this evaluator.
void KivQelModelEvaluatorI::installExtractors() {
  auto* common = new KivModelEvaluatorCommonExtractor();
  addExtractor(common);
  common->registerAll();
  auto* changer = new KivModelEvaluatorCommonChanger();
  addChanger(changer);
  changer->registerAll();
  // The environment's hook appends the further extractors (after the common one).
  if (KivExtractorHook hook = getEnv()->getEvaluatorExtractorHook()) hook(this);
}

// Iterators are ended and nodes destroyed while the extractors, the buffers and the pattern hash
// still exist. The evaluator owns the extractors and changers given to it, so they must come from
// new and be added only once.
KivQelModelEvaluatorI::~KivQelModelEvaluatorI() {
  endOpenIterators();
  destroyNodes();
  for (KivModelEvaluatorExtractor* extractor : extractors_) delete extractor;
  for (KivModelEvaluatorChanger* changer : changers_) delete changer;
  for (KivEvalIntBufferI* buffer : intBuffers_) delete buffer;
  delete tuplePatternHash_;
}

// Created on the first request and shared by later ones. The destructor deletes it, so callers
// must not.
KivTuplePatternHash* KivQelModelEvaluatorI::getTuplePatternHash() {
  if (tuplePatternHash_ == nullptr) tuplePatternHash_ = new KivTuplePatternHash();
  return tuplePatternHash_;
}

void KivQelModelEvaluatorI::addExtractor(KivModelEvaluatorExtractor* extractor) { extractors_.push_back(extractor); }

void KivQelModelEvaluatorI::addChanger(KivModelEvaluatorChanger* changer) { changers_.push_back(changer); }

bool KivQelModelEvaluatorI::extractImpl(KivExtractableI* extractable, void*& object) {
  // Counted before the outcome is known, so that clearExtracted does its full work even after an
  // extraction that failed halfway.
  ++extractionCount_;
  KivInt index = extractable->getTypeIndex();
  KivEvalExprI* node = nullptr;
  bool handled = false;
  for (KivModelEvaluatorExtractor* extractor : extractors_) {
    if (!extractor->hasHandler(index)) continue;
    node = extractor->getHandler(index)->extract(this, extractable);
    handled = true;
    break;
  }
  // A handler that returned null is final: handled is set, so the computed node is not tried and
  // the extraction reports false.
  if (!handled) node = buildComputed(this, extractable);
  object = node;
  return node != nullptr;
}

// Nodes are built over one another, so removing one object that has a node drops them all instead
// of taking out a single node. An object without a node changes nothing.
bool KivQelModelEvaluatorI::removeImpl(KivExtractableI*, void* object) {
  if (object != nullptr) clearExtracted();
  return true;
}

bool KivQelModelEvaluatorI::changeImpl(KivChange* change, void*& object, KivExtractableI*) {
  // A set object store marks a substitution in progress, and a change is refused before any
  // changer sees it.
  if (getExtractedObjectStore() != nullptr)
    throw KivAlgorithm::Exception("KivModelEvaluator: cannot change model during substitution");
  // A null change gets index -1 and is looked up like the others. The first changer with a handler
  // decides the result, and a KivException from it becomes false.
  KivInt index = change != nullptr ? change->getTypeIndex() : -1;
  for (KivModelEvaluatorChanger* changer : changers_) {
    if (!changer->hasHandler(index)) continue;
    try {
      return changer->getHandler(index)->apply(this, change, object);
    } catch (const KivException&) {
      // ExtractFailure and RemoveFailure are KivExceptions too.
      return false;
    }
  }
  // Reached only when no changer handles the change. A handled change returns above without
  // marking the model, so keeping the nodes current is up to its handler.
  markModelChanged();
  return true;
}

// With a model loaded the nodes stay in place, but getEvalExpr refuses them until solve extracts
// the model again. Without a model the nodes go at once, and the next request rebuilds what it
// needs.
void KivQelModelEvaluatorI::markModelChanged() {
  if (getModel() != nullptr)
    modelChanged_ = 1;
  else
    clearExtracted();
}

KivEvalExprI* KivQelModelEvaluatorI::getEvalExpr(KivExtractableI* extractable) {
  if (modelChanged_ != 0) throw KivAlgorithm::Exception("Model has been changed");
  return static_cast<KivEvalExprI*>(getExtracted(extractable));
}

// Answers null where getEvalExpr would throw for a changed model, and also during a substitution.
// The source test rejects a node that was made for another expression.
KivEvalNumExprI* KivQelModelEvaluatorI::getNumNode(KivExtractableI* expression) {
  if (modelChanged_ != 0 || getExtractedObjectStore() != nullptr) return nullptr;
  KivEvalNumExprI* node = KivEvalAsNum(static_cast<KivEvalExprI*>(getExtracted(expression)));
  return node != nullptr && node->getSource() == expression ? node : nullptr;
}

// Reads a value through a node kept from an earlier lookup. The node is dereferenced to compare
// its source, so it must still exist; clearExtracted destroys the nodes. When answered comes back
// false, the 0.0 is a filler and not a value.
KivNum KivQelModelEvaluatorI::getNodeNumValue(KivEvalNumExprI* node, KivExtractableI* expression, bool& answered) {
  answered = modelChanged_ == 0 && getExtractedObjectStore() == nullptr && node->getSource() == expression;
  return answered ? NumValueOfNode(node, expression) : 0.0;
}

void KivQelModelEvaluatorI::clearExtracted() {
  // The epoch moves on each call, even when nothing was extracted. The caches, cloned collections,
  // normaliser and data vector are also handled before the early return, so they are released
  // whatever the extraction count says.
  ++nodeEpoch_;
  clearBuilderCaches();
  releaseClonedCollections();
  normalizer_.clear();
  dataVector_.clear();
  if (extractionCount_ == 0) return;
  extractionCount_ = 0;
  endOpenIterators();
  generatorStack_.reset();
  substitution_.reset();
  trail_.reset();
  ring_.reset();
  for (KivEvalIntBufferI* buffer : intBuffers_) buffer->unlock();
  KivAdvModelEvaluatorI::clearExtracted();
  // The nodes are destroyed while nodeHeap_ is still intact, and the heaps are reset only
  // afterwards. Swapping these steps would have the nodes torn down after their heap was reset.
  destroyNodes();
  nodeHeap_.reset();
  scratchHeap_.reset();
  status_ = Unknown;
  stamp_ = 1;
  combinationCount_ = 1;
  // Clearing the flag lets getEvalExpr answer again, now that no stale node is left to hand out.
  modelChanged_ = 0;
}

void KivQelModelEvaluatorI::ensureExtracted(KivExtractableI* extractable) {
  if (extractable == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  // Read before extractOne, since afterwards a new object could no longer be told from an old one.
  // Only a new object is normalised here; one extracted earlier keeps the normalisation it has.
  bool isNew = !isExtracted(extractable);
  try {
    extractOne(extractable);
  } catch (const KivAlgorithm::ExtractFailure&) {
    throw KivAlgorithm::CannotExtractException(this, extractable);
  }
  if (isNew) normalizeExtracted(extractable);
}

// Differs from ensureExtracted in how it fails: an ExtractFailure passes through unchanged, and an
// object that ends up without a node gives null instead of an exception. Callers must test the
// result.
KivEvalExprI* KivQelModelEvaluatorI::getOrExtractEvalExpr(KivExtractableI* extractable) {
  if (KivEvalExprI* node = getEvalExpr(extractable)) return node;
  extractOne(extractable);
  KivEvalExprI* node = getEvalExpr(extractable);
  if (node != nullptr) normalizeExtracted(extractable);
  return node;
}

// ---- normalisation ------------------------------------------------------------------------------

void KivQelModelEvaluatorI::normalizeExtracted(KivExtractableI* extractable) {
  KivEvalExprI* node = getEvalExpr(extractable);
  if (node == nullptr) return;
  normalizer_.reset(extractable);
  // A top below zero means that no iteration is open, so there are no outer indexes to bring into
  // scope.
  if (generatorStack_.getTop() < 0) {
    node->normalize(&normalizer_);
    return;
  }
  // The indexes of the open iterations are in scope, outermost first.
  KivEvalNormalizer::Marks outer{normalizer_.getIndexStack().getMark(), normalizer_.getPatternStack().getMark()};
  // Runs on every way out, so the generators pushed below do not stay in scope for the next
  // normalisation, even if normalize throws.
  KivAtScopeExit restore([this, outer] { normalizer_.restoreMarks(outer); });
  for (KivInt i = 0; i <= generatorStack_.getTop(); ++i)
    normalizer_.pushOpenGenerator(static_cast<KivExtractableI*>(generatorStack_.at(i).key), generatorStack_.at(i).node);
  node->normalize(&normalizer_);
}

// Normalises the body of an aggregate with the aggregate's own generators in scope. While the
// nested flag is set, an aggregate met inside the body comes back here through
// normalizeHomomorphism and does not reset the normaliser, which would lose the outer indexes. The
// marks and the flag return to their former state on exit.
void KivQelModelEvaluatorI::normalizeScope(KivEvalHomomorphismI* h, KivEvalNormalizer* normalizer) {
  KivEvalNormalizer::Marks marks = normalizer->pushGenerators(h->getComprehension());
  bool nested = normalizer->normalizesNested();
  normalizer->setNormalizesNested(true);
  KivAtScopeExit close([normalizer, marks, nested] {
    normalizer->restoreMarks(marks);
    normalizer->setNormalizesNested(nested);
  });
  KivExtractableI* body = h->getBody();
  // A body that is absent or has no node is skipped without an error.
  KivEvalExprI* bodyNode = body != nullptr ? getEvalExpr(body) : nullptr;
  if (bodyNode != nullptr) bodyNode->normalize(normalizer);
}

// An aggregate at the outermost level starts the normaliser afresh from its own source and goes
// through the comprehension. A nested one, or one met while free indexes are tolerated, must keep
// the scope built so far and only adds its generators to it.
void KivQelModelEvaluatorI::normalizeHomomorphism(KivEvalHomomorphismI* h, KivEvalNormalizer* normalizer) {
  if (normalizer->normalizesNested() || normalizer->toleratesFreeIndexes()) {
    normalizeScope(h, normalizer);
    return;
  }
  normalizer->reset(h->getSource());
  h->getComprehension()->normalize(normalizer);
}

KivEvalIntBufferI* KivQelModelEvaluatorI::collectLevels(KivInt position) {
  KivEvalPatternStack& stack = normalizer_.getPatternStack();
  // Valid positions run from 0 to the top inclusive: with a top of 2, position 2 is accepted and 3
  // throws.
  if (position < 0 || position > stack.getTop()) throw KivWrongUsage("ASSERT FAILED: Index out of bounds.");
  KivEvalIntBufferI* buffer = getIntBuffer(stack.getLevelCount(position));
  stack.collectLevels(position, buffer);
  return buffer;
}

// Callers may rely on a node that is not null, but not on a numeric one, so they still have to
// test what KivEvalAsNum makes of it.
KivEvalExprI* KivQelModelEvaluatorI::nodeForValue(KivExtractableI* expression) {
  ensureExtracted(expression);
  KivEvalExprI* node = getEvalExpr(expression);
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, expression);
  return node;
}

KivNum KivQelModelEvaluatorI::evaluate(KivNumExprI* expression) {
  KivEvalNumExprI* node = KivEvalAsNum(nodeForValue(expression));
  // A variable reads the value of the solution being looked at. Under integer variables converted
  // to floats, a decision expression over integer variables has no value.
  if (KivModelEvaluatorSolutionGetterI* solution = KivEvalActiveSolution(this)) {
    // The solution answers for a variable before its node is tested, so a variable needs no bound
    // node while a solution is active.
    if (expression->isType(KivNumVarI::GetTypeInfo())) return solution->getValue(static_cast<KivNumVarI*>(expression));
    if (solution->hasConvertedIntegerVariables() && expression->isType(KivNumDExprI::GetTypeInfo()) &&
        KivHasIntegerDecision(expression))
      throw KivWrongUsage("convertAllIntVars() is not supported for this dexpr element");
  }
  if (node == nullptr) throw KivModelEvaluator::Unbound(expression);
  // An aggregate walks all its terms for each refresh, and its walk moves the stamp on: its range
  // is read once and answers both the test and the value.
  if (node->getTypeInfo() == KivEvalNumAggregateExprI::GetTypeInfo()) {
    // Equal ends mean that the aggregate is bound: a range of 7 to 7 returns 7, while 7 to 9
    // throws Unbound.
    KivNum lo = 0;
    KivNum hi = 0;
    node->getRange(lo, hi);
    if (lo != hi) throw KivModelEvaluator::Unbound(expression);
    return lo;
  }
  if (!node->isBound()) throw KivModelEvaluator::Unbound(expression);
  return node->getMin();
}

KivInt KivQelModelEvaluatorI::evaluate(KivIntExprI* expression) {
  KivEvalNumExprI* node = KivEvalAsNum(nodeForValue(expression));
  if (node == nullptr || !node->isBound()) throw KivModelEvaluator::Unbound(expression);
  if (node->isInt()) {
    auto* integer = static_cast<KivEvalIntExprI*>(node);
    // The value is taken before the violation report runs, so nothing done during the report can
    // alter what is returned.
    KivInt value = integer->getIntMin();
    integer->reportIfViolated(expression);
    return value;
  }
  // A bound float node is truncated towards zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<KivInt>(node->getMin());
}

namespace {

// A test of an extractable answered by its node, which asks its source once and keeps the answer
// (2: not asked yet). A numeric variable answers true without extraction.
template <class Get, class Set>
bool cachedSourceTest(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable, Get get, Set set,
                      bool (*ask)(KivExtractableI*), bool withoutSource) {
  // This shortcut serves both callers, so hasNongroundTerm is true for a numeric variable just as
  // hasDecisionVar is.
  if (extractable->isType(KivNumVarI::GetTypeInfo())) return true;
  KivEvalExprI* node = evaluator->getOrExtractEvalExpr(extractable);
  // Without a node there is nowhere to keep the answer, so the object is asked anew on each call.
  if (node == nullptr) return ask(extractable);
  // Once stored, 0 or 1 is returned for as long as the node lives. A node without a source cannot
  // be asked and takes the caller's default, which is true for the nonground test and false for
  // the decision test.
  if ((node->*get)() == 2) {
    KivExtractableI* source = node->getSource();
    (node->*set)(source == nullptr ? withoutSource : ask(source) ? 1 : 0);
  }
  return (node->*get)() != 0;
}

bool nongroundTermBelow(KivExtractableI* extractable) { return extractable->hasNongroundTerm(); }

// The object's own answer does not see an item of a map of decisions (x[i] of a forall's instance,
// the terms of an aggregate over an index set) under a constraint or an expression over it: the
// walk then counts such an item as decisions.
bool decisionBelow(KivExtractableI* extractable) {
  if (extractable->hasDecisionVar()) return true;
  KivFindDecisionVar finder(extractable->getEnv(), true);
  extractable->visitSubExtractables(&finder);
  return finder.found != 0;
}

}  // namespace

bool KivQelModelEvaluatorI::hasNongroundTerm(KivExtractableI* extractable) {
  return cachedSourceTest(this, extractable, &KivEvalExprI::getGroundTest, &KivEvalExprI::setGroundTest,
                          &nongroundTermBelow, true);
}

bool KivQelModelEvaluatorI::hasDecisionVar(KivExtractableI* extractable) {
  return cachedSourceTest(this, extractable, &KivEvalExprI::getDecisionTest, &KivEvalExprI::setDecisionTest,
                          &decisionBelow, false);
}

// Turns an extraction error into false. For an object that is not numeric the answer depends on
// its history: false if this call extracted it, an exception if it was extracted before. That is
// why wasExtracted is read before extractOne.
bool KivQelModelEvaluatorI::isBound(KivExtractableI* extractable) {
  bool wasExtracted = isExtracted(extractable);
  try {
    extractOne(extractable);
  } catch (const KivException&) {
    return false;
  }
  if (!extractable->isNumExpr()) {
    if (wasExtracted) throw KivWrongUsage("can not call KivAdvModelEvaluatorI::isBound");
    return false;
  }
  KivEvalIndexExprI* node = KivEvalAsIndex(getEvalExpr(extractable));
  return node != nullptr && node->isBound();
}

namespace {

// A decision variable's node stands for its variable.
bool isVariableNode(const KivEvalExprI* node) {
  return node->getSource() != nullptr && node->getSource()->isDecisionVar();
}

}  // namespace

// Tries the selected expression first, then the function a piecewise node computes, then the
// variable behind a variable node. Nothing is extracted here, so an expression without a selection
// or a node gives null.
KivExtractableI* KivQelModelEvaluatorI::getValueObject(KivExtractableI* expression) {
  KivExtractableI* selected = getSelectedExpression(expression);
  if (selected != nullptr) return selected;
  KivEvalExprI* node = getEvalExpr(expression);
  // A function expression stands for the modelling function it computes now.
  if (auto* function = dynamic_cast<KivEvalAdvPiecewiseFunctionExprI*>(node))
    return function->getSubstitutionAsQelPiecewiseFunction();
  return node != nullptr && node->isNum() && isVariableNode(node) ? node->getSource() : nullptr;
}

// Extracts on demand, so it can be asked before the expression has been evaluated. It tells the
// kind of node and not whether the node has a value at the moment.
bool KivQelModelEvaluatorI::hasVariableNode(KivExtractableI* expression) {
  KivEvalNumExprI* node = KivEvalAsNum(getOrExtractEvalExpr(expression));
  return node != nullptr && (isVariableNode(node) || node->isDecisionExpr());
}

namespace {

// The node as a variable's or a decision expression's node, or null for any other node.
KivEvalNumExprI* valueNodeOf(KivEvalExprI* found) {
  KivEvalNumExprI* node = KivEvalAsNum(found);
  return node != nullptr && (isVariableNode(node) || node->isDecisionExpr()) ? node : nullptr;
}

// What a variable's or a decision expression's node stands for now.
KivExtractableI* valueOfNode(KivEvalNumExprI* node) {
  // The current selection comes first; without one, a variable node answers with its own source
  // and a decision expression gives null.
  if (KivExtractableI* selected = node->getSubstitutionAsValue()) return selected;
  return isVariableNode(node) ? node->getSource() : nullptr;
}

// What a variable node or a decision-expression node stands for now; null for any other node, and
// then `plain` is set (whether a node is one of those two kinds does not change).
KivExtractableI* variableValueOf(KivEvalExprI* found, bool& plain) {
  KivEvalNumExprI* node = valueNodeOf(found);
  plain = node == nullptr;
  return node != nullptr ? valueOfNode(node) : nullptr;
}

}  // namespace

KivExtractableI* KivQelModelEvaluatorI::getVariableValueObject(KivExtractableI* expression) {
  bool plain = false;
  return variableValueOf(getOrExtractEvalExpr(expression), plain);
}

// The plain flag tells two kinds of null apart. If it is true, the node is of neither kind, and
// asking again later will not help while that node lives. If it is false, the model has changed,
// there is no node yet, or the node selects nothing at the moment.
KivExtractableI* KivQelModelEvaluatorI::getExtractedValueObject(KivExtractableI* expression, bool& plain) {
  plain = false;
  if (modelChanged_ != 0) return nullptr;
  auto* node = static_cast<KivEvalExprI*>(getExtracted(expression));
  return node != nullptr ? variableValueOf(node, plain) : nullptr;
}

// Gives an opaque handle for repeated calls of getNodeValueObject, which then need no lookup. Null
// means there is no node of a fitting kind to keep, or that the model has changed or a
// substitution is in progress.
const void* KivQelModelEvaluatorI::getValueNode(KivExtractableI* expression) {
  if (modelChanged_ != 0 || getExtractedObjectStore() != nullptr) return nullptr;
  auto* node = static_cast<KivEvalExprI*>(getExtracted(expression));
  return node != nullptr ? valueNodeOf(node) : nullptr;
}

KivExtractableI* KivQelModelEvaluatorI::getNodeValueObject(const void* node, KivExtractableI* expression,
                                                           bool& answered) {
  // The pointer must be one that getValueNode returned: it was a KivEvalNumExprI pointer before it
  // became const void, and casting any other pointer back this way would misread the object.
  auto* valueNode = static_cast<KivEvalNumExprI*>(const_cast<void*>(node));
  answered = modelChanged_ == 0 && getExtractedObjectStore() == nullptr && valueNode->getSource() == expression;
  if (!answered) return nullptr;
  return valueOfNode(valueNode);
}

// A node that exists already is normalised again here, unlike in ensureExtracted, because the
// iterations open now may differ from those at its extraction. The base refresh comes last and so
// works with the new normalisation.
void KivQelModelEvaluatorI::refreshInContext(KivExtractableI* extractable) {
  if (getEvalExpr(extractable) == nullptr) extractOne(extractable);
  normalizeExtracted(extractable);
  KivAdvModelEvaluatorI::refreshInContext(extractable);
}

namespace {

// The cast gives null both for a missing node and for one of another kind, so hasNodeObject
// answers false and getNodeObject null in either case.
KivEvalIntervalExprI* intervalNodeOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return dynamic_cast<KivEvalIntervalExprI*>(evaluator->getEvalExpr(extractable));
}

}  // namespace

bool KivQelModelEvaluatorI::hasNodeObject(KivExtractableI* extractable) {
  if (auto* sequence = dynamic_cast<KivEvalIntervalSequenceExprI*>(getEvalExpr(extractable)))
    return sequence->hasSubstitution();
  KivEvalIntervalExprI* node = intervalNodeOf(this, extractable);
  return node != nullptr && node->hasSubstitution();
}

KivExtractableI* KivQelModelEvaluatorI::getNodeObject(KivExtractableI* extractable) {
  // A sequence node stands for the sequence variable it selects.
  if (auto* sequence = dynamic_cast<KivEvalIntervalSequenceExprI*>(getEvalExpr(extractable)))
    return sequence->getSubstitution();
  KivEvalIntervalExprI* node = intervalNodeOf(this, extractable);
  return node != nullptr ? node->getSubstitution() : nullptr;
}

// The trail records only from this call until clearNestedExtraction, so the two have to be paired.
void KivQelModelEvaluatorI::setNestedExtraction() {
  KivAdvModelEvaluatorI::setNestedExtraction();
  trail_.setRecording(true);
}

void KivQelModelEvaluatorI::clearNestedExtraction() {
  KivAdvModelEvaluatorI::clearNestedExtraction();
  trail_.setRecording(false);
}

// Gives the expression as a modelling object: the numeric object its node selects now, or else a
// new constant term in the expression's environment, so a node bound to 5 becomes a term of 5. An
// unbound node gives null here, where evaluate would throw.
KivNumExprI* KivQelModelEvaluatorI::evaluateAsNumExpr(KivNumExprI* expression) {
  if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  KivEvalNumExprI* node = KivEvalAsNum(nodeForValue(expression));
  if (node == nullptr) return nullptr;
  if (KivExtractableI* selected = node->getSubstitutionAsValue()) {
    if (selected->isType(KivNumExprI::GetTypeInfo())) return static_cast<KivNumExprI*>(selected);
  }
  if (!node->isBound()) return nullptr;
  return new (expression->getEnv()) KivNumLinTermI(expression->getEnv(), node->getMin());
}

KivTupleI* KivQelModelEvaluatorI::evaluateTuple(KivExtractableI* expression, KivTupleSetI* tupleSet) {
  // A constant needs neither extraction nor a bound test; its tuple is returned directly.
  if (auto* constant = KivCheckedCast<KivTupleConstI>(expression)) return constant->getTuple();
  ensureExtracted(expression);
  KivEvalExprI* node = getEvalExpr(expression);
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, expression);
  KivEvalAnyExprI* any = KivEvalAsAny(node);
  if (any == nullptr) throw KivWrongUsage("ASSERT FAILED: Map Item is not a tuple index.");
  // The node gets the tuple set before it is asked for its state and its value, so that both
  // answers refer to this set.
  if (tupleSet != nullptr) any->useIndexer(tupleSet);
  if (!any->isBound()) throw KivModelEvaluator::Unbound(expression);
  auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(any->getValue()));
  // A tuple of another environment is cloned, so that the result belongs to the result environment
  // and does not depend on the one it was computed in.
  if (getResultEnv() != tuple->getEnv()) return tuple->makeClone(getResultEnv());
  return tuple;
}

// The caller takes over the returned array. The whole flag is set only for a pattern that gives
// all the flat columns; for any other expression it stays false, even though the cells come from a
// full tuple.
KivTupleCellArrayI* KivQelModelEvaluatorI::evaluateSourceCells(KivExtractableI* expression, KivTupleSetI* tupleSet,
                                                               bool& whole) {
  if (tupleSet == nullptr) throw KivWrongUsage("KivAdvModelEvaluator::evaluateAsBuffer: no tuple set");
  ensureExtracted(expression);
  KivEvalAnyExprI* node = KivEvalAsAny(getEvalExpr(expression));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, expression);
  KivEnvI* env = getEnv();
  KivOwned<KivTupleCellArrayI> cells;
  whole = false;
  if (auto* pattern = KivCheckedCast<KivTuplePatternI>(expression)) {
    node->useIndexer(tupleSet);
    if (!node->isBound()) throw KivModelEvaluator::Unbound(expression);
    cells.reset(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0));
    KivInt position = 0;
    node->exportSubstitutionAsTupleCellArray(position, cells.get());
    KivInt width = cells->getSize();
    // Take a set with 2 key columns and 5 flat columns. A key pattern must give exactly 2 cells.
    // Another pattern may give 5, which sets whole, or 2, which leaves it false; 3 cells throw.
    // For a set without keys the second test does not apply.
    if (pattern->getKey() != 0) {
      if (width != tupleSet->getKeyWidth()) throw KivWrongUsage("not enough keys in pattern3");
    } else if (tupleSet->hasKeys() != 0 && width != tupleSet->getFlatWidth() && width != tupleSet->getKeyWidth()) {
      throw KivWrongUsage("KivAdvModelEvaluator::evaluateAsBuffer: problem of arity");
    }
    whole = width == tupleSet->getFlatWidth();
  } else {
    cells.reset(evaluateTuple(expression, nullptr)->getCells());
  }
  return cells.release();
}

KivTupleBufferI* KivQelModelEvaluatorI::evaluateAsBuffer(KivExtractableI* expression, KivTupleSetI* tupleSet) {
  bool whole = false;
  KivOwned<KivTupleCellArrayI> cells(evaluateSourceCells(expression, tupleSet, whole));
  KivEnvI* env = getEnv();
  // The buffer is built in the evaluator's environment first. If the result belongs elsewhere, a
  // clone is returned and the KivOwned below disposes of the local buffer on the way out.
  auto* buffer = new (env) KivTupleBufferI(env, tupleSet, cells.get());
  if (getResultEnv() == env) return buffer;
  KivOwned<KivTupleBufferI> local(buffer);
  return static_cast<KivTupleBufferI*>(buffer->makeClone(getResultEnv()));
}

KivTupleCellArrayI* KivQelModelEvaluatorI::evaluateAsCells(KivExtractableI* expression, KivTupleSetI* tupleSet) {
  bool whole = false;
  KivOwned<KivTupleCellArrayI> cells(evaluateSourceCells(expression, tupleSet, whole));
  // A pattern that gives every column in the set's own environment: its cells in the set's column
  // order are the tuple's, as a buffer over them would give them back (without the buffer).
  if (whole && getResultEnv() == getEnv() && !tupleSet->getSchema()->hasTupleColumns()) {
    tupleSet->adaptCells(cells.get(), nullptr);
    return cells.release();
  }
  // Expressions that are not patterns, patterns that give only the keys, foreign result
  // environments and tuple columns all come this way. The expression is then evaluated a second
  // time, and the cells are taken from the buffer.
  KivOwned<KivTupleBufferI> buffer(evaluateAsBuffer(expression, tupleSet));
  return buffer->getCells();
}

// False means that this shortcut does not apply and the caller has to take another route, such as
// evaluateAsCells; real evaluation errors are thrown. The last test can fail after cells has been
// written to, so its contents count only when the result is true.
bool KivQelModelEvaluatorI::evaluateCellsInto(KivExtractableI* expression, KivTupleSetI* tupleSet,
                                              KivTupleCellArrayI* cells) {
  if (tupleSet == nullptr) throw KivWrongUsage("KivAdvModelEvaluator::evaluateAsBuffer: no tuple set");
  auto* pattern = KivCheckedCast<KivTuplePatternI>(expression);
  if (pattern == nullptr || pattern->getKey() != 0 || getResultEnv() != getEnv() ||
      tupleSet->getSchema()->hasTupleColumns())
    return false;
  // Once extracted, the pattern's node is found without asking for its extraction again.
  KivEvalExprI* found = getEvalExpr(expression);
  if (found == nullptr) {
    ensureExtracted(expression);
    found = getEvalExpr(expression);
  }
  KivEvalAnyExprI* node = KivEvalAsAny(found);
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, expression);
  if (!node->isType(KivEvalTuplePatternI::GetTypeInfo())) return false;
  node->useIndexer(tupleSet);
  // The pattern node's export refuses an unbound pattern (KivModelEvaluator::Unbound of it).
  const KivInt width = tupleSet->getFlatWidth();
  // An array of the row's width is written over in place; another one is filled anew.
  if (cells->getSize() != width) cells->clear();
  KivInt position = 0;
  node->exportSubstitutionAsTupleCellArray(position, cells);
  // Both counts are needed. With a flat width of 4, a pattern that gives 2 columns into a reused
  // array of 4 leaves the size at 4 but position at 2, and is refused.
  if (position != width || cells->getSize() != width) return false;
  tupleSet->adaptCells(cells, nullptr);
  return true;
}

KivNum KivQelModelEvaluatorI::getValue(KivConstraintI* constraint) {
  KivEvalNumExprI* node = KivEvalAsNum(getEvalExpr(constraint));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, constraint);
  if (!node->isBound()) throw KivAlgorithm::Exception("Constraint not evaluated.");
  return node->getMin();
}

// Reads only what an earlier evaluation left in the node: nothing is extracted and no active
// solution is consulted, unlike in evaluate. A missing node and an unbound one raise different
// exceptions.
KivNum KivQelModelEvaluatorI::getValue(KivNumExprI* expression) {
  KivEvalNumExprI* node = KivEvalAsNum(getEvalExpr(expression));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, expression);
  if (!node->isBound()) throw KivAlgorithm::Exception("Variable not evaluated.");
  return node->getMin();
}

// Each type test guards the downcast that follows it. Nodes of other kinds carry no homomorphism
// and give null, so callers of getExprHomomorphism have to test the result.
KivEvalHomomorphismI* KivQelModelEvaluatorI::embeddedHomomorphism(KivEvalExprI* node) {
  if (node == nullptr) return nullptr;
  if (node->isType(KivEvalIntAggregateExprI::GetTypeInfo()))
    return static_cast<KivEvalIntAggregateExprI*>(node)->getHomomorphism();
  if (node->isType(KivEvalNumAggregateExprI::GetTypeInfo()))
    return static_cast<KivEvalNumAggregateExprI*>(node)->getHomomorphism();
  if (node->isType(KivEvalForallI::GetTypeInfo())) return static_cast<KivEvalForallI*>(node)->getHomomorphism();
  if (node->isType(KivEvalAggregateConstraintI::GetTypeInfo()))
    return static_cast<KivEvalAggregateConstraintI*>(node)->getHomomorphism();
  return nullptr;
}

KivEvalHomomorphismI* KivQelModelEvaluatorI::getExprHomomorphism(KivExtractableI* aggregate) {
  return embeddedHomomorphism(getEvalExpr(aggregate));
}

// Returns 0 when no callback is set and 1 when the node's lower bound is not zero, that is, when
// the constraint holds. For a violated constraint with a label, the callback's own answer is
// returned.
KivInt KivQelModelEvaluatorI::reportViolation(KivEvalConstraintI* node, KivExtractableI* label) {
  if (!hasProperty("__ForAll_Callback")) return 0;
  auto* callback = static_cast<KivLabelCallbackI*>(getAnyProperty("__ForAll_Callback"));
  if (callback == nullptr) return 0;
  if (node->getIntMin() != 0) return 1;
  const char* text =
      label != nullptr && label->hasProperty("__QEL_label") ? label->getStringPropertyValue("__QEL_label") : nullptr;
  // Without a label on this object the report moves down to the violated parts, and this level
  // returns 0.
  if (text == nullptr) {
    node->reportViolatedParts();
    return 0;
  }
  // The callback gets the evaluator and the labelled object before onLabel runs, so that it can
  // look up values while it handles the label.
  callback->setEvaluator(this);
  callback->update(label);
  return callback->onLabel(text);
}

// ---- failure and propagation --------------------------------------------------------------------

void KivQelModelEvaluatorI::abortEvaluation() { throw KivWongJump(); }

void KivQelModelEvaluatorI::pushConstraint(KivEvalConstraintPushable* entry) {
  ring_.append(entry);
  // At depth 0 no run is under way that would take the entry, so the ring is drained at once. At a
  // greater depth the entry waits for the step that raised it.
  if (ring_.getDepth() == 0) runQueue(false);
}

void KivQelModelEvaluatorI::runQueue(bool allowOverflow) {
  // While the depth is raised, a push made by a running entry only joins the ring, and the loop
  // below takes it in its turn. This keeps propagation from recursing through pushConstraint.
  ring_.raiseDepth();
  KivAtScopeExit lower([this] { ring_.lowerDepth(); });
  while (KivEvalPushable* entry = ring_.take()) {
    // An entry whose run fails goes back to idle with the waiting ones, so that it can be pushed
    // again.
    KivOnUnwind idle([entry] { entry->reset(); });
    entry->run(allowOverflow);
  }
}

bool KivQelModelEvaluatorI::runProtected(const std::function<void()>& post) {
  overflow_ = 0;
  try {
    // The raised depth makes constraints collect while post runs, so propagation starts only after
    // all of them are in. If this call is itself nested in a run, the depth is still above 0
    // afterwards and the ring is left to the outer run.
    ring_.raiseDepth();
    {
      KivAtScopeExit lower([this] { ring_.lowerDepth(); });
      post();
    }
    if (ring_.getDepth() == 0) runQueue(false);
  } catch (const KivWongJump&) {
    // KivWongJump is what abortEvaluation throws, and here it becomes a status. The ring is
    // emptied so that entries of the failed attempt do not run in the next propagation.
    status_ = Infeasible;
    ring_.reset();
    return false;
  } catch (const KivAdvModelEvaluator::Overflow&) {
    // The result is false as for a contradiction, but status_ and overflow_ let a caller tell the
    // two apart.
    status_ = Error;
    overflow_ = 1;
    ring_.reset();
    return false;
  } catch (...) {
    // An unexpected exception is passed on, but only after the status is set and the ring emptied,
    // so the evaluator is not left with waiting entries.
    status_ = Error;
    ring_.reset();
    throw;
  }
  status_ = Feasible;
  return true;
}

// Returns 0 only when the value leads to a contradiction. An overflow returns 1, with status_ at
// Error and overflow_ set, so a caller for whom that matters has to look at them as well. The ring
// runs with allowOverflow on here, while runProtected runs it with the flag off.
template <class Index, class Value>
KivInt KivQelModelEvaluatorI::bindIndex(Index* index, Value value) {
  overflow_ = 0;
  try {
    ring_.raiseDepth();
    {
      KivAtScopeExit lower([this] { ring_.lowerDepth(); });
      // The nodes that depend on the index see the value; posted constraints among them wait.
      index->substituteTo(value);
      index->touch();
    }
    if (ring_.getDepth() == 0) runQueue(true);
  } catch (const KivWongJump&) {
    status_ = Infeasible;
    ring_.reset();
    return 0;
  } catch (const KivAdvModelEvaluator::Overflow&) {
    status_ = Error;
    overflow_ = 1;
    ring_.reset();
    return 1;
  }
  status_ = Feasible;
  return 1;
}

KivInt KivQelModelEvaluatorI::bindIntIndex(KivEvalIntIndexI* index, KivInt value) { return bindIndex(index, value); }

KivInt KivQelModelEvaluatorI::bindNumIndex(KivEvalNumIndexI* index, KivNum value) { return bindIndex(index, value); }

KivInt KivQelModelEvaluatorI::bindSymbolIndex(KivEvalSymbolIndexI* index, KivSymbolI* value) {
  return bindIndex(index, static_cast<void*>(value));
}

// The step through KivRttiEnvObjectI matters because evaluateTuple casts the stored void pointer
// back to that type first. Both sides have to go through the same class for the address to be
// right.
KivInt KivQelModelEvaluatorI::bindTupleIndex(KivEvalTupleIndexI* index, KivTupleI* value) {
  // Tuple values are held as environment objects.
  return bindIndex(index, static_cast<void*>(static_cast<KivRttiEnvObjectI*>(value)));
}

bool KivQelModelEvaluatorI::propagateConstraint(KivEvalConstraintI* constraint) {
  return runProtected([constraint] { constraint->post(); });
}

// Goes through the members in order and descends into submodels. With attachOnly set, constraints
// are attached and marked as posted; otherwise they are posted. Members without a node, or whose
// node is not a constraint, are skipped.
void KivQelModelEvaluatorI::postModel(KivExtractableI* model, bool attachOnly) {
  if (!model->isType(KivModelI::GetTypeInfo())) return;
  for (auto* m = static_cast<KivModelI*>(model)->getMembers().getFirst(); m != nullptr; m = m->next) {
    if (m->member->isType(KivModelI::GetTypeInfo())) {
      postModel(m->member, attachOnly);
      continue;
    }
    KivEvalExprI* node = getEvalExpr(m->member);
    if (node == nullptr || !node->isConstraint()) continue;
    auto* constraint = static_cast<KivEvalConstraintI*>(node);
    if (attachOnly) {
      constraint->attach();
      constraint->setPosted(true);
    } else {
      constraint->post();
    }
  }
}

bool KivQelModelEvaluatorI::solve() {
  KivExtractableI* model = getModel();
  if (model == nullptr) throw KivAlgorithm::Exception("KivAdvModelEvaluatorI::solve : no loaded model.");
  if (modelChanged_ != 0) {
    // The flag has to be cleared before the extraction, because getEvalExpr throws while it is set
    // and building nodes relies on that lookup.
    modelChanged_ = 0;
    extract(model);
  }
  // The first pass attaches every constraint of the model before the second one posts any, so
  // propagation started by an early constraint finds the later ones already attached.
  postModel(model, true);
  return runProtected([this, model] { postModel(model, false); });
}

// ---- installation -------------------------------------------------------------------------------

void KivQelInstallModelEvaluator(KivEnvI* env) {
  // This affects evaluators created from now on: the factory is asked when one is made, and the
  // hook is read in its constructor. An evaluator that exists already keeps its extractors.
  env->setEvaluatorFactory([](KivEnvI* e, KivAlgorithmI*) -> KivAlgorithmI* { return KivQelMakeEvaluator(e); });
  // A hook the environment has already keeps its place.
  if (env->getEvaluatorExtractorHook() == nullptr) env->setEvaluatorExtractorHook(&KivQelAppendLanguageExtractors);
}
