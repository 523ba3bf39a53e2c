/*
 * Keeps the name of a model file and tells whether it can be opened, by opening it briefly for
 * reading.
 */
#include "kivqel/model_source.h"

#include <fstream>

#include "kiv/env.h"

KIV_RTTI_DEFINE(KivQelModelSourceI, KivRttiEnvObjectI)

KivQelModelSourceI::KivQelModelSourceI(KivEnvI* env, const char* name)
    : KivRttiEnvObjectI(env), name_(env->copyString(name != nullptr ? name : "")) {}

KivQelModelSourceI::~KivQelModelSourceI() = default;

bool KivQelModelSourceI::canOpen() const {
  std::ifstream in(name_, std::ios::in | std::ios::binary);
  return in.is_open();
}
