// The base of the loader's element initializers, which fill language values.
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"
#include "kivqel/value.h"

class KivQelLocationI;
class KivQelType;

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
  // Set by the loader for an element declared after the constraints: its value is computed again
  // after each solve.
  void setPostProcessing(bool on) { postProcessing_ = on; }
  bool isPostProcessing() const { return postProcessing_; }

protected:
  const KivQelType* type_;
  KivInt busy_ = 0;
  const KivQelLocationI* location_;
  KivInt loaderWord_ = 0;
  bool postProcessing_ = false;
};
