/*
 * Gives the base evaluator its node lookups, its conversion of expressions, map index items and
 * collections to plain values, its open iterators, and the exceptions that evaluation throws. A
 * value request goes from expression to node, extracting the node on demand for ordinary
 * expressions but not for indices, then checks the node's kind and binding before reading the
 * substitution. Nodes live in a heap of the evaluator and are destroyed in reverse order, after
 * the open iterators have been ended. Iterators register with the evaluator and unregister when
 * they end, so either side can go first. Cloned collections are held with a reference, cloned
 * schemas are not.
 */
#include "kiv/adv_model_evaluator.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/collection_expr.h"
#include "kiv/data_collection.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/index_expr.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_set_const.h"

KivComposedMessageException::~KivComposedMessageException() = default;

// A fixed message wins; otherwise the text is composed from print at each call. The returned
// pointer then points into composed_, so it holds only until the next call or the end of the
// exception, and a caller that needs it longer must copy it.
const char* KivComposedMessageException::getMessage() const {
  if (message_ != nullptr) return message_;
  std::ostringstream os;
  print(os);
  composed_ = os.str();
  return composed_.c_str();
}

KIV_RTTI_DEFINE(KivEvalHomomorphismI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalAggregatePwlI, KivEvalNumExprI)
KIV_RTTI_DEFINE(KivEvalIteratorI, KivEvalHomomorphismI)

// ---- homomorphisms ------------------------------------------------------------------------------

KivEvalHomomorphismI::KivEvalHomomorphismI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* comprehensionSource,
                                           KivEvalComprehensionI* comprehension)
    : KivEvalExprI(evaluator, nullptr), aggregateSource_(comprehensionSource), comprehension_(comprehension) {
  // Only this form, which has neither source nor body, marks itself pushable; push then evaluates
  // it with no operator and without values.
  pushable_ = 1;
  if (comprehension_ != nullptr) comprehension_->addDependent(this);
}

KivEvalHomomorphismI::KivEvalHomomorphismI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* comprehensionSource,
                                           KivEvalComprehensionI* comprehension, KivExtractableI* source,
                                           KivExtractableI* body)
    : KivEvalExprI(evaluator, source),
      aggregateSource_(comprehensionSource),
      comprehension_(comprehension),
      body_(body) {
  // The comprehension may be null; the node is then a dependent of nothing.
  if (comprehension_ != nullptr) comprehension_->addDependent(this);
}

KivEvalHomomorphismI::~KivEvalHomomorphismI() = default;

void KivEvalHomomorphismI::push() { evaluate(this, nullptr, false); }

// Goes through the node's own evaluator, so the caller needs only the node. The operator may be
// null, as push shows.
KivInt KivEvalHomomorphismI::evaluate(KivEvalHomomorphismI* h, KivEvalHomomorphismOperatorI* op, bool withValues) {
  return h->getEvaluator()->evaluateHomomorphism(h, op, withValues);
}

KivEvalAggregatePwlI::~KivEvalAggregatePwlI() = default;

// ---- error handler ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivHomomorphismErrorHandlerI, KivRttiEnvObjectI)

namespace {
// The one key under which the handler is stored in the environment; Of and Install must agree on
// it.
constexpr const char* HomomorphismErrorHandlerProperty = "KivHomomorphismErrorHandler";
}

KivHomomorphismErrorHandlerI::~KivHomomorphismErrorHandlerI() = default;

// Both default handlers answer true and look at neither argument, so installing the plain class
// changes nothing but the fact that a handler is found.
bool KivHomomorphismErrorHandlerI::handleExecuteException(KivEvalHomomorphismI*, KivAlgorithmI*) { return true; }

bool KivHomomorphismErrorHandlerI::handleOverflow(KivEvalHomomorphismI*, KivAlgorithmI*) { return true; }

// Null means that no handler is installed, or that there is no environment. The cast is unchecked,
// so nothing but a handler stored by Install may sit under this key.
KivHomomorphismErrorHandlerI* KivHomomorphismErrorHandlerI::Of(KivEnvI* env) {
  if (env == nullptr || !env->hasProperty(HomomorphismErrorHandlerProperty)) return nullptr;
  return static_cast<KivHomomorphismErrorHandlerI*>(env->getAnyProperty(HomomorphismErrorHandlerProperty));
}

// A null handler uninstalls the current one, and does nothing when there is none. Unlike Of, this
// needs a non-null environment.
void KivHomomorphismErrorHandlerI::Install(KivEnvI* env, KivHomomorphismErrorHandlerI* handler) {
  if (handler == nullptr) {
    if (env->hasProperty(HomomorphismErrorHandlerProperty)) env->removeProperty(HomomorphismErrorHandlerProperty);
    return;
  }
  env->setAnyProperty(HomomorphismErrorHandlerProperty, handler);
}
KivEvalIteratorI::~KivEvalIteratorI() = default;

// ---- the evaluator interface --------------------------------------------------------------------

KivAdvModelEvaluatorI::KivAdvModelEvaluatorI(KivEnvI* env) : KivModelEvaluatorI(env) {}

// The order matters: ending an iterator closes its inner iteration and calls back into this
// evaluator, so it has to happen while the nodes and the list of iterators still exist.
KivAdvModelEvaluatorI::~KivAdvModelEvaluatorI() {
  endOpenIterators();
  destroyNodes();
}

// Extracts at most once and may still return null, when the extraction left no node. The callers
// that need a node use getNode, which throws instead, or getEvalExprChecked, which throws without
// trying to extract.
KivEvalExprI* KivAdvModelEvaluatorI::getOrExtractEvalExpr(KivExtractableI* extractable) {
  if (KivEvalExprI* node = getEvalExpr(extractable)) return node;
  extractOne(extractable);
  return getEvalExpr(extractable);
}

KivEvalExprI* KivAdvModelEvaluatorI::getEvalExprChecked(KivExtractableI* extractable) {
  KivEvalExprI* node = getEvalExpr(extractable);
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(this, extractable);
  return node;
}

KivEvalIntExprI* KivAdvModelEvaluatorI::getIntEvalExpr(KivExtractableI* extractable) {
  KivEvalExprI* node = getEvalExprChecked(extractable);
  // The static cast below rests on this test alone; a numeric node that is not an integer one is
  // refused rather than rounded.
  if (!node->isInt()) throw KivAlgorithm::Exception("Not an integer.");
  return static_cast<KivEvalIntExprI*>(node);
}

// The result is read back from the given algorithm, which need not be this evaluator, after it has
// extracted the object.
void* KivAdvModelEvaluatorI::extractUnderSubstitution(KivAlgorithmI* algorithm, KivExtractableI* extractable) {
  algorithm->extractOne(extractable);
  return algorithm->getExtracted(extractable);
}

KivExtractableI* KivAdvModelEvaluatorI::getSelectedExpression(KivExtractableI* expression) {
  KivEvalExprI* node = getOrExtractEvalExpr(expression);
  // Null is the answer both for an expression that has no node and for one that is not numeric, so
  // callers can't tell the two apart.
  if (node == nullptr || !node->isNum()) return nullptr;
  return static_cast<KivEvalNumExprI*>(node)->getSubstitutionAsValue();
}

KivEvalHomomorphismI* KivAdvModelEvaluatorI::getConstraintHomomorphism(KivExtractableI* constraint) {
  return getExprHomomorphism(constraint);
}

namespace {

// An index gets its value from the iteration that binds it, so it is never extracted here: no node
// is a usage error, and a node without a value throws NotSubstituted. The cast relies on the
// caller passing an index.
KivEvalIndexExprI* indexNodeOf(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  KivEvalExprI* node = evaluator->getEvalExpr(index);
  if (node == nullptr) throw KivWrongUsage("can not extract");
  auto* indexNode = static_cast<KivEvalIndexExprI*>(node);
  if (!indexNode->isBound()) throw KivIndex::NotSubstituted(index);
  return indexNode;
}

}  // namespace

KivInt KivAdvModelEvaluatorI::getIntIndexValue(KivIntIndexI* index) {
  KivEvalIndexExprI* node = indexNodeOf(this, index);
  if (node->isInt()) return static_cast<KivEvalIntExprI*>(node)->getSubstitutionAsInt();
  // An integer index may be backed by a numeric node; the conversion then cuts the fraction toward
  // zero, so 2.9 gives 2 and -2.9 gives -2.
  return static_cast<KivInt>(static_cast<KivEvalNumExprI*>(node)->getSubstitutionAsNum());
}

KivNum KivAdvModelEvaluatorI::getNumIndexValue(KivNumIndexI* index) {
  return static_cast<KivEvalNumExprI*>(indexNodeOf(this, index))->getSubstitutionAsNum();
}

// Leaves the evaluation by an exception, so everything between here and the catcher must release
// what it holds while unwinding.
void KivAdvModelEvaluatorI::abortEvaluation() { throw KivWongJump(); }

// Runs the entry at once instead of queuing it, in line with isPropagating, which answers false
// here.
void KivAdvModelEvaluatorI::pushConstraint(KivEvalConstraintPushable* entry) { entry->run(false); }

bool KivAdvModelEvaluatorI::isPropagating() const { return false; }

KivInt KivAdvModelEvaluatorI::reportViolation(KivEvalConstraintI*, KivExtractableI*) { return 0; }

void KivAdvModelEvaluatorI::recordTrail(void**) {}

void KivAdvModelEvaluatorI::refreshInContext(KivExtractableI* extractable) {
  // The minimum is asked for and thrown away: it is the call that matters, not its value. Nothing
  // is extracted for an object that has no node.
  if (KivEvalNumExprI* node = KivEvalAsNum(getEvalExpr(extractable))) (void)node->getMin();
}

bool KivAdvModelEvaluatorI::hasNodeObject(KivExtractableI*) { return false; }

KivExtractableI* KivAdvModelEvaluatorI::getNodeObject(KivExtractableI*) { return nullptr; }

void* KivAdvModelEvaluatorI::allocateNodeMemory(std::size_t size) { return nodeHeap_.alloc(size); }

// Last made, first destroyed, so a node may still use the ones registered before it while it is
// destroyed. Each entry pairs an object with the function that destroys it; clearing the list
// makes a second call do nothing.
void KivAdvModelEvaluatorI::destroyNodes() {
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) it->second(it->first);
  owned_.clear();
}

// Returns the new head of the list: the cell is put in front of `next`, which may be null for the
// first one. Its memory comes from the node heap, so cells are not deleted one by one.
KivEvalNodeCell* KivAdvModelEvaluatorI::makeCell(void* item, KivEvalNodeCell* next) {
  return new (allocateNodeMemory(sizeof(KivEvalNodeCell))) KivEvalNodeCell{next, item};
}

// The count is a total over the open iterators: with iterators of 2 and 3 generators it is 5, and
// it is 3 once the first has ended. The same count must be passed when unregistering.
void KivAdvModelEvaluatorI::registerIterator(KivAdvModelEvaluator::Iterator* iterator, KivInt generatorCount) {
  openIterators_.push_back(iterator);
  openGeneratorCount_ += generatorCount;
}

void KivAdvModelEvaluatorI::unregisterIterator(KivAdvModelEvaluator::Iterator* iterator, KivInt generatorCount) {
  auto found = std::find(openIterators_.begin(), openIterators_.end(), iterator);
  // An iterator that is not listed leaves the generator count alone, so a repeated call can't
  // subtract twice.
  if (found == openIterators_.end()) return;
  openIterators_.erase(found);
  openGeneratorCount_ -= generatorCount;
}

void KivAdvModelEvaluatorI::endOpenIterators() {
  // Ending an iterator unregisters it.
  while (!openIterators_.empty()) openIterators_.back()->end();
}

// Null also when the environment's default evaluator is of another class, which the dynamic cast
// finds out.
KivAdvModelEvaluatorI* KivAdvModelEvaluatorI::DefaultOf(KivEnvI* env) {
  return dynamic_cast<KivAdvModelEvaluatorI*>(env->getDefaultEvaluator());
}

bool KivAdvModelEvaluatorI::SlicingCacheOf(KivEnvI* env) {
  KivAdvModelEvaluatorI* evaluator = DefaultOf(env);
  // Without a default evaluator of this class the cache counts as on.
  return evaluator == nullptr || evaluator->getSlicingCache();
}

// Never returns null, which is why numNodeOf and anyNodeOf can use the node without testing it. A
// failed extraction is reported as Unbound, not as NotExtractedException.
KivEvalExprI* KivAdvModelEvaluatorI::getNode(KivExtractableI* extractable) {
  KivEvalExprI* node = getEvalExpr(extractable);
  if (node == nullptr) {
    extractOne(extractable);
    node = getEvalExpr(extractable);
  }
  if (node == nullptr) throw KivModelEvaluator::Unbound(extractable);
  return node;
}

namespace {

KivEvalNumExprI* numNodeOf(KivEvalExprI* node) {
  if (!node->isNum()) throw KivWrongUsage("not a numeric node");
  return static_cast<KivEvalNumExprI*>(node);
}

KivEvalAnyExprI* anyNodeOf(KivEvalExprI* node) {
  if (!node->isAny()) throw KivWrongUsage("not a symbol or tuple node");
  return static_cast<KivEvalAnyExprI*>(node);
}

}  // namespace

KivInt KivAdvModelEvaluatorI::getIntValueOf(KivExtractableI* expression) {
  KivEvalNumExprI* node = numNodeOf(getNode(expression));
  // Tested before any read, since an unbound node has no single value to give. The kind was tested
  // earlier, so a non-numeric expression raises KivWrongUsage whether it is bound or not.
  if (!node->isBound()) throw KivModelEvaluator::Unbound(expression);
  if (node->isInt()) return static_cast<KivEvalIntExprI*>(node)->getSubstitutionAsInt();
  return static_cast<KivInt>(node->getSubstitutionAsNum());
}

KivNum KivAdvModelEvaluatorI::getNumValueOf(KivExtractableI* expression) {
  return NumValueOfNode(numNodeOf(getNode(expression)), expression);
}

void KivAdvModelEvaluatorI::ThrowUnbound(KivExtractableI* expression) { throw KivModelEvaluator::Unbound(expression); }

KivEvalNumExprI* KivAdvModelEvaluatorI::getNumNode(KivExtractableI*) { return nullptr; }

KivNum KivAdvModelEvaluatorI::getNodeNumValue(KivEvalNumExprI*, KivExtractableI*, bool& answered) {
  // The 0.0 returned with this is no value; a caller has to look at `answered` first and get the
  // number another way when it is false.
  answered = false;
  return 0.0;
}

const char* KivAdvModelEvaluatorI::getSymbolTextOf(KivExtractableI* expression) {
  auto* symbol = static_cast<KivSymbolI*>(anyNodeOf(getNode(expression))->getValue());
  return symbol->getText();
}

// The tuple's address travels in the word of the result. It may be null here: evaluateTuple is
// what turns a null tuple into Unbound.
KivObjectBase KivAdvModelEvaluatorI::getTupleValueOf(KivExtractableI* expression) {
  void* tuple = anyNodeOf(getNode(expression))->getValue();
  return KivObjectBase(KivTagTuple, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(tuple)));
}

namespace {

// Requires an existing node, as indexNodeOf does, but does not test whether it is bound; the three
// callers return what the node's substitution gives.
KivEvalExprI* collectionIndexNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* index) {
  KivEvalExprI* node = evaluator->getEvalExpr(index);
  if (node == nullptr) throw KivWrongUsage("can not extract");
  return node;
}

}  // namespace

KivIntCollectionI* KivAdvModelEvaluatorI::getIndexIntCollection(KivExtractableI* index) {
  return collectionIndexNode(this, index)->getSubstitutionAsIntCollection();
}

KivNumCollectionI* KivAdvModelEvaluatorI::getIndexNumCollection(KivExtractableI* index) {
  return collectionIndexNode(this, index)->getSubstitutionAsNumCollection();
}

KivAnyCollectionI* KivAdvModelEvaluatorI::getIndexAnyCollection(KivExtractableI* index) {
  return collectionIndexNode(this, index)->getSubstitutionAsAnyCollection();
}

std::vector<KivQelObject> KivAdvModelEvaluatorI::makeMapIndexArray() { return {}; }

namespace {

// The word carries only an address, so the tag is the only thing that tells a reader which type to
// cast it back to.
KivQelObject objectValue(std::int32_t tag, const void* object) {
  return KivQelObject(tag, static_cast<KivInt>(reinterpret_cast<std::intptr_t>(object)));
}

}  // namespace

// Turns one map index item into a constant. The tag is a set of bits, so the order of the tests
// decides: constants go back unchanged, patterns are evaluated item by item, and expressions are
// read through their nodes. When a tuple set is given, only a pattern, a tuple index or a tuple
// expression is accepted; a plain constant tuple is refused although it would pass without the
// set.
KivQelObject KivAdvModelEvaluatorI::evaluate(const KivQelObject& value, KivTupleSetI* tupleSet) {
  std::int32_t tag = value.getTag();
  bool extractable = value.holdsExtractable();
  if (tupleSet != nullptr) {
    bool pattern = (tag & KivTagTuplePattern) != 0;
    bool tupleIndex = (tag & KivTagTuple) != 0 && (tag & KivTagIndex) != 0;
    bool tupleExpression = (tag & KivTagTuple) != 0 && extractable;
    if (!pattern && !tupleIndex && !tupleExpression)
      throw KivWrongUsage("KivAdvModelEvaluator::evaluate: mapIndex is not a TuplePattern");
  }
  if (!extractable) {
    if ((tag & (KivTagNum | KivTagInt)) != 0) return value;
    if ((tag & KivTagSymbol) != 0) {
      // A symbol constant must carry the symbol bit and no other, unlike numbers, where extra bits
      // are let through.
      if (tag != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
      return value;
    }
    if ((tag & KivTagTuple) != 0) return value;
    throw KivWrongUsage("evaluate KivMapIndex: item is not supported");
  }
  auto* expression = static_cast<KivExtractableI*>(value.getPointer());
  if ((tag & KivTagTuplePattern) != 0) {
    if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
    if (tupleSet != nullptr)
      return KivQelObject(KivTagTuple, reinterpret_cast<std::intptr_t>(evaluateTuple(expression, tupleSet)));
    return objectValue(KivTagTuplePattern, evaluateMapIndexItems(static_cast<KivTuplePatternI*>(expression)));
  }
  // Integer comes before number, so a tag with both bits keeps its integer value instead of
  // becoming a floating one.
  if ((tag & KivTagInt) != 0) return KivQelObject(getIntValueOf(expression));
  if ((tag & KivTagNum) != 0) return KivQelObject(getNumValueOf(expression));
  if ((tag & KivTagSymbol) != 0) {
    if ((tag & KivTagConstraint) != 0) throw KivWrongUsage("ASSERT FAILED: Map Item is not an anyexpression.");
    return KivQelObject(getEnv()->makeSymbol(getSymbolTextOf(expression)));
  }
  // Comes before the tuple test, so a tag that has both bits is copied as a collection. The result
  // is a fresh copy, not the collection of the expression.
  if ((tag & KivTagTupleCollection) != 0) return objectValue(KivTagTupleCollection, evaluateCollectionCopy(expression));
  if ((tag & KivTagTuple) != 0) {
    KivTupleI* tuple = evaluateTuple(expression, tupleSet);
    return objectValue(KivTagTuple, static_cast<KivRttiEnvObjectI*>(tuple));
  }
  for (std::int32_t kind : {KivTagIntCollection, KivTagNumCollection, KivTagAnyCollection})
    if ((tag & kind) != 0) return objectValue(kind, evaluateCollectionCopy(expression));
  throw KivWrongUsage("evaluate KivMapIndex: item is not supported");
}

KivTupleI* KivAdvModelEvaluatorI::evaluateTuple(KivExtractableI* expression, KivTupleSetI*) {
  KivObjectBase tuple = getTupleValueOf(expression);
  if (tuple.getPointer() == nullptr) throw KivModelEvaluator::Unbound(expression);
  // A cast from void* adjusts no address, so the pointer is first taken as the base class and only
  // then cast down to the tuple.
  return static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(tuple.getPointer()));
}

// Builds a new pattern and leaves the given one as it was. Every item ends up as a constant or as
// a nested new pattern: the constant 3, the string "a" and an integer expression worth 7 become 3,
// the symbol a and 7. An item that can't be evaluated makes the whole call throw.
KivTuplePatternI* KivAdvModelEvaluatorI::evaluateMapIndexItems(KivTuplePatternI* pattern) {
  if (pattern == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  std::vector<KivTuplePatternI::Item> items;
  // Nested patterns made for the items end when a later item fails.
  std::vector<KivTuplePatternI*> nested;
  KivOnUnwind endNested([&nested] {
    for (KivTuplePatternI* made : nested) made->end();
  });
  for (KivInt i = 0; i < pattern->getItemCount(); ++i) {
    KivQelObject item = pattern->getItem(i);
    std::int32_t tag = item.getTag();
    KivQelObject result;
    // Compared as whole tags, not bit by bit, so an item with further bits set falls through to
    // the branches below.
    if (tag == KivTagTuplePattern || tag == KivTagVarTuplePattern) {
      auto* inner = static_cast<KivTuplePatternI*>(pattern->getItemExpr(i));
      if (inner == nullptr || (tag != KivTagTuplePattern && (tag & KivTagObject) == 0))
        throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
      KivTuplePatternI* evaluated = evaluateMapIndexItems(inner);
      // Noted as soon as it is made, so that a failure in any later item finds it in the list.
      nested.push_back(evaluated);
      result = objectValue(KivTagTuplePattern, evaluated);
    } else if ((tag & KivTagObject) == 0) {
      if ((tag & KivTagSymbol) != 0) {
        if (tag != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
        result = item;
      } else if ((tag & KivTagString) != 0) {
        // Strings become symbols here, so the evaluated pattern holds no string items.
        result = KivQelObject(getEnv()->makeSymbol(static_cast<const char*>(item.getPointer())));
      } else if ((tag & KivTagInt) != 0) {
        if (tag != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
        result = item;
      } else if ((tag & (KivTagNum | KivTagTuple)) != 0) {
        result = item;
      } else {
        throw KivWrongUsage("unknown element to evalute");
      }
    } else {
      // The object bit is set, so the item is an expression and its current value replaces it.
      // Only integers, numbers and symbols can be evaluated here; a tuple is accepted above as a
      // constant, but not as an expression.
      KivExtractableI* expression = pattern->getItemExpr(i);
      if ((tag & KivTagInt) != 0)
        result = KivQelObject(getIntValueOf(expression));
      else if ((tag & KivTagNum) != 0)
        result = KivQelObject(getNumValueOf(expression));
      else if ((tag & KivTagSymbol) != 0)
        result = KivQelObject(getEnv()->makeSymbol(getSymbolTextOf(expression)));
      else
        throw KivWrongUsage("unknown element to evalute");
    }
    items.push_back(KivTuplePatternI::Item{result.getTag(), result.getWord()});
  }
  auto n = static_cast<KivInt>(items.size());
  KivTuplePatternI::Item* array = nullptr;
  // The array is allocated only once every item has been evaluated, so a failing item leaves no
  // array behind. A pattern without items gets a null array and the count 0.
  if (n > 0) {
    array = static_cast<KivTuplePatternI::Item*>(env_->alloc(items.size() * sizeof(KivTuplePatternI::Item)));
    std::copy(items.begin(), items.end(), array);
  }
  auto* evaluated = new (env_) KivTuplePatternI(env_, KivTuplePatternI::Unknown, n, array);
  // The new pattern holds a reference on each nested one now.
  nested.clear();
  return evaluated;
}

KivDiscreteDataCollectionI* KivAdvModelEvaluatorI::findClonedCollection(KivDiscreteDataCollectionI* original) const {
  auto found = clonedCollections_.find(original);
  return found != clonedCollections_.end() ? found->second : nullptr;
}

void KivAdvModelEvaluatorI::addClonedCollection(KivDiscreteDataCollectionI* original,
                                                KivDiscreteDataCollectionI* clone) {
  // The map holds its own reference on the clone, which keeps it usable until
  // releaseClonedCollections gives it back. The original is only a key and gets no reference.
  KivAddCollectionReference(env_, clone);
  clonedCollections_[original] = clone;
}

// The references go first and the entries after, so the map is empty and ready for new clones when
// this returns.
void KivAdvModelEvaluatorI::releaseClonedCollections() {
  for (auto& entry : clonedCollections_) KivRemoveCollectionReference(env_, entry.second);
  clonedCollections_.clear();
}

KivTupleSchemaI* KivAdvModelEvaluatorI::findClonedSchema(KivTupleSchemaI* original) const {
  auto found = clonedSchemas_.find(original);
  return found != clonedSchemas_.end() ? found->second : nullptr;
}

// No reference is taken, so the entry is good only while both schemas live; removeClonedSchema has
// to be called for one that goes away.
void KivAdvModelEvaluatorI::addClonedSchema(KivTupleSchemaI* original, KivTupleSchemaI* clone) {
  clonedSchemas_[original] = clone;
}

void KivAdvModelEvaluatorI::removeClonedSchema(KivTupleSchemaI* schema) {
  // The schema may be the original in one entry and the clone in another: with A to B and C to A
  // in the map, removing A takes out both. Searching by key alone would leave C pointing at a
  // schema that is gone.
  std::erase_if(clonedSchemas_,
                [schema](const auto& entry) { return entry.first == schema || entry.second == schema; });
}

// Collection constants are read directly and need no node; other expressions must have a node with
// a collection bound, which is a different test from the isBound used for single values. A type
// that is not a tuple set, integer or numeric expression is read as an any collection. The caller
// gets a copy, so changing it leaves the source alone.
KivDiscreteDataCollectionI* KivAdvModelEvaluatorI::evaluateCollectionCopy(KivExtractableI* expression) {
  KivDiscreteDataCollectionI* value = nullptr;
  if (expression->isType(KivIntCollectionConstI::GetTypeInfo()))
    value = static_cast<KivIntCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivNumCollectionConstI::GetTypeInfo()))
    value = static_cast<KivNumCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivSymbolCollectionConstI::GetTypeInfo()))
    value = static_cast<KivSymbolCollectionConstI*>(expression)->getCollection();
  else if (expression->isType(KivTupleSetConstI::GetTypeInfo()))
    value = static_cast<KivTupleSetConstI*>(expression)->getSet();
  else {
    KivEvalExprI* node = getNode(expression);
    if (!node->isCollectionBound()) throw KivModelEvaluator::Unbound(expression);
    if (expression->isType(KivTupleSetExprI::GetTypeInfo()))
      value = node->getSubstitutionAsTupleSet();
    else if (expression->isType(KivIntExprI::GetTypeInfo()))
      value = node->getSubstitutionAsIntCollection();
    else if (expression->isType(KivNumExprI::GetTypeInfo()))
      value = node->getSubstitutionAsNumCollection();
    else
      value = node->getSubstitutionAsAnyCollection();
  }
  if (value == nullptr) throw KivModelEvaluator::Unbound(expression);
  return static_cast<KivDiscreteDataCollectionI*>(value->makeCopy(env_));
}

KivAdvModelEvaluator::Overflow::Overflow() : KivException("Evaluator had expression overflow.") {}
KivAdvModelEvaluator::Overflow::~Overflow() = default;

KivAdvModelEvaluator::AggregateFilter::AggregateFilter(KivExtractableI* filter)
    : KivException("Aggregate is currently not supported for filter expressions.."), filter_(filter) {}
KivAdvModelEvaluator::AggregateFilter::~AggregateFilter() = default;

KivAdvModelEvaluator::AggregateSetBody::AggregateSetBody(KivExtractableI* body, KivExtractableI* set)
    : body_(body), set_(set) {}
KivAdvModelEvaluator::AggregateSetBody::~AggregateSetBody() = default;

// The body and the set are displayed only when the text is asked for, so they must still be alive
// then. Null parts are left out: without a set the text runs from the body straight to "cannot be
// interpreted".
void KivAdvModelEvaluator::AggregateSetBody::print(std::ostream& os) const {
  os << "\nFilter on aggregate set body ";
  if (body_ != nullptr) body_->display(os);
  if (set_ != nullptr) {
    os << " in ";
    set_->display(os);
  }
  os << " cannot be interpreted";
}

KivAdvModelEvaluator::ElementNumIndex::ElementNumIndex(KivExtractableI* array, KivExtractableI* index)
    : KivException("Indexing an array with a non integer expression"), array_(array), index_(index) {}
KivAdvModelEvaluator::ElementNumIndex::~ElementNumIndex() = default;

void KivAdvModelEvaluator::ElementNumIndex::print(std::ostream& os) const {
  os << "\n";
  if (array_ != nullptr) array_->display(os);
  os << ": indexing expression ";
  if (index_ != nullptr) index_->display(os);
  os << " is not integer";
}

KivAdvModelEvaluator::UnboundSlicer::UnboundSlicer(KivExtractableI* source)
    : KivException("Slicing with an unbound key."), source_(source) {}
KivAdvModelEvaluator::UnboundSlicer::~UnboundSlicer() = default;

void KivAdvModelEvaluator::UnboundSlicer::print(std::ostream& os) const {
  os << "Slicing with unbound key: ";
  if (source_ != nullptr) source_->display(os);
}

namespace {

std::string notFoundMessage(const KivTupleCellArrayI& cells) {
  std::ostringstream os;
  os << "Tuple not found : " << cells;
  return os.str();
}

}  // namespace

// The text is composed before the base is built, and the cells are copied with their own memory
// manager, because the exception can outlive the array the caller looked up with.
KivAdvModelEvaluator::NotFoundTuple::NotFoundTuple(const KivTupleCellArrayI& cells,
                                                   KivDiscreteDataCollectionI* collection)
    : KivException(notFoundMessage(cells).c_str(), 1),
      collection_(collection),
      cells_(new (cells.getMemoryManagerImpl()) KivTupleCellArrayI(cells.getMemoryManagerImpl(), cells),
             [](const KivTupleCellArrayI* copy) { delete copy; }) {}
KivAdvModelEvaluator::NotFoundTuple::~NotFoundTuple() = default;

KivWongJump::KivWongJump() : KivException("Unsupported use case.") {}
KivWongJump::~KivWongJump() = default;

KivInvalidExpression::KivInvalidExpression(KivExtractableI* source, const KivQelObject& value1,
                                           const KivQelObject& value2, std::int32_t kind)
    : KivException("Invalid expression"), source_(source), value1_(value1), value2_(value2), kind_(kind) {}
KivInvalidExpression::~KivInvalidExpression() = default;

// Gives the base no text; print composes it from the expression, which has to be alive at that
// time.
KivModelEvaluator::Unbound::Unbound(KivExtractableI* expression) : expression_(expression) {}
KivModelEvaluator::Unbound::~Unbound() = default;

void KivModelEvaluator::Unbound::print(std::ostream& os) const {
  os << "Access unbound expression: ";
  if (expression_ != nullptr) expression_->display(os);
}

KivAdvModelEvaluator::Iterator::Iterator(KivAdvModelEvaluatorI* evaluator, KivComprehensionI* comprehension)
    : evaluator_(evaluator) {
  // Opened before it is registered, since the generator count comes from the inner iterator. When
  // opening throws, the evaluator has not heard of this iterator.
  inner_ = evaluator->openIteration(comprehension);
  evaluator->registerIterator(this, inner_->getGeneratorCount());
}

// Ends the iteration if nobody did, so the evaluator never keeps a pointer to an iterator that is
// gone.
KivAdvModelEvaluator::Iterator::~Iterator() { end(); }

KivAdvModelEvaluator::Iterator& KivAdvModelEvaluator::Iterator::operator++() {
  // Stepping past the last solution, or after end, does nothing.
  if (ended_ == 0 && inner_ != nullptr && inner_->ok()) inner_->next();
  return *this;
}

void KivAdvModelEvaluator::Iterator::end() {
  if (ended_ != 0) return;
  // Set before anything else, so a second call, such as the destructor's after the evaluator ended
  // the iterator, returns at once.
  ended_ = 1;
  KivEvalIteratorI* inner = inner_;
  inner_ = nullptr;
  if (inner == nullptr) return;
  evaluator_->unregisterIterator(this, inner->getGeneratorCount());
  // Takes over the inner iterator before it is closed, so that it is released even if close
  // throws.
  KivOwned<KivEvalIteratorI> owned(inner);
  inner->close();
}
