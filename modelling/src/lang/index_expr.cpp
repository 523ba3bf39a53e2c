/*
 * Defines the int, num, symbol and tuple indexes, the placeholders that generators give values to,
 * and the handles that create them. Indexes are leaves of the expression tree, and int and num
 * indexes get their value from the environment's default evaluator at evaluation time.
 * makeGenerator binds an index to a collection, with the generator allocated in the index's own
 * environment. Handles check that their environment is not empty before allocating an index.
 */
#include "kiv/index_expr.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"

namespace {

// An unnamed index prints as "?X", so two unnamed indexes in the same text can't be told apart.
void displayIndexName(std::ostream& os, const KivExtractableI* index) {
  const char* name = index->getName();
  os << (name != nullptr ? name : "?X");
}

// Indexes have no children, but visitors still get the begin and end pair, so they see the index
// itself.
void visitLeaf(KivExtractableVisitor* visitor, KivExtractableI* object) {
  visitor->beginVisit(object);
  visitor->endVisit(object);
}

// Looks the evaluator up on each call and keeps no pointer to it. Without a default evaluator in
// the environment an index has no value source, and evaluation ends in KivWrongUsage.
KivAdvModelEvaluatorI* evaluatorOf(KivEnvI* env) {
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(env);
  if (evaluator == nullptr) throw KivWrongUsage("can not extract");
  return evaluator;
}

}  // namespace

// ---- KivIntIndexI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntIndexI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntIndexI)

KivIntIndexI::~KivIntIndexI() = default;
// The clone shares the name but is a separate object. Since values are asked for by object and not
// by name, an expression that uses the clone needs a generator bound to that same clone.
KivExtractableI* KivIntIndexI::makeClone(KivEnvI* env) const { return new (env) KivIntIndexI(env, getName()); }
void KivIntIndexI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivIntIndexI::display(std::ostream& os) const { displayIndexName(os, this); }
bool KivIntIndexI::isNonground() const { return true; }
bool KivIntIndexI::isIndex() const { return true; }
bool KivIntIndexI::isGround() { return false; }
// The algorithm argument is ignored. The evaluator is asked for the value of this very object, and
// the integer is widened to KivNum to fit the common numeric interface.
KivNum KivIntIndexI::eval(KivAlgorithmI*) { return static_cast<KivNum>(evaluatorOf(env_)->getIntIndexValue(this)); }

KivIntCollectionExprGeneratorI* KivIntIndexI::makeGenerator(KivIntExprI* collection) {
  return new (env_) KivIntCollectionExprGeneratorI(env_, this, collection);
}

// ---- KivNumIndexI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumIndexI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumIndexI)

KivNumIndexI::~KivNumIndexI() = default;
KivExtractableI* KivNumIndexI::makeClone(KivEnvI* env) const { return new (env) KivNumIndexI(env, getName()); }
void KivNumIndexI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivNumIndexI::display(std::ostream& os) const { displayIndexName(os, this); }
bool KivNumIndexI::isNonground() const { return true; }
bool KivNumIndexI::isIndex() const { return true; }
bool KivNumIndexI::isGround() { return false; }
// Same route as the int index, but the evaluator already delivers a KivNum, so no conversion is
// needed.
KivNum KivNumIndexI::eval(KivAlgorithmI*) { return evaluatorOf(env_)->getNumIndexValue(this); }

KivNumCollectionExprGeneratorI* KivNumIndexI::makeGenerator(KivNumExprI* collection) {
  return new (env_) KivNumCollectionExprGeneratorI(env_, this, collection);
}

// ---- KivSymbolIndexI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSymbolIndexI, KivSymbolExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolIndexI)

KivSymbolIndexI::~KivSymbolIndexI() = default;
// As with the numeric indexes, just the name is carried over, into the environment passed in.
KivExtractableI* KivSymbolIndexI::makeClone(KivEnvI* env) const { return new (env) KivSymbolIndexI(env, getName()); }
void KivSymbolIndexI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }
void KivSymbolIndexI::display(std::ostream& os) const { displayIndexName(os, this); }
bool KivSymbolIndexI::isNonground() const { return true; }
bool KivSymbolIndexI::isIndex() const { return true; }

KivSymbolCollectionExprGeneratorI* KivSymbolIndexI::makeGenerator(KivSymbolCollectionExprI* collection) {
  return new (env_) KivSymbolCollectionExprGeneratorI(env_, this, collection);
}

// ---- KivTupleExprI, KivTupleIndexI --------------------------------------------------------------

KIV_RTTI_DEFINE(KivTupleExprI, KivSchemaExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleExprI)

KivTupleExprI::~KivTupleExprI() = default;
// Defaults for tuple expressions; KivTupleIndexI overrides the first and inherits the second.
bool KivTupleExprI::isTupleIndex() const { return false; }
bool KivTupleExprI::isTuplePattern() const { return false; }

KIV_RTTI_DEFINE(KivTupleIndexI, KivTupleExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleIndexI)

KivTupleIndexI::~KivTupleIndexI() = default;

// A tuple index carries more than a name. The clone is given the same schema pointer, and a
// nonzero key flag becomes 1: a flag of 3, for example, is 1 in the clone. Display and the copy
// test just for nonzero, so both objects print alike.
KivExtractableI* KivTupleIndexI::makeClone(KivEnvI* env) const {
  auto* copy = new (env) KivTupleIndexI(env, getName());
  copy->setSchema(schema_);
  if (key_ != 0) copy->setKey(1);
  return copy;
}

void KivTupleIndexI::visitSubExtractables(KivExtractableVisitor* visitor) { visitLeaf(visitor, this); }

// The prefix shows a key index, so one named t prints as "key:t".
void KivTupleIndexI::display(std::ostream& os) const {
  if (key_ != 0) os << "key:";
  displayIndexName(os, this);
}

bool KivTupleIndexI::isNonground() const { return true; }
bool KivTupleIndexI::isIndex() const { return true; }
bool KivTupleIndexI::isTupleIndex() const { return true; }
// Accepts whatever schema it is given; an index imposes no layout of its own here.
void KivTupleIndexI::checkSchema(KivTupleSchemaI*) {}
void KivTupleIndexI::setKey(KivInt flag) { key_ = flag; }

// The generator's constructor takes its own references to this index and to the collection.
KivTupleSetExprGeneratorI* KivTupleIndexI::makeGenerator(KivTupleSetExprI* collection) {
  return new (env_) KivTupleSetExprGeneratorI(env_, this, collection);
}

// ---- KivIndex::NotSubstituted -------------------------------------------------------------------

KivIndex::NotSubstituted::NotSubstituted(KivExtractableI* index)
    : KivComposedMessageException("Access value of a non substituted index"), index_(index) {}
KivIndex::NotSubstituted::~NotSubstituted() = default;

// The text is put together when printed, so index_ must still be alive then; a null index is
// skipped.
void KivIndex::NotSubstituted::print(std::ostream& os) const {
  os << "Index ";
  if (index_ != nullptr) index_->display(os);
  os << " is not substituted; cannot access its value";
}

// ---- handles ------------------------------------------------------------------------------------

namespace {

// Used as the placement argument of new, so an empty handle throws before memory is allocated or
// getImpl is used for the index constructor.
KivEnvI* envOf(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return env.getImpl();
}

// Counts the object while it is being passed to the base handle, so the symbol and tuple handles
// hold a reference from the start. Null stays null and gives an empty handle.
template <class T>
T* referenced(T* impl) {
  if (impl != nullptr) impl->incrementReferenceCount();
  return impl;
}

}  // namespace

// Goes through KivIntExprArg with no explicit count here, unlike the symbol and tuple handles.
KivIntIndex::KivIntIndex(const KivEnv& env, const char* name)
    : KivIntExpr(KivIntExprArg(new (envOf(env)) KivIntIndexI(env.getImpl(), name))) {}

KivNumIndex::KivNumIndex(const KivEnv& env, const char* name)
    : KivNumExpr(KivNumExprArg(new (envOf(env)) KivNumIndexI(env.getImpl(), name))) {}

// Wraps an existing index and adds a reference, leaving those held by others untouched.
KivSymbolIndex::KivSymbolIndex(KivSymbolIndexI* impl) : KivExtractable(referenced(impl)) {}

KivSymbolIndex::KivSymbolIndex(const KivEnv& env, const char* name)
    : KivExtractable(referenced(new (envOf(env)) KivSymbolIndexI(env.getImpl(), name))) {}

KivTupleIndex::KivTupleIndex(KivTupleIndexI* impl) : KivTupleExprArg(referenced(impl)) {}

KivTupleIndex::KivTupleIndex(const KivEnv& env, const char* name)
    : KivTupleExprArg(referenced(new (envOf(env)) KivTupleIndexI(env.getImpl(), name))) {}
