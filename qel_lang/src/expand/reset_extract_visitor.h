// Makes a model evaluator forget what it computed for an object and everything below it: each
// sub-object that has a node there gets its node touched (stamp cleared, dependents invalidated),
// so that the next evaluation recomputes it under the current substitutions.
#pragma once

#include <unordered_set>

#include "kiv/extractable_visitor.h"

class KivAdvModelEvaluatorI;

class KivResetExtractVisitor : public KivExtractableVisitor {
public:
  explicit KivResetExtractVisitor(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator) {}

  // Touches the object's node, then those of its sub-objects, each object once.
  void reset(KivExtractableI* object);
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;

private:
  KivAdvModelEvaluatorI* evaluator_;
  std::unordered_set<KivExtractableI*> seen_;
};
