/*
 * Implements the generators that pair an index with the values it ranges over, narrowed by a list
 * of filters. The base class holds the filter list, the ending and counting behaviour and the
 * shared printing; the typed classes add a counted index, and the tuple set generator adds a
 * counted collection. References taken in constructors through one helper are given back in
 * destructors, so the two must stay paired. Iteration and data access throw at the typed level,
 * where there is an index but no collection.
 */
#include "kiv/generator.h"

#include <ostream>

#include "counted_end.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"

// ---- KivGeneratorI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivGeneratorI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivGeneratorI)

KivGeneratorI::~KivGeneratorI() { filters_.clear(); }

// Ended filters leave the list before the base class does its part, so that step already sees a
// pruned list.
void KivGeneratorI::endIfUsingMarked() {
  filters_.removeEnded();
  KivExtractableI::endIfUsingMarked();
}

// Reaches just the filters, since the base class stores no index; the int, num, symbol and tuple
// generators replace it with visitIndexAndFilters. The next pointer is read after the visit, so a
// visitor must not remove the node it is visiting.
void KivGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  for (const KivExtractableList::Node* node = filters_.getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(this, node->member);
}

// Ending goes through the counted helper with the current count instead of destroying the object
// directly.
void KivGeneratorI::end() { KivEndCounted(this, referenceCount_); }
bool KivGeneratorI::isEndedByRelease() const { return true; }
bool KivGeneratorI::isNonground() const { return true; }
bool KivGeneratorI::isGenerator() const { return true; }
bool KivGeneratorI::isIndex() const { return true; }
// Deliberately empty body: a reset request leaves the generator's count unchanged, so references
// still held stay accounted for.
void KivGeneratorI::resetReferenceCount() {}
KivInt KivGeneratorI::getReferenceCount() const { return referenceCount_; }
bool KivGeneratorI::isPlaceholder() const { return false; }
bool KivGeneratorI::isOverConstantCollection() const { return false; }

// Gives "i in ClassName collection / (f1 && f2)". The index comes from the virtual getIndex, so
// one routine serves the derived generators. A null index or collection is left out, but " in " is
// still written.
void KivGeneratorI::displayOver(std::ostream& os, const KivExtractableI* collection) const {
  if (const KivExtractableI* index = getIndex()) index->display(os);
  os << " in ";
  if (collection != nullptr) {
    os << collection->getClassName() << " ";
    collection->display(os);
  }
  filters_.display(os);
}

namespace {

// Visits the index before the filters. It sends no beginVisit or endVisit, so a caller that needs
// that bracket must add it, as the tuple set generator does.
void visitIndexAndFilters(KivExtractableVisitor* visitor, KivGeneratorI* generator, KivExtractableI* index) {
  visitor->visitChild(generator, index);
  for (const KivExtractableList::Node* node = generator->getFilters().getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(generator, node->member);
}

// Takes a reference and returns the same pointer, which lets a constructor count an object inside
// its initializer list. Null passes through uncounted, matching the null checks in the release
// helpers.
template <class Index>
Index* generatorCounted(Index* index) {
  if (index != nullptr) index->incrementReferenceCount();
  return index;
}

// Gives a reference back unless the environment ends or a running destruction holds the object.
void releaseNumeric(KivEnvI* env, KivExtractableI* object) {
  // Int and num indexes are expressions and go back through releaseExpr.
  if (object != nullptr) env->releaseExpr(object);
}
// Symbol and tuple indexes, and tuple set collections, go back through releaseObject instead; a
// new generator kind has to pick the matching helper.
void releaseOther(KivEnvI* env, KivExtractableI* object) {
  if (object != nullptr) env->releaseObject(object);
}

}  // namespace

// ---- generators by value kind --------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntGeneratorI, KivGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntGeneratorI)

KivIntGeneratorI::KivIntGeneratorI(KivEnvI* env, KivIntIndexI* index)
    : KivGeneratorI(env), index_(generatorCounted(index)) {}
// Pairs with generatorCounted in the constructor. The derived destructor runs before the base one,
// so env_ is still usable here.
KivIntGeneratorI::~KivIntGeneratorI() { releaseNumeric(env_, index_); }
void KivIntGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitIndexAndFilters(visitor, this, index_);
}
KivExtractableI* KivIntGeneratorI::getIndex() const { return index_; }
// An index alone gives nothing to walk, so a generator that has data must override this and
// getDiscreteDataCollection; otherwise the call ends in this exception.
KivDataIterator* KivIntGeneratorI::iterator(KivGenAlloc*) {
  throw KivNotSupportedOperation("KivIntGeneratorI::iterator");
}
KivDiscreteDataCollectionI* KivIntGeneratorI::getDiscreteDataCollection() {
  throw KivNotSupportedOperation("KivIntGeneratorI::getDiscreteDataCollection");
}

KIV_RTTI_DEFINE(KivNumGeneratorI, KivGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumGeneratorI)

KivNumGeneratorI::KivNumGeneratorI(KivEnvI* env, KivNumIndexI* index)
    : KivGeneratorI(env), index_(generatorCounted(index)) {}
// A num index is released in the same way as an int index, through releaseExpr.
KivNumGeneratorI::~KivNumGeneratorI() { releaseNumeric(env_, index_); }
void KivNumGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitIndexAndFilters(visitor, this, index_);
}
KivExtractableI* KivNumGeneratorI::getIndex() const { return index_; }
KivDataIterator* KivNumGeneratorI::iterator(KivGenAlloc*) {
  throw KivNotSupportedOperation("KivNumGeneratorI::iterator");
}
KivDiscreteDataCollectionI* KivNumGeneratorI::getDiscreteDataCollection() {
  throw KivNotSupportedOperation("KivNumGeneratorI::getDiscreteDataCollection");
}

KIV_RTTI_DEFINE(KivSymbolGeneratorI, KivGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolGeneratorI)

KivSymbolGeneratorI::KivSymbolGeneratorI(KivEnvI* env, KivSymbolIndexI* index)
    : KivGeneratorI(env), index_(generatorCounted(index)) {}
// Symbol indexes are not numeric expressions, hence releaseOther here and in the tuple generator.
KivSymbolGeneratorI::~KivSymbolGeneratorI() { releaseOther(env_, index_); }
void KivSymbolGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitIndexAndFilters(visitor, this, index_);
}
KivExtractableI* KivSymbolGeneratorI::getIndex() const { return index_; }
KivDataIterator* KivSymbolGeneratorI::iterator(KivGenAlloc*) {
  throw KivNotSupportedOperation("KivSymbolGeneratorI::iterator");
}
KivDiscreteDataCollectionI* KivSymbolGeneratorI::getDiscreteDataCollection() {
  throw KivNotSupportedOperation("KivSymbolGeneratorI::getDiscreteDataCollection");
}

KIV_RTTI_DEFINE(KivTupleGeneratorI, KivGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleGeneratorI)

KivTupleGeneratorI::KivTupleGeneratorI(KivEnvI* env, KivTupleIndexI* index)
    : KivGeneratorI(env), index_(generatorCounted(index)) {}
KivTupleGeneratorI::~KivTupleGeneratorI() { releaseOther(env_, index_); }
void KivTupleGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitIndexAndFilters(visitor, this, index_);
}
KivExtractableI* KivTupleGeneratorI::getIndex() const { return index_; }
KivDataIterator* KivTupleGeneratorI::iterator(KivGenAlloc*) {
  throw KivNotSupportedOperation("KivTupleGeneratorI::iterator");
}
KivDiscreteDataCollectionI* KivTupleGeneratorI::getDiscreteDataCollection() {
  throw KivNotSupportedOperation("KivTupleGeneratorI::getDiscreteDataCollection");
}

KIV_RTTI_DEFINE(KivIntCollectionGeneratorI, KivIntGeneratorI)
KIV_RTTI_DEFINE(KivNumCollectionGeneratorI, KivNumGeneratorI)
KIV_RTTI_DEFINE(KivSymbolCollectionGeneratorI, KivSymbolGeneratorI)
KIV_RTTI_DEFINE(KivTupleSetGeneratorI, KivTupleGeneratorI)

// ---- KivTupleSetExprGeneratorI ------------------------------------------------------------------

KIV_RTTI_DEFINE(KivTupleSetExprGeneratorI, KivTupleGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleSetExprGeneratorI)

KivTupleSetExprGeneratorI::KivTupleSetExprGeneratorI(KivEnvI* env, KivTupleIndexI* index, KivTupleSetExprI* collection)
    : KivTupleGeneratorI(env, index), collection_(generatorCounted(collection)) {}

// The collection is released first; the base destructors then release the index and clear the
// filters, in that order.
KivTupleSetExprGeneratorI::~KivTupleSetExprGeneratorI() { releaseOther(env_, collection_); }

// Both copies are made before the new generator is allocated, so an exception from getCopy leaves
// no half-built generator behind. The casts are unchecked and rely on getCopy returning an object
// of the same kind as its argument.
KivExtractableI* KivTupleSetExprGeneratorI::makeClone(KivEnvI* env) const {
  auto* index = static_cast<KivTupleIndexI*>(env->getCopy(index_));
  auto* collection = static_cast<KivTupleSetExprI*>(env->getCopy(collection_));
  return new (env) KivTupleSetExprGeneratorI(env, index, collection);
}

// Children are reported as collection, index, then filters, inside one begin and end pair. The
// collection is passed on even when null, so the visitor receives it as it is.
void KivTupleSetExprGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, collection_);
  visitIndexAndFilters(visitor, this, index_);
  visitor->endVisit(this);
}

void KivTupleSetExprGeneratorI::display(std::ostream& os) const { displayOver(os, collection_); }

// The values come from a set, which holds a tuple at most once, so no repetition is reported.
KivBool KivTupleSetExprGeneratorI::hasRepeatedValues() const { return 0; }

// Tests the runtime type, not whether the contents could change: a null collection or another
// tuple set expression gives false.
bool KivTupleSetExprGeneratorI::isOverConstantCollection() const {
  return collection_ != nullptr && collection_->isType(KivTupleSetConstI::GetTypeInfo());
}

// The type test guards the static_cast below. A null or non-constant collection therefore ends in
// the exception and is not cast.
KivDiscreteDataCollectionI* KivTupleSetExprGeneratorI::getDiscreteDataCollection() {
  if (!isOverConstantCollection())
    throw KivNotSupportedOperation("KivTupleSetExprGeneratorI::getDiscreteDataCollection");
  return static_cast<KivTupleSetConstI*>(collection_)->getSet();
}

// ---- exceptions ----------------------------------------------------------------------------------

KivGenerator::Exception::~Exception() = default;
KivGenerator::InvalidFilter::~InvalidFilter() = default;
KivGenerator::MultipleDefinition::~MultipleDefinition() = default;
KivGenerator::OutOfScope::~OutOfScope() = default;

// A missing scope drops the whole " in: " part, while a missing filter leaves its place blank.
void KivGenerator::InvalidFilter::print(std::ostream& os) const {
  os << "Unable to interpret filter: ";
  if (filter_ != nullptr) filter_->display(os);
  if (scope_ != nullptr) {
    os << " in: ";
    scope_->display(os);
  }
}

// Unlike InvalidFilter, the connecting words are written even when the index or scope is null;
// just the object's own text is left out.
void KivGenerator::MultipleDefinition::print(std::ostream& os) const {
  os << "\nMultiple definition of index ";
  if (index_ != nullptr) index_->display(os);
  os << " in the scope of ";
  if (scope_ != nullptr) scope_->display(os);
}

void KivGenerator::OutOfScope::print(std::ostream& os) const {
  os << "\nOut of Scope Index ";
  if (index_ != nullptr) index_->display(os);
  os << " out of scope in ";
  if (scope_ != nullptr) scope_->display(os);
}
