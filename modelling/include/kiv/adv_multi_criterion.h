// A lexicographic objective whose criteria are the items of a numeric collected map (an array of
// decision expressions), read from the map on first use.
#pragma once

#include "kiv/objective.h"

class KivNumCollectedMapI;

class KivAdvMultiCriterionExprI : public KivMultiCriterionExprI {
  KIV_RTTI_DECLARE(KivAdvMultiCriterionExprI)
public:
  // No criteria yet: they are read from the map on first use.
  KivAdvMultiCriterionExprI(KivEnvI* env, KivNumCollectedMapI* criteria, std::int32_t kind, const char* name = nullptr);
  // Releases each criterion read and deletes their array.
  ~KivAdvMultiCriterionExprI() override;

  KivNumCollectedMapI* getCriteriaMap() const { return map_; }
  // The criteria, read once from the map under the environment's model evaluator: each item as an
  // integer or float expression (counted); a map of values is refused with KivWrongUsage
  // "multi-criterion cannot use const values". An empty handle when the map has no item.
  KivNumExprArray getExprArray() const override;
  KivArrayI* getCriteriaArray() const override { return read_; }
  // On env, same kind, no name, the same map, over a new array of the same criteria.
  KivMultiCriterionExprI* copy(KivEnvI* env) const override;
  // On env, same kind, no name, env's copy of the map and of each criterion read.
  KivMultiCriterionExprI* makeClone(KivEnvI* env) const override;

private:
  KivNumCollectedMapI* map_;
  mutable KivArrayI* read_ = nullptr;
};
