// Sets built over the combinations of a comprehension's generators: the set of the body's values,
// and the union and the intersection of the body's sets, for integer, float and symbol elements
// (the tuple-set twins are with the tuple-set expressions). An aggregate takes its environment from
// its comprehension and holds one use of it.
#pragma once

#include <iosfwd>

#include "kiv/collection_expr.h"
#include "kiv/set_comprehension.h"

enum class KivSetAggregateKind { Set, Union, Inter };

// "{ " body " | " comprehension " }", "union (" comprehension ") " body or "inter (" comprehension
// ") " body.
void KivDisplaySetAggregate(std::ostream& os, KivSetAggregateKind kind, const KivExtendedComprehensionI* comprehension);

template <class Derived, class Root, KivSetAggregateKind Kind>
class KivSetAggregateBase : public Root {
public:
  KivExtendedComprehensionI* getComprehension() const { return comprehension_; }
  KivExtractableI* getBody() const { return comprehension_->getBody(); }
  // A new aggregate of the same class on the copy of the comprehension, in the copy's environment.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    return new (env) Derived(KivCopyOperand(env, comprehension_.get()));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {comprehension_});
  }
  void display(std::ostream& os) const override { KivDisplaySetAggregate(os, Kind, comprehension_); }

protected:
  explicit KivSetAggregateBase(KivExtendedComprehensionI* comprehension)
      : Root(comprehension->getEnv()), comprehension_(comprehension) {}

  KivOperandRef<KivExtendedComprehensionI> comprehension_;
};

// One aggregate class: its run-time type, its constructor and, for numeric roots, the refusal of eval.
#define KIV_SET_AGGREGATE_CLASS(Class, Root, Kind, ...)                                              \
  class Class : public KivSetAggregateBase<Class, Root, KivSetAggregateKind::Kind> {                 \
    KIV_SET_EXPR_DECLARE(Class)                                                                      \
  public:                                                                                            \
    explicit Class(KivExtendedComprehensionI* comprehension) : KivSetAggregateBase(comprehension) {} \
    ~Class() override;                                                                               \
    __VA_ARGS__                                                                                      \
  };

#define KIV_SET_AGGREGATE_EVAL KivNum eval(KivAlgorithmI* algorithm) override;

KIV_SET_AGGREGATE_CLASS(KivIntAggregateSetExprI, KivIntExprI, Set, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivIntAggregateUnionSetExprI, KivIntExprI, Union, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivIntAggregateInterSetExprI, KivIntExprI, Inter, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivNumAggregateSetExprI, KivNumExprI, Set, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivNumAggregateUnionSetExprI, KivNumExprI, Union, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivNumAggregateInterSetExprI, KivNumExprI, Inter, KIV_SET_AGGREGATE_EVAL)
KIV_SET_AGGREGATE_CLASS(KivSymbolAggregateSetExprI, KivSymbolCollectionExprI, Set)
KIV_SET_AGGREGATE_CLASS(KivSymbolAggregateUnionSetExprI, KivSymbolCollectionExprI, Union)
KIV_SET_AGGREGATE_CLASS(KivSymbolAggregateInterSetExprI, KivSymbolCollectionExprI, Inter)
