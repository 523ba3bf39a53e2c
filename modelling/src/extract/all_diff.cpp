// The all-different and minimum-distance constraints over integer expressions.
#include "kiv/all_diff.h"

#include <cmath>
#include <ostream>
#include <vector>

#include "kiv/array.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivAllDiffI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllDiffI)
KIV_RTTI_DEFINE(KivAllMinDistanceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAllMinDistanceI)

namespace {

// The elements' values in array order.
std::vector<KivNum> valuesOf(const KivArrayI* exprs, KivAlgorithmI* algorithm) {
  std::vector<KivNum> values;
  for (KivInt i = 0; i < exprs->getSize(); ++i) values.push_back(exprs->get<KivNumExprI*>(i)->eval(algorithm));
  return values;
}

// Whether every two values are at least `distance` apart.
bool spreadApart(const std::vector<KivNum>& values, KivNum distance) {
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t j = i + 1; j < values.size(); ++j)
      if (!(std::fabs(values[i] - values[j]) >= distance)) return false;
  return true;
}

// A copy of the array on its environment, checked for empty elements.
KivArrayI* checkedCopy(KivEnvI* env, const KivArrayI* array, const char* emptyMessage) {
  if (array == nullptr) throw KivEmptyHandleException();
  for (KivInt i = 0; i < array->getSize(); ++i)
    if (array->get<KivExtractableI*>(i) == nullptr) throw KivArrayError(emptyMessage);
  KivGenAlloc* alloc = env->getAllocator();
  return new (alloc) KivArrayI(alloc, *array);
}

template <class Node, class... Extra>
Node* makeNode(const KivEnv& env, const KivArrayI* array, const char* emptyMessage, const char* name, Extra... extra) {
  if (env.getImpl() == nullptr) throw KivEmptyHandleException();
  KivOwned<KivArrayI> copy(checkedCopy(env.getImpl(), array, emptyMessage));
  Node* node = new (env.getImpl()) Node(env.getImpl(), copy.get(), extra...);
  (void)copy.release();
  if (name) node->setName(name);
  return node;
}

constexpr const char* AllDiffEmpty = "KivAllDiff: empty handle in array";
constexpr const char* AllMinDistanceEmpty = "KivAllMinDistance: empty handle in array";

}  // namespace

KivAllDiffI::~KivAllDiffI() = default;

KivExtractableI* KivAllDiffI::makeClone(KivEnvI* env) const { return cloneWithElements<KivAllDiffI>(env); }

void KivAllDiffI::display(std::ostream& os) const { displayCall(os, "KivAllDiff", "allDifferent("); }

KivNum KivAllDiffI::eval(KivAlgorithmI* algorithm) { return spreadApart(valuesOf(exprs_, algorithm), 1) ? 1.0 : 0.0; }

void KivAllDiffI::endIfUsingMarked() { removeEndedElements(); }

KivAllMinDistanceI::~KivAllMinDistanceI() = default;

KivExtractableI* KivAllMinDistanceI::makeClone(KivEnvI* env) const {
  return cloneWithElements<KivAllMinDistanceI>(env, distance_);
}

void KivAllMinDistanceI::display(std::ostream& os) const {
  displayCall(os, "KivAllMinDistance", "allMinDistance(");
  os << " " << distance_;
}

KivNum KivAllMinDistanceI::eval(KivAlgorithmI* algorithm) {
  return spreadApart(valuesOf(exprs_, algorithm), static_cast<KivNum>(distance_)) ? 1.0 : 0.0;
}

void KivAllMinDistanceI::endIfUsingMarked() { removeEndedElements(); }

KivAllDiff::KivAllDiff(const KivEnv& env, const KivIntExprArray& exprs, const char* name)
    : KivConstraint(makeNode<KivAllDiffI>(env, exprs.getImpl(), AllDiffEmpty, name)) {}

KivAllDiff::KivAllDiff(const KivEnv& env, const KivIntVarArray& vars, const char* name)
    : KivConstraint(makeNode<KivAllDiffI>(env, vars.getImpl(), AllDiffEmpty, name)) {}

KivAllMinDistance::KivAllMinDistance(const KivEnv& env, const KivIntExprArray& exprs, KivInt distance, const char* name)
    : KivConstraint(makeNode<KivAllMinDistanceI>(env, exprs.getImpl(), AllMinDistanceEmpty, name, distance)) {}

KivAllMinDistance::KivAllMinDistance(const KivEnv& env, const KivIntVarArray& vars, KivInt distance, const char* name)
    : KivConstraint(makeNode<KivAllMinDistanceI>(env, vars.getImpl(), AllMinDistanceEmpty, name, distance)) {}
