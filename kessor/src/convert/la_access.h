// What the converter reads of a La model and of the payload of La classes, in one place.
#pragma once

#include <cstdint>

class KivCPI;
class ZovLaModel;
class ZovLaObject;
class ZovKSRConstraintI;

namespace ZovLaAccess {

// The index the model gives its next object (one past the highest live index after a collection).
std::int64_t nextIndex(const ZovLaModel& model);
// The live object of an index, or null.
ZovLaObject* objectAt(const ZovLaModel& model, std::int64_t index);
std::int64_t addedFalseCount(const ZovLaModel& model);
// The object's name in its model's name table, or null.
const char* nameOf(const ZovLaObject& object);

// A constant's value.
double constantValue(const ZovLaObject& object);

struct IntDomain {
  std::int64_t min;
  std::int64_t max;
  std::int64_t count;
  const std::int64_t* values;
};
// An integer variable's bounds and explicit values (count 0: the interval from min to max).
IntDomain intVarDomain(const ZovLaObject& object);
// A float variable's bounds.
void floatVarBounds(const ZovLaObject& object, double& min, double& max);

template <class T>
struct Values {
  std::int64_t count;
  const T* values;
};
Values<std::int64_t> intArrayValues(const ZovLaObject& object);
Values<double> floatArrayValues(const ZovLaObject& object);

// The k-th (from 0) float parameter that a call keeps itself: the bounds of a range, the mean bounds
// of a standard deviation, the two floats of a piecewise-linear function.
double floatParameter(const ZovLaObject& object, int k);

// The engine constraint that a custom constraint's extractor builds for the solver.
ZovKSRConstraintI* extractCustomConstraint(ZovLaObject& object, KivCPI* solver);

}  // namespace ZovLaAccess
