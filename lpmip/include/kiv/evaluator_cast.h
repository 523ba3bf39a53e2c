// The cast of a model evaluator to one of its interfaces, looked up once per class met in a row:
// what the dynamic cast finds depends on the evaluator's class alone (the interfaces lie on one line
// of single inheritance from the algorithm), so the readers that cast at every term do not pay for
// a dynamic cast each time.
#pragma once

#include <typeinfo>

#include "kiv/algorithm.h"

template <class Target>
class KivEvaluatorCast {
public:
  // The evaluator as a Target, or null (no evaluator, or one of another kind).
  Target* operator()(KivAlgorithmI* evaluator) {
    if (evaluator == nullptr) return nullptr;
    if (const std::type_info* type = &typeid(*evaluator); type != class_) {
      class_ = type;
      is_ = dynamic_cast<Target*>(evaluator) != nullptr;
    }
    return is_ ? static_cast<Target*>(evaluator) : nullptr;
  }

private:
  const std::type_info* class_ = nullptr;
  bool is_ = false;
};
