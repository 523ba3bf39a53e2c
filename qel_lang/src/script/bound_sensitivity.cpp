// Bound-sensitivity ranges of a solver's columns, cached in the solver's property of that name.
#include "script/bound_sensitivity.h"

#include <vector>

#include "kiv/array_handles.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/owned.h"
#include "kiv/properties.h"
#include "kiv/sorvo.h"

namespace {

// The four ranges of every column of one solver's solution.
class BoundSA : public KivEnvObjectI {
public:
  // Copies the first n entries of each vector, so all four vectors must hold at least n values.
  BoundSA(KivEnvI* env, KivInt n, const std::vector<double> (&ranges)[4]) : KivEnvObjectI(env) {
    for (int k = 0; k < 4; ++k) {
      arrays_[k] = KivNumArray(KivEnv(env), n);
      for (KivInt j = 0; j < n; ++j) arrays_[k][j] = ranges[k][static_cast<size_t>(j)];
    }
  }
  ~BoundSA() override {
    for (KivNumArray& array : arrays_) array.end();
  }
  BoundSA(const BoundSA&) = delete;
  BoundSA& operator=(const BoundSA&) = delete;

  double get(int which, KivInt column) const { return arrays_[which][column]; }

private:
  KivNumArray arrays_[4];
};

// The solver's property holding its BoundSA; dropping the property deletes the ranges.
class BoundSAProperty : public KivNamedAnyPropertyI {
public:
  BoundSAProperty(KivGenAlloc* allocator, BoundSA* ranges)
      : KivNamedAnyPropertyI(allocator, KivSorvoI::BoundSAProperty, ranges) {}
  // getValue() carries no type; the cast holds because the constructor accepts nothing but a
  // BoundSA.
  ~BoundSAProperty() override { delete static_cast<BoundSA*>(getValue()); }
};

BoundSA* rangesOf(KivSorvoI* sorvo) {
  // A hit returns the ranges computed earlier, without asking the solver again.
  if (sorvo->hasProperty(KivSorvoI::BoundSAProperty))
    return static_cast<BoundSA*>(sorvo->getAnyProperty(KivSorvoI::BoundSAProperty));
  const KivInt n = sorvo->getNcols();
  if (n == 0) throw KivWrongUsage("BoundSA: 0 column");
  std::vector<double> ranges[4];
  // getBoundSA writes through the raw data() pointers, so each vector needs its n entries before
  // the call.
  for (std::vector<double>& range : ranges) range.assign(static_cast<size_t>(n), 0.0);
  sorvo->getBoundSA(n, ranges[0].data(), ranges[1].data(), ranges[2].data(), ranges[3].data());
  KivEnvI* env = sorvo->getEnv();
  // Until addProperty has returned, the ranges belong to this guard, which deletes them if
  // creating or adding the property throws. release() then leaves the property as sole owner;
  // without it they would be deleted twice.
  KivOwned<BoundSA> owned(new (env) BoundSA(env, n, ranges));
  sorvo->addProperty(new (env->getAllocator()) BoundSAProperty(env->getAllocator(), owned.get()));
  return owned.release();
}

}  // namespace

void KivQelScriptGetBoundSA(KivSorvoI* sorvo, KivExtractableI* var, double ranges[4]) {
  // The column is looked up first, so a variable without one fails before any ranges are computed.
  const KivInt column = sorvo->getColumnIndex(var);
  BoundSA* all = rangesOf(sorvo);
  for (int k = 0; k < 4; ++k) ranges[k] = all->get(k, column);
}
