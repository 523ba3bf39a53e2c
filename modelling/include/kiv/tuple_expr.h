// Tuple-valued expressions beside the tuple indexes: the constant tuple, the conditional tuple
// expression, and the equality and inequality constraints between two tuple expressions.
#pragma once

#include <iosfwd>

#include "kiv/conditional_expr.h"
#include "kiv/index_expr.h"

class KivConstraint;
class KivEvalTupleI;

// A tuple expression that always stands for one tuple (its own copy of the tuple's collection and
// index, not registered with the collection, which must outlive the constant). Its schema is the
// collection's.
class KivTupleConstI : public KivTupleExprI {
  KIV_RTTI_DECLARE(KivTupleConstI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A null tuple is refused with KivWrongUsage "KivTupleConstI::KivTupleConstI".
  KivTupleConstI(KivEnvI* env, const KivEvalTupleI* tuple);
  ~KivTupleConstI() override;
  KivTupleConstI(const KivTupleConstI&) = delete;
  KivTupleConstI& operator=(const KivTupleConstI&) = delete;

  KivEvalTupleI* getTuple() const { return tuple_; }
  // A new constant in env over the same collection and index, with this constant's schema.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // No child.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The tuple's display.
  void display(std::ostream& os) const override;

private:
  KivEvalTupleI* tuple_;
};

KIV_CONDITIONAL_CLASS(KivConditionalTupleExprI, KivTupleExprI)

// New KivAnyEqI / KivAnyNeqI constraints over two tuple expressions, in the first one's
// environment; an empty handle is refused with KivWrongUsage "Using empty handle".
KivConstraint operator==(const KivTupleExprArg& a, const KivTupleExprArg& b);
KivConstraint operator!=(const KivTupleExprArg& a, const KivTupleExprArg& b);
