// Transition distances: square matrices of integer distances between interval types, used by
// sequences and no-overlap constraints.
#pragma once

#include <iosfwd>

#include "kiv/scheduling/parameter.h"

class KivTransitionDistanceI : public KivParameterI {
public:
  // n types, every distance 0, on the environment's allocator.
  KivTransitionDistanceI(KivEnvI* env, KivInt n, const char* name = nullptr);
  ~KivTransitionDistanceI() override;

  KivInt getSize() const { return n_; }
  // The distance from type i to type j (no check).
  KivInt getValue(KivInt i, KivInt j) const { return rows_[i][j]; }
  // KivInvalidTransitionIndex "Invalid index in transition distance" with the offending index (i
  // when i is out of range, else j); otherwise stores the value and notifies the users.
  void setValue(KivInt i, KivInt j, KivInt value);
  // distance(i, j) <= distance(i, k) + distance(k, j) for every k other than i and j.
  bool satisfiesTriangleInequality() const;

  // Same name, size and distances on the same environment.
  KivParameterI* copy() const override;
  // name (or "KivTransitionDistance") "[" n ":" rows "[" d,d,... "]" separated by "," "]".
  void display(std::ostream& os) const override;

private:
  void allocateMatrix();
  KivEnvI* env_;
  KivInt n_;
  KivInt** rows_ = nullptr;
};

// Handle of a transition distance.
class KivTransitionDistance {
public:
  KivTransitionDistance(KivTransitionDistanceI* impl = nullptr) : impl_(impl) {}
  KivTransitionDistance(const KivEnv& env, KivInt n, const char* name = nullptr);
  KivTransitionDistanceI* getImpl() const { return impl_; }
  KivInt getSize() const { return impl_->getSize(); }
  KivInt getValue(KivInt i, KivInt j) const { return impl_->getValue(i, j); }
  void setValue(KivInt i, KivInt j, KivInt value) const { impl_->setValue(i, j, value); }
  // setValue and getValue with checks, each raising KivWrongUsage: "ASSERT FAILED:
  // KivTransitionDistance: empty handle." for an empty handle, "ASSERT FAILED: KivTransitionDistance:
  // invalid index." for a row or column outside 0 .. size - 1, and (set) "ASSERT FAILED:
  // KivTransitionDistance: transition distance cannot be negative." for a negative distance.
  void setValueChecked(KivInt i, KivInt j, KivInt value) const;
  KivInt getValueChecked(KivInt i, KivInt j) const;
  // Destroys the distance; the handle becomes empty.
  void end();

private:
  KivTransitionDistanceI* impl_;
};
