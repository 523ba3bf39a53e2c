// The all-different and minimum-distance constraints over an array of integer expressions: every
// two elements take different values, or values at least the distance apart. The CP extractor set
// and the language's model printer key their handlers on these classes' type indexes. Each node owns
// its copy of the array and holds one reference on every element; an empty array is accepted (the
// constraint then always holds).
#pragma once

#include <iosfwd>

#include "kiv/array_functions.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivIntVarArray;

class KivAllDiffI : public KivExprArrayNodeI<KivConstraintI> {
  KIV_RTTI_DECLARE(KivAllDiffI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes the array over once made, with one reference on each element.
  KivAllDiffI(KivEnvI* env, KivArrayI* exprs) : KivExprArrayNodeI<KivConstraintI>(env, exprs) {}
  ~KivAllDiffI() override;
  // Makes sure the class's type index is assigned (dispatch tables call it before registering).
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "KivAllDiff( " elements ") " in the modelling form, "allDifferent(" elements ")" otherwise.
  void display(std::ostream& os) const override;
  // 1.0 when no two elements have the same value, else 0.0.
  KivNum eval(KivAlgorithmI* algorithm) override;
  // Ended elements leave the array and the constraint lives on.
  void endIfUsingMarked() override;
};

class KivAllMinDistanceI : public KivExprArrayNodeI<KivConstraintI> {
  KIV_RTTI_DECLARE(KivAllMinDistanceI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAllMinDistanceI(KivEnvI* env, KivArrayI* exprs, KivInt distance)
      : KivExprArrayNodeI<KivConstraintI>(env, exprs), distance_(distance) {}
  ~KivAllMinDistanceI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
  // 1.0 when every two elements' values are at least the distance apart, else 0.0.
  KivNum eval(KivAlgorithmI* algorithm) override;
  void endIfUsingMarked() override;
  KivInt getDistance() const { return distance_; }

private:
  KivInt distance_;
};

// Handles. The array is copied; KivEmptyHandleException for an empty array handle, KivArrayError
// "KivAllDiff: empty handle in array" (resp. "KivAllMinDistance: ...") for an empty element.
class KivAllDiff : public KivConstraint {
public:
  KivAllDiff(KivAllDiffI* impl = nullptr) : KivConstraint(impl) {}
  KivAllDiff(const KivEnv& env, const KivIntExprArray& exprs, const char* name = nullptr);
  KivAllDiff(const KivEnv& env, const KivIntVarArray& vars, const char* name = nullptr);
  KivAllDiffI* getImpl() const { return static_cast<KivAllDiffI*>(impl_); }
};

class KivAllMinDistance : public KivConstraint {
public:
  KivAllMinDistance(KivAllMinDistanceI* impl = nullptr) : KivConstraint(impl) {}
  KivAllMinDistance(const KivEnv& env, const KivIntExprArray& exprs, KivInt distance, const char* name = nullptr);
  KivAllMinDistance(const KivEnv& env, const KivIntVarArray& vars, KivInt distance, const char* name = nullptr);
  KivAllMinDistanceI* getImpl() const { return static_cast<KivAllMinDistanceI*>(impl_); }
};
