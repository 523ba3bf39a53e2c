// The display object through which the language runtime prints modelling objects as model text.
#pragma once

#include "kiv/rtti.h"

class KivEnvI;
class KivExtractableI;

// A destroyable object of an environment (the environment deletes it when it ends), registered
// once as the environment's display object.
class KivQelDisplayI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelDisplayI)
public:
  explicit KivQelDisplayI(KivEnvI* env) : KivDestroyableI(env) {}
  ~KivQelDisplayI() override;

  // The extractable as model text: a new text from the general heap (delete[]), owned by the caller.
  virtual char* display(const KivExtractableI* extractable) = 0;

  // Makes the display object its environment's display object; a different object already
  // registered there raises KivWrongUsage, the same one again is accepted.
  static void Register(KivQelDisplayI* display);
  static void Register(KivEnvI* env, KivQelDisplayI* display);
};
