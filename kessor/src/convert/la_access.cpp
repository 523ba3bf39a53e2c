/*
 * Reads La objects and models for the converter through free functions that take the base classes,
 * so callers need no La class headers. The casts to the concrete class test nothing: the caller
 * must already know the object's kind. Array and domain results pass on the object's own value
 * pointer without copying, so they must not be used once the object's storage is gone.
 */
#include "convert/la_access.h"

#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"

namespace ZovLaAccess {

std::int64_t nextIndex(const ZovLaModel& model) { return model.getNextIndex(); }

ZovLaObject* objectAt(const ZovLaModel& model, std::int64_t index) { return model.getObject(index); }

std::int64_t addedFalseCount(const ZovLaModel& model) { return model.getAddedFalseCount(); }

// The object must belong to a model, as getModel() is used without a test.
const char* nameOf(const ZovLaObject& object) { return object.getModel()->getName(object); }

double constantValue(const ZovLaObject& object) { return static_cast<const ZovLaConstant&>(object).getValue(); }

IntDomain intVarDomain(const ZovLaObject& object) {
  const auto& var = static_cast<const ZovLaIntVar&>(object);
  return IntDomain{var.getMin(), var.getMax(), var.getValueCount(), var.getValues()};
}

void floatVarBounds(const ZovLaObject& object, double& min, double& max) {
  const auto& var = static_cast<const ZovLaFloatVar&>(object);
  min = var.getMin();
  max = var.getMax();
}

Values<std::int64_t> intArrayValues(const ZovLaObject& object) {
  const auto& array = static_cast<const ZovLaIntArray&>(object);
  return Values<std::int64_t>{array.getCount(), array.getValues()};
}

Values<double> floatArrayValues(const ZovLaObject& object) {
  const auto& array = static_cast<const ZovLaFloatArray&>(object);
  return Values<double>{array.getCount(), array.getValues()};
}

}  // namespace ZovLaAccess
