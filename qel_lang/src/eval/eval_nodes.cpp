/*
 * Computes the ranges and values of evaluator nodes and pushes a narrowed range back to the terms
 * behind it. Generators bind index nodes, a backtracking walk steps through their combinations,
 * and aggregates and foralls run a homomorphism over that walk with an operator that gathers the
 * result. A binding lives both in the index node and in the evaluator's substitution tables, and
 * changing it zeroes the node's stamp so that a cached result is not taken as current. Operands
 * without a node of the right kind are evaluated by their modelling object, and a value that
 * cannot be computed becomes the widest range instead of an error.
 */
#include "eval_nodes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/set_comprehension.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_pattern.h"
#include "kiv/variables.h"
#include "kivqel/eval/normalizer.h"
#include "nodes/generator_nodes.h"

// The isType tests in this code decide which static_cast follows, so the parent named for each
// class here has to match its real base.
KIV_RTTI_DEFINE(KivEvalIntConstI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatConstI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalIntIndexI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumIndexI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalSymbolIndexI, KivEvalAnyExprI)
KIV_RTTI_DEFINE(KivEvalTupleIndexI, KivEvalTupleExprI)
KIV_RTTI_DEFINE(KivEvalGeneratorI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalExtendedComprehensionI, KivEvalComprehensionI)
KIV_RTTI_DEFINE_NAMED(KivEvalIntAggregateExprI::Hom, KivEvalHomomorphismI, "KivEvalIntAggregateExprI::Hom")
KIV_RTTI_DEFINE_NAMED(KivEvalNumAggregateExprI::Hom, KivEvalHomomorphismI, "KivEvalNumAggregateExprI::Hom")
KIV_RTTI_DEFINE(KivEvalIntAggregateExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalNumAggregateExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalForallI, KivEvalConstraintI)

// ---- indexes ------------------------------------------------------------------------------------

namespace {

// The full range of an integer or float node.
template <class Value>
constexpr Value FullLow = std::is_same_v<Value, KivInt> ? static_cast<Value>(-KivEvalIntMax)
                                                        : static_cast<Value>(-INFINITY);
template <class Value>
constexpr Value FullHigh = std::is_same_v<Value, KivInt> ? static_cast<Value>(KivEvalIntMax)
                                                         : static_cast<Value>(INFINITY);

}  // namespace

// Aggregates override this to narrow their terms first, then call this version by its qualified
// name when they only want the bounds stored.
template <class Base, class Value>
void KivEvalStoredRange<Base, Value>::setRangeInternal(Value lo, Value hi) {
  // Integer nodes keep their bounds in min_ and max_, float nodes in lb_ and ub_. The branch is
  // chosen at compile time because each base has only its own pair.
  if constexpr (std::is_same_v<Value, KivInt>) {
    this->min_ = lo;
    this->max_ = hi;
  } else {
    this->lb_ = lo;
    this->ub_ = hi;
  }
}

// With known set, 5 is stored as [5, 5]. Without it the value is ignored and an integer node gets
// [-KivEvalIntMax, KivEvalIntMax], a float node the two infinities.
template <class Base, class Value>
void KivEvalStoredRange<Base, Value>::storeValue(bool known, Value value) {
  setRangeInternal(known ? value : FullLow<Value>, known ? value : FullHigh<Value>);
}

// The template bodies are in this source file, so each Base and Value pair used elsewhere needs an
// explicit instantiation here to link. The same holds for the instantiations further down.
template class KivEvalStoredRange<KivEvalIntExprI, KivInt>;
template class KivEvalStoredRange<KivEvalFloatExprI, KivNum>;

template <class Base, class Value>
KivEvalScalarIndex<Base, Value>::KivEvalScalarIndex(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : KivEvalStoredRange<Base, Value>(evaluator, source) {
  this->isIndexNode_ = 1;
}

// The flag decides, not the value, so an index substituted with 0 or with NaN still stores that
// value as its range.
template <class Base, class Value>
void KivEvalScalarIndex<Base, Value>::computeRange() {
  this->storeValue(substituted_ != 0, value_);
}

template <class Base, class Value>
bool KivEvalScalarIndex<Base, Value>::isBound() {
  // The base result is dropped and the flag gives the answer. A test on the bounds would not do
  // for a NaN index, since NaN never compares equal to itself.
  Base::isBound();
  return substituted_ != 0;
}

namespace {

// The downcast is unchecked: index nodes may only be built with a KivQelModelEvaluatorI.
KivSubstitutionManager& substitutionsOf(KivAdvModelEvaluatorI* evaluator) {
  return static_cast<KivQelModelEvaluatorI*>(evaluator)->getSubstitutionManager();
}

}  // namespace

template <class Base, class Value>
void KivEvalScalarIndex<Base, Value>::unsubstitute() {
  // Only the node's own flag is cleared. value_ keeps the old number, so getSubstitutedValue means
  // something only while isSubstituted is true, and the evaluator's table entry is not touched
  // here.
  substituted_ = 0;
  this->stamp_ = 0;
}

template <class Base, class Value>
void KivEvalScalarIndex<Base, Value>::normalize(KivEvalNormalizer* normalizer) {
  // A substituted index is already a fixed value for the expression, so only a free one is
  // reported.
  if (substituted_ == 0) normalizer->noteIndex(this->source_);
}

template class KivEvalScalarIndex<KivEvalIntExprI, KivInt>;
template class KivEvalScalarIndex<KivEvalFloatExprI, KivNum>;

template <class Base>
KivEvalObjectIndex<Base>::KivEvalObjectIndex(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source)
    : Base(evaluator, source) {
  this->isIndexNode_ = 1;
  this->valueKind_ = std::is_same_v<Base, KivEvalTupleExprI> ? 1 : 2;
}

template <class Base>
void KivEvalObjectIndex<Base>::computeValue() {
  this->value_ = substitution_;
}

template <class Base>
void KivEvalObjectIndex<Base>::substituteTo(void* value) {
  // Null doubles as "no substitution" for object indexes: there is no separate flag, and normalize
  // reports an index holding null as free.
  substitution_ = value;
  this->stamp_ = 0;
  substitutionsOf(this->evaluator_).setAnyValue(this, value);
}

template <class Base>
void KivEvalObjectIndex<Base>::unsubstitute() {
  substitution_ = nullptr;
  this->stamp_ = 0;
}

template <class Base>
void KivEvalObjectIndex<Base>::normalize(KivEvalNormalizer* normalizer) {
  if (substitution_ == nullptr) normalizer->noteIndex(this->source_);
}

template <class Base>
void* KivEvalObjectIndex<Base>::getIndexValue() {
  // The bound test comes before value_ is read, so an unbound index raises an exception carrying
  // its source instead of returning a null. computedValue catches that exception and treats the
  // result as unknown.
  if (!this->isBound()) throw KivIndex::NotSubstituted(this->source_);
  return this->value_;
}

template class KivEvalObjectIndex<KivEvalAnyExprI>;
template class KivEvalObjectIndex<KivEvalTupleExprI>;

// Leaves the node in a third state besides free and bound to an object: substitution_ is null
// while rowSet_ is set. Code that tests only the substitution would take such an index for free.
void KivEvalTupleIndexI::substituteRow(KivTupleCollectionI* set, KivInt position) {
  // The table's entry for this frame holds no object until one is made.
  KivEvalObjectIndex::substituteTo(nullptr);
  rowSet_ = set;
  rowPosition_ = position;
}

// The row is dropped first, otherwise getRowSet would go on describing the previous tuple.
// rowPosition_ is left as it was and has a meaning only while rowSet_ is not null.
void KivEvalTupleIndexI::substituteTo(void* value) {
  rowSet_ = nullptr;
  KivEvalObjectIndex::substituteTo(value);
}

// If the row stayed, the next request for the value would make its object again and bind an index
// that was just released.
void KivEvalTupleIndexI::unsubstitute() {
  rowSet_ = nullptr;
  KivEvalObjectIndex::unsubstitute();
}

// Turns a row binding into an object binding on first demand; later calls return at the first
// test.
void KivEvalTupleIndexI::makeRowObject() {
  // The qualified call is required: this class's own getSubstitution calls makeRowObject and would
  // recurse without end.
  if (rowSet_ == nullptr || KivEvalObjectIndex::getSubstitution() != nullptr) return;
  KivTupleCollectionI* set = rowSet_;
  const KivInt position = rowPosition_;
  // The base version both keeps the object and records it in the value table, where substituteRow
  // had left null. This class's own substituteTo would clear the row binding.
  KivEvalObjectIndex::substituteTo(set->getValueAt(position).getPointer());
  // The row stays bound beside its object, so readers that take cells by position keep working
  // after the object exists.
  rowSet_ = set;
  rowPosition_ = position;
}

KivInt KivEvalTupleIndexI::getArity() const {
  if (indexer_ == nullptr && rowSet_ != nullptr) return rowSet_->getFlatWidth();
  return KivEvalObjectIndex::getArity();
}

// The object has to be made before the base copies the substitution into value_, or a row binding
// would yield null.
void KivEvalTupleIndexI::computeValue() {
  makeRowObject();
  KivEvalObjectIndex::computeValue();
}

// A row binding may still hold a null substitution, which the base test would report as a free
// index, so the row is checked first.
void KivEvalTupleIndexI::normalize(KivEvalNormalizer* normalizer) {
  if (rowSet_ == nullptr) KivEvalObjectIndex::normalize(normalizer);
}

void* KivEvalTupleIndexI::getSubstitution() {
  makeRowObject();
  return KivEvalObjectIndex::getSubstitution();
}

// The type test selects the tuple version, which also drops a row binding. Any other node is cast
// without a check to the symbol form, so the caller must pass an object index.
void KivEvalSubstituteObjectIndex(KivEvalExprI* index, void* value) {
  if (index->isType(KivEvalTupleIndexI::GetTypeInfo()))
    static_cast<KivEvalTupleIndexI*>(index)->substituteTo(value);
  else
    static_cast<KivEvalObjectIndex<KivEvalAnyExprI>*>(index)->substituteTo(value);
}

void KivEvalUnsubstituteObjectIndex(KivEvalExprI* index) {
  if (index->isType(KivEvalTupleIndexI::GetTypeInfo()))
    static_cast<KivEvalTupleIndexI*>(index)->unsubstitute();
  else
    static_cast<KivEvalObjectIndex<KivEvalAnyExprI>*>(index)->unsubstitute();
}

// ---- computed expressions -----------------------------------------------------------------------

namespace {

// The expression's own value; false while it cannot be computed.
bool computedValue(KivEvalExprI* node, KivNum& value) {
  // The evaluator serves as the algorithm, so the modelling expression reads the current
  // substitutions. An unbound variable, an unsubstituted index or a wrong usage means "not yet
  // known"; other exceptions pass through to the caller.
  try {
    value = static_cast<KivNumExprI*>(node->getSource())->eval(node->getEvaluator());
    // NaN counts as unknown here, unlike in a scalar index, where a substituted NaN is kept as a
    // value.
    return !std::isnan(value);
  } catch (const KivModelEvaluator::Unbound&) {
  } catch (const KivIndex::NotSubstituted&) {
  } catch (const KivWrongUsage&) {
  }
  return false;
}

}  // namespace

// A modelling result of 3.0 gives an integer node the range [3, 3]; an expression with an
// unsubstituted index gives it the full range.
template <class Base, class Value>
void KivEvalComputedNode<Base, Value>::computeRange() {
  KivNum value = 0.0;
  bool known = computedValue(this, value);
  this->storeValue(known, static_cast<Value>(value));
}

template class KivEvalComputedNode<KivEvalIntExprI, KivInt>;
template class KivEvalComputedNode<KivEvalFloatExprI, KivNum>;

// Any nonzero result counts as true, so 2.5 gives [1, 1] and 0.0 gives [0, 0]. An unknown result
// gives [0, 1], which leaves both outcomes open.
void KivEvalComputedConstraint::computeRange() {
  KivNum value = 0.0;
  if (computedValue(this, value)) {
    min_ = max_ = value != 0.0 ? 1 : 0;
  } else {
    min_ = 0;
    max_ = 1;
  }
}

// An undecided constraint has maximum 1 and passes, so a missing substitution does not fail the
// evaluation.
void KivEvalComputedConstraint::post() {
  if (getIntMax() == 0) evaluator_->abortEvaluation();
}

// ---- generators ---------------------------------------------------------------------------------

void KivEvalGeneratorI::initIndexLink() { indexLink_ = static_cast<KivGeneratorI*>(source_)->getIndex(); }

KivEvalNodeCell* KivEvalGeneratorI::detachFilters() { return nullptr; }

void KivEvalGeneratorI::appendFilter(KivEvalConstraintI*) {
  throw KivNotImplemented("KivEvalGeneratorI::appendFilter");
}

namespace {

// Every item of the pattern that is a name or a sub-pattern, depth first, with its column path.
void registerPatternNames(KivEvalNormalizer* normalizer, KivEvalExprI* generator, const KivTuplePatternI* pattern,
                          std::vector<KivInt>& path) {
  // For the pattern <a, <b, c>>, a is registered with path {0}, the sub-pattern with {1}, b with
  // {1, 0} and c with {1, 1}. Items that are neither names nor sub-patterns are skipped but still
  // use up a column number.
  for (KivInt i = 0; i < pattern->getItemCount(); ++i) {
    std::int32_t tag = pattern->getItem(i).getTag();
    bool name = tag == KivTagIntIndex || tag == KivTagNumIndex || tag == KivTagSymbolIndex || tag == KivTagTupleIndex;
    KivExtractableI* item = (tag & (KivTagObject | KivTagTuplePattern)) != 0 ? pattern->getItemExpr(i) : nullptr;
    // A sub-pattern may be tagged as a tuple index: its names are registered too.
    const bool sub = item != nullptr && item->isType(KivTuplePatternI::GetTypeInfo());
    if (!name && !sub) continue;
    path.push_back(i);
    // The path buffer is shared by the whole walk and changes as soon as this call returns.
    normalizer->registerPatternName(item, generator, static_cast<KivInt>(path.size()), path.data());
    if (sub) registerPatternNames(normalizer, generator, static_cast<KivTuplePatternI*>(item), path);
    path.pop_back();
  }
}

}  // namespace

void KivEvalGeneratorI::registerPatternItems(KivEvalNormalizer* normalizer) {
  // Relies on initIndexLink having set the link. A missing link or a plain index has no names to
  // register.
  if (indexLink_ == nullptr || !indexLink_->isType(KivTuplePatternI::GetTypeInfo())) return;
  std::vector<KivInt> path;
  registerPatternNames(normalizer, this, static_cast<KivTuplePatternI*>(indexLink_), path);
}

void KivEvalGeneratorI::slicePattern(KivEvalNormalizer*) {}

void KivEvalGeneratorI::refreshRequest() {}

void KivEvalGeneratorI::addDependentToFilters(KivEvalExprI*) {}

void KivEvalAddDependentToGenerators(KivEvalComprehensionI* comprehension, KivEvalExprI* node) {
  for (KivInt i = 0; i < comprehension->getCount(); ++i)
    static_cast<KivEvalGeneratorI*>(comprehension->getGenerator(i))->addDependentToFilters(node);
}

void KivEvalExtendedComprehensionI::addDependentToGenerators(KivEvalExprI* node) {
  KivEvalAddDependentToGenerators(this, node);
}

// ---- comprehensions -----------------------------------------------------------------------------

KivEvalExtendedComprehensionI::KivEvalExtendedComprehensionI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                             KivInt count, KivEvalExprI** generators)
    : KivEvalComprehensionI(evaluator, source, count, generators) {
  // Looked up once here so that stepping needs no type test for each combination. At most one of
  // the two pointers is set, and both stay null when there are no generators.
  KivEvalExprI* innermost = count > 0 ? generators[count - 1] : nullptr;
  if (innermost != nullptr && innermost->isType(KivEvalIntGeneratorI::GetTypeInfo()))
    innermostInt_ = static_cast<KivEvalIntGeneratorI*>(innermost);
  else if (innermost != nullptr && innermost->isType(KivEvalTupleGeneratorI::GetTypeInfo()))
    innermostTuple_ = static_cast<KivEvalTupleGeneratorI*>(innermost);
}

// Level a is the deepest one holding a value, and b is either a, meaning advance it, or a + 1,
// meaning start the next one. With two generators, next(-1, 0) starts level 0, then level 1. Later
// next(1, 1) advances level 1; when that is exhausted it resets it, advances level 0 and starts
// level 1 afresh. With no generators the first call succeeds at once and next(-1, -1) then returns
// false, so there is exactly one combination.
bool KivEvalExtendedComprehensionI::next(KivInt a, KivInt b) {
  while (b < count_) {
    // Tested before b == a, because a failed advance of level 0 leaves both at -1 and
    // generatorAt(-1) would read outside the array.
    if (b < 0) return false;
    if (b == a) {
      if (generatorAt(a)->advance()) {
        b = a + 1;
      } else {
        // Both indexes move down together, so the next round advances the level above instead of
        // starting it again.
        generatorAt(a)->reset();
        --a;
        --b;
      }
    } else if (generatorAt(b)->start()) {
      a = b;
      ++b;
    } else {
      // Only b moves down. It now equals a, so the enclosing level is advanced and this one is
      // then retried from its first value.
      generatorAt(b)->reset();
      --b;
    }
  }
  // Reached only with all levels bound, so the evaluator is told once for each combination found
  // by this walk.
  static_cast<KivQelModelEvaluatorI*>(evaluator_)->reachCombination();
  return true;
}

void KivEvalExtendedComprehensionI::resetGenerators() {
  for (KivInt i = count_ - 1; i >= 0; --i) generatorAt(i)->reset();
}

KivEvalExtendedComprehensionI* KivEvalExtendedComprehensionI::appended(KivEvalComprehensionI* other) {
  KivInt n = count_ + other->getCount();
  // The extra slot keeps the request above zero bytes when both lists are empty; it is never
  // filled. The new node gets no extent from either source.
  auto** generators = static_cast<KivEvalExprI**>(evaluator_->allocateNodeMemory(sizeof(KivEvalExprI*) * (n + 1)));
  for (KivInt i = 0; i < count_; ++i) generators[i] = generators_[i];
  for (KivInt i = 0; i < other->getCount(); ++i) generators[count_ + i] = other->getGenerator(i);
  return evaluator_->makeNode<KivEvalExtendedComprehensionI>(evaluator_, source_, n, generators);
}

void KivEvalExtendedComprehensionI::normalize(KivEvalNormalizer* normalizer) {
  if (extent_ == nullptr && source_ != nullptr && source_->isType(KivExtendedComprehensionI::GetTypeInfo()))
    throw KivWrongUsage("KivEvalExtendedComprehensionI::normalize : _extent is null");
  if (extent_ != nullptr) {
    KivEvalNormalizer::Marks marks = normalizer->pushGenerators(this);
    bool tolerant = normalizer->toleratesFreeIndexes();
    KivInt depth = normalizer->getDepth();
    normalizer->setToleratesFreeIndexes(true);
    // The guard restores the tolerance, the depth and the marks even when normalising the extent
    // throws.
    KivAtScopeExit close([normalizer, marks, tolerant, depth] {
      normalizer->setToleratesFreeIndexes(tolerant);
      normalizer->setDepth(depth);
      normalizer->restoreMarks(marks);
    });
    // The guard runs at the end of this block, before the loop below declares the same generators
    // again. Without that, their indexes would count as declared twice.
    extent_->normalize(normalizer);
  }
  for (KivInt i = 0; i < count_; ++i) normalizer->pushGenerator(generatorAt(i));
  normalizer->popGenerators();
  // Refreshing waits until all generators are declared and popped, since those steps can still
  // change a generator's filters and request.
  for (KivInt i = 0; i < count_; ++i) generatorAt(i)->refreshRequest();
}

void KivEvalExtendedComprehensionI::addDependent(KivEvalExprI* dependent) {
  KivEvalComprehensionI::addDependent(dependent);
  if (extent_ != nullptr) extent_->addDependent(dependent);
}

void KivEvalExtendedComprehensionI::accept(KivEvalExprVisitor* visitor) {
  KivEvalComprehensionI::accept(visitor);
  if (extent_ != nullptr) extent_->accept(visitor);
}

// ---- aggregates ---------------------------------------------------------------------------------

namespace {

// An unknown code yields null instead of an error. The aggregate can still be built, and
// computeRange raises the exception when its range is asked for.
template <class Value>
KivEvalRangeOperator<Value>* makeComputeOperator(KivQelModelEvaluatorI* evaluator, std::int32_t code) {
  switch (code) {
    case KivAggregateSum:
      return evaluator->makeNode<KivEvalAggregateSumCompute<Value>>(evaluator);
    case KivAggregateProd:
      return evaluator->makeNode<KivEvalAggregateProdCompute<Value>>(evaluator);
    case KivAggregateMin:
      return evaluator->makeNode<KivEvalAggregateExtremumCompute<Value, false>>(evaluator);
    case KivAggregateMax:
      return evaluator->makeNode<KivEvalAggregateExtremumCompute<Value, true>>(evaluator);
    default:
      return nullptr;
  }
}

}  // namespace

template <class Base, class Value>
KivEvalAggregateNode<Base, Value>::KivEvalAggregateNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* source,
                                                        KivEvalHomomorphismI* hom,
                                                        KivEvalExtendedComprehensionI* comprehensionNode,
                                                        KivEvalExprI* bodyNode, std::int32_t code)
    : KivEvalStoredRange<Base, Value>(evaluator, source),
      hom_(hom),
      operator_(makeComputeOperator<Value>(evaluator, code)),
      code_(code) {
  // The first call covers the comprehension node with its generators and extent, the second what
  // the generators' filters read, and the third the body. A change in any of them has to reach the
  // aggregate.
  comprehensionNode->addDependent(this);
  comprehensionNode->addDependentToGenerators(this);
  bodyNode->addDependent(this);
}

template <class Base, class Value>
KivEvalAggregateNode<Base, Value>::~KivEvalAggregateNode() = default;

template <class Base, class Value>
void KivEvalAggregateNode<Base, Value>::computeRange() {
  if (this->evaluator_->isPropagating()) throw KivWrongUsage("Cannot use nested aggregate expressions.");
  // The null test comes first, so the homomorphism never runs without an operator. A zero result
  // means the evaluation failed, and the operator's bounds are then not read.
  if (operator_ == nullptr || KivEvalHomomorphismI::evaluate(hom_, operator_, true) == 0)
    throw KivInvalidExpression(this->source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 4);
  // The qualified name matters: a plain call would go to the aggregate's own override, which would
  // start narrowing the terms while their range is still being computed.
  KivEvalStoredRange<Base, Value>::setRangeInternal(operator_->getLow(), operator_->getHigh());
}

template <class Base, class Value>
void KivEvalAggregateNode<Base, Value>::setRangeInternal(Value lo, Value hi) {
  KivAlgorithmI* evaluator = this->evaluator_;
  KivInt applied = 0;
  switch (code_) {
    // For terms in [0, 4] and [1, 6] the sum lies in [1, 10]. Narrowing it to [1, 3] passes 3 - 1
    // = 2, the most one term may rise above its own minimum, and 10 - 1 = 9, the most one may fall
    // below its maximum. The first term can then reach at most 2 and the second at most 3.
    case KivAggregateSum: {
      KivNum low = 0;
      KivNum high = 0;
      this->getRange(low, high);
      KivEvalAggregateSumModifyOp<Value> modify(evaluator, static_cast<KivNum>(hi) - low,
                                                high - static_cast<KivNum>(lo));
      applied = KivEvalHomomorphismI::evaluate(hom_, &modify, true);
      break;
    }
    case KivAggregateProd: {
      KivEvalAggregateProdModifyOp<Value> modify(evaluator);
      applied = KivEvalHomomorphismI::evaluate(hom_, &modify, true);
      break;
    }
    // A minimum of at least lo forces every term to be at least lo. The upper bound needs just one
    // term below it, so it says nothing about a particular term and is not passed on.
    case KivAggregateMin: {
      KivEvalAggregateBoundModify<Value, false> modify(evaluator, static_cast<KivNum>(lo));
      applied = KivEvalHomomorphismI::evaluate(hom_, &modify, true);
      break;
    }
    // Mirror image of the minimum: every term must stay at or below hi, while lo has to be reached
    // by only one of them.
    case KivAggregateMax: {
      KivEvalAggregateBoundModify<Value, true> modify(evaluator, static_cast<KivNum>(hi));
      applied = KivEvalHomomorphismI::evaluate(hom_, &modify, true);
      break;
    }
    default:
      break;
  }
  // Still zero for a code without a case above as well as for a failed evaluation, so both end in
  // the same exception.
  if (applied == 0) throw KivInvalidExpression(this->source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 4);
  // Stored last: the sum case has to read the old range first, and a failure above leaves that
  // range in place.
  KivEvalStoredRange<Base, Value>::setRangeInternal(lo, hi);
}

template <class Base, class Value>
void KivEvalAggregateNode<Base, Value>::normalize(KivEvalNormalizer* normalizer) {
  static_cast<KivQelModelEvaluatorI*>(this->evaluator_)->normalizeHomomorphism(hom_, normalizer);
}

template class KivEvalAggregateNode<KivEvalIntExprI, KivInt>;
template class KivEvalAggregateNode<KivEvalFloatExprI, KivNum>;

// The base is constructed before the hom_ member, so the base constructor receives the address of
// an object that does not exist yet. It may store that pointer but must not use it.
KivEvalIntAggregateExprI::KivEvalIntAggregateExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   KivExtractableI* comprehension,
                                                   KivEvalExtendedComprehensionI* comprehensionNode,
                                                   KivExtractableI* body, KivEvalExprI* bodyNode, std::int32_t code)
    : KivEvalAggregateNode(evaluator, source, &hom_, comprehensionNode, bodyNode, code),
      hom_(evaluator, comprehension, comprehensionNode, source, body) {}

KivEvalNumAggregateExprI::KivEvalNumAggregateExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   KivExtractableI* comprehension,
                                                   KivEvalExtendedComprehensionI* comprehensionNode,
                                                   KivExtractableI* body, KivEvalExprI* bodyNode, std::int32_t code)
    : KivEvalAggregateNode(evaluator, source, &hom_, comprehensionNode, bodyNode, code),
      hom_(evaluator, comprehension, comprehensionNode, source, body) {}

// ---- forall -------------------------------------------------------------------------------------

KivEvalForallI::KivEvalForallI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source,
                               KivExtractableI* comprehension, KivEvalExtendedComprehensionI* comprehensionNode,
                               KivExtractableI* body, KivEvalExprI* bodyNode)
    : KivEvalConstraintI(evaluator, source),
      hom_(evaluator, comprehension, comprehensionNode, source, body),
      bodyNode_(bodyNode),
      rangeOperator_(evaluator, source) {
  comprehensionNode->addDependent(this);
  comprehensionNode->addDependentToGenerators(this);
}

void KivEvalForallI::computeRange() {
  // A constraint body is attached once, on the first range request and before the homomorphism
  // runs. The flag is set after the call, so an attach that throws is tried again next time.
  if (attached_ == 0 && bodyNode_->isConstraint()) {
    static_cast<KivEvalConstraintI*>(bodyNode_)->attach();
    attached_ = 1;
  }
  if (KivEvalHomomorphismI::evaluate(&hom_, &rangeOperator_, true) == 0)
    throw KivInvalidExpression(source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 4);
  min_ = rangeOperator_.getLow();
  max_ = rangeOperator_.getHigh();
}

void KivEvalForallI::attach() {
  // The check depends on when attach is called: a forall used as a filter body is attached while
  // its generator is being initialised. In other cases nothing more is done here.
  if (static_cast<KivQelModelEvaluatorI*>(evaluator_)->isInitialisingGenerator())
    throw KivWrongUsage("KivEvalForallI::post : a forall has been used in a filter, this is not allowed");
}

void KivEvalForallI::normalize(KivEvalNormalizer* normalizer) {
  static_cast<KivQelModelEvaluatorI*>(evaluator_)->normalizeHomomorphism(&hom_, normalizer);
}

// A forall whose truth is still open has maximum 1 and does not abort.
void KivEvalForallI::post() {
  if (getIntMax() == 0) evaluator_->abortEvaluation();
}
