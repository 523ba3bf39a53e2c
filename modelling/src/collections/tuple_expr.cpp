/*
 * Wraps one tuple of a collection as an expression node that owns its copy of the tuple, and turns
 * == and != on tuple expressions into constraint nodes. The copy lives as long as the node, and
 * cloning copies it again, so node and clone never share a tuple. Comparing decides nothing here:
 * it only allocates a node over both operands.
 */
#include "kiv/tuple_expr.h"

#include <ostream>

#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivTupleConstI, KivTupleExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivTupleConstI)
KIV_SET_EXPR_DEFINE(KivConditionalTupleExprI, KivTupleExprI)

KivConditionalTupleExprI::~KivConditionalTupleExprI() = default;

namespace {
const KivEvalTupleI* checkedTuple(const KivEvalTupleI* tuple) {
  if (!tuple) throw KivWrongUsage("KivTupleConstI::KivTupleConstI");
  return tuple;
}
}  // namespace

// The comma expression runs the null check before the base class is built, so the body can read
// the tuple without a test.
KivTupleConstI::KivTupleConstI(KivEnvI* env, const KivEvalTupleI* tuple)
    : KivTupleExprI((checkedTuple(tuple), env)), tuple_(nullptr) {
  tuple_ = new (env) KivEvalTupleI(env, tuple->getCollection(), tuple->getIndex());
  setSchema(tuple->getSchema());
}

KivTupleConstI::~KivTupleConstI() { delete tuple_; }

KivExtractableI* KivTupleConstI::makeClone(KivEnvI* env) const {
  KivOwned<KivTupleConstI> copy(new (env) KivTupleConstI(env, tuple_));
  // The constructor took the schema from the tuple; one set on this node since then replaces it,
  // and a null one leaves it.
  if (getSchema()) copy->setSchema(getSchema());
  return copy.release();
}

void KivTupleConstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

void KivTupleConstI::display(std::ostream& os) const { KivDisplayTuple(os, tuple_); }

namespace {
template <class Node>
KivConstraint compareTuples(const KivTupleExprArg& a, const KivTupleExprArg& b) {
  if (a.isEmpty() || b.isEmpty()) throw KivWrongUsage("Using empty handle");
  KivEnvI* env = a.getImpl()->getEnv();
  return new (env) Node(env, a.getImpl(), b.getImpl());
}
}  // namespace

KivConstraint operator==(const KivTupleExprArg& a, const KivTupleExprArg& b) { return compareTuples<KivAnyEqI>(a, b); }
KivConstraint operator!=(const KivTupleExprArg& a, const KivTupleExprArg& b) { return compareTuples<KivAnyNeqI>(a, b); }
