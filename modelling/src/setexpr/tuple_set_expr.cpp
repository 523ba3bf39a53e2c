/*
 * Implements tuple-set expressions built by aggregation or from a list of items, and the
 * membership and subset constraints over them. A set carries a schema and, optionally, a property
 * with references; cloning has to bring both along. Where a node registers its schema with the
 * environment's end-collection callback, its constructor adds the reference and its destructor
 * removes it, so the two calls must stay paired.
 */
#include "kiv/tuple_set_expr.h"

#include <ostream>

#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/logical_constraints.h"
#include "kiv/properties.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"

const char* const KivTupleSetReferencesName = "TupleSetReferences";

// The references property is cloned into the copy's own allocator, so source and copy do not share
// it. The schema is set only when the source has one, and the caller chooses which schema the copy
// receives.
void KivPassTupleSetExtras(const KivTupleSetExprI* source, KivTupleSetExprI* copy, KivTupleSchemaI* schema) {
  if (source->hasProperty(KivTupleSetReferencesName))
    copy->setProperty(source->getProperty(KivTupleSetReferencesName)->makeClone(copy->getEnv()->getAllocator()));
  if (source->getSchema() != nullptr) copy->setSchema(schema);
}

void KivDropTupleSetReferences(KivTupleSetExprI* self) {
  // Tests for the property first, so the call is harmless on a set that never had references.
  if (self->hasProperty(KivTupleSetReferencesName)) self->removeProperty(KivTupleSetReferencesName);
}

void KivAddSchemaReference(KivEnvI* env, KivTupleSchemaI* schema) {
  // A set without a schema, or an environment without the callback, makes this a no-op; the
  // removal below tolerates the same cases.
  if (schema != nullptr && env->hasEndCollectionCallback()) env->getEndCollectionCallback()->addReference(schema);
}

void KivRemoveSchemaReference(KivEnvI* env, KivTupleSchemaI* schema) {
  // Nothing is released while the environment is ending; the schema and callback are then left
  // untouched.
  if (schema != nullptr && !env->isEnding() && env->hasEndCollectionCallback())
    env->getEndCollectionCallback()->removeReference(schema);
}

// ---- aggregates ------------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivTupleAggregateSetExprI, KivTupleSetExprI)

KivTupleAggregateSetExprI::KivTupleAggregateSetExprI(KivTupleSchemaI* schema, KivExtendedComprehensionI* comprehension)
    : KivTupleAggregateBase(comprehension) {
  // The schema is stored before it is registered, and the destructor removes the reference through
  // the same field.
  schema_ = schema;
  KivAddSchemaReference(env_, schema_);
}

KivTupleAggregateSetExprI::KivTupleAggregateSetExprI(KivExtendedComprehensionI* comprehension)
    : KivTupleAggregateSetExprI(nullptr, comprehension) {}

KivTupleAggregateSetExprI::~KivTupleAggregateSetExprI() { KivRemoveSchemaReference(env_, schema_); }

KivExtractableI* KivTupleAggregateSetExprI::makeClone(KivEnvI* env) const {
  // The constructor registers the schema for the copy, so only the references property remains to
  // be passed on.
  auto* copy = new (env) KivTupleAggregateSetExprI(schema_, KivCopyOperand(env, comprehension_.get()));
  if (hasProperty(KivTupleSetReferencesName))
    copy->setProperty(getProperty(KivTupleSetReferencesName)->makeClone(env->getAllocator()));
  return copy;
}

KIV_SET_EXPR_DEFINE(KivTupleAggregateUnionSetExprI, KivTupleSetExprI)

KivTupleAggregateUnionSetExprI::KivTupleAggregateUnionSetExprI(KivExtendedComprehensionI* comprehension)
    : KivTupleAggregateBase(comprehension) {
  // A union's elements come from the sets its body produces, so the body's schema becomes its own.
  // The type test guards the downcast; with a null body or one of another type, the schema is not
  // set here. No schema reference is added, and the destructor accordingly removes none.
  KivExtractableI* body = comprehension->getBody();
  if (body != nullptr && body->isType(KivTupleSetExprI::GetTypeInfo()))
    schema_ = static_cast<KivTupleSetExprI*>(body)->getSchema();
}
KivTupleAggregateUnionSetExprI::~KivTupleAggregateUnionSetExprI() = default;

KIV_SET_EXPR_DEFINE(KivTupleAggregateInterSetExprI, KivTupleSetExprI)
KivTupleAggregateInterSetExprI::KivTupleAggregateInterSetExprI(KivExtendedComprehensionI* comprehension)
    : KivTupleAggregateBase(comprehension) {}
KivTupleAggregateInterSetExprI::~KivTupleAggregateInterSetExprI() = default;

// ---- by extension ---------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivTupleSetByExtensionExprI, KivTupleSetExprI)

KivTupleSetByExtensionExprI::KivTupleSetByExtensionExprI(KivEnvI* env, KivTupleSchemaI* schema,
                                                         const KivQelObjectArray& items)
    : KivTupleSetExprI(env), tupleSchema_(schema), items_(items) {
  // References are taken on the items held by this node; KivEndItems in the destructor is the
  // matching step.
  if (!items_.isEmpty()) items_.addReferences();
  KivAddSchemaReference(env_, tupleSchema_);
}

KivTupleSetByExtensionExprI::~KivTupleSetByExtensionExprI() {
  // Items go first, then the references property, and last the schema's registration.
  KivEndItems(env_, items_);
  KivDropTupleSetReferences(this);
  KivRemoveSchemaReference(env_, tupleSchema_);
}

KivExtractableI* KivTupleSetByExtensionExprI::makeClone(KivEnvI* env) const {
  // The items are cloned into the target environment, while the schema pointer is shared between
  // original and copy.
  auto* copy = new (env) KivTupleSetByExtensionExprI(env, tupleSchema_, KivCloneValueArray(env, items_));
  KivPassTupleSetExtras(this, copy, tupleSchema_);
  return copy;
}

void KivTupleSetByExtensionExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The tuples are values held in an array rather than operand nodes, so the visit goes through
  // the items to reach the expressions among them.
  KivVisitExpressionItems(visitor, this, items_);
}

void KivTupleSetByExtensionExprI::display(std::ostream& os) const { KivDisplayItems(os, items_); }

// ---- membership ------------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivTupleSetExprMemberI, KivConstraintI)
KivTupleSetExprMemberI::~KivTupleSetExprMemberI() = default;

KivExtractableI* KivTupleSetExprMemberI::makeClone(KivEnvI* env) const {
  // The set is copied before the tuple, yet cloneOver() takes them as tuple, set, matching the
  // left and right operands.
  KivOperandRef<KivTupleSetExprI> set(copyRight(env));
  KivOperandRef<KivTupleExprI> tuple(copyLeft(env));
  return cloneOver(env, tuple, set);
}

void KivTupleSetExprMemberI::display(std::ostream& os) const {
  KivSetDisplay(os) << "member(" << left_ << ", " << right_ << ")";
}

KIV_SET_EXPR_DEFINE(KivTupleSetExprSubsetI, KivConstraintI)
KivTupleSetExprSubsetI::~KivTupleSetExprSubsetI() = default;

// States membership in a set given by value. Both handles are checked before their environments
// are compared, because that comparison dereferences them.
KivConstraint KivMember(const KivEnv& env, const KivTupleExprArg& tuple, const KivTupleSet& set) {
  if (tuple.isEmpty()) throw KivWrongUsage("Using empty KivTupleExprArg handle.");
  if (set.getImpl() == nullptr) throw KivWrongUsage("Using empty KivTupleSet handle.");
  if (tuple.getImpl()->getEnv() != set.getImpl()->getEnv()) throw KivWrongUsage("KivMember: mixing env");
  KivEnvI* target = env.getImpl();
  // The constraint works on expressions, so the plain set is first wrapped in a constant
  // expression node.
  auto* constant = new (target) KivTupleSetConstI(target, set.getImpl());
  return new (target) KivTupleSetExprMemberI(target, tuple.getImpl(), constant);
}

KivConstraint KivNotMember(const KivEnv& env, const KivTupleExprArg& tuple, const KivTupleSet& set) {
  // Negates the membership constraint, so the handle and environment checks of KivMember() apply
  // here too.
  return !KivMember(env, tuple, set);
}
