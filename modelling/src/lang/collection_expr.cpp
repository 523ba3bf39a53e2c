/*
 * Wraps integer, numeric and symbol collections as expressions and provides the generators that
 * run an index over such an expression. A constant holds a plain collection and a flag that says
 * whether it has to delete it. A generator holds a counted reference to a collection expression
 * and can hand out the collection itself only when that expression is a constant. The three
 * families follow one pattern, so a change to one usually belongs in the others too; what does not
 * depend on the element type sits in the helpers at the top.
 */
#include "kiv/collection_expr.h"

#include <ostream>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/index_expr.h"

namespace {

// A constant has no children to report, so its visit opens and closes with nothing in between.
void visitLeaf(KivExtractableVisitor* visitor, KivExtractableI* object) {
  visitor->beginVisit(object);
  visitor->endVisit(object);
}

// A constant without a collection prints as nothing.
void displayCollection(std::ostream& os, const KivDataCollectionI* collection) {
  if (collection != nullptr) collection->display(os);
}

// Lets a generator take its reference in the initializer list. Null is passed through here and
// skipped again in the destructor.
template <class T>
T* counted(T* object) {
  if (object != nullptr) object->incrementReferenceCount();
  return object;
}

// Visit shared by the three generators: the collection first, then the index, then the filters in
// list order. A filter is thus reported after the index it may refer to.
void visitOver(KivExtractableVisitor* visitor, KivGeneratorI* generator, KivExtractableI* collection) {
  visitor->beginVisit(generator);
  visitor->visitChild(generator, collection);
  visitor->visitChild(generator, generator->getIndex());
  for (const KivExtractableList::Node* node = generator->getFilters().getFirst(); node != nullptr; node = node->next)
    visitor->visitChild(generator, node->member);
  visitor->endVisit(generator);
}

}  // namespace

// ---- constants ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntCollectionConstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntCollectionConstI)

KivIntCollectionConstI::KivIntCollectionConstI(KivEnvI* env, KivIntCollectionI* collection, KivBool owned)
    : KivIntExprI(env), collection_(collection), owned_(owned) {}
// Deletes the collection only as its owner, and not while the environment is ending; in that phase
// the collection is left alone.
KivIntCollectionConstI::~KivIntCollectionConstI() {
  if (owned_ != 0 && collection_ != nullptr && !env_->isEnding()) delete collection_;
}
// The clone points at the same collection with the owned flag at 0, so that the owner's deletion
// is not followed by a second one. It follows that the collection has to outlive the clone.
KivExtractableI* KivIntCollectionConstI::makeClone(KivEnvI* env) const {
  return new (env) KivIntCollectionConstI(env, collection_, 0);
}
void KivIntCollectionConstI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivIntCollectionConstI::display(std::ostream& os) const { displayCollection(os, collection_); }
// A whole collection has no single number to return.
KivNum KivIntCollectionConstI::eval(KivAlgorithmI*) { throw KivWrongUsage("can not evaluate"); }

KIV_RTTI_DEFINE(KivNumCollectionConstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumCollectionConstI)

KivNumCollectionConstI::KivNumCollectionConstI(KivEnvI* env, KivNumCollectionI* collection, KivBool owned)
    : KivNumExprI(env), collection_(collection), owned_(owned) {}
// Same ownership test as for the integer constant: a clone carries 0 and deletes nothing.
KivNumCollectionConstI::~KivNumCollectionConstI() {
  if (owned_ != 0 && collection_ != nullptr && !env_->isEnding()) delete collection_;
}
// Borrows the collection instead of copying it, so the cost of a clone does not grow with the
// number of values.
KivExtractableI* KivNumCollectionConstI::makeClone(KivEnvI* env) const {
  return new (env) KivNumCollectionConstI(env, collection_, 0);
}
void KivNumCollectionConstI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivNumCollectionConstI::display(std::ostream& os) const { displayCollection(os, collection_); }
KivNum KivNumCollectionConstI::eval(KivAlgorithmI*) { throw KivWrongUsage("can not evaluate"); }

KIV_RTTI_DEFINE(KivSymbolCollectionExprI, KivAnyExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolCollectionExprI)
KivSymbolCollectionExprI::~KivSymbolCollectionExprI() = default;

KIV_RTTI_DEFINE(KivSymbolCollectionConstI, KivSymbolCollectionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolCollectionConstI)

KivSymbolCollectionConstI::KivSymbolCollectionConstI(KivEnvI* env, KivAnyCollectionI* collection, KivBool owned)
    : KivSymbolCollectionExprI(env), collection_(collection), owned_(owned) {}
KivSymbolCollectionConstI::~KivSymbolCollectionConstI() {
  if (owned_ != 0 && collection_ != nullptr && !env_->isEnding()) delete collection_;
}
// A clone of a clone borrows as well, since 0 is passed whatever owned_ holds here.
KivExtractableI* KivSymbolCollectionConstI::makeClone(KivEnvI* env) const {
  return new (env) KivSymbolCollectionConstI(env, collection_, 0);
}
void KivSymbolCollectionConstI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivSymbolCollectionConstI::display(std::ostream& os) const { displayCollection(os, collection_); }

// ---- generators over collection expressions ------------------------------------------------------

KIV_RTTI_DEFINE(KivIntCollectionExprGeneratorI, KivIntGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntCollectionExprGeneratorI)

KivIntCollectionExprGeneratorI::KivIntCollectionExprGeneratorI(KivEnvI* env, KivIntIndexI* index,
                                                               KivIntExprI* collection)
    : KivIntGeneratorI(env, index), collection_(counted(collection)) {}
// Gives back the reference taken by counted(). Integer and numeric collection expressions go
// through releaseExpr(), the symbol ones further down through releaseObject().
KivIntCollectionExprGeneratorI::~KivIntCollectionExprGeneratorI() {
  if (collection_ != nullptr) env_->releaseExpr(collection_);
}
// Copies the collection expression and the index but not the filters;
// KivComprehensionI::cloneGenerators() adds those to the copy afterwards. Code that clones a
// generator by itself has to do the same.
KivExtractableI* KivIntCollectionExprGeneratorI::makeClone(KivEnvI* env) const {
  auto* collection = static_cast<KivIntExprI*>(env->getCopy(collection_));
  auto* index = static_cast<KivIntIndexI*>(env->getCopy(index_));
  return new (env) KivIntCollectionExprGeneratorI(env, index, collection);
}
void KivIntCollectionExprGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOver(visitor, this, collection_);
}
void KivIntCollectionExprGeneratorI::display(std::ostream& os) const { displayOver(os, collection_); }
// A collection is taken to hold a value once. KivEvalExprI::checkGeneratorDependency() can pass
// this 0 on when the generator is the only real one of its comprehension.
KivBool KivIntCollectionExprGeneratorI::hasRepeatedValues() const { return 0; }
// True when the values are at hand without evaluation, that is when the expression is a
// KivIntCollectionConstI. It is the precondition of getDiscreteDataCollection().
bool KivIntCollectionExprGeneratorI::isOverConstantCollection() const {
  return collection_ != nullptr && collection_->isType(KivIntCollectionConstI::GetTypeInfo());
}
// Reads the collection straight out of the constant. A collection expression that has yet to be
// evaluated has none to hand out, so the call is refused. The test also excludes a null
// collection_ and makes the cast valid.
KivDiscreteDataCollectionI* KivIntCollectionExprGeneratorI::getDiscreteDataCollection() {
  if (!isOverConstantCollection())
    throw KivNotSupportedOperation("KivIntCollectionExprGeneratorI::getDiscreteDataCollection");
  return static_cast<KivIntCollectionConstI*>(collection_)->getCollection();
}

KIV_RTTI_DEFINE(KivNumCollectionExprGeneratorI, KivNumGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumCollectionExprGeneratorI)

KivNumCollectionExprGeneratorI::KivNumCollectionExprGeneratorI(KivEnvI* env, KivNumIndexI* index,
                                                               KivNumExprI* collection)
    : KivNumGeneratorI(env, index), collection_(counted(collection)) {}
KivNumCollectionExprGeneratorI::~KivNumCollectionExprGeneratorI() {
  if (collection_ != nullptr) env_->releaseExpr(collection_);
}
// The index is copied through the environment too, so that expressions copied in the same
// operation can refer to the index of the clone.
KivExtractableI* KivNumCollectionExprGeneratorI::makeClone(KivEnvI* env) const {
  auto* collection = static_cast<KivNumExprI*>(env->getCopy(collection_));
  auto* index = static_cast<KivNumIndexI*>(env->getCopy(index_));
  return new (env) KivNumCollectionExprGeneratorI(env, index, collection);
}
void KivNumCollectionExprGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOver(visitor, this, collection_);
}
void KivNumCollectionExprGeneratorI::display(std::ostream& os) const { displayOver(os, collection_); }
KivBool KivNumCollectionExprGeneratorI::hasRepeatedValues() const { return 0; }
// Tests for the numeric constant, the class getDiscreteDataCollection() casts to; the two have to
// name the same type.
bool KivNumCollectionExprGeneratorI::isOverConstantCollection() const {
  return collection_ != nullptr && collection_->isType(KivNumCollectionConstI::GetTypeInfo());
}
// A collection expression that is not constant ends in KivNotSupportedOperation, not in a null
// result, so callers ask isOverConstantCollection() first.
KivDiscreteDataCollectionI* KivNumCollectionExprGeneratorI::getDiscreteDataCollection() {
  if (!isOverConstantCollection())
    throw KivNotSupportedOperation("KivNumCollectionExprGeneratorI::getDiscreteDataCollection");
  return static_cast<KivNumCollectionConstI*>(collection_)->getCollection();
}

KIV_RTTI_DEFINE(KivSymbolCollectionExprGeneratorI, KivSymbolGeneratorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolCollectionExprGeneratorI)

KivSymbolCollectionExprGeneratorI::KivSymbolCollectionExprGeneratorI(KivEnvI* env, KivSymbolIndexI* index,
                                                                     KivSymbolCollectionExprI* collection)
    : KivSymbolGeneratorI(env, index), collection_(counted(collection)) {}
// A symbol collection expression derives from KivAnyExprI and is not a numeric expression, hence
// releaseObject().
KivSymbolCollectionExprGeneratorI::~KivSymbolCollectionExprGeneratorI() {
  if (collection_ != nullptr) env_->releaseObject(collection_);
}
// The casts hold as long as a symbol collection expression is copied to another one, as
// KivSymbolCollectionConstI::makeClone() does.
KivExtractableI* KivSymbolCollectionExprGeneratorI::makeClone(KivEnvI* env) const {
  auto* collection = static_cast<KivSymbolCollectionExprI*>(env->getCopy(collection_));
  auto* index = static_cast<KivSymbolIndexI*>(env->getCopy(index_));
  return new (env) KivSymbolCollectionExprGeneratorI(env, index, collection);
}
void KivSymbolCollectionExprGeneratorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOver(visitor, this, collection_);
}
void KivSymbolCollectionExprGeneratorI::display(std::ostream& os) const { displayOver(os, collection_); }
KivBool KivSymbolCollectionExprGeneratorI::hasRepeatedValues() const { return 0; }
bool KivSymbolCollectionExprGeneratorI::isOverConstantCollection() const {
  return collection_ != nullptr && collection_->isType(KivSymbolCollectionConstI::GetTypeInfo());
}
// The cast is reached only after the type test, which rules out null and other kinds of symbol
// collection expression.
KivDiscreteDataCollectionI* KivSymbolCollectionExprGeneratorI::getDiscreteDataCollection() {
  if (!isOverConstantCollection())
    throw KivNotSupportedOperation("KivSymbolCollectionExprGeneratorI::getDiscreteDataCollection");
  return static_cast<KivSymbolCollectionConstI*>(collection_)->getCollection();
}
