// Tuple-set expressions built over generators (set comprehension, union, intersection) or written
// by extension, and the membership of a tuple in a tuple set. Tuple-set expressions carry a schema
// and may carry the named property "TupleSetReferences", which their copies take over.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_by_extension.h"
#include "kiv/set_expr_nodes.h"

class KivTupleSchemaI;
class KivTupleSet;

// The property that records the tuple sets a set's reference columns point to.
extern const char* const KivTupleSetReferencesName;

// Passes the "TupleSetReferences" property of the source on to the copy (a copy made with the copy's
// environment allocator) and the source's base schema when one is set.
void KivPassTupleSetExtras(const KivTupleSetExprI* source, KivTupleSetExprI* copy, KivTupleSchemaI* schema);
// Removes the "TupleSetReferences" property when present.
void KivDropTupleSetReferences(KivTupleSetExprI* self);
// One more / one less reference on a schema through the environment's end-collection callback,
// when one is registered (nothing for a null schema).
void KivAddSchemaReference(KivEnvI* env, KivTupleSchemaI* schema);
void KivRemoveSchemaReference(KivEnvI* env, KivTupleSchemaI* schema);

// The tuple-set aggregates; the set comprehension keeps a counted schema, the union takes its body's.
template <class Derived, KivSetAggregateKind Kind>
class KivTupleAggregateBase : public KivSetAggregateBase<Derived, KivTupleSetExprI, Kind> {
  using Base = KivSetAggregateBase<Derived, KivTupleSetExprI, Kind>;

public:
  KivExtractableI* makeClone(KivEnvI* env) const override {
    auto* copy = static_cast<Derived*>(Base::makeClone(env));
    KivPassTupleSetExtras(this, copy, this->getSchema());
    return copy;
  }

protected:
  explicit KivTupleAggregateBase(KivExtendedComprehensionI* comprehension) : Base(comprehension) {}
  ~KivTupleAggregateBase() override { KivDropTupleSetReferences(this); }
};

class KivTupleAggregateSetExprI : public KivTupleAggregateBase<KivTupleAggregateSetExprI, KivSetAggregateKind::Set> {
  KIV_SET_EXPR_DECLARE(KivTupleAggregateSetExprI)
public:
  KivTupleAggregateSetExprI(KivTupleSchemaI* schema, KivExtendedComprehensionI* comprehension);
  // Used by the copies: the schema is the source's.
  explicit KivTupleAggregateSetExprI(KivExtendedComprehensionI* comprehension);
  ~KivTupleAggregateSetExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

class KivTupleAggregateUnionSetExprI
    : public KivTupleAggregateBase<KivTupleAggregateUnionSetExprI, KivSetAggregateKind::Union> {
  KIV_SET_EXPR_DECLARE(KivTupleAggregateUnionSetExprI)
public:
  // The schema of the body (a tuple-set expression), not counted.
  explicit KivTupleAggregateUnionSetExprI(KivExtendedComprehensionI* comprehension);
  ~KivTupleAggregateUnionSetExprI() override;
};

class KivTupleAggregateInterSetExprI
    : public KivTupleAggregateBase<KivTupleAggregateInterSetExprI, KivSetAggregateKind::Inter> {
  KIV_SET_EXPR_DECLARE(KivTupleAggregateInterSetExprI)
public:
  explicit KivTupleAggregateInterSetExprI(KivExtendedComprehensionI* comprehension);
  ~KivTupleAggregateInterSetExprI() override;
};

// A tuple set written out: its own counted schema; the base schema stays null until set.
class KivTupleSetByExtensionExprI : public KivTupleSetExprI {
  KIV_SET_EXPR_DECLARE(KivTupleSetByExtensionExprI)
public:
  KivTupleSetByExtensionExprI(KivEnvI* env, KivTupleSchemaI* schema, const KivQelObjectArray& items);
  ~KivTupleSetByExtensionExprI() override;
  KivTupleSchemaI* getTupleSchema() const { return tupleSchema_; }
  const KivQelObjectArray& getItems() const { return items_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "{ ", the items separated by ", ", " }".
  void display(std::ostream& os) const override;

private:
  KivTupleSchemaI* tupleSchema_;
  KivQelObjectArray items_;
};

// The tuple is an element of the tuple set: `tupleExpr`, then `tupleSetExpr`.
class KivTupleSetExprMemberI
    : public KivBinaryNodeI<KivTupleSetExprMemberI, KivConstraintI, KivTupleExprI, KivTupleSetExprI> {
  KIV_SET_EXPR_DECLARE(KivTupleSetExprMemberI)
public:
  KivTupleSetExprMemberI(KivEnvI* env, KivTupleExprI* tupleExpr, KivTupleSetExprI* tupleSetExpr)
      : KivBinaryNodeI(env, tupleExpr, tupleSetExpr) {}
  ~KivTupleSetExprMemberI() override;
  // Copies of the set, then of the tuple.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "member(" tuple ", " set ")".
  void display(std::ostream& os) const override;
};

// subset and subseteq of two tuple sets.
KIV_SUBSET_CLASS(KivTupleSetExprSubsetI, KivTupleSetExprI)

// Membership of a tuple in a tuple set, built in env: KivWrongUsage "Using empty KivTupleExprArg
// handle.", "Using empty KivTupleSet handle." or "KivMember: mixing env".
KivConstraint KivMember(const KivEnv& env, const KivTupleExprArg& tuple, const KivTupleSet& set);
// Its negation.
KivConstraint KivNotMember(const KivEnv& env, const KivTupleExprArg& tuple, const KivTupleSet& set);
