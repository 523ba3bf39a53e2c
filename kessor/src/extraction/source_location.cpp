/*
 * Ties a file name and line number to a modelling object by storing them as a property of it under
 * one fixed name, which Get looks up again.
 */
#include "zovp/extraction/source_location.h"

#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/properties.h"

KIV_RTTI_DEFINE(KivLocationI, KivRttiEnvObjectI)

KivLocationI::KivLocationI(KivEnvI* env, const char* fileName, std::int32_t line)
    : KivRttiEnvObjectI(env), fileName_(fileName ? env->intern(fileName) : nullptr), line_(line) {}

KivLocationI::~KivLocationI() = default;

void KivLocationI::Set(KivExtractableI* extractable, KivLocationI* location) {
  extractable->setAnyProperty(PropertyName, location);
}

KivLocationI* KivLocationI::Get(const KivExtractableI* extractable) {
  KivNamedPropertyI* property = KivPropertyHolder::Find(extractable->getPropertyHolder(), PropertyName);
  // Null covers both no property and a property of another type. The value itself is cast
  // unchecked, so nothing but a KivLocationI may be stored under this name.
  if (!property || !property->isType(KivNamedAnyPropertyI::GetTypeInfo())) return nullptr;
  return static_cast<KivLocationI*>(static_cast<KivNamedAnyPropertyI*>(property)->getValue());
}
