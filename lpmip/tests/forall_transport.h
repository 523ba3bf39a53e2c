// The transportation model (P plants x M markets) stated with foralls over generators, as the
// language runtime states it: forall(p in P) sum(m in M) x[p*M+m] <= supply[p] and
// forall(m in M) sum(p in P) x[p*M+m] >= demand[m], with the objective written out. The language
// runtime's model evaluator iterates the generators and evaluates the positions.
#pragma once

#include "kiv/adv_model_evaluator.h"
#include "kiv/expander.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kivqel/eval/model_evaluator.h"

namespace lpmip_test {

class ForallTransport {
public:
  ForallTransport(const KivEnv& env, KivInt plants, KivInt markets)
      : env_(env), plants_(plants), markets_(markets), vars_(env, 0), p_(env, "p"), m_(env, "m") {
    for (KivInt k = 0; k < plants * markets; ++k) vars_.add(KivNumVar(env, 0.0, KivInfinity));
    model = KivModel(env, "transport");
    supply = makeForall(p_, m_, plants, markets, true);
    demand = makeForall(m_, p_, markets, plants, false);
    KivNumExprArg cost = KivNumExpr(env, 0.0);
    for (KivInt p = 0; p < plants; ++p)
      for (KivInt m = 0; m < markets; ++m) cost = cost + unitCost(p, m) * var(p, m);
    model.add(KivConstraint(supply));
    model.add(KivConstraint(demand));
    model.add(KivMinimize(env, cost));
  }

  static KivNum unitCost(KivInt p, KivInt m) { return static_cast<KivNum>(1 + (p * 7 + m * 13) % 17); }
  static KivNum supplyOf(KivInt, KivInt markets) { return static_cast<KivNum>(markets * 10); }
  static KivNum demandOf(KivInt plants, KivInt) { return static_cast<KivNum>(plants * 5); }
  KivNumVar var(KivInt p, KivInt m) const {
    return KivNumVar(static_cast<KivNumVarI*>(vars_[p * markets_ + m].getImpl()));
  }

  // Makes the solver object's evaluator the language runtime's and installs the extensions.
  static KivAdvModelEvaluatorI* prepare(KivSorvoI* solver) {
    solver->getEnv()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(solver->getEnv());
    KivSorvoInstallLanguageExtractors(solver);
    return dynamic_cast<KivAdvModelEvaluatorI*>(solver->getModelEvaluator());
  }

  KivModel model;
  KivForAllI* supply = nullptr;
  KivForAllI* demand = nullptr;

private:
  KivComprehensionI* over(const KivIntIndex& index, KivInt n) {
    KivEnvI* env = env_.getImpl();
    auto* set = new (env) KivIntSetI(env, false);
    for (KivInt v = 0; v < n; ++v) set->add(v);
    auto* generator = index.getImpl()->makeGenerator(new (env) KivIntCollectionConstI(env, set, 1));
    KivExtractableArray generators(env_, 1);
    generators[0] = KivExtractable(generator);
    return new (env) KivComprehensionI(env, generators);
  }

  // forall(outer) sum(inner) x[p*M+m] (<= supply | >= demand)[outer].
  KivForAllI* makeForall(const KivIntIndex& outer, const KivIntIndex& inner, KivInt outerCount, KivInt innerCount,
                         bool isSupply) {
    KivEnvI* env = env_.getImpl();
    KivIntExprArg position = KivIntExprArg(p_) * markets_ + KivIntExprArg(m_);
    KivNumExprArray copy(env_, 0);
    for (KivInt k = 0; k < vars_.getSize(); ++k) copy.add(KivNumExprArg(static_cast<KivNumExprI*>(vars_[k].getImpl())));
    auto* element =
        new (env) KivNumExprArrayElementI(env, static_cast<KivIntExprI*>(position.getImpl()), copy.getImpl());
    auto* sum = new (env) KivNumAggregateExprI(env, over(inner, innerCount), KivAggregateSum, element);
    KivNumExprArray bounds(env_, 0);
    for (KivInt k = 0; k < outerCount; ++k)
      bounds.add(KivNumExprArg(env_, isSupply ? supplyOf(plants_, markets_) : demandOf(plants_, markets_)));
    auto* bound = new (env) KivNumExprArrayElementI(env, outer.getImpl(), bounds.getImpl());
    KivConstraint body =
        isSupply ? KivNumExprArg(sum) <= KivNumExprArg(bound) : KivNumExprArg(sum) >= KivNumExprArg(bound);
    return new (env) KivForAllI(env, over(outer, outerCount), body.getImpl(), isSupply ? "supply" : "demand");
  }

  KivEnv env_;
  KivInt plants_;
  KivInt markets_;
  KivNumVarArray vars_;
  KivIntIndex p_;
  KivIntIndex m_;
};

}  // namespace lpmip_test
