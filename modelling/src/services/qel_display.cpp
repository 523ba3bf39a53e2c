/*
 * Hands display objects to an environment's registerDisplayCallback, using either the environment
 * given by the caller or the one the display itself belongs to.
 */
#include "kiv/qel_display.h"

#include "kiv/env.h"
#include "kiv/exception.h"

KIV_RTTI_DEFINE(KivQelDisplayI, KivDestroyableI)

KivQelDisplayI::~KivQelDisplayI() = default;

void KivQelDisplayI::Register(KivQelDisplayI* display) {
  if (display == nullptr) throw KivWrongUsage("KivQelDisplayI::Register : null display object");
  Register(display->getEnv(), display);
}

void KivQelDisplayI::Register(KivEnvI* env, KivQelDisplayI* display) {
  if (env == nullptr) throw KivEmptyHandleException();
  env->registerDisplayCallback(display);
}
