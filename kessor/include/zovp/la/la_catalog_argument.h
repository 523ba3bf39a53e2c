// One argument value of a catalog call: what a record's build turns into an operand.
#pragma once

#include <cstdint>

#include "zovp/diagnostics/messages.h"

class ZovLaObject;
class ZovLaModel;

struct ZovLaCatalogArgument {
  enum Kind : std::int32_t { Object = 0, Number = 1 };
  std::int32_t kind = Object;
  union {
    ZovLaObject* object;
    double number;
    std::int64_t word = 0;
  };
  std::int64_t extra[2] = {0, 0};
  // Where the argument stands in the model text; empty when it has no source position.
  ZovLaLocation location;

  // The La object the argument stands for: the object itself (kind 0); a new constant of the
  // number (kind 1), located at the argument's location when that is set; null otherwise.
  ZovLaObject* toObject(ZovLaModel* model) const;
};
