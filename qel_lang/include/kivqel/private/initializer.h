// Language values filled by initializers, and the base of the loader's element initializers.
#pragma once

#include <cstdint>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivQelLocationI;
class KivQelType;

// A value: the value word (an integer or a number), its kind (0 integer, 1 number, 2 text,
// 3 object), its type and its location.
struct KivQelValue {
  union {
    KivInt intValue;
    KivNum numValue;
    const void* pointer;
  };
  std::int32_t kind = 3;
  const KivQelType* type = nullptr;
  const KivQelLocationI* location = nullptr;

  KivQelValue() : intValue(0) {}
};

class KivQelInitializer : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelInitializer)
public:
  // Without location the unknown location stands for the declaration.
  KivQelInitializer(KivEnvI* env, const KivQelType* type);
  KivQelInitializer(KivEnvI* env, const KivQelType* type, const KivQelLocationI* location);
  ~KivQelInitializer() override;

  // Stores the declaration's location in the value unless it is unknown.
  virtual void initialize(KivQelValue& out);
  virtual void release();
  // A fresh object value filled by initialize, typed with the initializer's type; release runs
  // afterwards, also when initialize fails.
  virtual KivQelValue& evaluate(KivQelValue& out);

  const KivQelType* getType() const { return type_; }
  bool isBusy() const { return busy_ != 0; }
  const KivQelLocationI* getLocation() const { return location_; }

protected:
  const KivQelType* type_;
  KivInt busy_ = 0;
  const KivQelLocationI* location_;
  KivInt loaderWord_ = 0;
};
