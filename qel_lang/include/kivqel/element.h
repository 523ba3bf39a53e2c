// Elements of a generated model, as the model object hands them out.
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"
#include "kiv/variables.h"

// A named element of a generated model.
class KivQelElementI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelElementI)
public:
  explicit KivQelElementI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelElementI() override;

  virtual const char* getName() const = 0;
  // The element's value as a number; an element of another type raises the runtime's type error.
  virtual KivNum asNum() const = 0;
  // The numeric decision variables of the element's map, in the map's order; an element of
  // another type raises the runtime's type error.
  virtual KivNumVarArray asNumVarMap() const = 0;
};
